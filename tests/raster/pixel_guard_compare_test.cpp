/*
 * Checks the arithmetic of the pixel check on rasters painted in memory, with no PDF involved. Ink
 * rectangles in points are painted on white pages at scale 2; crop cuts out the pixels of a hit
 * box with a margin of 1 pt, and inkFraction and changedFraction measure such crops. comparePlan
 * turns the measures, the redaction style and the user's regions into a status and a detail. It
 * stops at the first box that fails, so the order of the boxes in a plan shows in the result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "raster/pixel_guard.h"
#include "raster/synthetic_raster.h"

namespace velkano {
namespace {

using testing::paintPixels;
using testing::paintRect;
using testing::whiteRaster;

constexpr double kScale = 2.0;
const Rect kPage{0, 0, 612, 792};
// At scale 2 the crop of this box (grown by 1 pt) is pixels x 198..242, y 998..1022: 44 x 24.
const Rect kBox{100, 500, 20, 10};

// Page 3 is not the first page, so a check that reports it must have taken it from the plan.
OCRPixelPlan plan(std::vector<Rect> boxes) {
  return OCRPixelPlan{3, std::move(boxes), true, true};
}

PixelGuard::Raster inked(const std::vector<Rect>& rects) {
  PixelGuard::Raster r = whiteRaster(kPage, kScale);
  for (const Rect& rect : rects) {
    paintRect(r, rect, kScale);
  }
  return r;
}

TEST(PixelGuardCrop, GrowsByOnePointAndClampsToTheRaster) {
  PixelGuard::Raster r = whiteRaster(kPage, kScale, 8);
  // paintPixels takes half-open pixel ranges counted from the bottom-left corner, so this sets one
  // pixel. In the crop, whose rows run from the top without padding, it lands at byte 23 x 44 x 4
  // = 4048 of 4224.
  paintPixels(r, 198, 998, 199, 999, 0);  // the crop's bottom-left pixel
  std::optional<PixelGuard::Crop> c = PixelGuard::crop(r, kBox, kScale);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 44);
  EXPECT_EQ(c->height, 24);
  ASSERT_EQ(c->bytes.size(), 44u * 24u * 4u);
  EXPECT_EQ(c->bytes[(23u * 44u) * 4u], 0);  // bottom row, first column
  EXPECT_EQ(c->bytes[0], 255);

  // The box spans -5..1, grown -6..2, in pixels -12..4; clamping leaves 0..4 on both axes.
  std::optional<PixelGuard::Crop> corner = PixelGuard::crop(r, Rect{-5, -5, 6, 6}, kScale);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->width, 4);  // up to x = 1 + 1 pt
  EXPECT_EQ(corner->height, 4);
  EXPECT_FALSE(PixelGuard::crop(r, Rect{700, 100, 10, 10}, kScale));
  EXPECT_FALSE(PixelGuard::crop(r, Rect{-20, 100, 10, 10}, kScale));
  EXPECT_FALSE(PixelGuard::crop(r, Rect::null(), kScale));
}

TEST(PixelGuardFractions, InkAndChange) {
  PixelGuard::Crop white{std::vector<std::uint8_t>(16, 255), 2, 2};
  PixelGuard::Crop mixed = white;
  mixed.bytes[0] = mixed.bytes[1] = mixed.bytes[2] = 0;  // black
  mixed.bytes[4] = 255;
  // Only green differs here, by 55, and that alone counts as a change; a mean over the three
  // colours would be about 18, below the difference of 24 that passes as none.
  mixed.bytes[5] = 200;  // luminance 0.2126*255 + 0.7152*200 + 0.0722*255 = 215.5: not ink
  mixed.bytes[6] = 255;
  mixed.bytes[8] = mixed.bytes[9] = mixed.bytes[10] = 199;  // ink
  EXPECT_DOUBLE_EQ(PixelGuard::inkFraction(white), 0);
  EXPECT_DOUBLE_EQ(PixelGuard::inkFraction(mixed), 0.5);
  // Differences: 255 (yes), 55 (yes), 56 (yes), 0.
  EXPECT_DOUBLE_EQ(PixelGuard::changedFraction(white, mixed), 0.75);
  PixelGuard::Crop slight = white;
  slight.bytes[0] = 231;  // a difference of 24 is no change
  EXPECT_DOUBLE_EQ(PixelGuard::changedFraction(white, slight), 0);
  // Crops of different sizes have no matching pixels, so they count as unchanged, which
  // comparePlan does not accept as a redaction. An empty crop gives 0 instead of a division by
  // zero.
  PixelGuard::Crop other{std::vector<std::uint8_t>(24, 0), 3, 2};
  EXPECT_DOUBLE_EQ(PixelGuard::changedFraction(white, other), 0);
  EXPECT_DOUBLE_EQ(PixelGuard::inkFraction(PixelGuard::Crop{}), 0);
}

// One row of the table: ink rectangles in points for both pages, and the style, which decides
// whether ink left in the output counts against it.
struct OutcomeCase {
  const char* name;
  std::vector<Rect> boxes;
  std::vector<Rect> inputInk;
  std::vector<Rect> outputInk;
  TextRedactionStyle style;
  const char* status;
  const char* detail;
};

TEST(PixelGuardCompare, OutcomeTable) {
  const Rect glyphs{100, 500, 20, 10};
  // In the second row the bar fills the crop, so output ink is 1.0 and 656 of 1056 pixels change,
  // yet it passes because a bar is expected to be ink. In the row with ink left, 11 of 22 pt give
  // 0.5 and 6.5 of 22 give 0.3, far above 0.01. The box 0.01 pt wide is refused for its own size,
  // although the margin would make it 2.01 pt wide.
  const OutcomeCase cases[] = {
      {"ink removed",
       {kBox},
       {glyphs},
       {},
       TextRedactionStyle::remove,
       "pass",
       "ink_pixels_changed"},
      {"black bar over the glyphs",
       {kBox},
       {Rect{100, 500, 10, 10}},
       {Rect{99, 499, 22, 12}},
       TextRedactionStyle::blackBar,
       "pass",
       "ink_pixels_changed"},
      {"white paper in the box",
       {kBox},
       {},
       {},
       TextRedactionStyle::remove,
       "uncertain",
       "no_ink_in_hit_box"},
      // Input ink 0.5 of the crop, output 0.3: above max(0.005, 0.01).
      {"ink left",
       {kBox},
       {Rect{99, 499, 11, 12}},
       {Rect{99, 499, 6.5, 12}},
       TextRedactionStyle::remove,
       "uncertain",
       "ink_remains"},
      {"ink left under a bar style is no failure",
       {kBox},
       {Rect{99, 499, 11, 12}},
       {Rect{99, 499, 22, 12}},
       TextRedactionStyle::blackBar,
       "pass",
       "ink_pixels_changed"},
      {"unchanged",
       {kBox},
       {glyphs},
       {glyphs},
       TextRedactionStyle::blackBar,
       "uncertain",
       "pixels_unchanged"},
      {"box off the page",
       {Rect{900, 500, 20, 10}},
       {glyphs},
       {},
       TextRedactionStyle::remove,
       "uncertain",
       "hit_box_outside_page"},
      {"box 0.01 pt wide",
       {Rect{100, 500, 0.01, 10}},
       {glyphs},
       {},
       TextRedactionStyle::remove,
       "uncertain",
       "no_hit_geometry"},
      {"no boxes", {}, {glyphs}, {}, TextRedactionStyle::remove, "uncertain", "no_hit_geometry"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PixelCheck check = PixelGuard::comparePlan(plan(c.boxes), inked(c.inputInk), inked(c.outputInk),
                                               c.style, nullptr, kScale);
    EXPECT_EQ(check.page, 3);
    EXPECT_EQ(check.path, "text_layer+pixel");
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.detail, c.detail);
    EXPECT_EQ(check.isUncertain(), std::string(c.status) == "uncertain");
    EXPECT_EQ(check.boxSource, PixelBoxSource::textLayer);
    if (check.detail == "no_hit_geometry" || check.detail == "hit_box_outside_page") {
      EXPECT_EQ(check.inkFraction, 0);
      EXPECT_EQ(check.changedFraction, 0);
    }
  }
}

TEST(PixelGuardCompare, ResidualInkThresholdFollowsTheInputInk) {
  // Input ink 10 % of the crop; output ink 0.4 %: the threshold is max(0.005, 0.002).
  PixelGuard::Raster input = whiteRaster(kPage, kScale);
  paintPixels(input, 198, 998, 242, 1000, 0);       // 44 x 2 of 44 x 24 = 8.3 %
  paintPixels(input, 198, 1000, 220, 1000 + 1, 0);  // + 22: 110 / 1056 = 10.4 %
  PixelGuard::Raster output = whiteRaster(kPage, kScale);
  paintPixels(output, 198, 998, 202, 999, 0);  // 4 / 1056 = 0.38 %
  PixelCheck check = PixelGuard::comparePlan(plan({kBox}), input, output,
                                             TextRedactionStyle::remove, nullptr, kScale);
  EXPECT_EQ(check.detail, "ink_pixels_changed");
  // These pixels join the four painted above, as the raster is reused. The limit of 0.005 x 1056 =
  // 5.28 pixels lies between 4 and 7.
  paintPixels(output, 202, 998, 205, 999, 0);  // 7 / 1056 = 0.66 %
  check = PixelGuard::comparePlan(plan({kBox}), input, output, TextRedactionStyle::remove, nullptr,
                                  kScale);
  EXPECT_EQ(check.detail, "ink_remains");
}

// The second box ends the walk, so the third one's ink never enters the sums, though the divisor
// is still three. With first = 800 / 1056 = 0.758 the result is 0.253; counting the third box
// would give 0.505.
TEST(PixelGuardCompare, FractionsAreSummedUpToTheFailingBoxOverAllBoxes) {
  const Rect second{200, 500, 20, 10};
  const Rect third{300, 500, 20, 10};
  PixelGuard::Raster input = inked({kBox, third});  // the second box has no ink
  PixelGuard::Raster output = whiteRaster(kPage, kScale);
  PixelCheck check = PixelGuard::comparePlan(plan({kBox, second, third}), input, output,
                                             TextRedactionStyle::remove, nullptr, kScale);
  EXPECT_EQ(check.detail, "no_ink_in_hit_box");
  // First box: ink 20 x 10 of 22 x 12 pt, every ink pixel changed; second box: nothing.
  const double first = (40.0 * 20.0) / (44.0 * 24.0);
  EXPECT_NEAR(check.inkFraction, first / 3, 1e-12);
  EXPECT_NEAR(check.changedFraction, first / 3, 1e-12);
  // The mean ink is above 0.002, so no candidate is searched.
  EXPECT_FALSE(check.candidate);
}

TEST(PixelGuardCompare, NoInkProposesTheNearbyLine) {
  // The hit's crop reaches down to y = 499 and the painted line only up to 490, so the crop is
  // blank. The candidate is the line's ink grown by 1 pt on every side: x is 105 - 1 = 104, the
  // width 190 + 2 = 192.
  const Rect hit{100, 500, 200, 12};
  PixelGuard::Raster input = inked({Rect{105, 480, 190, 10}});
  PixelCheck check = PixelGuard::comparePlan(plan({hit}), input, input, TextRedactionStyle::remove,
                                             nullptr, kScale);
  EXPECT_EQ(check.status, "uncertain");
  EXPECT_EQ(check.detail, "no_ink_in_hit_box");
  ASSERT_TRUE(check.candidate);
  EXPECT_EQ(*check.candidate, (Rect{104, 479, 192, 12}));
}

TEST(PixelGuardCompare, PagesOfDifferentSizesCompareAsUnchanged) {
  // At the top edge the crops are clamped to rasters of 1584 and 1585 rows: sizes differ.
  const Rect top{100, 782, 20, 10};
  // With the margin the box spans y = 781..793, pixels 1562..1586. The input keeps 22 of these
  // rows and the output 23, so even a fully blanked output reads as no change.
  PixelGuard::Raster input = inked({top});
  PixelGuard::Raster output = whiteRaster(Rect{0, 0, 612, 792.5}, kScale);
  PixelCheck check = PixelGuard::comparePlan(plan({top}), input, output,
                                             TextRedactionStyle::blackBar, nullptr, kScale);
  EXPECT_EQ(check.detail, "pixels_unchanged");
  EXPECT_EQ(check.changedFraction, 0);
}

TEST(PixelGuardCompare, BoxSourceOfResidualInk) {
  PixelGuard::Raster input = inked({kBox});
  // The containing region reaches 0.4 pt past the box but not the 1 pt of the crop, so it is the
  // hit box, not its crop, that is held against the regions.
  const std::vector<Rect> containing{Rect{99.6, 499.6, 20.8, 10.8}};  // holds it within 0.5 pt
  const std::vector<Rect> elsewhere{Rect{300, 300, 50, 50}};
  const std::vector<Rect> none;
  struct Case {
    const std::vector<Rect>* regions;
    PixelBoxSource source;
  };
  const Case cases[] = {{&containing, PixelBoxSource::textLayer},
                        {&elsewhere, PixelBoxSource::userRegion},
                        {&none, PixelBoxSource::textLayer},
                        {nullptr, PixelBoxSource::textLayer}};
  for (const Case& c : cases) {
    PixelCheck check = PixelGuard::comparePlan(plan({kBox}), input, input,
                                               TextRedactionStyle::remove, c.regions, kScale);
    EXPECT_EQ(check.detail, "ink_remains");
    EXPECT_EQ(check.boxSource, c.source);
  }
  // Other outcomes always name the text layer.
  PixelCheck unchanged = PixelGuard::comparePlan(plan({kBox}), input, input,
                                                 TextRedactionStyle::blackBar, &elsewhere, kScale);
  EXPECT_EQ(unchanged.detail, "pixels_unchanged");
  EXPECT_EQ(unchanged.boxSource, PixelBoxSource::textLayer);
}

// The strings must match exactly, case included, and an unknown one gives no value rather than a
// default.
TEST(PixelBoxSource, RawValues) {
  EXPECT_EQ(rawValue(PixelBoxSource::textLayer), "text_layer");
  EXPECT_EQ(rawValue(PixelBoxSource::userRegion), "user_region");
  EXPECT_EQ(fromRawValue<PixelBoxSource>("user_region"), PixelBoxSource::userRegion);
  EXPECT_EQ(fromRawValue<PixelBoxSource>("text_layer"), PixelBoxSource::textLayer);
  EXPECT_FALSE(fromRawValue<PixelBoxSource>("Text_layer"));
  EXPECT_FALSE(fromRawValue<PixelBoxSource>(""));
}

}  // namespace
}  // namespace velkano
