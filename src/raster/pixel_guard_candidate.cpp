// The ink-search candidate: one horizontal band of ink near hit boxes that hold none.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "raster/pixel_guard.h"
#include "raster/raster_pixels.h"

namespace velkano {

namespace {

// A run of ink rows, from the top of the search window.
struct Band {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Ink pixels of one window row and its leftmost and rightmost ink column (from the window's
// left edge); -1 for both in a row without ink.
struct RowInk {
  std::int64_t count = 0;
  std::int64_t left = -1;
  std::int64_t right = -1;
};

// The acceptance tests of a band's box C against the hit union U and the search area A.
bool acceptable(const Rect& c, const Rect& u, const Rect& a) {
  const double cw = c.width, ch = c.height, uw = u.width, uh = u.height;
  if (!(cw > 0.5) || !(ch > 0.5)) {
    return false;
  }
  if (cw / ch < 1.5) {
    return false;
  }
  if (ch < 0.4 * uh || ch > 3 * uh) {
    return false;
  }
  if (std::abs(ch - uh) > std::max(2.0, uh)) {
    return false;
  }
  if (cw < 0.4 * uw || cw > 0.98 * a.width) {
    return false;
  }
  if (std::abs(cw - uw) > std::max(0.6 * uw, 3 * uh)) {
    return false;
  }
  if (std::abs(c.minX() - u.minX()) > std::max(0.25 * uw, 2 * uh)) {
    return false;
  }
  if (ch > 0.7 * a.height) {
    return false;
  }
  const double aspectU = uw / uh;
  const double aspectC = cw / ch;
  if (std::max(aspectU, aspectC) / std::max(0.01, std::min(aspectU, aspectC)) > 8) {
    return false;
  }
  Rect overlap = c.intersection(u);
  return overlap.isNull() || overlap.width * overlap.height <= 0.5 * cw * ch;
}

}  // namespace

std::optional<Rect> PixelGuard::searchInkCandidate(const std::vector<Rect>& boxes,
                                                   const Raster& raster,
                                                   double scale) {
  if (!RasterPixels::isWellFormed(raster) || !(scale > 0) || !std::isfinite(scale)) {
    return std::nullopt;
  }
  Rect u = Rect::null();
  for (const Rect& box : boxes) {
    u = u.unionWith(box);
  }
  if (u.isNull() || !(u.width > 0.5) || !(u.height > 0.5)) {
    return std::nullopt;
  }
  const Rect& m = raster.media;
  Rect a = u.insetBy(-2 * u.height, -2 * u.height).intersection(m.standardized());
  if (a.isNull() || !(a.width > 1) || !(a.height > 1)) {
    return std::nullopt;
  }

  // The pixel window, from the bottom-left corner of the page.
  const auto rasterWidth = static_cast<double>(raster.width);
  const auto rasterHeight = static_cast<double>(raster.height);
  const double fx0 = std::max(0.0, std::floor((a.minX() - m.minX()) * scale));
  const double fx1 = std::min(rasterWidth, std::ceil((a.maxX() - m.minX()) * scale));
  const double fy0 = std::max(0.0, std::floor((a.minY() - m.minY()) * scale));
  const double fy1 = std::min(rasterHeight, std::ceil((a.maxY() - m.minY()) * scale));
  if (!(fx0 < fx1) || !(fy0 < fy1)) {
    return std::nullopt;
  }
  const auto x0 = static_cast<std::int64_t>(fx0);
  const auto x1 = static_cast<std::int64_t>(fx1);
  const auto y0 = static_cast<std::int64_t>(fy0);
  const auto y1 = static_cast<std::int64_t>(fy1);
  const std::int64_t w = x1 - x0;
  const std::int64_t h = y1 - y0;

  const std::int64_t threshold =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(0.005 * static_cast<double>(w)));
  // Halves away from zero; no gap can be longer than the window.
  const std::int64_t gap = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::min(std::round(scale), static_cast<double>(h) + 1)));

  // Row profile, top row first.
  std::vector<RowInk> rows(static_cast<std::size_t>(h));
  for (std::int64_t i = 0; i < h; ++i) {
    RowInk& row = rows[static_cast<std::size_t>(i)];
    const std::uint8_t* pixel = RasterPixels::at(raster, x0, raster.height - y1 + i);
    for (std::int64_t col = 0; col < w; ++col, pixel += 4) {
      if (RasterPixels::isInk(pixel)) {
        ++row.count;
        row.right = col;
        if (row.left < 0) {
          row.left = col;
        }
      }
    }
  }

  // Bands of ink rows, a gap of more than `gap` rows closing one. Two are enough to fail.
  std::vector<Band> bands;
  bool open = false;
  for (std::int64_t i = 0; i < h && bands.size() < 2; ++i) {
    if (rows[static_cast<std::size_t>(i)].count >= threshold) {
      if (!open) {
        open = true;
        bands.push_back(Band{i, i});
      }
      bands.back().last = i;
    } else if (open && i - bands.back().last > gap) {
      open = false;
    }
  }
  if (bands.size() != 1) {
    return std::nullopt;
  }
  const Band band = bands.front();

  std::int64_t left = -1;
  std::int64_t right = -1;
  for (std::int64_t i = band.first; i <= band.last; ++i) {
    const RowInk& row = rows[static_cast<std::size_t>(i)];
    if (row.left < 0) {
      continue;
    }
    left = left < 0 ? row.left : std::min(left, row.left);
    right = std::max(right, row.right);
  }
  if (left < 0) {
    return std::nullopt;
  }

  const Rect c = Rect::fromEdges(static_cast<double>(x0 + left) / scale + m.minX(),
                                 static_cast<double>(y1 - band.last - 1) / scale + m.minY(),
                                 static_cast<double>(x0 + right + 1) / scale + m.minX(),
                                 static_cast<double>(y1 - band.first) / scale + m.minY());
  if (!acceptable(c, u, a)) {
    return std::nullopt;
  }
  return c.insetBy(-1, -1);
}

}  // namespace velkano
