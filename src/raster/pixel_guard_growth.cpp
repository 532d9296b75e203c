// Hit boxes followed along their text line over the ink of the rendered page: the growth of
// an OCR layer's narrow word boxes to the printed word, and the look at the ink just beside a
// box that the pixel check makes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "raster/line_window.h"
#include "raster/pixel_guard.h"
#include "raster/raster_pixels.h"

namespace velkano {

namespace {

// Past the outermost ink line a grown end takes one more pixel line, so that a mark laid on
// the box covers the ink's anti-aliased rim.
constexpr std::int64_t kMarginLines = 1;

bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// Floor and ceiling of a pixel coordinate, bounded so that the conversion to an integer is
// defined; the callers clamp to the raster afterwards.
std::int64_t floorPixel(double value) {
  return static_cast<std::int64_t>(std::clamp(std::floor(value), -1.0e15, 1.0e15));
}
std::int64_t ceilPixel(double value) {
  return static_cast<std::int64_t>(std::clamp(std::ceil(value), -1.0e15, 1.0e15));
}

// Whether the output is ink all the way across pixel line `u`: a mark reaching past the
// box (a bar drawn wider than the box it stands for). The glyph ink under it is covered even
// though its pixels did not change.
bool markedAcross(const LineWindow& window, const PixelGuard::Raster& output, std::int64_t u) {
  for (std::int64_t v = window.acrossBegin(); v < window.acrossEnd(); ++v) {
    if (!RasterPixels::isInk(window.pixel(output, u, v))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<LineWindow> LineWindow::of(const PixelGuard::Raster& raster,
                                         const Rect& box,
                                         const RunLine& line,
                                         double scale) {
  if (!RasterPixels::isWellFormed(raster) || !(scale > 0) || !std::isfinite(scale) ||
      box.isNull() || !finite(box) || !finite(raster.media)) {
    return std::nullopt;
  }
  const Rect b = box.standardized();
  const Rect& m = raster.media;
  const bool horizontal = line.axis == LineAxis::horizontal;
  LineWindow window(raster, line.axis, scale);
  window.length_ = horizontal ? raster.width : raster.height;
  const std::int64_t width = horizontal ? raster.height : raster.width;
  const double alongOrigin = horizontal ? m.minX() : m.minY();
  const double acrossOrigin = horizontal ? m.minY() : m.minX();
  const double low = ((horizontal ? b.minX() : b.minY()) - alongOrigin) * scale;
  const double high = ((horizontal ? b.maxX() : b.maxY()) - alongOrigin) * scale;
  const double acrossLow = ((horizontal ? b.minY() : b.minX()) - acrossOrigin) * scale;
  const double acrossHigh = ((horizontal ? b.maxY() : b.maxX()) - acrossOrigin) * scale;
  window.lineHeight_ = PixelGuard::lineHeight(b, line);
  // A line belongs to the box when its centre u + 0.5 lies within [low, high].
  window.firstAbove_ = floorPixel(high - 0.5) + 1;
  window.firstBelow_ = ceilPixel(low - 0.5) - 1;
  window.across0_ = std::clamp<std::int64_t>(floorPixel(acrossLow), 0, width);
  window.across1_ = std::clamp<std::int64_t>(ceilPixel(acrossHigh), 0, width);
  if (window.across0_ >= window.across1_ || !(window.lineHeight_ > 0)) {
    return std::nullopt;
  }
  const double quarter = window.lineHeight_ * scale / 4;
  window.gap_ = std::clamp<std::int64_t>(ceilPixel(quarter - 1e-9), 1, window.length_ + 1);
  return window;
}

std::int64_t LineWindow::reach(double lineHeights) const {
  const double lines = std::ceil(lineHeights * lineHeight_ * scale_ - 1e-9);
  if (!(lines > 0)) {
    return 0;
  }
  return static_cast<std::int64_t>(std::min(lines, static_cast<double>(length_ + 1)));
}

const std::uint8_t* LineWindow::pixel(const PixelGuard::Raster& raster,
                                      std::int64_t u,
                                      std::int64_t v) const {
  const bool horizontal = axis_ == LineAxis::horizontal;
  const std::int64_t column = horizontal ? u : v;
  const std::int64_t fromBottom = horizontal ? v : u;
  return RasterPixels::at(raster, column, raster.height - 1 - fromBottom);
}

bool LineWindow::inkAt(std::int64_t u) const {
  for (std::int64_t v = across0_; v < across1_; ++v) {
    if (RasterPixels::isInk(pixel(*raster_, u, v))) {
      return true;
    }
  }
  return false;
}

Point LineWindow::centre(std::int64_t u, std::int64_t v) const {
  const Rect& m = raster_->media;
  const double a = (static_cast<double>(u) + 0.5) / scale_;
  const double c = (static_cast<double>(v) + 0.5) / scale_;
  return axis_ == LineAxis::horizontal ? Point{m.minX() + a, m.minY() + c}
                                       : Point{m.minX() + c, m.minY() + a};
}

double LineWindow::along(std::int64_t u) const {
  const Rect& m = raster_->media;
  return (axis_ == LineAxis::horizontal ? m.minX() : m.minY()) + static_cast<double>(u) / scale_;
}

double PixelGuard::lineHeight(const Rect& box, const RunLine& line) {
  if (line.height > 0 && std::isfinite(line.height)) {
    return line.height;
  }
  const Rect b = box.standardized();
  return line.axis == LineAxis::horizontal ? b.height : b.width;
}

PixelGuard::Growth PixelGuard::growAlongLine(const Rect& box,
                                             const RunLine& line,
                                             const Raster& raster,
                                             double scale,
                                             double reach) {
  Growth growth{box, GrowthStop::gap, GrowthStop::gap};
  std::optional<LineWindow> window = LineWindow::of(raster, box, line, scale);
  if (!window || !(reach >= 0) || !std::isfinite(reach)) {
    return growth;
  }
  const Rect b = box.standardized();
  const bool horizontal = line.axis == LineAxis::horizontal;
  const double extent = reach * window->lineHeight();
  const Rect& m = raster.media;
  const double pageLow = horizontal ? m.minX() : m.minY();
  const double pageHigh = horizontal ? m.maxX() : m.maxY();
  double low = horizontal ? b.minX() : b.minY();
  double high = horizontal ? b.maxX() : b.maxY();
  const std::int64_t lines = window->reach(reach);
  const auto none = [](std::int64_t) {};

  // The outermost ink at an end: past it, or the box's own line next to it.
  const LineWindow::End up = window->follow(+1, lines, none);
  growth.high = up.stop;
  const std::optional<std::int64_t> highInk =
      up.lastInk
          ? up.lastInk
          : (up.touching ? std::optional<std::int64_t>(window->firstAbove() - 1) : std::nullopt);
  if (highInk) {
    const double edge = window->along(*highInk + 1 + kMarginLines);
    high = std::max(high, std::min({edge, high + extent, pageHigh}));
  }
  const LineWindow::End down = window->follow(-1, lines, none);
  growth.low = down.stop;
  const std::optional<std::int64_t> lowInk =
      down.lastInk
          ? down.lastInk
          : (down.touching ? std::optional<std::int64_t>(window->firstBelow() + 1) : std::nullopt);
  if (lowInk) {
    const double edge = window->along(*lowInk - kMarginLines);
    low = std::min(low, std::max({edge, low - extent, pageLow}));
  }
  growth.box = horizontal ? Rect::fromEdges(low, b.minY(), high, b.maxY())
                          : Rect::fromEdges(b.minX(), low, b.maxX(), high);
  return growth;
}

double PixelGuard::inkBesideBox(const Rect& box,
                                const RunLine& line,
                                const Raster& input,
                                const Raster& output,
                                const std::vector<Rect>& covered,
                                double scale) {
  if (!RasterPixels::isWellFormed(output) || input.width != output.width ||
      input.height != output.height) {
    return 0;
  }
  std::optional<LineWindow> window = LineWindow::of(input, box, line, scale);
  if (!window) {
    return 0;
  }
  const std::int64_t lines = window->reach(1);
  const std::int64_t across = window->acrossEnd() - window->acrossBegin();
  if (lines <= 0 || across <= 0) {
    return 0;
  }
  // Only the covering boxes that reach into the bands (a page may hold many hits).
  const Rect b = box.standardized();
  const double extent = window->lineHeight() + 1;
  const Rect bands =
      line.axis == LineAxis::horizontal ? b.insetBy(-extent, 0) : b.insetBy(0, -extent);
  std::vector<Rect> near;
  for (const Rect& r : covered) {
    const Rect s = r.standardized();
    if (!s.intersection(bands).isNull()) {
      near.push_back(s);
    }
  }
  const auto isCovered = [&](const Point& p) {
    return std::any_of(near.begin(), near.end(), [&](const Rect& r) { return r.contains(p); });
  };
  double worst = 0;
  for (int direction : {+1, -1}) {
    std::int64_t left = 0;
    window->follow(direction, lines, [&](std::int64_t u) {
      if (markedAcross(*window, output, u)) {
        return;
      }
      for (std::int64_t v = window->acrossBegin(); v < window->acrossEnd(); ++v) {
        const std::uint8_t* before = window->pixel(input, u, v);
        if (RasterPixels::isInk(before) &&
            !RasterPixels::differ(before, window->pixel(output, u, v)) &&
            !isCovered(window->centre(u, v))) {
          ++left;
        }
      }
    });
    worst = std::max(worst, static_cast<double>(left) / static_cast<double>(lines * across));
  }
  return worst;
}

}  // namespace velkano
