/*
 * Converts between code page 1252 bytes and Unicode scalars; both directions share one 32-entry
 * table for 0x80..0x9F and treat every other byte as its own scalar.
 */
#include "pdf/code_page_1252.h"

namespace velkano {

namespace {

// Code page 1252 for 0x80..0x9F; 0 where the code page defines nothing.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t CodePage1252::scalar(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    return kHigh[byte - 0x80];
  }
  return byte;
}

std::optional<std::uint8_t> CodePage1252::byte(char32_t scalar) {
  if (scalar < 0x80 || (scalar >= 0xA0 && scalar <= 0xFF)) {
    return static_cast<std::uint8_t>(scalar);
  }
  for (std::uint8_t i = 0; i < 32; ++i) {
    // Undefined slots hold 0 and are skipped: U+20AC matches index 0 and gives 0x80, while U+0081
    // matches nothing and comes back absent.
    if (kHigh[i] != 0 && kHigh[i] == scalar) {
      return static_cast<std::uint8_t>(0x80 + i);
    }
  }
  return std::nullopt;
}

}  // namespace velkano
