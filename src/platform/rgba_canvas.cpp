/*
 * Draws hard-edged gray shapes into a buffer of RGBA bytes. reset and scaledSize both pass their
 * sizes through fits, so the same byte limit holds for each. The shape functions turn coordinates
 * into clipped half-open pixel ranges and hand them to paintSpan, which checks nothing itself.
 * Rectangles take the pixels they overlap (touchedRange), polygons those whose centres they hold
 * (firstCentreFrom). Since y goes up while rows are stored top first, pixel and paintSpan flip the
 * row.
 */
#include "platform/rgba_canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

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
  // A negative product is raised to 0 before the cast, and the outer max then gives at least 1: a
  // length of 0.3 pixels truncates to 0 and answers 1.
  return std::max(1, static_cast<int>(std::max(whole, 0.0)));
}

// The pixel columns (or rows) [first, last) that the interval [low, high) overlaps, clipped
// to [0, limit); empty when it overlaps none.
std::pair<int, int> touchedRange(double low, double high, int limit) {
  // The negated comparison refuses NaN as well as an empty interval.
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) {
    return {0, 0};
  }
  // Clamping happens while still in double, as casting a value beyond int's range is undefined.
  // With a limit of 10, [1.2, 3.0) becomes [1, 3), which is columns 1 and 2.
  const double first = std::clamp(std::floor(low), 0.0, static_cast<double>(limit));
  const double last = std::clamp(std::ceil(high), 0.0, static_cast<double>(limit));
  return {static_cast<int>(first), static_cast<int>(last)};
}

// The first pixel index whose centre (i + 0.5) is at or beyond x, clipped to [0, limit].
int firstCentreFrom(double x, int limit) {
  // For x = 2.5 this is 2 and for x = 2.6 it is 3. Using it for both ends of a span keeps two
  // shapes that share an edge from painting the same pixel.
  return static_cast<int>(std::clamp(std::ceil(x - 0.5), 0.0, static_cast<double>(limit)));
}

bool fits(int width, int height) {
  if (width < 1 || height < 1) {
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // Dividing avoids an overflow in row * height: a width of 8192 takes 32768 bytes a row, which
  // leaves room for 8192 rows.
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

std::uint8_t RgbaCanvas::grayByte(double gray) {
  // NaN fails the comparison too and becomes 0, so lround does not see it. A gray of 0.5 gives
  // 127.5, stored as 128.
  if (!(gray > 0)) {
    return 0;
  }
  return static_cast<std::uint8_t>(std::lround(std::min(gray, 1.0) * 255));
}

void RgbaCanvas::paintSpan(int y, int x0, int x1, std::uint8_t value) {
  std::uint8_t* p = pixels_.data() + static_cast<std::size_t>(height_ - 1 - y) * rowBytes() +
                    static_cast<std::size_t>(x0) * 4;
  for (int x = x0; x < x1; ++x, p += 4) {
    p[0] = value;
    p[1] = value;
    p[2] = value;
    p[3] = 0xFF;
  }
}

void RgbaCanvas::fillRect(const Rect& rect, double gray) {
  if (rect.isNull()) {
    return;
  }
  const Rect r = rect.standardized();
  const auto [x0, x1] = touchedRange(r.minX(), r.maxX(), width_);
  const auto [y0, y1] = touchedRange(r.minY(), r.maxY(), height_);
  const std::uint8_t value = grayByte(gray);
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    paintSpan(y, x0, x1, value);
  }
}

void RgbaCanvas::strokeRect(const Rect& rect, double gray) {
  if (rect.isNull()) {
    return;
  }
  const Rect r = rect.standardized();
  const auto [x0, x1] = touchedRange(r.minX(), r.maxX(), width_);
  const auto [y0, y1] = touchedRange(r.minY(), r.maxY(), height_);
  if (x0 >= x1 || y0 >= y1) {
    return;
  }
  // Only edges that lie on the canvas are drawn: a rectangle running off an edge has no
  // line there.
  const std::uint8_t value = grayByte(gray);
  auto onCanvas = [](double edge, int limit) { return edge >= 0 && edge <= limit; };
  // The test uses the unclamped edge because y0 is already clamped: with minY = -2.5, y0 is 0, but
  // the floor is -3 and no bottom line is drawn.
  if (onCanvas(std::floor(r.minY()), height_)) {
    paintSpan(y0, x0, x1, value);
  }
  if (onCanvas(std::ceil(r.maxY()), height_)) {
    paintSpan(y1 - 1, x0, x1, value);
  }
  for (int y = y0; y < y1; ++y) {
    if (onCanvas(std::floor(r.minX()), width_)) {
      paintSpan(y, x0, x0 + 1, value);
    }
    if (onCanvas(std::ceil(r.maxX()), width_)) {
      paintSpan(y, x1 - 1, x1, value);
    }
  }
}

void RgbaCanvas::fillPolygon(std::span<const Point> polygon, double gray) {
  if (polygon.size() < 3 || empty()) {
    return;
  }
  double minY = polygon[0].y;
  double maxY = polygon[0].y;
  for (const Point& p : polygon) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      return;
    }
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const std::uint8_t value = grayByte(gray);
  const int rowFirst = firstCentreFrom(minY, height_);
  const int rowLast = firstCentreFrom(maxY, height_);
  // (x, winding) of every edge crossing one row's centre line.
  std::vector<std::pair<double, int>> crossings;
  crossings.reserve(polygon.size());
  for (int y = rowFirst; y < rowLast; ++y) {
    const double cy = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point& a = polygon[i];
      const Point& b = polygon[(i + 1) % polygon.size()];
      // Half-open in y, so a vertex on the centre line counts once.
      if ((a.y <= cy) == (b.y <= cy)) {
        continue;
      }
      // The two ends lie on different sides of cy, so b.y - a.y is not zero. An edge from (0, 0)
      // to (4, 2) crosses cy = 0.5 at x = 1.
      const double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
      crossings.emplace_back(x, a.y < b.y ? 1 : -1);
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
      // The running sum holds for the stretch up to the next crossing. Two overlapping loops
      // turning the same way give 1, 2, 1, 0, so their overlap is filled as well.
      winding += crossings[k].second;
      if (winding != 0) {
        const int x0 = firstCentreFrom(crossings[k].first, width_);
        const int x1 = firstCentreFrom(crossings[k + 1].first, width_);
        if (x0 < x1) {
          paintSpan(y, x0, x1, value);
        }
      }
    }
  }
}

}  // namespace velkano
