/*
 * Checks the rules that turn a dragged rectangle, with an optional snap rectangle, into a region
 * on the page. isFiniteRect rejects unusable numbers, covers and matchesSize compare with the page
 * to within half a unit, and clip cuts to the page and enforces a minimum size. resolve brings
 * these together: the drag must yield a region by itself, and only then may the snap replace it.
 * An empty optional means that no region results.
 */
#include "model/region_geometry_guard.h"

#include <gtest/gtest.h>

#include <limits>

namespace velkano {
namespace {

using Guard = RegionGeometryGuard;
using Resolved = RegionGeometryGuard::ResolvedRegion;

const Rect kPage{0, 0, 600, 800};

TEST(RegionGeometryGuardTest, IsFiniteRect) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(Guard::isFiniteRect(kPage));
  // Zero and negative sizes pass, since this check looks only at whether the numbers are finite;
  // size is judged by clip.
  EXPECT_TRUE(Guard::isFiniteRect(Rect{5, 5, 0, 0}));
  EXPECT_TRUE(Guard::isFiniteRect(Rect{5, 5, -3, -3}));
  EXPECT_FALSE(Guard::isFiniteRect(Rect::null()));
  EXPECT_FALSE(Guard::isFiniteRect(Rect::infinite()));
  EXPECT_FALSE(Guard::isFiniteRect(Rect{0, 0, nan, 10}));
  EXPECT_FALSE(Guard::isFiniteRect(Rect{0, nan, 10, 10}));
  EXPECT_FALSE(Guard::isFiniteRect(Rect{0, 0, 10, std::numeric_limits<double>::infinity()}));
}

TEST(RegionGeometryGuardTest, CoversAndMatchesSizeWithinHalfAUnit) {
  // This rectangle spans 0.5 to 599.5 and 0.5 to 799.5, so each side falls short by exactly the
  // tolerance, which still counts. In the next line the left gap is 0.6 and fails.
  EXPECT_TRUE(Guard::covers(Rect{0.5, 0.5, 599, 799}, kPage));
  EXPECT_FALSE(Guard::covers(Rect{0.6, 0.5, 599, 799}, kPage));
  EXPECT_TRUE(Guard::covers(Rect{-20, -20, 700, 900}, kPage));
  // An infinite rectangle would enclose the page, but it is turned down as not finite.
  EXPECT_FALSE(Guard::covers(Rect::infinite(), kPage));
  // Position plays no part here, just width and height.
  EXPECT_TRUE(Guard::matchesSize(Rect{100, 100, 600.5, 799.5}, kPage));
  EXPECT_FALSE(Guard::matchesSize(Rect{0, 0, 600.6, 800}, kPage));
  EXPECT_TRUE(Guard::matchesSize(Rect{600, 800, -600, -800}, kPage));  // standardised
}

TEST(RegionGeometryGuardTest, Clip) {
  struct Case {
    const char* name;
    Rect rect;
    Rect page;
    bool allowFullPage;
    double minimumSize;
    std::optional<Rect> expected;
  };
  // In "partly outside", x from -10 to 20 is cut to 0 to 20 and y from 780 to 820 to 780 to 800,
  // which leaves 20 by 20. Touching an edge leaves no width, so even a minimum of 0.001 rejects
  // it. A rectangle over the whole page is refused, not shrunk, unless the flag allows it.
  const Case cases[] = {
      {"inside", {10, 20, 30, 40}, kPage, false, 4, Rect{10, 20, 30, 40}},
      {"partly outside", {-10, 780, 30, 40}, kPage, false, 4, Rect{0, 780, 20, 20}},
      {"disjoint", {700, 900, 10, 10}, kPage, false, 0, std::nullopt},
      {"touching an edge", {600, 10, 50, 50}, kPage, false, 0.001, std::nullopt},
      {"too small", {10, 10, 3.9, 40}, kPage, false, 4, std::nullopt},
      {"whole page refused", {-5, -5, 700, 900}, kPage, false, 4, std::nullopt},
      {"whole page allowed", {-5, -5, 700, 900}, kPage, true, 4, kPage},
      {"empty page", {0, 0, 10, 10}, Rect{0, 0, 0, 800}, true, 0, std::nullopt},
      {"null rect", Rect::null(), kPage, true, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Guard::clip(c.rect, c.page, c.allowFullPage, c.minimumSize), c.expected) << c.name;
  }
}

TEST(RegionGeometryGuardTest, Resolve) {
  struct Case {
    const char* name;
    Rect drag;
    std::optional<Rect> snap;
    // The second field of Resolved tells whether the region is the whole page.
    std::optional<Resolved> expected;
  };
  // Two separate tests apply to near-page drags. A drag from 0.4 to 599.6 reaches every edge
  // within 0.5, but its width of 599.2 misses the page's by 0.8, so the flag stays false; from 0.4
  // to 600 the width is off by 0.4 and the flag is true. A snap is used after clipping, so -8 to
  // 72 becomes 0 to 72. It is dropped in favour of the drag when it is page-sized or below the
  // minimum, and it cannot rescue a drag that lies outside the page.
  const Case cases[] = {
      {"plain drag", {10, 20, 100, 50}, std::nullopt, Resolved{{10, 20, 100, 50}, false}},
      {"drag wholly outside", {700, 900, 50, 50}, std::nullopt, std::nullopt},
      {"drag outside with a snap", {700, 900, 50, 50}, Rect{10, 10, 50, 50}, std::nullopt},
      // Reaching every edge within 0.5 allows the whole page; the rectangle stays the drag's.
      {"drag just inside two edges",
       {0.4, 0.4, 599.6, 799.6},
       std::nullopt,
       Resolved{{0.4, 0.4, 599.6, 799.6}, true}},
      // ...but the flag needs the size to match within 0.5 as well.
      {"drag just inside every edge",
       {0.4, 0.4, 599.2, 799.2},
       std::nullopt,
       Resolved{{0.4, 0.4, 599.2, 799.2}, false}},
      {"drag beyond every edge", {-30, -30, 700, 900}, std::nullopt, Resolved{kPage, true}},
      {"drag short of one edge stays a plain rectangle",
       {0, 0, 599, 800},
       std::nullopt,
       Resolved{{0, 0, 599, 800}, false}},
      {"snap replaces drag",
       {10, 20, 100, 50},
       Rect{12, 22, 80, 10},
       Resolved{{12, 22, 80, 10}, false}},
      {"snap clipped to the page",
       {10, 20, 100, 50},
       Rect{-8, 22, 80, 10},
       Resolved{{0, 22, 72, 10}, false}},
      {"page-sized snap keeps the drag",
       {10, 20, 100, 50},
       Rect{0.2, 0, 600, 800},
       Resolved{{10, 20, 100, 50}, false}},
      {"page-sized snap keeps a whole-page drag",
       {-1, -1, 602, 802},
       Rect{0, 0, 600, 800},
       Resolved{kPage, true}},
      {"too small snap keeps the drag",
       {10, 20, 100, 50},
       Rect{12, 22, 80, 2},
       Resolved{{10, 20, 100, 50}, false}},
  };
  for (const Case& c : cases) {
    // The minimum size is 4 for each row, which is why the snap of height 2 is dropped.
    EXPECT_EQ(Guard::resolve(c.drag, c.snap, kPage, 4), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velkano
