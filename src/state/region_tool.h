#pragma once

#include <array>
#include <string_view>

#include "model/raw_value.h"

namespace velkano {

// The shape the canvas draws.
enum class RegionTool { rectangle, polygon };

std::string_view rawValue(RegionTool tool);

template <>
struct EnumCases<RegionTool> {
  static constexpr std::array all{RegionTool::rectangle, RegionTool::polygon};
};

}  // namespace velkano
