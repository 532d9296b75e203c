#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/pixel_guard.h"

namespace velkano::testing {

// A white page bitmap with the layout of a render: rows top down, RGBA, `padding` spare bytes
// at the end of every row.
inline PixelGuard::Raster whiteRaster(const Rect& media, double scale, std::int64_t padding = 0) {
  PixelGuard::Raster r;
  r.width = std::max<std::int64_t>(1, std::llround(media.width * scale));
  r.height = std::max<std::int64_t>(1, std::llround(media.height * scale));
  r.bytesPerRow = 4 * r.width + padding;
  r.bytes.assign(static_cast<std::size_t>(r.bytesPerRow * r.height), 255);
  r.media = media;
  return r;
}

// Paints the pixels [x0, x1) x [y0, y1), counted from the bottom-left corner, in gray `level`.
inline void paintPixels(PixelGuard::Raster& r,
                        std::int64_t x0,
                        std::int64_t y0,
                        std::int64_t x1,
                        std::int64_t y1,
                        std::uint8_t level) {
  for (std::int64_t y = std::max<std::int64_t>(0, y0); y < std::min(y1, r.height); ++y) {
    for (std::int64_t x = std::max<std::int64_t>(0, x0); x < std::min(x1, r.width); ++x) {
      std::size_t at = static_cast<std::size_t>((r.height - 1 - y) * r.bytesPerRow + 4 * x);
      r.bytes[at] = r.bytes[at + 1] = r.bytes[at + 2] = level;
      r.bytes[at + 3] = 255;
    }
  }
}

// Paints a page-space rectangle (edges rounded to whole pixels).
inline void paintRect(PixelGuard::Raster& r,
                      const Rect& rect,
                      double scale,
                      std::uint8_t level = 0) {
  const Rect& m = r.media;
  paintPixels(r, std::llround((rect.minX() - m.minX()) * scale),
              std::llround((rect.minY() - m.minY()) * scale),
              std::llround((rect.maxX() - m.minX()) * scale),
              std::llround((rect.maxY() - m.minY()) * scale), level);
}

}  // namespace velkano::testing
