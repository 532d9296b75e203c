// The growth of a hit box along its text line over the ink of a page, on small painted
// rasters at scale 2 (one pixel is half a point): where each end stops and why.

#include <gtest/gtest.h>

#include <vector>

#include "raster/pixel_guard.h"
#include "raster/synthetic_raster.h"
#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace velkano {
namespace {

using Stop = PixelGuard::GrowthStop;
using testing::paintRect;
using testing::whiteRaster;

constexpr double kScale = 2.0;
const Rect kPage{0, 0, 612, 792};
// A line 10 pt high: a gap must be 2.5 pt (5 pixels) wide, the growth reaches 10 pt at most.
const Rect kBox{100, 500, 20, 10};
const RunLine kFlat{LineAxis::horizontal, 0};

PixelGuard::Raster inked(const std::vector<Rect>& rects) {
  PixelGuard::Raster r = whiteRaster(kPage, kScale);
  for (const Rect& rect : rects) {
    paintRect(r, rect, kScale);
  }
  return r;
}

struct GrowthCase {
  const char* name;
  Rect box;
  RunLine line;
  std::vector<Rect> ink;
  Rect grown;
  Stop low;
  Stop high;
};

TEST(PixelGuardGrowth, EndsTable) {
  const GrowthCase cases[] = {
      {"the last letters past the box, then a word gap: one pixel past the last ink (and "
       "past the ink that reaches the other end from inside)",
       kBox,
       kFlat,
       {Rect{100, 500, 18, 10}, Rect{119.5, 501, 3.5, 8}, Rect{126, 500, 14, 10}},
       Rect::fromEdges(99.5, 500, 123.5, 510),
       Stop::gap,
       Stop::gap},
      {"a gap of exactly a quarter of the line height stops the growth",
       kBox,
       kFlat,
       {Rect{100, 500, 23, 10}, Rect{125.5, 500, 10, 10}},
       Rect::fromEdges(99.5, 500, 123.5, 510),
       Stop::gap,
       Stop::gap},
      {"half a point less, and the neighbouring word is taken in",
       kBox,
       kFlat,
       {Rect{100, 500, 23, 10}, Rect{125, 500, 3, 10}},
       Rect::fromEdges(99.5, 500, 128.5, 510),
       Stop::gap,
       Stop::gap},
      {"words set close all along the line: one line height at most",
       kBox,
       kFlat,
       {Rect{100, 500, 10, 10}, Rect{111, 500, 10, 10}, Rect{122, 500, 10, 10},
        Rect{133, 500, 10, 10}, Rect{144, 500, 10, 10}},
       Rect::fromEdges(99.5, 500, 130, 510),
       Stop::gap,
       Stop::limit},
      {"ink up to the page edge: the box ends at the edge",
       Rect{585, 500, 20, 10},
       kFlat,
       {Rect{585, 500, 27, 10}},
       Rect::fromEdges(584.5, 500, 612, 510),
       Stop::gap,
       Stop::pageEdge},
      {"the start of the word left of the box",
       kBox,
       kFlat,
       {Rect{92, 502, 6.5, 6}, Rect{99, 500, 21, 10}},
       Rect::fromEdges(91.5, 500, 120.5, 510),
       Stop::gap,
       Stop::gap},
      {"paper inside the box counts towards the gap",
       Rect{100, 500, 30, 10},
       kFlat,
       {Rect{100, 500, 22, 10}, Rect{131.5, 500, 10, 10}},
       Rect::fromEdges(99.5, 500, 130, 510),
       Stop::gap,
       Stop::gap},
      {"a box on blank paper stays as it is",
       kBox,
       kFlat,
       {Rect{300, 300, 20, 10}},
       kBox,
       Stop::gap,
       Stop::gap},
      {"ink above the box's extent across the line is not followed (the box's own ink is)",
       kBox,
       kFlat,
       {Rect{100, 500, 20, 10}, Rect{120, 511, 6, 10}},
       Rect::fromEdges(99.5, 500, 120.5, 510),
       Stop::gap,
       Stop::gap},
      {"the layer's own line height (20 pt) asks for a 5 pt gap: 3 pt joins the next word",
       kBox,
       RunLine{LineAxis::horizontal, 20},
       {Rect{100, 500, 23, 10}, Rect{126, 500, 6, 10}},
       Rect::fromEdges(99.5, 500, 132.5, 510),
       Stop::gap,
       Stop::gap},
      {"a line running up the page grows along y, its width the line height",
       Rect{100, 500, 10, 20},
       RunLine{LineAxis::vertical, 0},
       {Rect{100, 498, 10, 25.5}, Rect{100, 526, 10, 10}},
       Rect::fromEdges(100, 497.5, 110, 524),
       Stop::gap,
       Stop::gap},
      {"a line running up the page stops at its limit too",
       Rect{100, 500, 10, 20},
       RunLine{LineAxis::vertical, 0},
       {Rect{100, 480, 10, 60}},
       Rect::fromEdges(100, 490, 110, 530),
       Stop::limit,
       Stop::limit},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelGuard::Growth growth =
        PixelGuard::growAlongLine(c.box, c.line, inked(c.ink), kScale);
    EXPECT_EQ(growth.box, c.grown) << growth.box.minX() << " " << growth.box.minY() << " "
                                   << growth.box.maxX() << " " << growth.box.maxY();
    EXPECT_EQ(growth.low, c.low);
    EXPECT_EQ(growth.high, c.high);
    EXPECT_EQ(growth.complete(), c.low != Stop::limit && c.high != Stop::limit);
  }
}

TEST(PixelGuardGrowth, ReachIsCountedInLineHeights) {
  // Ink all along the line: the reach asked for is where both ends stop.
  const PixelGuard::Raster r = inked({Rect{0, 500, 612, 10}});
  const PixelGuard::Growth three = PixelGuard::growAlongLine(kBox, kFlat, r, kScale, 3);
  EXPECT_EQ(three.box, Rect::fromEdges(70, 500, 150, 510));
  EXPECT_FALSE(three.complete());
  const PixelGuard::Growth none = PixelGuard::growAlongLine(kBox, kFlat, r, kScale, 0);
  EXPECT_EQ(none.box, kBox);
}

TEST(PixelGuardGrowth, UnusableInputLeavesTheBox) {
  const PixelGuard::Raster r = inked({Rect{100, 500, 40, 10}});
  EXPECT_EQ(PixelGuard::growAlongLine(Rect::null(), kFlat, r, kScale).box, Rect::null());
  EXPECT_EQ(PixelGuard::growAlongLine(kBox, kFlat, PixelGuard::Raster{}, kScale).box, kBox);
  EXPECT_EQ(PixelGuard::growAlongLine(kBox, kFlat, r, 0).box, kBox);
  const Rect flat{100, 500, 20, 0};  // nothing across the line
  EXPECT_EQ(PixelGuard::growAlongLine(flat, kFlat, r, kScale).box, flat);
  const Rect off{100, 900, 20, 10};  // above the page
  EXPECT_EQ(PixelGuard::growAlongLine(off, kFlat, r, kScale).box, off);
}

TEST(PixelGuardGrowth, LineHeightIsTheLayersWhenKnown) {
  EXPECT_EQ(PixelGuard::lineHeight(kBox, kFlat), 10);
  EXPECT_EQ(PixelGuard::lineHeight(kBox, RunLine{LineAxis::vertical, 0}), 20);
  EXPECT_EQ(PixelGuard::lineHeight(kBox, RunLine{LineAxis::horizontal, 13.2}), 13.2);
}

// A scanned page whose text layer is squeezed to 80 % of the printed width (Tz 80), as an OCR
// layer's word boxes fall short of the printed words: ocrPlans gives boxes that hold the
// printed word whole, and no more than it.
TEST(PixelGuardGrowth, OcrPlansGrowNarrowLayerBoxesToThePrintedWord) {
  const std::string line = "4711 was closed";
  testing::PdfBuilder b;
  testing::SimplePage page = testing::scannedPage(b, testing::ScannedPage{{line}, 150});
  const std::string from = "Td 20 TL";
  ASSERT_NE(page.content.find(from), std::string::npos);
  page.content.replace(page.content.find(from), from.size(), "Td 20 TL 80 Tz");
  testing::TempDir dir;
  const auto input = dir.write("narrow.pdf", testing::buildSimpleDocument(b, {page}));
  const std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(input, {{0, {"4711"}}});
  ASSERT_EQ(plans.size(), 1u);
  ASSERT_EQ(plans[0].runs.size(), 1u);
  ASSERT_EQ(plans[0].lines.size(), 1u);
  EXPECT_EQ(plans[0].lines[0].axis, LineAxis::horizontal);
  // The font size (12 pt) rather than the digits' own height: the layer's boxes hug glyphs.
  EXPECT_GT(plans[0].lines[0].height, 11);
  EXPECT_LE(plans[0].lines[0].height, plans[0].runs[0].height);
  const Rect run = plans[0].runs[0];
  // The layer ends "4711" at 72 + 4 x 7.2 x 0.8 = 95.0; printed, its blocks run from 73 to
  // 99.8 (each character cell 7.2 pt, inked 1 pt in from both sides).
  const Rect printed = testing::scannedTextBox(0, 0, 4).insetBy(1, 0);
  EXPECT_LE(run.minX(), printed.minX());
  EXPECT_GE(run.maxX(), printed.maxX());
  // "was" starts 9.2 pt further: well past a quarter of the line height.
  EXPECT_LT(run.maxX(), printed.maxX() + 1.5);
}

}  // namespace
}  // namespace velkano
