#pragma once

// 100 dpi gray renders of one page for the precision tests' pixel comparisons.

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "platform/geometry.h"

#include "support/external_tools.h"

namespace velkano::testing {

// Page `page` (1-based) at 100 dpi; an invalid image when pdftoppm fails.
inline GrayImage renderGray(const std::filesystem::path& pdf, int page) {
  return popplerGray(pdf, page - 1, 100);
}

// Pixel (x, y) of a 100 dpi rendering for a point in PDF space of a page `pageHeight` high.
inline std::array<int, 2> pixelOf(double x, double y, double pageHeight) {
  return {static_cast<int>(x * 100 / 72), static_cast<int>((pageHeight - y) * 100 / 72)};
}

// Pixels that differ between two 100 dpi renders of a page `pageHeight` high, split by
// whether the pixel's centre lies inside one of `boxes` (PDF space).
struct PixelChanges {
  int inside = 0;
  int outside = 0;
};
inline PixelChanges pixelChanges(const GrayImage& before,
                                 const GrayImage& after,
                                 const std::vector<Rect>& boxes,
                                 double pageHeight = 792) {
  PixelChanges changes;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (before.at(x, y) == after.at(x, y)) {
        continue;
      }
      Point p{(x + 0.5) * 72 / 100, pageHeight - (y + 0.5) * 72 / 100};
      bool in =
          std::any_of(boxes.begin(), boxes.end(), [&](const Rect& r) { return r.contains(p); });
      (in ? changes.inside : changes.outside) += 1;
    }
  }
  return changes;
}

}  // namespace velkano::testing
