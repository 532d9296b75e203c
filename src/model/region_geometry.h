#pragma once

#include <span>

#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"

namespace velkano {

// Geometric tests in page space shared by all region code. A polygon is an ordered list of
// points, closed implicitly from the last back to the first. Nothing here allocates beyond a
// rectangle's four corners.
struct RegionGeometry {
  // Even-odd crossing rule; fewer than three points contain nothing.
  static bool polygonContains(std::span<const Point> polygon, double x, double y);
  // Whether a rectangle of positive size and the polygon meet at all: a corner inside the
  // polygon, a vertex inside the rectangle, or crossing or touching edges.
  static bool rectIntersectsPolygon(std::span<const Point> polygon, const Rect& rect);
  // Whether a PDFium character counts as text inside the polygon: a box of positive width and
  // height that meets it, and a text that is not only white space and line breaks.
  static bool characterMeetsPolygon(std::span<const Point> polygon, const PDFCharBox& box);
  // Whether segments p1-p2 and q1-q2 cross or touch.
  static bool segmentsIntersect(Point p1, Point p2, Point q1, Point q2);
};

}  // namespace velkano
