#pragma once

// 100 dpi gray renders of one page for the precision tests' pixel comparisons.

#include <array>
#include <filesystem>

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

}  // namespace velkano::testing
