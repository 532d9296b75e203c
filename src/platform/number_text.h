#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkano {

// Numbers as text without the locale: plain decimal integers, and fixed-point values with a
// given number of decimals and a point (what printf's "%.4f" writes in the C locale).
struct NumberText {
  static std::string integer(std::int64_t value);
  static std::string fixed(double value, int decimals);
  // The same with the sign always written ("%+.1f": "+0.0", "+12.3", "-4.0").
  static std::string signedFixed(double value, int decimals);
  // A count and its noun: "1 page", "0 pages", "2 pages" (`one` for exactly 1).
  static std::string counted(std::int64_t value, std::string_view one, std::string_view many);
};

}  // namespace velkano
