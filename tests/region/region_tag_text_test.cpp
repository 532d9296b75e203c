#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "region/pass_fixtures.h"
#include "region/region_redactor.h"
#include "support/external_tools.h"

namespace velkano {
namespace {

using testing::PassDocument;
using testing::regionAt;
using testing::TempDir;

// The region covers the line at y 680 from x 72; the line at y 600 lies outside it.
const std::string kInside = PassDocument().line(72, 680, "Inside words");
const std::string kOutside = PassDocument().line(72, 600, "Below the region");

// Runs the region pass over a one-page document drawing `content` into `dir`/out.pdf.
RegionRedactionResult redactPage(const TempDir& dir,
                                 const std::string& content,
                                 const std::string& extraResources = "") {
  PassDocument doc;
  doc.addPage(content, "", extraResources);
  const std::filesystem::path in = dir.write("in.pdf", doc.build());
  return RegionRedactor::redact(in, dir.path() / "out.pdf", {regionAt(0, 0.1, 0.1, 0.4, 0.1)},
                                TextRedactionStyle::remove, BarTone::black, ImageFillColor::black,
                                false);
}

struct TagCase {
  const char* name;
  std::string content;
  std::vector<std::string> gone;  // nowhere in the decompressed output nor its text
  std::vector<std::string> kept;  // still in the decompressed output
  std::string outsideReadsAs = "Below the region";  // pdftotext of the line outside
};

class RegionTagTextTest : public ::testing::TestWithParam<TagCase> {};

// Glyphs removed from a tagged sequence take the text its inline properties carry with them;
// a sequence whose glyphs all stay keeps every entry.
TEST_P(RegionTagTextTest, TextPropertiesGoWithTheRemovedGlyphs) {
  const TagCase& c = GetParam();
  TempDir dir;
  const RegionRedactionResult result = redactPage(dir, c.content);
  const std::filesystem::path out = dir.path() / "out.pdf";
  ASSERT_FALSE(result.requiresStrict) << ::testing::PrintToString(result.imageUnsupported);
  EXPECT_EQ(result.removedGlyphs, 12);
  const std::string bytes = testing::qpdfDecompressed(out);
  const std::string text = testing::popplerText(out);
  ASSERT_FALSE(bytes.empty());
  for (const std::string& gone : c.gone) {
    EXPECT_FALSE(testing::holdsInAnyForm(bytes, gone)) << gone;
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
  }
  for (const std::string& kept : c.kept) {
    EXPECT_TRUE(testing::holdsInAnyForm(bytes, kept)) << kept;
  }
  EXPECT_EQ(text.find("Inside"), std::string::npos) << text;
  EXPECT_NE(text.find(c.outsideReadsAs), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences,
    RegionTagTextTest,
    ::testing::Values(
        TagCase{"ActualTextInside",
                "/Span <</ActualText (Secret tag)>> BDC\n" + kInside + "EMC\n" + kOutside,
                {"Secret tag"},
                {"Span"}},
        TagCase{
            "OutsideSequenceKeepsItsEntries",
            kInside + "/Span <</ActualText (Kept tag) /Alt (Kept alt)>> BDC\n" + kOutside + "EMC\n",
            {},
            {"Kept tag", "Kept alt"},
            "Kept tag"},
        TagCase{"NestedAltAndExpansion",
                "/Art <</Alt (Outer alt) /MCID 0>> BDC\n/Span <</E <FEFF0049006E006E00650072>>> "
                "BDC\n" +
                    kInside + "EMC\nEMC\n/P <</E (Far expansion)>> BDC\n" + kOutside + "EMC\n",
                {"Outer alt", "Inner"},
                {"MCID", "Far expansion"}},
        TagCase{"EntryAfterANestedDictionary",
                "/Span <</MCID 1 /Info <</ActualText (Not a tag key)>> /ActualText (Late tag)>> "
                "BDC\n" +
                    kInside + "EMC\n" + kOutside,
                {"Late tag"},
                {"Not a tag key"}}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// Properties named in /Properties may be shared; the pass leaves them and sends the page to
// Strict instead of releasing a tag that still reads as the removed text.
TEST(RegionTagTextNamedTest, NamedPropertiesWithTextRequireStrict) {
  struct Named {
    const char* properties;
    bool strict;
  };
  for (const Named& n : {Named{"/Properties << /MC0 << /ActualText (Secret tag) >> >>", true},
                         Named{"/Properties << /MC0 << /MCID 3 >> >>", false}}) {
    TempDir dir;
    const RegionRedactionResult result =
        redactPage(dir, "/Span /MC0 BDC\n" + kInside + "EMC\n" + kOutside, n.properties);
    EXPECT_EQ(result.requiresStrict, n.strict) << n.properties;
    const bool reported = std::find(result.imageUnsupported.begin(), result.imageUnsupported.end(),
                                    "p0/tag:properties") != result.imageUnsupported.end();
    EXPECT_EQ(reported, n.strict) << ::testing::PrintToString(result.imageUnsupported);
  }
}

}  // namespace
}  // namespace velkano
