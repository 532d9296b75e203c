/*
 * Reduces a dragged or snapped rectangle to the part that lies on the page and decides whether the
 * result may stand for the whole page. resolve is the full path: covers judges the raw drag, clip
 * cuts and filters each candidate, and matchesSize compares the outcome with the page. Nothing is
 * stored between calls, and a rectangle that fails a check gives false or nullopt, not an error.
 */
#include "model/region_geometry_guard.h"

#include <cmath>

namespace velkano {

bool RegionGeometryGuard::isFiniteRect(const Rect& rect) {
  if (rect.isNull() || rect.isInfinite()) {
    return false;
  }
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height);
}

bool RegionGeometryGuard::covers(const Rect& rect, const Rect& page, double tolerance) {
  if (!isFiniteRect(rect) || !isFiniteRect(page)) {
    return false;
  }
  return rect.minX() <= page.minX() + tolerance && rect.minY() <= page.minY() + tolerance &&
         rect.maxX() >= page.maxX() - tolerance && rect.maxY() >= page.maxY() - tolerance;
}

bool RegionGeometryGuard::matchesSize(const Rect& rect, const Rect& page, double tolerance) {
  if (!isFiniteRect(rect) || !isFiniteRect(page)) {
    return false;
  }
  Rect r = rect.standardized();
  Rect p = page.standardized();
  return std::abs(r.width - p.width) <= tolerance && std::abs(r.height - p.height) <= tolerance;
}

std::optional<Rect> RegionGeometryGuard::clip(const Rect& rect,
                                              const Rect& page,
                                              bool allowFullPage,
                                              double minimumSize) {
  if (!isFiniteRect(rect) || !isFiniteRect(page)) {
    return std::nullopt;
  }
  Rect p = page.standardized();
  if (!(p.width > 0) || !(p.height > 0)) {
    return std::nullopt;
  }
  Rect common = rect.intersection(page);
  // Tested anew, since two finite rectangles need not have a usable overlap; a side of exactly
  // minimumSize passes.
  if (!isFiniteRect(common) || common.width < minimumSize || common.height < minimumSize) {
    return std::nullopt;
  }
  // On a 612 by 792 page, an overlap of 611.6 by 791.7 is within 0.5 on both sides and so counts
  // as the full page.
  if (!allowFullPage && matchesSize(common, page, kDefaultTolerance)) {
    return std::nullopt;
  }
  return common;
}

std::optional<RegionGeometryGuard::ResolvedRegion> RegionGeometryGuard::resolve(
    const Rect& dragRect,
    const std::optional<Rect>& snapRect,
    const Rect& page,
    double minimumSize) {
  bool allowFullPage = covers(dragRect, page, kDefaultTolerance);
  std::optional<Rect> result = clip(dragRect, page, allowFullPage, minimumSize);
  if (!result) {
    return std::nullopt;
  }
  if (snapRect) {
    // Passing false here keeps snapping from turning a drag into the whole page; a rejected snap
    // leaves the clipped drag in place.
    if (std::optional<Rect> snapped = clip(*snapRect, page, false, minimumSize)) {
      result = snapped;
    }
  }
  // Measured on the final rectangle, so a full-page drag that snapped to something smaller reports
  // false.
  return ResolvedRegion{*result, matchesSize(*result, page, kDefaultTolerance)};
}

}  // namespace velkano
