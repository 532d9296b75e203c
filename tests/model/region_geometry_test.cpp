/*
 * Checks three questions of plane geometry: whether a point is in a polygon, whether two segments
 * meet, and whether a rectangle touches a polygon. The point test is half-open, so points on some
 * edges are outside, yet a rectangle that merely touches a polygon counts as touching. That makes
 * edge crossings necessary besides the tests for corners and vertices. The sliver and wedge shapes
 * are chosen so that crossings alone can find the contact.
 */
#include "model/region_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkano {
namespace {

using RG = RegionGeometry;

// Corners run anticlockwise from the origin; the closing edge back to the first point is implied,
// not listed.
const std::vector<Point> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// A concave "U": the notch (4..6, 4..10) is outside.
const std::vector<Point> kU{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
// A self-crossing pentagram: its centre is outside under even-odd.
const std::vector<Point> kStar{{5, 0}, {8, 10}, {0, 3.5}, {10, 3.5}, {2, 10}};

TEST(RegionGeometryTest, PolygonContainsEvenOdd) {
  struct Case {
    const char* name;
    // Held by reference, so the vectors are declared before the table and have to outlive it.
    const std::vector<Point>& polygon;
    double x, y;
    bool inside;
  };
  const std::vector<Point> two{{0, 0}, {10, 10}};
  // Left and bottom edges count while right and top do not, so a point on the side shared by two
  // abutting squares belongs to just one. For the star's centre, a ray to the right from (5, 5)
  // crosses edges at x = 6.5 and about 8.15; two is even, so it is outside. From (5, 1) it crosses
  // one edge, at 5.3, so that point is inside. Fewer than three points enclose nothing.
  const Case cases[] = {
      {"centre", kSquare, 5, 5, true},
      {"outside", kSquare, 15, 5, false},
      {"left edge counts", kSquare, 0, 5, true},
      {"right edge does not", kSquare, 10, 5, false},
      {"bottom edge counts", kSquare, 5, 0, true},
      {"top edge does not", kSquare, 5, 10, false},
      {"U arm", kU, 2, 8, true},
      {"U notch", kU, 5, 8, false},
      {"U base", kU, 5, 2, true},
      {"star point", kStar, 5, 1, true},
      {"star centre", kStar, 5, 5, false},
      {"two points", two, 5, 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RG::polygonContains(c.polygon, c.x, c.y), c.inside) << c.name;
  }
}

TEST(RegionGeometryTest, SegmentsIntersect) {
  struct Case {
    const char* name;
    Point p1, p2, q1, q2;
    bool meet;
  };
  // Contact counts as meeting: a shared end point, an end resting on the other segment, and
  // overlap along one line. Near the diagonal, an end 1e-11 off still touches while 1e-9 does not.
  // The last row is just as near, but a level segment's box has no height, so the point falls
  // outside it.
  const Case cases[] = {
      {"proper crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"parallel apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
      {"end on the other segment", {5, 0}, {5, 5}, {0, 5}, {10, 5}, true},
      {"shared end point", {0, 0}, {5, 5}, {5, 5}, {10, 0}, true},
      {"collinear overlapping", {0, 0}, {6, 0}, {4, 0}, {10, 0}, true},
      {"collinear apart", {0, 0}, {3, 0}, {4, 0}, {10, 0}, false},
      {"would cross if extended", {0, 0}, {4, 4}, {0, 10}, {10, 0}, false},
      {"within the tolerance", {5, 5 + 1e-11}, {5, 8}, {0, 0}, {10, 10}, true},
      {"just beyond it", {5, 5 + 1e-9}, {5, 8}, {0, 0}, {10, 10}, false},
      // The touching test also needs the point inside the other segment's box.
      {"near a level segment but above its box", {5, 1e-11}, {5, 5}, {0, 0}, {10, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RG::segmentsIntersect(c.p1, c.p2, c.q1, c.q2), c.meet) << c.name;
    // The answer must not depend on which segment is given first.
    EXPECT_EQ(RG::segmentsIntersect(c.q1, c.q2, c.p1, c.p2), c.meet) << c.name << " swapped";
  }
}

TEST(RegionGeometryTest, RectIntersectsPolygon) {
  // A thin diagonal band crossing (20..30, 20..30) with no vertex inside and no corner in it.
  const std::vector<Point> sliver{{0, 24.9}, {50, 24.9}, {50, 25.1}, {0, 25.1}};
  // Lies wholly within the rectangle without crossing its outline, so it is found through its
  // vertices.
  const std::vector<Point> tiny{{21, 21}, {22, 21}, {22, 22}};
  // Its vertex (30, 25) lies on the rectangle's maximum x edge only.
  const std::vector<Point> wedge{{30, 25}, {40, 20}, {40, 30}};
  const std::vector<Point> farAway{{100, 100}, {110, 100}, {110, 110}};
  const std::vector<Point> two{{0, 0}, {50, 50}};
  // Covers 20 to 30 on both axes.
  const Rect r{20, 20, 10, 10};
  struct Case {
    const char* name;
    const std::vector<Point>& polygon;
    Rect rect;
    bool touch;
  };
  // Contact on a shared edge or a single corner counts, although the point test treats the
  // square's right and top edges as outside. The zero-width rectangle lies inside the square and
  // still fails, as it has no area. The two-point polygon runs straight through the rectangle but
  // is not a polygon. The size of -3 by -3 is standardised to the span 2 to 5 before testing.
  const Case cases[] = {
      {"rectangle inside polygon", kSquare, Rect{2, 2, 3, 3}, true},
      {"polygon inside rectangle", tiny, r, true},
      {"sliver crossing", sliver, r, true},
      {"edge lying on a polygon edge", kSquare, Rect{10, 2, 5, 5}, true},
      {"corner touching from outside", kSquare, Rect{10, 10, 5, 5}, true},
      {"vertex on the maximum edge", wedge, r, true},
      {"apart", farAway, r, false},
      {"zero width", kSquare, Rect{5, 5, 0, 3}, false},
      {"null rectangle", kSquare, Rect::null(), false},
      {"two-point polygon", two, r, false},
      {"non-standard rectangle", kSquare, Rect{5, 5, -3, -3}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RG::rectIntersectsPolygon(c.polygon, c.rect), c.touch) << c.name;
  }
  // The wedge's vertex on the maximum x edge is not "in" the rectangle (half-open)...
  EXPECT_FALSE(r.contains(wedge[0]));
  // ...and no corner of the rectangle lies in the wedge: only the edge test finds it.
  EXPECT_FALSE(RG::polygonContains(wedge, 30, 20));
  // The rectangle's other two corners are at x = 20, left of the wedge, whose smallest x is 30.
  EXPECT_FALSE(RG::polygonContains(wedge, 30, 30));
}

TEST(RegionGeometryTest, SliverIsFoundOnlyByTheEdgeTest) {
  const std::vector<Point> sliver{{0, 24.9}, {50, 24.9}, {50, 25.1}, {0, 25.1}};
  const Rect r{20, 20, 10, 10};
  // The band is only 0.2 high around y = 25, while the corners sit at y = 20 and 30, so none of
  // them falls inside it.
  for (Point corner : {Point{20, 20}, Point{30, 20}, Point{30, 30}, Point{20, 30}}) {
    EXPECT_FALSE(RG::polygonContains(sliver, corner.x, corner.y));
  }
  // The band's ends are at x = 0 and 50, beyond the rectangle on both sides, so looking for
  // vertices finds nothing either.
  for (const Point& v : sliver) {
    EXPECT_FALSE(r.contains(v));
  }
  EXPECT_TRUE(RG::rectIntersectsPolygon(sliver, r));
}

}  // namespace
}  // namespace velkano
