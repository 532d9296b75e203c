/*
 * Builds one marked area in page-relative coordinates and judges whether it can be used. The
 * constructor clamps every point, so the measuring methods start from values between 0 and 1, or
 * from non-finite ones that were let through on purpose. isUnusable combines the bounding box, the
 * whole-page test and the area into one verdict.
 */
#include "model/region_selection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velkano {

namespace {

// Coordinates are fractions of the page, so 0.0005 of a side 600 points long is 0.3 points.
constexpr double kMinimumExtent = 0.0005;
constexpr double kMinimumArea = 1e-9;
constexpr double kWholePageLow = 0.002;
constexpr double kWholePageHigh = 0.998;

double clampUnit(double v) {
  // Clamping infinity to 1 would disguise it as a valid page edge; returned unchanged, it is still
  // there for isUnusable to find.
  if (!std::isfinite(v)) {
    return v;
  }
  if (v <= 0) {
    return 0;
  }
  return v > 1 ? 1 : v;
}

// min and max that keep a NaN rather than silently picking the other operand.
double lower(double a, double b) {
  return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b);
}
double upper(double a, double b) {
  return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b);
}

bool isFinite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

std::string_view RegionSelection::rawValue(Shape shape) {
  return shape == Shape::rectangle ? "rectangle" : "polygon";
}

std::optional<RegionSelection::Shape> RegionSelection::shapeFromRawValue(std::string_view raw) {
  if (raw == "rectangle") {
    return Shape::rectangle;
  }
  if (raw == "polygon") {
    return Shape::polygon;
  }
  return std::nullopt;
}

RegionSelection::RegionSelection(UUID id_,
                                 std::int64_t pageIndex_,
                                 Shape shape_,
                                 std::vector<Point> points_,
                                 std::optional<UUID> groupID_,
                                 bool included_,
                                 bool explicitFullPage_)
    : id(id_),
      pageIndex(pageIndex_),
      shape(shape_),
      points(std::move(points_)),
      groupID(groupID_),
      included(included_),
      explicitFullPage(explicitFullPage_) {
  for (Point& p : points) {
    p.x = clampUnit(p.x);
    p.y = clampUnit(p.y);
  }
}

RegionSelection RegionSelection::rectangle(std::int64_t pageIndex,
                                           Point corner,
                                           Point oppositeCorner,
                                           std::optional<UUID> groupID,
                                           bool included,
                                           bool explicitFullPage) {
  // Each axis is sorted on its own, so the drag direction does not matter: corners (0.7, 0.2) and
  // (0.3, 0.6) give x from 0.3 to 0.7 and y from 0.2 to 0.6.
  double minX = lower(corner.x, oppositeCorner.x);
  double maxX = upper(corner.x, oppositeCorner.x);
  double minY = lower(corner.y, oppositeCorner.y);
  double maxY = upper(corner.y, oppositeCorner.y);
  return RegionSelection(UUID::random(), pageIndex, Shape::rectangle,
                         {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}}, groupID,
                         included, explicitFullPage);
}

Rect RegionSelection::boundingBox() const {
  if (points.empty()) {
    return Rect{0, 0, 0, 0};
  }
  return Rect::around(points);
}

double RegionSelection::area() const {
  std::size_t n = points.size();
  if (n < 3) {
    return 0;
  }
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    // The modulo closes the outline by pairing the last point with the first. For the rectangle
    // from (0.3, 0.2) to (0.7, 0.6) the terms are -0.08, 0.28, 0.24 and -0.12; their sum 0.32
    // halves to 0.16.
    const Point& b = points[(i + 1) % n];
    sum += a.x * b.y - a.y * b.x;
  }
  // The sign of the sum only tells the drawing direction, so it is dropped.
  return std::abs(sum) / 2;
}

bool RegionSelection::coversWholePage() const {
  if (shape != Shape::rectangle) {
    return false;
  }
  Rect box = boundingBox();
  if (!std::isfinite(box.width) || !std::isfinite(box.height)) {
    return false;
  }
  return box.minX() <= kWholePageLow && box.minY() <= kWholePageLow &&
         box.maxX() >= kWholePageHigh && box.maxY() >= kWholePageHigh;
}

bool RegionSelection::isUnusable() const {
  // Comparisons with NaN are false, so the area test at the end would let such points pass as
  // usable. An empty list gets through here and is caught by the count below.
  if (!std::all_of(points.begin(), points.end(), isFinite)) {
    return true;
  }
  std::size_t needed = shape == Shape::rectangle ? 4 : 3;
  if (points.size() < needed) {
    return true;
  }
  Rect box = boundingBox();
  if (box.width < kMinimumExtent || box.height < kMinimumExtent) {
    return true;
  }
  // A rectangle this large is accepted only when the flag says that the whole page was meant.
  if (coversWholePage() && !explicitFullPage) {
    return true;
  }
  // Catches outlines with a large enough box that enclose nothing, such as three points on one
  // diagonal.
  return area() <= kMinimumArea;
}

}  // namespace velkano
