/*
 * Converts points and rectangles between page, normalised and view space. Points go through
 * normalised space in both directions, so the page's rotation is handled in one pair of switches
 * and the viewport's position in another pair of functions. Rectangles use an affine transform
 * sampled from the point mapping, which keeps both kinds of conversion in agreement.
 */
#include "canvas/page_mapping.h"

#include <cmath>
#include <optional>

namespace velkano {

namespace {

// Rotations other than 90, 180 and 270 take the default branch of the switches below and are not
// turned here either, so size and mapping agree.
bool turned(const PageGeometry& g) {
  return g.rotate == 90 || g.rotate == 270;
}

bool usable(const Rect& r) {
  return !r.isNull() && !r.isInfinite() && std::isfinite(r.x) && std::isfinite(r.y) &&
         std::isfinite(r.width) && std::isfinite(r.height) && r.width > 0 && r.height > 0;
}

}  // namespace

Point PageMapping::displaySize(const PageGeometry& geometry) {
  const Rect crop = geometry.crop.standardized();
  return turned(geometry) ? Point{crop.height, crop.width} : Point{crop.width, crop.height};
}

Point PageMapping::normalizedFromPage(const PageGeometry& geometry, Point p) {
  const Rect c = geometry.crop.standardized();
  const double w = c.width;
  const double h = c.height;
  // Prevents a division by zero for a crop box without area; the negated comparison catches NaN as
  // well.
  if (!(w > 0) || !(h > 0)) {
    return {0, 0};
  }
  switch (geometry.rotate) {
    case 90:
      // With a 200 by 100 crop box at the origin, page point (50, 20) becomes (0.2, 0.25): the
      // page's y runs across the display and its x runs down.
      return {(p.y - c.minY()) / h, (p.x - c.minX()) / w};
    case 180:
      return {(c.maxX() - p.x) / w, (p.y - c.minY()) / h};
    case 270:
      return {(c.maxY() - p.y) / h, (c.maxX() - p.x) / w};
    default:
      return {(p.x - c.minX()) / w, (c.maxY() - p.y) / h};
  }
}

Point PageMapping::pageFromNormalized(const PageGeometry& geometry, Point n) {
  const Rect c = geometry.crop.standardized();
  const double w = c.width;
  const double h = c.height;
  switch (geometry.rotate) {
    case 90:
      // Exact inverse of the 90 case above: (0.2, 0.25) gives x = 0.25 * 200 = 50 and y = 0.2 *
      // 100 = 20.
      return {c.minX() + n.y * w, c.minY() + n.x * h};
    case 180:
      return {c.maxX() - n.x * w, c.minY() + n.y * h};
    case 270:
      return {c.maxX() - n.y * w, c.maxY() - n.x * h};
    default:
      return {c.minX() + n.x * w, c.maxY() - n.y * h};
  }
}

Point PageMapping::viewFromNormalized(const Rect& shown, Point n) {
  const Rect s = shown.standardized();
  return {s.minX() + n.x * s.width, s.minY() + n.y * s.height};
}

Point PageMapping::normalizedFromView(const Rect& shown, Point v) {
  if (!usable(shown) || !std::isfinite(v.x) || !std::isfinite(v.y)) {
    return {0, 0};
  }
  const Rect s = shown.standardized();
  return {(v.x - s.minX()) / s.width, (v.y - s.minY()) / s.height};
}

Point PageMapping::viewFromPage(const PageGeometry& geometry, const Rect& shown, Point page) {
  return viewFromNormalized(shown, normalizedFromPage(geometry, page));
}

Point PageMapping::pageFromView(const PageGeometry& geometry, const Rect& shown, Point view) {
  return pageFromNormalized(geometry, normalizedFromView(shown, view));
}

Rect PageMapping::viewRectFromPage(const PageGeometry& geometry,
                                   const Rect& shown,
                                   const Rect& page) {
  return page.applying(pageToView(geometry, shown));
}

Rect PageMapping::pageRectFromView(const PageGeometry& geometry,
                                   const Rect& shown,
                                   const Rect& view) {
  const std::optional<AffineTransform> back = pageToView(geometry, shown).inverted();
  // A crop box or shown rectangle without area maps every point to one place, so there is no
  // inverse and the result is the null rectangle.
  return back ? view.applying(*back) : Rect::null();
}

AffineTransform PageMapping::pageToView(const PageGeometry& geometry, const Rect& shown) {
  // The mapping is affine: three images fix it.
  const Point o = viewFromPage(geometry, shown, {0, 0});
  // For an unrotated 200 by 100 crop box at the origin shown at (10, 20) with size 400 by 200, the
  // images are (10, 220), (12, 220) and (10, 218), giving the matrix (2, 0, 0, -2, 10, 220).
  const Point ex = viewFromPage(geometry, shown, {1, 0});
  const Point ey = viewFromPage(geometry, shown, {0, 1});
  return {ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y};
}

}  // namespace velkano
