#include "pdf/glyph_ink.h"

#include <algorithm>
#include <cmath>

namespace velkano {

namespace {

bool finite(const AffineTransform& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool finite(const Rect& r) {
  return !r.isNull() && std::isfinite(r.minX()) && std::isfinite(r.maxX()) &&
         std::isfinite(r.minY()) && std::isfinite(r.maxY());
}

// A band a glyph of this size can be meant to fit: above the baseline, at least a third of
// an em and at most four.
bool plausibleBand(double ascent, double descent, double size) {
  const double height = ascent - descent;
  return ascent > 0 && height >= 0.3 * size && height <= 4 * size;
}

}  // namespace

Quad GlyphInk::area(const Input& input) {
  const Rect box = input.box.standardized();
  const Quad fallback = Quad::of(box);
  const AffineTransform& m = input.matrix;
  const std::optional<AffineTransform> inverse = m.inverted();
  if (!finite(m) || !inverse || !finite(*inverse) || !std::isfinite(input.origin.x) ||
      !std::isfinite(input.origin.y)) {
    return fallback;
  }
  const double size = std::isfinite(input.fontSize) ? std::abs(input.fontSize) : 0;
  const Point origin = inverse->apply(input.origin);
  const bool band = input.ascent && input.descent && std::isfinite(*input.ascent) &&
                    std::isfinite(*input.descent) && size > 0 &&
                    plausibleBand(*input.ascent, *input.descent, size);
  const bool advance = input.advance && std::isfinite(*input.advance) && *input.advance > 0 &&
                       size > 0 && *input.advance <= 3 * size;

  // The glyph's box in text space, from the reader's upright box: the upright bounds of the
  // turned box have the box's centre, and extents |a| w + |c| h across and |b| w + |d| h up,
  // which give its width w and height h unless the turn is near 45 degrees (where only w + h
  // is known: there w and h are bounded by it, and the box is held to within 0.3 em of the
  // band and the advance).
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool known = false;
  if (finite(box)) {
    const Point centre = inverse->apply({box.midX(), box.midY()});
    const double a = std::abs(m.a), b = std::abs(m.b), c = std::abs(m.c), d = std::abs(m.d);
    const double det = a * d - c * b;
    double w = 0, h = 0;
    const bool solvable = std::abs(det) >= 0.3 * (a * d + c * b) && std::abs(det) > 0;
    if (solvable) {
      w = std::max(0.0, (d * box.width - c * box.height) / det);
      h = std::max(0.0, (a * box.height - b * box.width) / det);
    } else {
      w = std::min(a > 0 ? box.width / a : INFINITY, b > 0 ? box.height / b : INFINITY);
      h = std::min(c > 0 ? box.width / c : INFINITY, d > 0 ? box.height / d : INFINITY);
    }
    if (std::isfinite(w) && std::isfinite(h)) {
      x0 = centre.x - w / 2;
      x1 = centre.x + w / 2;
      y0 = centre.y - h / 2;
      y1 = centre.y + h / 2;
      known = true;
      if (!solvable) {
        const double slack = 0.3 * size;
        if (band) {
          y0 = std::max(y0, origin.y + *input.descent - slack);
          y1 = std::min(y1, origin.y + *input.ascent + slack);
        }
        if (advance) {
          x0 = std::max(x0, origin.x - slack);
          x1 = std::min(x1, origin.x + *input.advance + slack);
        }
        known = x1 >= x0 && y1 >= y0;
      }
    }
  }
  if (!known && !(band && advance)) {
    return fallback;
  }
  if (!known) {
    x0 = x1 = origin.x;
    y0 = y1 = origin.y;
  }
  // The font's band across the glyph; over its advance where the box has no width.
  if (band) {
    y0 = std::min(y0, origin.y + *input.descent);
    y1 = std::max(y1, origin.y + *input.ascent);
  }
  if (advance && (!known || x1 - x0 <= 0)) {
    x0 = std::min(x0, origin.x);
    x1 = std::max(x1, origin.x + *input.advance);
  }
  const Quad quad{{m.apply({x0, y0}), m.apply({x1, y0}), m.apply({x1, y1}), m.apply({x0, y1})}};
  return quad.isFinite() ? quad : fallback;
}

}  // namespace velkano
