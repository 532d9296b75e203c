#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/pixel_guard.h"

namespace velkano {

// Pixel tests shared by the pixel check and the ink search. R, G, B are the first three bytes
// of a pixel; the alpha byte is ignored.
struct RasterPixels {
  // Luminance below 200, in double precision.
  static bool isInk(const std::uint8_t* pixel) {
    return 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2] < 200.0;
  }
  // Some channel differs by more than 24.
  static bool differ(const std::uint8_t* a, const std::uint8_t* b) {
    for (int k = 0; k < 3; ++k) {
      int d = static_cast<int>(a[k]) - static_cast<int>(b[k]);
      if (d > 24 || d < -24) {
        return true;
      }
    }
    return false;
  }
  // Whether the raster's fields describe memory it holds: a positive size, rows of at least
  // 4 * width bytes and `bytes` holding every row.
  static bool isWellFormed(const PixelGuard::Raster& raster) {
    if (raster.width <= 0 || raster.height <= 0 || raster.bytesPerRow / 4 < raster.width) {
      return false;
    }
    auto rows = static_cast<std::uint64_t>(raster.height);
    auto rowBytes = static_cast<std::uint64_t>(raster.bytesPerRow);
    return rowBytes <= raster.bytes.size() / rows;
  }
  // The first byte of pixel (column, row), rows counted from the top.
  static const std::uint8_t* at(const PixelGuard::Raster& raster,
                                std::int64_t column,
                                std::int64_t row) {
    return raster.bytes.data() + static_cast<std::size_t>(row * raster.bytesPerRow + column * 4);
  }
};

}  // namespace velkano
