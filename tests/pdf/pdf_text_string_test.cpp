#include "pdf/pdf_text_string.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

// The reading that never gives up: what the strict decoder refuses is still read, so a term
// in a malformed string is found.
TEST(PDFTextStringTest, ReadingTable) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {Bytes("\xFE\xFF\x00S\x00"
             "e",
             6),
       "Se"},
      {Bytes("\xFE\xFF\x00S\xD8\x3D\x00"
             "e",
             8),
       "S\uFFFDe"},                                    // unpaired high surrogate
      {Bytes("\xFE\xFF\xDE\x00\x00S", 6), "\uFFFDS"},  // lone low surrogate
      {Bytes("\xFE\xFF\x00S\x00", 5), "S"},            // last odd byte left out
      {Bytes("\xFF\xFES\x00", 4), "S"},
      {Bytes("\x93nal \x8D"
             "a\x8E \x80 \xA0 caf\xE9",
             17),
       "\uFB01nal \u201Ca\u201D \u2022 \u20AC caf\u00E9"},
      {Bytes("\x18\x9F\xAD", 3), "\u02D8\uFFFD\u00AD"},
      {Bytes("caf\xC3\xA9"), "caf\u00E9"},
      {Bytes(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readPDFTextString(c.bytes), c.text) << c.bytes;
  }
  EXPECT_EQ(decodePDFTextString(Bytes("\xFE\xFF\x00S\x00", 5)), std::nullopt);
  EXPECT_EQ(decodePDFTextString(Bytes("\x84", 1)), "\u2014");
}

}  // namespace
}  // namespace velkano
