#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <span>

namespace velkano {

// Plain 2-D geometry with the conventions of the drawing layer the rest of the engine is
// written against: rectangles are origin + size and are standardised before use; the
// intersection of disjoint rectangles is the null rectangle; affine transforms act on row
// vectors, so A * B applies A first.

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct AffineTransform;

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static Rect null() {
    double inf = std::numeric_limits<double>::infinity();
    return Rect{inf, inf, 0, 0};
  }
  // The rectangle that contains every other one (finite fields, recognised as infinite).
  static Rect infinite() {
    double big = std::numeric_limits<double>::max();
    return Rect{-big / 2, -big / 2, big, big};
  }
  static Rect fromEdges(double minX, double minY, double maxX, double maxY) {
    return Rect{minX, minY, maxX - minX, maxY - minY}.standardized();
  }
  // The smallest upright rectangle holding the points; null when there are none.
  static Rect around(std::span<const Point> points) {
    if (points.empty()) {
      return null();
    }
    double x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
    for (const Point& q : points) {
      x0 = std::min(x0, q.x);
      x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y);
      y1 = std::max(y1, q.y);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }

  bool isNull() const { return std::isinf(x) || std::isinf(y); }
  bool isInfinite() const {
    Rect inf = infinite();
    return x == inf.x && y == inf.y && width == inf.width && height == inf.height;
  }
  // Null, or zero width or height.
  bool isEmpty() const { return isNull() || width == 0 || height == 0; }

  Rect standardized() const {
    if (isNull()) {
      return *this;
    }
    Rect r = *this;
    if (r.width < 0) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }

  double minX() const { return std::min(x, x + width); }
  double maxX() const { return std::max(x, x + width); }
  double minY() const { return std::min(y, y + height); }
  double maxY() const { return std::max(y, y + height); }
  double midX() const { return (minX() + maxX()) / 2; }
  double midY() const { return (minY() + maxY()) / 2; }

  // The common part; the null rectangle when the two do not meet (touching edges give a
  // zero-size rectangle, not null).
  Rect intersection(const Rect& o) const {
    if (isNull() || o.isNull()) {
      return null();
    }
    double x0 = std::max(minX(), o.minX());
    double y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX());
    double y1 = std::min(maxY(), o.maxY());
    if (x0 > x1 || y0 > y1) {
      return null();
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }
  bool intersects(const Rect& o) const { return !intersection(o).isNull(); }

  // The smallest rectangle holding both; a null operand is ignored.
  Rect unionWith(const Rect& o) const {
    if (isNull()) {
      return o.standardized();
    }
    if (o.isNull()) {
      return standardized();
    }
    return fromEdges(std::min(minX(), o.minX()), std::min(minY(), o.minY()),
                     std::max(maxX(), o.maxX()), std::max(maxY(), o.maxY()));
  }

  // Grown (negative d) or shrunk (positive d) on every side.
  Rect insetBy(double dx, double dy) const {
    if (isNull()) {
      return *this;
    }
    Rect r = standardized();
    r.x += dx;
    r.y += dy;
    r.width -= 2 * dx;
    r.height -= 2 * dy;
    if (r.width < 0 || r.height < 0) {
      return null();
    }
    return r;
  }

  // Half-open containment: min <= p < max.
  bool contains(const Point& p) const {
    return !isNull() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool contains(const Rect& r) const {
    if (isNull() || r.isNull()) {
      return false;
    }
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
  }

  // The bounding box of the transformed corners.
  Rect applying(const AffineTransform& t) const;

  friend bool operator==(const Rect& a, const Rect& b) {
    if (a.isNull() || b.isNull()) {
      return a.isNull() && b.isNull();
    }
    Rect s = a.standardized();
    Rect o = b.standardized();
    return s.x == o.x && s.y == o.y && s.width == o.width && s.height == o.height;
  }
};

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

  bool isIdentity() const { return *this == identity(); }

  // this * other: applies this first, then other.
  AffineTransform concatenating(const AffineTransform& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
  }
  friend AffineTransform operator*(const AffineTransform& l, const AffineTransform& r) {
    return l.concatenating(r);
  }

  double determinant() const { return a * d - b * c; }
  // The inverse; absent when the transform is singular.
  std::optional<AffineTransform> inverted() const {
    double det = determinant();
    if (det == 0 || !std::isfinite(det)) {
      return std::nullopt;
    }
    return AffineTransform{
        d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }

  Point apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// A quadrilateral in page or pixel space, corners in order around it. A glyph's or a text
// line's quadrilateral goes bottom left, bottom right, top right, top left in the text's own
// direction (for upright text exactly a rectangle's corners in that order).
struct Quad {
  Point p[4];

  // The rectangle's corners: (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY).
  static Quad of(const Rect& rect) {
    const Rect r = rect.standardized();
    return Quad{
        {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}}};
  }

  bool isFinite() const {
    return std::all_of(std::begin(p), std::end(p),
                       [](const Point& q) { return std::isfinite(q.x) && std::isfinite(q.y); });
  }
  // The smallest upright rectangle holding the corners; null when a corner is not finite.
  Rect bounds() const {
    if (!isFinite()) {
      return Rect::null();
    }
    return Rect::around(p);
  }
  // Twice the signed area (shoelace); positive when the corners run counter-clockwise.
  double doubleArea() const {
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
      const Point& a = p[i];
      const Point& b = p[(i + 1) % 4];
      sum += a.x * b.y - b.x * a.y;
    }
    return sum;
  }
  // Whether the point lies inside or on the edge of the quadrilateral, which must be convex
  // (every glyph and line quadrilateral is a parallelogram).
  bool contains(const Point& q) const {
    bool positive = false;
    bool negative = false;
    for (int i = 0; i < 4; ++i) {
      const Point& a = p[i];
      const Point& b = p[(i + 1) % 4];
      const double cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
      positive = positive || cross > 0;
      negative = negative || cross < 0;
    }
    return !(positive && negative) && isFinite();
  }
  Quad applying(const AffineTransform& t) const;

  // The parallelogram (p2 = p1 + p3 - p0, as every glyph and line quadrilateral is) with each
  // edge moved outward by d; a point or a nearly flat one grows as its bounds do.
  Quad outset(double d) const {
    auto unit = [](double x, double y) -> std::optional<Point> {
      const double l = std::hypot(x, y);
      if (!(l > 1e-9) || !std::isfinite(l)) {
        return std::nullopt;
      }
      return Point{x / l, y / l};
    };
    std::optional<Point> u = unit(p[1].x - p[0].x, p[1].y - p[0].y);
    std::optional<Point> v = unit(p[3].x - p[0].x, p[3].y - p[0].y);
    if (!u && v) {
      u = Point{v->y, -v->x};
    } else if (u && !v) {
      v = Point{-u->y, u->x};
    }
    const double sine = u && v ? std::abs(u->x * v->y - u->y * v->x) : 0;
    if (sine < 0.2) {
      return of(bounds().insetBy(-d, -d));
    }
    const double k = d / sine;
    const Point a{k * u->x, k * u->y};
    const Point b{k * v->x, k * v->y};
    return Quad{{{p[0].x - a.x - b.x, p[0].y - a.y - b.y},
                 {p[1].x + a.x - b.x, p[1].y + a.y - b.y},
                 {p[2].x + a.x + b.x, p[2].y + a.y + b.y},
                 {p[3].x - a.x + b.x, p[3].y - a.y + b.y}}};
  }

  friend bool operator==(const Quad& a, const Quad& b) {
    return std::equal(std::begin(a.p), std::end(a.p), std::begin(b.p));
  }
};

inline Rect Rect::applying(const AffineTransform& t) const {
  if (isNull()) {
    return *this;
  }
  Point p[4] = {t.apply({minX(), minY()}), t.apply({maxX(), minY()}), t.apply({minX(), maxY()}),
                t.apply({maxX(), maxY()})};
  return around(p);
}

inline Quad Quad::applying(const AffineTransform& t) const {
  return Quad{{t.apply(p[0]), t.apply(p[1]), t.apply(p[2]), t.apply(p[3])}};
}

}  // namespace velkano
