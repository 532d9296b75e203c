#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace velkano {

// Pixel width and height of a bitmap.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// How a scaled length becomes a whole number of pixels (never fewer than 1).
enum class PixelRounding {
  truncate,          // the integer part
  halfAwayFromZero,  // the nearest integer, halves away from zero
};

// An opaque RGBA bitmap, 8 bits per channel, rows stored top row first with no padding
// (rowBytes = 4 * width). Drawing uses bitmap space: origin at the bottom-left corner, y up,
// one unit per pixel; the pixel in column c, r rows above the bottom row covers
// [c, c + 1) x [r, r + 1). Nothing is anti-aliased: a pixel is painted or left as it was.
class RgbaCanvas {
 public:
  // Largest bitmap made: 256 MiB of pixels (an A0 page at 200 dpi fits).
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

  // The pixel size of a width x height (in points) drawn at `scale` pixels per point, each
  // side rounded by `rounding` and at least 1; absent when a product is not finite, a side
  // does not fit an int, or the bitmap would exceed kMaxBytes.
  static std::optional<PixelSize> scaledSize(double width,
                                             double height,
                                             double scale,
                                             PixelRounding rounding);

  RgbaCanvas() = default;

  // Makes the canvas width x height, every pixel opaque white, reusing the buffer's memory.
  // False (and an empty canvas) when a side is below 1 or the size exceeds kMaxBytes.
  bool reset(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * 4; }
  bool empty() const { return width_ == 0; }
  // rowBytes() * height() bytes: R, G, B, A per pixel, top row first.
  std::uint8_t* data() { return pixels_.data(); }
  const std::uint8_t* data() const { return pixels_.data(); }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // The pixel in column x, `y` rows above the bottom row: R, G, B, A; null outside.
  const std::uint8_t* pixel(int x, int y) const;

  // Painting in an opaque gray, 0 black to 1 white, stored as the byte round(gray * 255)
  // in R, G and B. Shapes that are not finite, empty or outside paint nothing.

  // Every pixel the rectangle's inside overlaps.
  void fillRect(const Rect& rect, double gray);
  // Every pixel whose centre lies inside the closed polygon under the non-zero winding rule.
  void fillPolygon(std::span<const Point> polygon, double gray);
  // A line one pixel wide along the inside of the pixels fillRect(rect) paints.
  void strokeRect(const Rect& rect, double gray);

  static std::uint8_t grayByte(double gray);

 private:
  // Paints columns [x0, x1) of the row `y` rows above the bottom row (already clipped).
  void paintSpan(int y, int x0, int x1, std::uint8_t value);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace velkano
