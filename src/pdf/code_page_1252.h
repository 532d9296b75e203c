#pragma once

#include <cstdint>
#include <optional>

namespace velkano {

// Windows code page 1252, the byte values of /WinAnsiEncoding text.
struct CodePage1252 {
  // The scalar of a byte; 0 for the five bytes of 0x80..0x9F that the code page leaves
  // undefined. Bytes below 0x80 and from 0xA0 are their own scalars (Latin-1).
  static char32_t scalar(std::uint8_t byte);
  // The byte of a scalar, absent when the code page has none (control characters included:
  // they are their own bytes).
  static std::optional<std::uint8_t> byte(char32_t scalar);
};

}  // namespace velkano
