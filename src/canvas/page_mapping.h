#pragma once

#include "model/page_geometry.h"
#include "platform/geometry.h"

namespace velkano {

// The one mapping between page space (PDF user space, y up), normalised display space (the
// crop box with the page's rotation applied: (0, 0) top left, (1, 1) bottom right) and view
// space (the viewport's logical pixels, y down). `shown` is the page's rectangle in view
// space (x, y = its top-left corner).
struct PageMapping {
  // The page as displayed, in points (x = width, y = height): the crop box, sides swapped at 90 and
  // 270.
  static Point displaySize(const PageGeometry& geometry);

  static Point normalizedFromPage(const PageGeometry& geometry, Point page);
  static Point pageFromNormalized(const PageGeometry& geometry, Point normalized);
  static Point viewFromNormalized(const Rect& shown, Point normalized);
  // (0, 0) when `shown` is not finite or has no positive size, or the point is not finite.
  // Not clamped.
  static Point normalizedFromView(const Rect& shown, Point view);

  static Point viewFromPage(const PageGeometry& geometry, const Rect& shown, Point page);
  static Point pageFromView(const PageGeometry& geometry, const Rect& shown, Point view);
  // The bounding rectangles of a mapped rectangle (the mapping keeps axes parallel).
  static Rect viewRectFromPage(const PageGeometry& geometry, const Rect& shown, const Rect& page);
  static Rect pageRectFromView(const PageGeometry& geometry, const Rect& shown, const Rect& view);
  // Page space to view space as one affine transform.
  static AffineTransform pageToView(const PageGeometry& geometry, const Rect& shown);
};

}  // namespace velkano
