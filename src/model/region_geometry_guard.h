#pragma once

#include <optional>

#include "platform/geometry.h"

namespace velkano {

// Checks that turn a dragged rectangle (and an optional rectangle snapped to text) into a
// clean rectangle on the page. Works in whatever space the caller gives all rectangles in;
// the tolerances are in that space's units.
struct RegionGeometryGuard {
  struct ResolvedRegion {
    Rect rect;
    bool explicitFullPage = false;
    friend bool operator==(const ResolvedRegion&, const ResolvedRegion&) = default;
  };

  static constexpr double kDefaultTolerance = 0.5;

  // Neither null nor infinite, and every field finite.
  static bool isFiniteRect(const Rect& rect);
  // Whether `rect` reaches every edge of `page` within the tolerance.
  static bool covers(const Rect& rect, const Rect& page, double tolerance = kDefaultTolerance);
  // Whether width and height agree with the page's within the tolerance.
  static bool matchesSize(const Rect& rect, const Rect& page, double tolerance = kDefaultTolerance);
  // The part of `rect` on the page, when it is at least minimumSize wide and high and, unless
  // allowFullPage, not the size of the whole page.
  static std::optional<Rect> clip(const Rect& rect,
                                  const Rect& page,
                                  bool allowFullPage,
                                  double minimumSize);
  // The rectangle a drag makes: the snapped one when it clips cleanly, else the dragged one.
  // Only a drag reaching every page edge may become the whole page.
  static std::optional<ResolvedRegion> resolve(const Rect& dragRect,
                                               const std::optional<Rect>& snapRect,
                                               const Rect& page,
                                               double minimumSize);
};

}  // namespace velkano
