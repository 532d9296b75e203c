/*
 * Renders small generated PDFs and checks the verdict of the pixel check on a redacted output. The
 * fixture writes a scanned page and asks ocrPlans for the box of "4711" in it; its tests then hand
 * checkPixels an input, an output and plans. The output is painted over by hand, written by
 * StrictRedactor, the input itself or unreadable, and the status and detail of each PixelCheck
 * tell these cases apart. Plans come from the input alone, and the same boxes are applied to both
 * files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/pixel_guard.h"
#include "raster/strict_redactor.h"
#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::ScannedPage;
using testing::SimplePage;
using testing::TempDir;

const std::vector<std::string> kLines{"Invoice 2024", "Account 4711 closed", "Total due"};

// A scanned document; `extraContent` is drawn on top of every page (e.g. a white box where a
// redaction removed the ink).
std::string scanned(const std::vector<std::string>& lines,
                    const std::string& extraContent = "",
                    int pages = 1) {
  PdfBuilder b;
  std::vector<SimplePage> built;
  for (int p = 0; p < pages; ++p) {
    SimplePage page = testing::scannedPage(b, ScannedPage{lines, 150});
    page.content += "\n" + extraContent;
    built.push_back(page);
  }
  return testing::buildSimpleDocument(b, built);
}

// q and Q confine the white fill colour to the box, so whatever is drawn after it keeps its own
// colour. std::to_string writes fixed notation with six decimals, which suits PDF numbers, as they
// allow no exponent.
std::string whiteBox(const Rect& r) {
  return "q 1 g " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
         std::to_string(r.width) + " " + std::to_string(r.height) + " re f Q";
}

// The media box runs from 20 to 812 in y, so 792 pt at scale 2 make 1584 rows of 201 x 4 = 804
// bytes. Rows are stored from the top, so the page's bottom-left pixel starts at byte 1583 x 804,
// and its fourth byte is the alpha.
TEST(PixelGuardRender, SizeRoundsHalfAwayFromZeroAndTheMediaAnchorsBottomLeft) {
  TempDir dir;
  auto file =
      dir.write("sizes.pdf",
                testing::simpleDocument({SimplePage{"0 g 10 20 5 5 re f", "", "[10 20 110.25 812]"},
                                         SimplePage{"", "", "[0 0 612 792]"}}));
  std::optional<PixelGuard::Raster> odd = PixelGuard::renderPage(file, 0, 2);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->width, 201);  // 100.25 x 2 = 200.5
  EXPECT_EQ(odd->height, 1584);
  EXPECT_EQ(odd->bytesPerRow, 4 * 201);
  EXPECT_EQ(odd->media, (Rect{10, 20, 100.25, 792}));
  // The black square at the media box's corner is in the bottom-left pixels.
  const std::size_t bottomLeft = static_cast<std::size_t>((odd->height - 1) * odd->bytesPerRow);
  EXPECT_EQ(odd->bytes[bottomLeft], 0);
  EXPECT_EQ(odd->bytes[bottomLeft + 3], 255);
  std::optional<PixelGuard::Raster> letter = PixelGuard::renderPage(file, 1, 2);
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->width, 1224);
  EXPECT_EQ(letter->height, 1584);
  // The file has pages 0 and 1 only. A page index past the end, a zero scale and a missing file
  // each give an empty optional rather than an exception.
  EXPECT_FALSE(PixelGuard::renderPage(file, 2, 2));
  EXPECT_FALSE(PixelGuard::renderPage(file, 0, 0));
  EXPECT_FALSE(PixelGuard::renderPage(dir.path() / "missing.pdf", 0, 2));
}

class PixelGuardCheck : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so the tests can index
  // plans_[0].runs[0] without checking again.
  void SetUp() override {
    input_ = dir_.write("in.pdf", scanned(kLines));
    plans_ = PixelGuard::ocrPlans(input_, {{0, {"4711"}}});
    ASSERT_EQ(plans_.size(), 1u);
    ASSERT_EQ(plans_[0].runs.size(), 1u);
  }
  std::vector<PixelCheck> check(const std::filesystem::path& output,
                                TextRedactionStyle style,
                                const PixelGuard::RegionBoxes& regions = {}) {
    return PixelGuard::checkPixels(input_, output, plans_, style, regions);
  }

  TempDir dir_;
  std::filesystem::path input_;
  std::vector<OCRPixelPlan> plans_;
};

TEST_F(PixelGuardCheck, InkPaintedOutPasses) {
  // A negative inset grows the box by 1 pt on each side, the same margin that the check adds to
  // its crop. The white therefore covers the whole crop, and no ink at its rim can count as
  // residual.
  auto output = dir_.write("out.pdf", scanned(kLines, whiteBox(plans_[0].runs[0].insetBy(-1, -1))));
  std::vector<PixelCheck> checks = check(output, TextRedactionStyle::remove);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].status, "pass");
  EXPECT_EQ(checks[0].detail, "ink_pixels_changed");
  EXPECT_EQ(checks[0].path, "text_layer+pixel");
  EXPECT_GT(checks[0].inkFraction, 0.2);
  EXPECT_GT(checks[0].changedFraction, 0.2);
  EXPECT_FALSE(checks[0].candidate);
}

TEST_F(PixelGuardCheck, StrictOutputPassesForEveryStyle) {
  for (TextRedactionStyle style : allCases<TextRedactionStyle>()) {
    SCOPED_TRACE(std::string(rawValue(style)));
    auto output = dir_.path() / ("strict-" + std::string(rawValue(style)) + ".pdf");
    StrictRedactor::redactCombined(input_, output, {{0, {"4711"}}}, {}, style, BarTone::black,
                                   false);
    std::vector<PixelCheck> checks = check(output, style);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].status, "pass");
    EXPECT_EQ(checks[0].detail, "ink_pixels_changed");
    // A black bar leaves pixels that were already black ink unchanged, and only the paper around
    // the glyphs changes. The limits are therefore lower than for ink painted out in white.
    EXPECT_GT(checks[0].inkFraction, 0.1);
    EXPECT_GT(checks[0].changedFraction, 0.05);
  }
}

// With identical files the style decides the detail. Removal allows hardly any ink in the output,
// so the remaining ink is reported; a bar is itself ink, so for blackBar it is the lack of change
// that counts.
TEST_F(PixelGuardCheck, InputAgainstItselfKeepsItsInk) {
  std::vector<PixelCheck> removed = check(input_, TextRedactionStyle::remove);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].detail, "ink_remains");
  EXPECT_TRUE(removed[0].isUncertain());
  EXPECT_EQ(removed[0].boxSource, PixelBoxSource::textLayer);
  std::vector<PixelCheck> barred = check(input_, TextRedactionStyle::blackBar);
  ASSERT_EQ(barred.size(), 1u);
  EXPECT_EQ(barred[0].detail, "pixels_unchanged");
  EXPECT_EQ(barred[0].changedFraction, 0);
}

// Regions are keyed by page index. Remaining ink is put down to userRegion when the region on the
// hit's own page lies elsewhere: the far box on page 0 qualifies, a region equal to the hit does
// not, and the same far box on page 1 says nothing about page 0.
TEST_F(PixelGuardCheck, ResidualInkIsBlamedOnARegionElsewhereOnThePage) {
  const Rect hit = plans_[0].runs[0];
  std::vector<PixelCheck> elsewhere =
      check(input_, TextRedactionStyle::remove, {{0, {Rect{300, 100, 50, 50}}}});
  EXPECT_EQ(elsewhere[0].boxSource, PixelBoxSource::userRegion);
  std::vector<PixelCheck> around = check(input_, TextRedactionStyle::remove, {{0, {hit}}});
  EXPECT_EQ(around[0].boxSource, PixelBoxSource::textLayer);
  std::vector<PixelCheck> otherPage =
      check(input_, TextRedactionStyle::remove, {{1, {Rect{300, 100, 50, 50}}}});
  EXPECT_EQ(otherPage[0].boxSource, PixelBoxSource::textLayer);
}

TEST_F(PixelGuardCheck, UnreadableOutputFailsEveryPlan) {
  auto output = dir_.write("broken.pdf", "%PDF-1.7\nnot really\n");
  // The middle plan has no boxes, which gives no_hit_geometry when the pages do render. Here it
  // must say render_failed as well, so a failed rendering takes precedence over missing geometry.
  std::vector<OCRPixelPlan> plans{plans_[0], OCRPixelPlan{0, {}, true, true}, plans_[0]};
  for (const std::filesystem::path& file : {output, dir_.path() / "missing.pdf"}) {
    std::vector<PixelCheck> checks =
        PixelGuard::checkPixels(input_, file, plans, TextRedactionStyle::remove, {});
    ASSERT_EQ(checks.size(), 3u);
    for (const PixelCheck& c : checks) {
      EXPECT_EQ(c.detail, "render_failed");
      EXPECT_EQ(c.status, "uncertain");
    }
  }
  EXPECT_TRUE(PixelGuard::checkPixels(input_, output, {}, TextRedactionStyle::remove, {}).empty());
}

TEST_F(PixelGuardCheck, PlanWithoutBoxesIsUncertainAndPlansKeepTheirOrder) {
  auto output =
      dir_.write("out.pdf", scanned(kLines, whiteBox(plans_[0].runs[0].insetBy(-1, -1)), 2));
  auto input = dir_.write("in2.pdf", scanned(kLines, "", 2));
  // The plans name pages 1, 0 and 5, and the checks come back in that order, not sorted by page.
  std::vector<OCRPixelPlan> plans{OCRPixelPlan{1, {}, true, true}, plans_[0],
                                  OCRPixelPlan{5, plans_[0].runs, true, true}};
  std::vector<PixelCheck> checks =
      PixelGuard::checkPixels(input, output, plans, TextRedactionStyle::remove, {});
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].page, 1);
  EXPECT_EQ(checks[0].status, "uncertain");
  EXPECT_EQ(checks[0].detail, "no_hit_geometry");
  EXPECT_EQ(checks[0].inkFraction, 0);
  EXPECT_EQ(checks[1].page, 0);
  EXPECT_EQ(checks[1].detail, "ink_pixels_changed");
  EXPECT_EQ(checks[2].page, 5);  // not in either file
  EXPECT_EQ(checks[2].detail, "render_failed");
}

TEST(PixelGuardCheckMisaligned, TextLayerOffItsPixelsProposesTheVisibleLine) {
  // The OCR layer sits 20 pt above and 5 pt left of the printed line, as when OCR boxes are
  // off their scan: the hit box holds paper only, the printed line lies just below it.
  const std::string line = "Account 4711 was closed in May 2024";
  PdfBuilder b;
  SimplePage page = testing::scannedPage(b, ScannedPage{{line}, 150});
  const std::string from = "72 700 Td";
  ASSERT_NE(page.content.find(from), std::string::npos);
  page.content.replace(page.content.find(from), from.size(), "67 720 Td");
  TempDir dir;
  auto input = dir.write("in.pdf", testing::buildSimpleDocument(b, {page}));
  std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(input, {{0, {line}}});
  ASSERT_EQ(plans.size(), 1u);
  ASSERT_EQ(plans[0].runs.size(), 1u);

  std::vector<PixelCheck> checks =
      PixelGuard::checkPixels(input, input, plans, TextRedactionStyle::remove, {});
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].status, "uncertain");
  EXPECT_EQ(checks[0].detail, "no_ink_in_hit_box");
  EXPECT_LT(checks[0].inkFraction, 0.002);
  ASSERT_TRUE(checks[0].candidate);
  // The candidate covers the printed line (its ink, grown by 1 pt) and nothing like the hit.
  const Rect ink = testing::scannedTextBox(0, 0, static_cast<int>(line.size())).insetBy(1, 0);
  // The inset by half a point, like the tolerance of 1 pt below, leaves room for the rounding of
  // edges to whole pixels.
  EXPECT_TRUE(checks[0].candidate->contains(ink.insetBy(0.5, 0.5)));
  EXPECT_NEAR(checks[0].candidate->minX(), ink.minX() - 1, 1.0);
  EXPECT_NEAR(checks[0].candidate->maxX(), ink.maxX() + 1, 1.0);
  EXPECT_NEAR(checks[0].candidate->minY(), ink.minY() - 1, 1.0);
  EXPECT_NEAR(checks[0].candidate->maxY(), ink.maxY() + 1, 1.0);

  // The candidate accepted: Strict paints it in place of the text-layer boxes, and the check
  // of that box passes.
  auto output = dir.path() / "accepted.pdf";
  StrictRedactor::redactCombined(input, output, {{0, {line}}}, {}, TextRedactionStyle::remove,
                                 BarTone::black, false, StrictRedactor::kDefaultDPI,
                                 StrictRedactor::BoxesByPage{{0, {*checks[0].candidate}}});
  // The plan is built by hand from the candidate, because ocrPlans would return the displaced box
  // of the text layer again.
  std::vector<PixelCheck> accepted =
      PixelGuard::checkPixels(input, output, {OCRPixelPlan{0, {*checks[0].candidate}, true, true}},
                              TextRedactionStyle::remove, {});
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].detail, "ink_pixels_changed");
}

}  // namespace
}  // namespace velkano
