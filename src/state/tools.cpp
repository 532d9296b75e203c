/*
 * Maps the region and canvas tools to fixed strings: lowercase raw values for both, and a
 * capitalised title for canvas tools.
 */
#include "state/canvas_tool.h"
#include "state/region_tool.h"

namespace velkano {

std::string_view rawValue(RegionTool tool) {
  return tool == RegionTool::rectangle ? "rectangle" : "polygon";
}

std::string_view rawValue(CanvasTool tool) {
  return tool == CanvasTool::text ? "text" : "box";
}

std::string_view title(CanvasTool tool) {
  return tool == CanvasTool::text ? "Text" : "Box";
}

}  // namespace velkano
