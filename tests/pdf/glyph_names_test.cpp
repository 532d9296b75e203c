/*
 * Checks the Adobe Glyph List table and the reading of a glyph name as Unicode text, where no
 * value means the name gives none.
 */
#include "pdf/glyph_names.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

TEST(AGLTest, TableIsTheWholeGlyphList) {
  EXPECT_EQ(kAGLEntryCount, 4281u);
  EXPECT_EQ(AGL::table().size(), 4281u);
  EXPECT_STREQ(kAGLEntries[0].name, "A");
  EXPECT_STREQ(kAGLEntries[kAGLEntryCount - 1].name, "zukatakana");
  std::size_t multi = 0;
  for (std::size_t i = 0; i < kAGLEntryCount; ++i) {
    std::string_view text = kAGLEntries[i].text;
    std::size_t scalars = 0;
    for (char c : text) {
      // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the four bytes of
      // U+05D3 U+05B2 count as two scalars.
      scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    multi += scalars > 1;
  }
  EXPECT_EQ(multi, 81u);
  EXPECT_EQ(AGL::table().at("dalethatafpatah"), "\u05D3\u05B2");
}

TEST(GlyphNamesTest, Table) {
  // A part that gives nothing is dropped, so "f_xyz" keeps its "f". The digits after "uni" must be
  // upper case and come in fours: "uni0041004" has seven and is refused whole.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"A", "A"},
      {"a.sc", "a"},
      {"f_f_i", "ffi"},
      {"f_i", "fi"},
      {"uni0066_uni0069", "fi"},
      {"f_xyz", "f"},
      {".notdef", std::nullopt},
      {"", std::nullopt},
      {"g123", std::nullopt},
      {"uni00E9", "\u00E9"},
      {"uni00e9", std::nullopt},
      {"uniD800", std::nullopt},
      {"uni", std::nullopt},
      {"uni00410042", "AB"},
      {"uni0041004", std::nullopt},
      {"u1F600", "\U0001F600"},
      {"u110000", std::nullopt},
      {"u12", std::nullopt},
      {"uD800", std::nullopt},
      {"eacute", "\u00E9"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(GlyphNames::unicode(name), text) << name;
  }
}

}  // namespace
}  // namespace velkano
