#pragma once

#include <array>
#include <string_view>

#include "model/raw_value.h"

namespace velkano {

// The canvas mode: `text` selects page text, `box` draws regions. Its raw value is its
// identity; fromRawValue<CanvasTool> takes exactly "text" or "box".
enum class CanvasTool { text, box };

std::string_view rawValue(CanvasTool tool);
// "Text", "Box": the mode picker's labels.
std::string_view title(CanvasTool tool);

template <>
struct EnumCases<CanvasTool> {
  static constexpr std::array all{CanvasTool::text, CanvasTool::box};
};

}  // namespace velkano
