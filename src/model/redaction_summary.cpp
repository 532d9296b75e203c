#include "model/redaction_summary.h"

#include <limits>

namespace velkano {

void RedactionSummary::setStyles(TextRedactionStyle text, BarTone tone, ImageFillColor fill) {
  textStyle = text;
  imageStyle = ImageRedactionStyle::solidFill;
  imageFill = fill;
  barTone = text == TextRedactionStyle::blackBar ? std::optional<BarTone>(tone) : std::nullopt;
}

double RedactionSummary::sizeDelta() const {
  if (inputBytes <= 0) {
    return 0.0;
  }
  // Saturating: an overflow can only come from operands of opposite sign.
  std::int64_t counted = 0;
  if (__builtin_sub_overflow(outputBytes, sizeCreditBytes, &counted)) {
    counted = outputBytes < 0 ? 0 : std::numeric_limits<std::int64_t>::max();
  }
  if (counted < 0) {
    counted = 0;
  }
  // Both are non-negative, so the difference cannot overflow.
  return static_cast<double>(counted - inputBytes) / static_cast<double>(inputBytes);
}

}  // namespace velkano
