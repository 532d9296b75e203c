/*
 * Decides whether a character or rectangle on a page meets a selection polygon. The character test
 * filters out boxes without area or visible text, then hands the box to the rectangle test, which
 * combines point-in-polygon, vertex and edge-crossing checks. The functions keep no state, and
 * polygons are closed implicitly from last point to first.
 */
#include "model/region_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace velkano {

namespace {

// Absolute, in square page units.
constexpr double kCollinearTolerance = 1e-9;

// The sign tells on which side of direction `a` the vector `b` lies; zero means they are parallel.
double cross(Point a, Point b) {
  return a.x * b.y - a.y * b.x;
}
Point minus(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}

// Inside the axis-aligned box of segment a-b, bounds included.
bool inBox(Point p, Point a, Point b) {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

// Zero is opposite to nothing, so endpoints that merely touch a line are left to the tolerance
// test in segmentsIntersect.
bool oppositeSigns(double a, double b) {
  return (a > 0 && b < 0) || (a < 0 && b > 0);
}

// The next scalar of UTF-8 text at `pos` (advanced past it); U+FFFD for a bad sequence.
char32_t nextScalar(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // A bad sequence advances by one byte only, so the caller's loop makes progress and the
  // following bytes are tried as new leads.
  if (length == 0 || pos + length > text.size()) {
    pos += 1;
    return 0xFFFD;
  }
  // The mask strips the length bits from the lead. For E2 80 83 it leaves 2, and the two
  // continuation bytes bring the value to 0x2003, a space.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      pos += 1;
      return 0xFFFD;
    }
    value = (value << 6) | (next & 0x3F);
  }
  pos += length;
  return value;
}

// White space and line breaks as Unicode lists them (Zs, tab to carriage return, NEL, and
// the line and paragraph separators).
bool isSpaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Whether anything but white space and line breaks is left once both ends are trimmed.
bool hasVisibleText(std::string_view text) {
  // One non-space scalar settles it, so trimming is unnecessary. Malformed bytes decode to U+FFFD
  // and therefore count as visible; empty text does not.
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!isSpaceOrNewline(nextScalar(text, pos))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool RegionGeometry::polygonContains(std::span<const Point> polygon, double x, double y) {
  std::size_t n = polygon.size();
  if (n < 3) {
    return false;
  }
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& pi = polygon[i];
    const Point& pj = polygon[j];
    // Counts edges crossed by a ray to the right; an odd count means inside. Treating one end of
    // each edge as open counts a shared vertex once and skips horizontal edges, so the division
    // below never has a zero divisor.
    if ((pi.y > y) != (pj.y > y)) {
      double xc = (pj.x - pi.x) * (y - pi.y) / (pj.y - pi.y) + pi.x;
      if (x < xc) {
        inside = !inside;
      }
    }
  }
  return inside;
}

bool RegionGeometry::rectIntersectsPolygon(std::span<const Point> polygon, const Rect& rect) {
  Rect r = rect.standardized();
  if (r.isNull() || !(r.width > 0) || !(r.height > 0) || polygon.size() < 3) {
    return false;
  }
  const Point corners[4] = {
      {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
  // Catches a rectangle lying wholly inside the polygon, where no edges cross.
  for (const Point& c : corners) {
    if (polygonContains(polygon, c.x, c.y)) {
      return true;
    }
  }
  // Catches a polygon lying wholly inside the rectangle.
  for (const Point& v : polygon) {
    if (r.contains(v)) {
      return true;
    }
  }
  std::size_t n = polygon.size();
  // Still needed for a thin strip passing right through, with no corner or vertex inside the other
  // shape. The modulo closes the outline.
  for (std::size_t k = 1; k <= n; ++k) {
    const Point& a = polygon[k - 1];
    const Point& b = polygon[k % n];
    for (std::size_t e = 0; e < 4; ++e) {
      if (segmentsIntersect(a, b, corners[e], corners[(e + 1) % 4])) {
        return true;
      }
    }
  }
  return false;
}

bool RegionGeometry::segmentsIntersect(Point p1, Point p2, Point q1, Point q2) {
  double d1 = cross(minus(q2, q1), minus(p1, q1));
  double d2 = cross(minus(q2, q1), minus(p2, q1));
  double d3 = cross(minus(p2, p1), minus(q1, p1));
  double d4 = cross(minus(p2, p1), minus(q2, p1));
  // Each segment's ends lie on opposite sides of the other. For (0,0)-(2,2) and (0,2)-(2,0) the
  // values are -4, 4, 4 and -4.
  if (oppositeSigns(d1, d2) && oppositeSigns(d3, d4)) {
    return true;
  }
  // Touching counts as meeting: a near-zero value puts the endpoint on the other line, and inBox
  // confines it to the segment.
  return (std::abs(d1) < kCollinearTolerance && inBox(p1, q1, q2)) ||
         (std::abs(d2) < kCollinearTolerance && inBox(p2, q1, q2)) ||
         (std::abs(d3) < kCollinearTolerance && inBox(q1, p1, p2)) ||
         (std::abs(d4) < kCollinearTolerance && inBox(q2, p1, p2));
}

bool RegionGeometry::characterMeetsPolygon(std::span<const Point> polygon, const PDFCharBox& box) {
  return box.box.width > 0 && box.box.height > 0 && hasVisibleText(box.text) &&
         rectIntersectsPolygon(polygon, box.box);
}

}  // namespace velkano
