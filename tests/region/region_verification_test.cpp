/*
 * Checks an edited PDF against its input: whether it opens, has the expected page count and the
 * same page geometry, and how many characters still lie under the selected regions. verify answers
 * all of these, survivingCharacters only the count for one file, in total and by selection id. The
 * tests build small files with text at known places, and letterRegion turns page-space boxes into
 * the normalised rectangles that a selection is made from.
 */
#include "region/region_verification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::SimplePage;
using testing::TempDir;

// Normalised rectangle (origin top left) around page-space box [x0, x1] x [y0, y1] of an
// unrotated US Letter page.
RegionSelection letterRegion(std::int64_t page, double x0, double y0, double x1, double y1) {
  // Page y grows upwards and selection y downwards, so the upper edge y1 gives the smaller value:
  // 690 to 715 becomes 102 / 792 down to 77 / 792.
  return RegionSelection::rectangle(page, Point{x0 / 612, (792 - y1) / 792},
                                    Point{x1 / 612, (792 - y0) / 792}, std::nullopt, true, false);
}

SimplePage textPage(const std::string& text, std::string extra = "") {
  SimplePage page;
  page.content = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
  page.extra = std::move(extra);
  return page;
}

TEST(RegionVerificationTest, IdenticalOutputWithoutTextUnderRegions) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::simpleDocument({textPage("Hello"), textPage("Page")}));
  std::vector<RegionSelection> selections = {letterRegion(0, 300, 300, 400, 400),
                                             letterRegion(1, 10, 10, 50, 50)};
  // The file is compared with itself and the regions lie away from the text, yet each selection
  // must still have an entry, with 0.
  RegionVerificationResult result = RegionVerification::verify(file, file, selections, 2);
  EXPECT_TRUE(result.opened);
  EXPECT_TRUE(result.pageCountMatched);
  EXPECT_TRUE(result.geometryPreserved);
  EXPECT_EQ(result.survivingChars, 0);
  ASSERT_EQ(result.survivingBySelection.size(), 2u);
  EXPECT_EQ(result.survivingBySelection.at(selections[0].id), 0);
  EXPECT_EQ(result.survivingBySelection.at(selections[1].id), 0);
}

TEST(RegionVerificationTest, FiveLettersCountAndTheSpaceDoesNot) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"Hello World"}));
  // "Hello" runs from x 72 to about 99.3; the space after it to about 102.7.
  RegionSelection region = letterRegion(0, 60, 690, 101, 715);
  RegionVerification::SurvivingCount count =
      RegionVerification::survivingCharacters(file, {region});
  // The region reaches to 101 and so into the box of the space, which is not counted.
  EXPECT_EQ(count.total, 5);
  EXPECT_EQ(count.bySelection.at(region.id), 5);
}

TEST(RegionVerificationTest, PageCountAndGeometryChanges) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::simpleDocument({textPage("A"), textPage("B")}));
  auto shorter = dir.write("short.pdf", testing::simpleDocument({textPage("A")}));
  auto rotated =
      dir.write("rot.pdf", testing::simpleDocument({textPage("A"), textPage("B", "/Rotate 90")}));
  std::vector<RegionSelection> selections = {letterRegion(0, 60, 690, 200, 715)};

  // One page where two are expected turns all three flags false, `opened` included.
  RegionVerificationResult fewer = RegionVerification::verify(input, shorter, selections, 2);
  EXPECT_FALSE(fewer.opened);
  EXPECT_FALSE(fewer.pageCountMatched);
  EXPECT_FALSE(fewer.geometryPreserved);

  // Only the second page is turned, and the letter A on the first is still counted, so a geometry
  // change does not stop the count.
  RegionVerificationResult turned = RegionVerification::verify(input, rotated, selections, 2);
  EXPECT_TRUE(turned.opened);
  EXPECT_FALSE(turned.geometryPreserved);
  EXPECT_EQ(turned.survivingChars, 1);
}

TEST(RegionVerificationTest, UnreadableOutputCountsNothing) {
  TempDir dir;
  auto input = dir.write("in.pdf", testing::textDocument({"Hello"}));
  auto junk = dir.write("junk.pdf", "not a pdf");
  RegionSelection region = letterRegion(0, 60, 690, 200, 715);
  RegionVerificationResult result = RegionVerification::verify(input, junk, {region}, 1);
  EXPECT_FALSE(result.opened);
  EXPECT_FALSE(result.pageCountMatched);
  EXPECT_FALSE(result.geometryPreserved);
  EXPECT_EQ(result.survivingChars, 0);
  // The id has an entry even though no page could be read, so looking it up with at() does not
  // throw.
  EXPECT_EQ(result.survivingBySelection.at(region.id), 0);
}

TEST(RegionVerificationTest, MissingPagesAndRepeatedIds) {
  TempDir dir;
  auto file = dir.write(
      "in.pdf", testing::simpleDocument({textPage("Hello"), textPage("Hello"), textPage("Hello")}));
  RegionSelection beyond = letterRegion(7, 60, 690, 200, 715);
  RegionSelection negative = letterRegion(-1, 60, 690, 200, 715);
  RegionSelection first = letterRegion(0, 60, 690, 200, 715);  // all five letters
  RegionSelection second = letterRegion(1, 60, 690, 85, 715);  // "H" and "e"
  // With one id for two regions the map holds the later count, 2, while the total adds both, 5 + 2
  // = 7. Pages 7 and -1 do not exist and give 0.
  second.id = first.id;
  RegionVerification::SurvivingCount count =
      RegionVerification::survivingCharacters(file, {beyond, negative, first, second});
  EXPECT_EQ(count.bySelection.at(beyond.id), 0);
  EXPECT_EQ(count.bySelection.at(negative.id), 0);
  EXPECT_EQ(count.bySelection.at(first.id), 2);
  EXPECT_EQ(count.total, 7);
}

TEST(RegionVerificationTest, RotatedPageMapsThroughCropAndRotation) {
  TempDir dir;
  SimplePage page;
  page.content = "BT /F1 12 Tf 30 30 Td (AB) Tj ET";
  SimplePage turned = page;
  turned.extra = "/Rotate 90";
  auto file = dir.write("in.pdf", testing::simpleDocument({page, turned}));
  // The displayed top left corner: on the turned page that is the bottom left of the crop box.
  auto topLeft = [](std::int64_t p) {
    return RegionSelection::rectangle(p, Point{0, 0}, Point{0.15, 0.15}, std::nullopt, true, false);
  };
  // On the upright page the corner covers y from about 673 up, far from the text at 30. At /Rotate
  // 90 displayed x follows page y, and the corner covers page x up to 91.8 and y up to 118.8,
  // which holds both letters.
  RegionSelection upright = topLeft(0);
  RegionSelection rotated = topLeft(1);
  RegionVerification::SurvivingCount count =
      RegionVerification::survivingCharacters(file, {upright, rotated});
  EXPECT_EQ(count.bySelection.at(upright.id), 0);
  EXPECT_EQ(count.bySelection.at(rotated.id), 2);
}

TEST(RegionVerificationTest, NoSelectionsGiveNothing) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"Hello"}));
  RegionVerification::SurvivingCount count = RegionVerification::survivingCharacters(file, {});
  EXPECT_EQ(count.total, 0);
  EXPECT_TRUE(count.bySelection.empty());
}

}  // namespace
}  // namespace velkano
