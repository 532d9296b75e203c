#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velkano {

// A decoded JPEG 2000 image reduced to 8 bits per component: rows top down, colour
// components interleaved (alpha channels left out), each component resampled to the full
// image grid. YCC images come back as RGB.
struct Jpeg2000Image {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int components = 0;     // colour components: 1, 3 or 4
  bool hadAlpha = false;  // the file carried an alpha channel (not in pixels)
  std::vector<std::uint8_t> pixels;
};

struct Jpeg2000Decoder {
  // Decodes a JP2 file or a raw codestream. Absent on any error, for a colour component
  // count other than 1, 3 or 4, or when the pixels would take more than maxPixelBytes.
  static std::optional<Jpeg2000Image> decode(std::string_view data, std::size_t maxPixelBytes);
};

}  // namespace velkano
