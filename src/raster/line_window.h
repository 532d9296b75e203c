#pragma once

// A hit box's text line on a rendered page, seen one pixel line at a time: the columns of a
// horizontal line, the rows of a vertical one. Shared by the growth of the plans' boxes and
// the pixel check's look beside them, so that both follow the ink by the same rule.

#include <cstdint>
#include <optional>

#include "raster/ocr_pixel_plan.h"
#include "raster/pixel_guard.h"
#include "raster/raster_pixels.h"

namespace velkano {

class LineWindow {
 public:
  // Absent when the raster is malformed, the scale unusable, the box not finite or without
  // pixels across its line on the raster.
  static std::optional<LineWindow> of(const PixelGuard::Raster& raster,
                                      const Rect& box,
                                      const RunLine& line,
                                      double scale);

  // Pixel lines along the axis: the raster's width (horizontal) or height (vertical).
  std::int64_t length() const { return length_; }
  // The first pixel line past each end of the box (a line belongs to the box when its
  // centre lies inside); may lie off the raster.
  std::int64_t firstAbove() const { return firstAbove_; }
  std::int64_t firstBelow() const { return firstBelow_; }
  // The pixel lines of a quarter of the line height, at least 1 (the line height as
  // PixelGuard::lineHeight gives it).
  std::int64_t gap() const { return gap_; }
  // The pixel lines of `lineHeights` line heights, rounded up; bounded by the raster.
  std::int64_t reach(double lineHeights) const;
  double lineHeight() const { return lineHeight_; }

  // Whether pixel line `u` (on the raster) holds ink across the box.
  bool inkAt(std::int64_t u) const;
  // Pixel (u along, v across), both counted from the page's bottom-left pixel.
  const std::uint8_t* pixel(const PixelGuard::Raster& raster, std::int64_t u, std::int64_t v) const;
  // The page-space centre of pixel (u, v).
  Point centre(std::int64_t u, std::int64_t v) const;
  // The page coordinate along the axis of the boundary before pixel line `u`.
  double along(std::int64_t u) const;
  std::int64_t acrossBegin() const { return across0_; }
  std::int64_t acrossEnd() const { return across1_; }

  // How one end was followed: the outermost ink line past the end before the stop (absent
  // when there was none), why it stopped, and whether the box's own line next to the end
  // holds ink (the ink reaches the end from inside).
  struct End {
    std::optional<std::int64_t> lastInk;
    PixelGuard::GrowthStop stop = PixelGuard::GrowthStop::gap;
    bool touching = false;
  };
  // Follows the end at the higher (direction +1) or lower (-1) coordinates outward over at
  // most `reachLines` lines, calling visit(u) for each of them it looks at; past them it only
  // looks on for the rest of a gap that began inside them (ink there stops it at the limit).
  // The ink-free lines just inside the end count towards the gap.
  template <class Visit>
  End follow(int direction, std::int64_t reachLines, Visit visit) const {
    const std::int64_t first = direction > 0 ? firstAbove_ : firstBelow_;
    const std::int64_t inner0 = firstBelow_ + 1;
    const std::int64_t inner1 = firstAbove_ - 1;
    std::int64_t blank = 0;
    End end;
    for (std::int64_t u = first - direction;
         blank < gap_ && u >= inner0 && u <= inner1 && u >= 0 && u < length_; u -= direction) {
      if (inkAt(u)) {
        end.touching = blank == 0;
        break;
      }
      ++blank;
    }
    if (blank >= gap_) {
      return end;
    }
    for (std::int64_t k = 0;; ++k) {
      const std::int64_t u = first + direction * k;
      if (u < 0 || u >= length_) {
        end.stop = PixelGuard::GrowthStop::pageEdge;
        return end;
      }
      const bool ink = inkAt(u);
      if (k >= reachLines) {
        // Past the reach only to tell a gap from ink that runs on.
        if (ink) {
          end.stop = PixelGuard::GrowthStop::limit;
          return end;
        }
      } else {
        visit(u);
        if (ink) {
          end.lastInk = u;
          blank = 0;
          continue;
        }
      }
      if (++blank >= gap_) {
        end.stop = PixelGuard::GrowthStop::gap;
        return end;
      }
    }
  }

 private:
  LineWindow(const PixelGuard::Raster& raster, LineAxis axis, double scale)
      : raster_(&raster), axis_(axis), scale_(scale) {}

  const PixelGuard::Raster* raster_;
  LineAxis axis_;
  double scale_;
  double lineHeight_ = 0;
  std::int64_t length_ = 0;
  std::int64_t firstAbove_ = 0;
  std::int64_t firstBelow_ = 0;
  std::int64_t gap_ = 1;
  std::int64_t across0_ = 0;
  std::int64_t across1_ = 0;
};

}  // namespace velkano
