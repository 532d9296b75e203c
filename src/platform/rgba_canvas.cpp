#include "platform/rgba_canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velkano {

namespace {

// A scaled side as a pixel count; absent when not finite or beyond int.
std::optional<int> pixelCount(double length, double scale, PixelRounding rounding) {
  const double product = length * scale;
  if (!std::isfinite(product)) {
    return std::nullopt;
  }
  const double whole =
      rounding == PixelRounding::truncate ? std::trunc(product) : std::round(product);
  if (whole > static_cast<double>(INT_MAX)) {
    return std::nullopt;
  }
  return std::max(1, static_cast<int>(std::max(whole, 0.0)));
}

bool fits(int width, int height) {
  if (width < 1 || height < 1) {
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  return row <= RgbaCanvas::kMaxBytes &&
         static_cast<std::size_t>(height) <= RgbaCanvas::kMaxBytes / row;
}

}  // namespace

std::optional<PixelSize> RgbaCanvas::scaledSize(double width,
                                                double height,
                                                double scale,
                                                PixelRounding rounding) {
  std::optional<int> w = pixelCount(width, scale, rounding);
  std::optional<int> h = pixelCount(height, scale, rounding);
  if (!w || !h || !fits(*w, *h)) {
    return std::nullopt;
  }
  return PixelSize{*w, *h};
}

bool RgbaCanvas::reset(int width, int height) {
  if (!fits(width, height)) {
    width_ = 0;
    height_ = 0;
    pixels_.clear();
    return false;
  }
  width_ = width;
  height_ = height;
  pixels_.assign(rowBytes() * static_cast<std::size_t>(height), 0xFF);
  return true;
}

const std::uint8_t* RgbaCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    return nullptr;
  }
  const std::size_t row = static_cast<std::size_t>(height_ - 1 - y);
  return pixels_.data() + row * rowBytes() + static_cast<std::size_t>(x) * 4;
}

}  // namespace velkano
