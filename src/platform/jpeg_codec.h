#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

// How a JPEG stores its components. Decoding turns YCbCr into RGB and YCCK into CMYK;
// encoding with the same stored space writes the same colour transform back (for RGB, CMYK
// and YCCK an Adobe APP14 marker that says so).
enum class JpegStoredSpace { grayscale, ycbcr, rgb, cmyk, ycck };

// Number of components handed out for a stored space: 1, 3 or 4.
int jpegComponents(JpegStoredSpace space);

// Decoded pixels: rows top down, components interleaved, 8 bits each. The values are the
// ones the file holds after its colour transform: an inverted (Adobe) CMYK JPEG gives its
// inverted values, as a PDF reader sees them before /Decode.
struct JpegImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int components = 0;
  JpegStoredSpace stored = JpegStoredSpace::grayscale;
  std::vector<std::uint8_t> pixels;
};

struct JpegCodec {
  // Decodes baseline or progressive JPEG data. colorTransform overrides what the file says
  // about its transform (a PDF /ColorTransform: 0 none, 1 YCbCr or YCCK). Absent on any
  // error, for a component layout other than 1, 3 or 4, or when the pixels would take more
  // than maxPixelBytes.
  static std::optional<JpegImage> decode(std::string_view data,
                                         std::optional<int> colorTransform,
                                         std::size_t maxPixelBytes);
  // Encodes pixels laid out as JpegImage describes, stored as `stored`, at a quality from
  // 1 to 100. Absent on any error or when the pixel buffer is too short.
  static std::optional<std::string> encode(const std::vector<std::uint8_t>& pixels,
                                           std::int64_t width,
                                           std::int64_t height,
                                           JpegStoredSpace stored,
                                           int quality);
};

}  // namespace velkano
