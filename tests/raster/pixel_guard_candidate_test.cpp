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
const Rect kHit{100, 500, 200, 12};

void expectRect(const std::optional<Rect>& actual, const Rect& expected) {
  ASSERT_TRUE(actual);
  EXPECT_NEAR(actual->minX(), expected.minX(), 1e-9);
  EXPECT_NEAR(actual->minY(), expected.minY(), 1e-9);
  EXPECT_NEAR(actual->width, expected.width, 1e-9);
  EXPECT_NEAR(actual->height, expected.height, 1e-9);
}

TEST(SearchInkCandidate, LineBelowAnOffsetHitBoxIsProposedGrownByOnePoint) {
  // The visible line (190 x 10 pt) starts 5 pt right of the box, its top 10 pt below it.
  PixelGuard::Raster r = whiteRaster(kPage, kScale, 12);
  paintRect(r, Rect{105, 480, 190, 10}, kScale);
  expectRect(PixelGuard::searchInkCandidate({kHit}, r, kScale), Rect{104, 479, 192, 12});
}

TEST(SearchInkCandidate, UnionOfBoxesIsTheHit) {
  PixelGuard::Raster r = whiteRaster(kPage, kScale);
  paintRect(r, Rect{105, 480, 190, 10}, kScale);
  expectRect(
      PixelGuard::searchInkCandidate({Rect{100, 500, 90, 12}, Rect{190, 500, 110, 12}}, r, kScale),
      Rect{104, 479, 192, 12});
}

TEST(SearchInkCandidate, RowsBelowTheThresholdInsideTheBandWidenIt) {
  // A sparse row inside the band (one ink pixel, below the row threshold) still counts for the
  // horizontal extent.
  PixelGuard::Raster r = whiteRaster(kPage, kScale);
  paintPixels(r, 210, 960, 590, 970, 0);
  paintPixels(r, 210, 972, 590, 980, 0);
  paintPixels(r, 200, 970, 201, 971, 0);  // x = 100 pt, in a blank row of the band
  std::optional<Rect> c = PixelGuard::searchInkCandidate({kHit}, r, kScale);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->minX(), 99, 1e-9);
}

TEST(SearchInkCandidate, TwoBlankRowsJoinABandAndThreeSplitIt) {
  // At scale 2: two blank pixel rows (1 pt) between the halves of a line keep one band.
  PixelGuard::Raster joined = whiteRaster(kPage, kScale);
  paintPixels(joined, 210, 960, 590, 970, 0);
  paintPixels(joined, 210, 972, 590, 980, 0);
  expectRect(PixelGuard::searchInkCandidate({kHit}, joined, kScale), Rect{104, 479, 192, 12});
  // Three blank rows make two bands, so no candidate.
  PixelGuard::Raster split = whiteRaster(kPage, kScale);
  paintPixels(split, 210, 960, 590, 969, 0);
  paintPixels(split, 210, 972, 590, 980, 0);
  EXPECT_FALSE(PixelGuard::searchInkCandidate({kHit}, split, kScale));
}

struct RejectCase {
  const char* name;
  std::vector<Rect> hits;
  std::vector<Rect> ink;
};

TEST(SearchInkCandidate, RejectionTable) {
  const RejectCase cases[] = {
      {"two lines in the search area", {kHit}, {Rect{105, 480, 190, 10}, Rect{105, 520, 190, 10}}},
      {"no ink", {kHit}, {}},
      {"union only 0.5 pt high", {Rect{100, 500, 200, 0.5}}, {Rect{105, 497, 190, 0.5}}},
      {"no box at all", {}, {Rect{105, 480, 190, 10}}},
      {"hit box off the page", {Rect{700, 900, 200, 12}}, {Rect{105, 480, 190, 10}}},
      {"square blob (test 3)", {kHit}, {Rect{105, 480, 12, 12}}},
      {"band too low (test 4)", {kHit}, {Rect{105, 485, 190, 4}}},
      {"band over three times the hit's height (test 5)", {kHit}, {Rect{105, 478, 190, 40}}},
      {"band much narrower than the hit (test 7)", {kHit}, {Rect{105, 485, 60, 10}}},
      {"band as wide as the search area (test 8)", {kHit}, {Rect{76, 485, 245, 10}}},
      {"band far to the right (test 10)", {Rect{100, 500, 100, 12}}, {Rect{160, 485, 100, 10}}},
      // At the top edge the search area is cut at the media box: 31 pt high, so a band of
      // 22 pt is taller than 0.7 of it.
      {"band taller than 0.7 of a cut search area (test 11)",
       {Rect{100, 785, 200, 12}},
       {Rect{105, 761, 190, 22}}},
      {"band mostly inside the hit box (test 13)", {kHit}, {Rect{100, 501, 200, 10}}},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    PixelGuard::Raster r = whiteRaster(kPage, kScale);
    for (const Rect& ink : c.ink) {
      paintRect(r, ink, kScale);
    }
    EXPECT_FALSE(PixelGuard::searchInkCandidate(c.hits, r, kScale));
  }
}

TEST(SearchInkCandidate, HitAtThePageEdgeSearchesWhatIsOnThePage) {
  // The search area is cut at the media box and the window at the raster: the line below a
  // box that sits at the page's top edge is still found.
  PixelGuard::Raster r = whiteRaster(kPage, kScale);
  paintRect(r, Rect{105, 768, 190, 10}, kScale);
  expectRect(PixelGuard::searchInkCandidate({Rect{100, 782, 200, 12}}, r, kScale),
             Rect{104, 767, 192, 12});
}

TEST(SearchInkCandidate, MediaBoxOffsetAndMalformedRaster) {
  // Media box not at the origin: page-space results include its offset.
  const Rect media{50, 100, 612, 792};
  PixelGuard::Raster r = whiteRaster(media, kScale);
  paintRect(r, Rect{155, 580, 190, 10}, kScale);
  expectRect(PixelGuard::searchInkCandidate({Rect{150, 600, 200, 12}}, r, kScale),
             Rect{154, 579, 192, 12});
  PixelGuard::Raster shortRows = r;
  shortRows.bytes.resize(shortRows.bytes.size() / 2);
  EXPECT_FALSE(PixelGuard::searchInkCandidate({Rect{150, 600, 200, 12}}, shortRows, kScale));
}

}  // namespace
}  // namespace velkano
