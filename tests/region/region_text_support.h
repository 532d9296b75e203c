#pragma once

// Shared helpers of the region text tests: gray renders through poppler and character
// boxes compared before and after an edit.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"
#include "support/external_tools.h"

namespace velkano::testing {

// `pdftoppm -r 72 -gray` of a 0-based page; an invalid image when poppler fails.
inline GrayImage renderGray(const std::filesystem::path& pdf, int pageIndex) {
  return popplerGray(pdf, pageIndex, 72);
}

// A page-space point in the pixels of a 72 dpi render of a page whose crop box is
// (0, 0, width, height), shown turned clockwise by `rotate` degrees.
inline Point renderPoint(Point p, double width, double height, int rotate) {
  switch (rotate) {
    case 90:
      return {p.y, p.x};
    case 180:
      return {width - p.x, p.y};
    case 270:
      return {height - p.y, width - p.x};
    default:
      return {p.x, height - p.y};
  }
}

// Counts pixels that differ between the renders outside every `allowed` page-space box
// (each grown by `margin` pixels).
inline int changedOutside(const GrayImage& before,
                          const GrayImage& after,
                          const std::vector<Rect>& allowed,
                          double pageWidth,
                          double pageHeight,
                          int rotate,
                          double margin = 2) {
  if (before.width != after.width || before.height != after.height || before.width == 0) {
    return -1;
  }
  std::vector<Rect> pixelBoxes;
  for (const Rect& box : allowed) {
    Point a = renderPoint({box.minX(), box.minY()}, pageWidth, pageHeight, rotate);
    Point b = renderPoint({box.maxX(), box.maxY()}, pageWidth, pageHeight, rotate);
    pixelBoxes.push_back(Rect::fromEdges(a.x, a.y, b.x, b.y).insetBy(-margin, -margin));
  }
  int changed = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (before.at(x, y) == after.at(x, y)) {
        continue;
      }
      Rect pixel{static_cast<double>(x), static_cast<double>(y), 1, 1};
      bool inside = false;
      for (const Rect& box : pixelBoxes) {
        inside = inside || box.contains(pixel);
      }
      changed += inside ? 0 : 1;
    }
  }
  return changed;
}

// Whether two character boxes are the same within `tolerance` points.
inline bool sameBox(const Rect& a, const Rect& b, double tolerance = 0.01) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
         std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

}  // namespace velkano::testing
