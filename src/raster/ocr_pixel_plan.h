#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace velkano {

// A term page whose hits lie in an invisible text layer over image content, with the boxes
// the pixel check compares. Callers may build their own (an accepted candidate box in `runs`).
struct OCRPixelPlan {
  std::int64_t pageIndex = 0;  // 0-based
  std::vector<Rect> runs;      // hit boxes in page space (origin bottom left)
  bool hasInvisibleText = false;
  bool hasImage = false;
  friend bool operator==(const OCRPixelPlan&, const OCRPixelPlan&) = default;
};

}  // namespace velkano
