#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace velkano {

// The direction in page space of the text line a hit box lies on: along x for a scan set
// upright, along y for one turned a quarter on its page.
enum class LineAxis { horizontal, vertical };

// The text line a hit box lies on.
struct RunLine {
  LineAxis axis = LineAxis::horizontal;
  // The layer's own line height there (pt): the extent across the line of its characters'
  // boxes, or their font size where that is more; 0 when not known, and the box's own extent
  // across the line is taken instead.
  double height = 0;
  friend bool operator==(const RunLine&, const RunLine&) = default;
};

// A term page whose hits lie in an invisible text layer over image content, with the boxes
// the pixel check compares. Callers may build their own (an accepted candidate box in `runs`).
struct OCRPixelPlan {
  std::int64_t pageIndex = 0;  // 0-based
  std::vector<Rect> runs;      // hit boxes in page space (origin bottom left)
  bool hasInvisibleText = false;
  bool hasImage = false;
  // The line of runs[i]; a box without an entry lies on a horizontal line of its own height.
  // (The initializer lets callers leave it out of a brace list.)
  std::vector<RunLine> lines = {};

  RunLine lineOf(std::size_t run) const { return run < lines.size() ? lines[run] : RunLine{}; }
  friend bool operator==(const OCRPixelPlan&, const OCRPixelPlan&) = default;
};

}  // namespace velkano
