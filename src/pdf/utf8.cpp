/*
 * Decodes, checks and encodes UTF-8 one scalar at a time. What counts as well formed is decided in
 * next alone, and isValid merely steps through the text with it by the length each step returns.
 * Encoding does no such checks, so passing a real scalar value to append is up to the caller.
 */
#include "pdf/utf8.h"

#include <cstdint>

namespace velkano {

std::optional<Utf8::Step> Utf8::next(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) {
    return std::nullopt;
  }
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    return Step{lead, 1};
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 up only values above
  // U+10FFFF, so both are refused here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Cannot wrap below zero, since at < size was checked first.
  if (bytes.size() - at < length) {
    return std::nullopt;
  }
  for (std::size_t k = 1; k < length; ++k) {
    std::uint8_t b = byte(at + k);
    if ((b & 0xC0u) != 0x80u) {
      return std::nullopt;
    }
    value = (value << 6) | (b & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below the minimum 0x800; ED A0 80 gives the surrogate 0xD800.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return Step{value, length};
}

bool Utf8::isValid(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::optional<Step> step = next(bytes, at);
    if (!step) {
      return false;
    }
    at += step->length;
  }
  return true;
}

void Utf8::append(std::string& out, char32_t c) {
  auto put = [&](char32_t v) { out.push_back(static_cast<char>(static_cast<std::uint8_t>(v))); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace velkano
