#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/region_selection.h"

namespace velkano {

// The values the regions list shows, computed from the store on every refresh.
struct RegionsListValues {
  // All selections by page, those of one page by the text of their id; the store's order is
  // left as it is.
  static std::vector<RegionSelection> regionOrder(const std::vector<RegionSelection>& selections);
  // "{n} on {p} pages" ("page" for one) with p the number of distinct pages.
  static std::string headerCount(const std::vector<RegionSelection>& selections);
  // "x {x}%  y {y}%  w {w}%  h {h}%" of the bounding box, one decimal each, each name held to
  // its value by a no-break space.
  static std::string rowCoordinates(const RegionSelection& selection);
  // "P" and the 1-based page.
  static std::string pageLabel(std::int64_t pageIndex);
  static std::string shapeName(RegionSelection::Shape shape);
  static std::string_view shapeSymbol(RegionSelection::Shape shape);
  // 1.0 for an included region, 0.55 for an excluded one.
  static double rowOpacity(bool included);
};

}  // namespace velkano
