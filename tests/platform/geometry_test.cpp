/*
 * Checks the rectangle and quad arithmetic on small figures whose results can be worked out by
 * hand. Rectangles with negative sizes are standardised before use, and quads keep their corners
 * in order, so tests can name a corner by index after a conversion or a transform.
 */
#include "platform/geometry.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

TEST(RectTest, InfiniteRectangleIsRecognisedAndNotNull) {
  // The "infinite" rectangle is made of finite numbers. Real infinities would turn into NaN in
  // sums such as x + width when x is negative.
  Rect inf = Rect::infinite();
  EXPECT_TRUE(inf.isInfinite());
  EXPECT_FALSE(inf.isNull());
  EXPECT_TRUE(std::isfinite(inf.x) && std::isfinite(inf.width));
  EXPECT_FALSE((Rect{0, 0, 612, 792}).isInfinite());
  EXPECT_FALSE(Rect::null().isInfinite());
  // Everything finite lies inside it.
  EXPECT_EQ(inf.intersection(Rect{10, 20, 30, 40}), (Rect{10, 20, 30, 40}));
}

TEST(RectTest, IntersectionOfDisjointIsNullAndOfTouchingIsZeroSized) {
  Rect page{0, 0, 100, 100};
  EXPECT_TRUE(page.intersection(Rect{200, 200, 10, 10}).isNull());
  // The shared edge is x = 100, so the result has width 0 but keeps its height of 20. Callers must
  // not take zero size for null.
  Rect edge = page.intersection(Rect{100, 10, 50, 20});
  EXPECT_FALSE(edge.isNull());
  EXPECT_EQ(edge, (Rect{100, 10, 0, 20}));
  // Operands are standardised first.
  EXPECT_EQ(page.intersection(Rect{50, 50, -20, -20}), (Rect{30, 30, 20, 20}));
}

TEST(QuadTest, RectangleCornersBoundsAndContainment) {
  const Quad q = Quad::of(Rect{30, 40, -20, -10});  // standardised: 10,30 .. 30,40
  EXPECT_EQ(q.p[0], (Point{10, 30}));
  EXPECT_EQ(q.p[2], (Point{30, 40}));
  EXPECT_EQ(q.bounds(), (Rect{10, 30, 20, 10}));
  // Twice the signed area: 20 by 10 is 200, doubled 400. The positive sign tells the direction of
  // the corners.
  EXPECT_DOUBLE_EQ(q.doubleArea(), 400);  // counter-clockwise
  EXPECT_TRUE(q.contains(Point{10, 30}));
  EXPECT_TRUE(q.contains(Point{20, 35}));
  EXPECT_FALSE(q.contains(Point{31, 35}));
  // A diamond: the corners of a square turned by 45 degrees.
  const Quad diamond{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
  // Inside means |x| + |y| is at most 1: 0.4 + 0.4 is 0.8, while 0.6 + 0.6 is 1.2 although the
  // point is within the bounds.
  EXPECT_TRUE(diamond.contains(Point{0.4, 0.4}));
  EXPECT_FALSE(diamond.contains(Point{0.6, 0.6}));
  EXPECT_EQ(diamond.bounds(), (Rect{-1, -1, 2, 2}));
  // One NaN coordinate makes the whole quad unusable: null bounds, and no point is contained.
  const Quad broken{{{0, 0}, {std::nan(""), 0}, {1, 1}, {0, 1}}};
  EXPECT_TRUE(broken.bounds().isNull());
  EXPECT_FALSE(broken.contains(Point{0.5, 0.5}));
}

TEST(QuadTest, OutsetMovesEveryEdgeOutward) {
  struct Case {
    const char* name;
    Quad quad;
    Point inside;   // lies within `distance` outside an edge: in the grown quad only
    Point outside;  // farther out: in neither
  };
  // Sine and cosine of 45 degrees. In that case the inside point lies (5.9 - 4.1) * s * s = 0.9
  // from the baseline and the outside point 1.1.
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {"upright", Quad::of(Rect{0, 0, 10, 2}), {10.9, 1}, {11.1, 1}},
      {"quarter turn", Quad{{{0, 0}, {0, 10}, {-2, 10}, {-2, 0}}}, {-2.9, 5}, {-3.1, 5}},
      {"45 degrees",
       Quad{{{0, 0}, {10 * s, 10 * s}, {10 * s - 2 * s, 10 * s + 2 * s}, {-2 * s, 2 * s}}},
       {5.9 * s, 4.1 * s},
       {6.1 * s, 3.9 * s}},  // across the baseline's middle
      {"mirrored", Quad{{{0, 0}, {10, 0}, {10, -2}, {0, -2}}}, {5, -2.9}, {5, -3.1}},
  };
  for (const Case& c : cases) {
    // Grown by 1, so points 0.9 beyond an edge come in and points 1.1 beyond it stay out,
    // whichever way the corners run.
    const Quad grown = c.quad.outset(1);
    EXPECT_FALSE(c.quad.contains(c.inside)) << c.name;
    EXPECT_TRUE(grown.contains(c.inside)) << c.name;
    EXPECT_FALSE(grown.contains(c.outside)) << c.name;
  }
  // A point grows into a square; a flat quad into its grown bounds.
  const Quad point{{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
  EXPECT_EQ(point.outset(1).bounds(), (Rect{4, 4, 2, 2}));
  const Quad line{{{0, 0}, {10, 0}, {10, 0}, {0, 0}}};
  EXPECT_EQ(line.outset(1).bounds(), (Rect{-1, -1, 12, 2}));
}

TEST(QuadTest, TransformMapsEveryCorner) {
  const Quad q = Quad::of(Rect{0, 0, 2, 1});
  // The matrix maps (x, y) to (5 - y, 5 + x), so corner 1 at (2, 0) lands on (5, 7) and corner 3
  // at (0, 1) on (4, 5).
  const Quad turned = q.applying(AffineTransform{0, 1, -1, 0, 5, 5});  // a quarter turn
  EXPECT_EQ(turned.p[1], (Point{5, 7}));
  EXPECT_EQ(turned.p[3], (Point{4, 5}));
  EXPECT_EQ(turned.bounds(), (Rect{4, 5, 1, 2}));
}

}  // namespace
}  // namespace velkano
