/*
 * Checks regions given as fractions of the page: how two corners become a four-point rectangle,
 * how size and area are measured, and when a region counts as unusable or as covering the whole
 * page. Both helpers fill in page 0, no group and an included state, so a test states little more
 * than its points. Results are compared exactly where coordinates pass through unchanged or are
 * binary fractions, and with a tolerance where decimal arithmetic rounds.
 */
#include "model/region_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velkano {
namespace {

using Shape = RegionSelection::Shape;

// NaN is unequal even to itself, so tests look for it with std::isnan; infinity can be compared
// directly.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes two opposite corners in either order. fullPage lets a selection of the whole page pass
// isUnusable, and it is off unless a case asks for it.
RegionSelection rect(Point a, Point b, bool fullPage = false) {
  return RegionSelection::rectangle(0, a, b, std::nullopt, true, fullPage);
}
// Goes through the constructor and not the rectangle factory, so a test can pass a point list of
// any length, even none.
RegionSelection polygon(std::vector<Point> points) {
  return RegionSelection(UUID::random(), 0, Shape::polygon, std::move(points), std::nullopt, true,
                         false);
}

TEST(RegionSelectionTest, ShapeRawValues) {
  EXPECT_EQ(RegionSelection::rawValue(Shape::rectangle), "rectangle");
  EXPECT_EQ(RegionSelection::rawValue(Shape::polygon), "polygon");
  EXPECT_EQ(RegionSelection::shapeFromRawValue("polygon"), Shape::polygon);
  EXPECT_EQ(RegionSelection::shapeFromRawValue("rectangle"), Shape::rectangle);
  // Matching is case-sensitive, and an unknown name gives an empty result that the caller has to
  // handle.
  EXPECT_FALSE(RegionSelection::shapeFromRawValue("Rectangle"));
  EXPECT_FALSE(RegionSelection::shapeFromRawValue(""));
}

TEST(RegionSelectionTest, RectangleClampsAndOrdersCorners) {
  // -0.3 is clamped to 0 and 1.4 to 1. The points then run low x and low y, high x and low y, high
  // x and high y, low x and high y.
  RegionSelection s = rect({-0.3, 0.2}, {0.5, 1.4});
  EXPECT_EQ(s.shape, Shape::rectangle);
  EXPECT_EQ(s.points, (std::vector<Point>{{0, 0.2}, {0.5, 0.2}, {0.5, 1}, {0, 1}}));
  // Any diagonal, either order: the same points.
  const std::vector<Point> expected{{0.1, 0.2}, {0.6, 0.2}, {0.6, 0.7}, {0.1, 0.7}};
  EXPECT_EQ(rect({0.6, 0.7}, {0.1, 0.2}).points, expected);
  EXPECT_EQ(rect({0.1, 0.7}, {0.6, 0.2}).points, expected);
  EXPECT_EQ(rect({0.6, 0.2}, {0.1, 0.7}).points, expected);
  // Each call draws a new id, so equal corners do not make equal selections.
  EXPECT_NE(rect({0.1, 0.2}, {0.6, 0.7}).id, rect({0.1, 0.2}, {0.6, 0.7}).id);
}

TEST(RegionSelectionTest, NonFiniteCoordinatesAreKeptAndUnusable) {
  RegionSelection withNaN = polygon({{0.1, 0.1}, {kNaN, 0.5}, {0.5, 0.9}});
  EXPECT_TRUE(std::isnan(withNaN.points[1].x));
  EXPECT_TRUE(withNaN.isUnusable());
  RegionSelection withInf = polygon({{0.1, 0.1}, {0.9, -kInf}, {0.5, 0.9}});
  EXPECT_EQ(withInf.points[1].y, -kInf);
  EXPECT_TRUE(withInf.isUnusable());
  // NaN answers false to ordering comparisons, so min, max or a clamp can lose it depending on
  // argument order. It must reach the stored points, or isUnusable would see a valid rectangle.
  RegionSelection rectNaN = rect({kNaN, 0.2}, {0.5, 0.6});
  EXPECT_TRUE(std::isnan(rectNaN.points[0].x));
  EXPECT_TRUE(rectNaN.isUnusable());
}

TEST(RegionSelectionTest, MeasuresOfPointLists) {
  RegionSelection empty = polygon({});
  EXPECT_EQ(empty.boundingBox(), (Rect{0, 0, 0, 0}));
  EXPECT_FALSE(empty.boundingBox().isNull());
  EXPECT_EQ(empty.area(), 0);
  EXPECT_TRUE(empty.isUnusable());

  // Base 0.75 along x = 0.25 and height 0.5 give 0.5 * 0.5 * 0.75 = 0.1875. These values are exact
  // in binary, so plain equality holds.
  RegionSelection tri = polygon({{0.25, 0.125}, {0.75, 0.5}, {0.25, 0.875}});
  EXPECT_EQ(tri.boundingBox(), (Rect{0.25, 0.125, 0.5, 0.75}));
  EXPECT_EQ(tri.area(), 0.5 * 0.5 * 0.75);
  EXPECT_NEAR(rect({0.1, 0.2}, {0.6, 0.7}).area(), 0.25, 1e-15);
}

// The rows go from finite coordinates through point count, side length and whole-page cover to
// area. The result is only a bool, so the row's name is what tells which reason was meant. A side
// of 0.0004 is too small, while 0.0005 passes.
TEST(RegionSelectionTest, UnusableTestsInOrder) {
  struct Case {
    const char* name;
    RegionSelection selection;
    bool unusable;
  };
  const Case cases[] = {
      {"non-finite first, even with enough points",
       RegionSelection(UUID::random(), 0, Shape::rectangle, {{0, 0}, {kInf, 0}, {1, 1}, {0, 1}},
                       std::nullopt, true, true),
       true},
      {"rectangle with three points",
       RegionSelection(UUID::random(), 0, Shape::rectangle, {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}},
                       std::nullopt, true, false),
       true},
      {"polygon with two points", polygon({{0.1, 0.1}, {0.5, 0.5}}), true},
      {"too narrow", rect({0, 0}, {0.0004, 0.5}), true},
      {"too low", rect({0.1, 0.3}, {0.9, 0.3004}), true},
      {"smallest size passes", rect({0, 0}, {0.0005, 0.0005}), false},
      {"whole page without the flag", rect({0.001, 0.001}, {0.999, 0.999}), true},
      {"whole page with the flag", rect({0.001, 0.001}, {0.999, 0.999}, true), false},
      {"whole-page polygon", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), false},
      {"collinear polygon", polygon({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.selection.isUnusable(), c.unusable) << c.name;
  }
  // The smallest accepted rectangle has 0.0005 * 0.0005 = 2.5e-7, far above the area limit of
  // 1e-9, so for rectangles the side length decides.
  EXPECT_NEAR(rect({0, 0}, {0.0005, 0.0005}).area(), 2.5e-7, 1e-20);
}

TEST(RegionSelectionTest, AreaAtMostOneBillionthIsUnusable) {
  // A sliver wide and high enough but with nearly no area: a very thin diagonal triangle.
  RegionSelection sliver = polygon({{0.1, 0.1}, {0.6, 0.6}, {0.6, 0.6 + 1e-9}});
  // The area is 0.5 * 1e-9 * 0.5 = 2.5e-10. These two checks rule out the side length as the
  // reason for the rejection.
  ASSERT_GE(sliver.boundingBox().width, 0.0005);
  ASSERT_GE(sliver.boundingBox().height, 0.0005);
  EXPECT_LE(sliver.area(), 1e-9);
  EXPECT_TRUE(sliver.isUnusable());
}

TEST(RegionSelectionTest, CoversWholePageMargins) {
  // A margin of 0.002 still counts as the whole page; 0.0021 on one side is too much. The polygon
  // below has the page's own corners and still does not count.
  EXPECT_TRUE(rect({0.002, 0.002}, {0.998, 0.998}).coversWholePage());
  EXPECT_FALSE(rect({0.0021, 0.002}, {0.998, 0.998}).coversWholePage());
  EXPECT_FALSE(rect({0.002, 0.002}, {0.998, 0.9979}).coversWholePage());
  EXPECT_FALSE(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).coversWholePage());
}

TEST(RegionSelectionTest, EqualityIsFieldByField) {
  RegionSelection a = rect({0.1, 0.2}, {0.6, 0.7});
  RegionSelection b = a;
  EXPECT_EQ(a, b);
  b.included = false;
  EXPECT_NE(a, b);
  b = a;
  b.groupID = UUID::random();
  EXPECT_NE(a, b);
  b = a;
  // Coordinates are compared without a tolerance, so a change in the seventh decimal is enough.
  b.points[2].x = 0.6000001;
  EXPECT_NE(a, b);
  b = a;
  b.id = UUID::random();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace velkano
