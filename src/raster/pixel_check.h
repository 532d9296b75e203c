#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/raw_value.h"
#include "platform/geometry.h"

namespace velkano {

// The kind of box a failed pixel check is attributed to; the raw value is the record's
// box_source.
enum class PixelBoxSource { textLayer, userRegion };

std::string_view rawValue(PixelBoxSource source);

template <>
struct EnumCases<PixelBoxSource> {
  static constexpr std::array all{PixelBoxSource::textLayer, PixelBoxSource::userRegion};
};

// One comparison of rendered input and output pixels inside the hit boxes of one plan.
struct PixelCheck {
  std::int64_t page = 0;  // 0-based page of the plan
  std::string path;       // "text_layer+pixel"
  std::string status;     // "pass" or "uncertain"
  double inkFraction = 0;
  double changedFraction = 0;
  std::string detail;             // reason code, e.g. "ink_pixels_changed", "render_failed"
  std::optional<Rect> candidate;  // nearby band of ink, page space, when one was found
  PixelBoxSource boxSource = PixelBoxSource::textLayer;

  bool isUncertain() const { return status == "uncertain"; }
  friend bool operator==(const PixelCheck&, const PixelCheck&) = default;
};

}  // namespace velkano
