/*
 * Turns a Tr operand into an integer, checking the range first because casting a double outside
 * int64 is undefined in C++.
 */
#include "region/region_text_state.h"

#include <cmath>

namespace velkano {

std::int64_t RegionTextState::renderModeFrom(double operand) {
  if (!std::isfinite(operand)) {
    return -1;
  }
  double truncated = std::trunc(operand);
  if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) {
    return -1;
  }
  return static_cast<std::int64_t>(truncated);
}

}  // namespace velkano
