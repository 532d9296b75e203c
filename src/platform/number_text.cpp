/*
 * Writes numbers through std::to_chars into stack buffers; the signed and counted forms build on
 * the two plain ones.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velkano {

std::string NumberText::integer(std::int64_t value) {
  // The longest value, the lowest 64-bit integer, takes 20 characters with its sign.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string NumberText::fixed(double value, int decimals) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  // The largest double written in fixed form takes 309 digits before the point.
  char buffer[400];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // When the decimals asked for do not fit the buffer, to_chars reports an error and the text is
  // empty.
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string NumberText::signedFixed(double value, int decimals) {
  std::string text = fixed(value, decimals);
  // A small negative keeps its sign after rounding: -0.04 with one decimal is "-0.0" and gets no
  // plus.
  return text.empty() || text.front() == '-' ? text : "+" + text;
}

std::string NumberText::counted(std::int64_t value, std::string_view one, std::string_view many) {
  return integer(value) + " " + std::string(value == 1 ? one : many);
}

}  // namespace velkano
