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

bool GlyphInk::keepsAxes(const AffineTransform& m) {
  constexpr double kTolerance = 1e-3;
  const double straight = std::max(std::abs(m.a), std::abs(m.d));
  const double turned = std::max(std::abs(m.b), std::abs(m.c));
  return (std::abs(m.b) <= kTolerance * straight && std::abs(m.c) <= kTolerance * straight) ||
         (std::abs(m.a) <= kTolerance * turned && std::abs(m.d) <= kTolerance * turned);
}

Quad GlyphInk::area(const Input& input) {
  const Rect box = input.box.standardized();
  const Quad fallback = Quad::of(box);
  const AffineTransform& m = input.matrix;
  const std::optional<AffineTransform> inverse = m.inverted();
  if (!finite(m) || !inverse || !finite(*inverse) || !std::isfinite(input.origin.x) ||
      !std::isfinite(input.origin.y)) {
    return fallback;
  }
  const double size = std::abs(input.fontSize);
  const Point origin = inverse->apply(input.origin);
  // The reader's box in text object space: exactly the glyph's box when the axes are kept,
  // the bounds of a turned rectangle's bounds otherwise.
  const Rect back = finite(box) ? box.applying(*inverse) : Rect::null();
  const bool exact = keepsAxes(m) && finite(back);

  const bool band = input.ascent && input.descent && std::isfinite(*input.ascent) &&
                    std::isfinite(*input.descent) && std::isfinite(size) && size > 0 &&
                    plausibleBand(*input.ascent, *input.descent, size);
  const bool advance = input.advance && std::isfinite(*input.advance) && *input.advance > 0 &&
                       std::isfinite(size) && *input.advance <= 3 * size;

  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (exact) {
    x0 = back.minX();
    x1 = back.maxX();
    y0 = back.minY();
    y1 = back.maxY();
    if (band) {
      y0 = std::min(y0, origin.y + *input.descent);
      y1 = std::max(y1, origin.y + *input.ascent);
    }
    if (x1 - x0 <= 0 && advance) {
      x0 = std::min(x0, origin.x);
      x1 = std::max(x1, origin.x + *input.advance);
    }
  } else {
    if (band) {
      y0 = origin.y + *input.descent;
      y1 = origin.y + *input.ascent;
    } else if (finite(back)) {
      y0 = back.minY();
      y1 = back.maxY();
    } else {
      return fallback;
    }
    if (advance) {
      x0 = origin.x;
      x1 = origin.x + *input.advance;
    } else if (finite(back)) {
      x0 = back.minX();
      x1 = back.maxX();
    } else {
      return fallback;
    }
  }
  const Quad quad{{m.apply({x0, y0}), m.apply({x1, y0}), m.apply({x1, y1}), m.apply({x0, y1})}};
  return quad.isFinite() ? quad : fallback;
}

}  // namespace velkano
