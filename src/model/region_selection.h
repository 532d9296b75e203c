#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/uuid.h"

namespace velkano {

// One area the user marked on a page for removal. Points are normalised to the page as
// displayed (crop box with the rotation applied): x from 0 at the left edge to 1 at the
// right, y from 0 at the top edge to 1 at the bottom. A rectangle holds its four corners as
// top left, top right, bottom right, bottom left; a polygon its vertices in drawing order,
// closed implicitly.
struct RegionSelection {
  enum class Shape { rectangle, polygon };

  static std::string_view rawValue(Shape shape);
  // Absent for anything but "rectangle" and "polygon".
  static std::optional<Shape> shapeFromRawValue(std::string_view raw);

  UUID id;  // fixed at creation
  std::int64_t pageIndex = 0;
  Shape shape = Shape::polygon;
  std::vector<Point> points;
  std::optional<UUID> groupID;  // shared by the selections of one gesture
  bool included = true;
  bool explicitFullPage = false;  // a drag reached every page edge

  // Finite coordinates are clamped into [0, 1]; non-finite ones are kept as given (and make
  // the selection unusable).
  RegionSelection(UUID id,
                  std::int64_t pageIndex,
                  Shape shape,
                  std::vector<Point> points,
                  std::optional<UUID> groupID,
                  bool included,
                  bool explicitFullPage);

  // A rectangle with a new random id from two opposite corners, in any order.
  static RegionSelection rectangle(std::int64_t pageIndex,
                                   Point corner,
                                   Point oppositeCorner,
                                   std::optional<UUID> groupID,
                                   bool included,
                                   bool explicitFullPage);

  // Origin at the smallest coordinates, size to the largest; (0, 0, 0, 0) without points.
  Rect boundingBox() const;
  // Shoelace area in units of the displayed page area; 0 below three points.
  double area() const;
  // A rectangle reaching every page edge within 0.002; never a polygon.
  bool coversWholePage() const;
  // Whether the selection must be left out of everything.
  bool isUnusable() const;

  friend bool operator==(const RegionSelection&, const RegionSelection&) = default;
};

}  // namespace velkano
