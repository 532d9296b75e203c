#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// Big-endian reads and writes on font data. Every read checks that the bytes lie inside
// the data and gives no value otherwise, so a position or count taken from a font can be
// used without further checks.
struct SfntBytes {
  // True when [pos, pos + length) lies inside data, without overflow.
  static bool fits(std::string_view data, std::size_t pos, std::size_t length) {
    return pos <= data.size() && length <= data.size() - pos;
  }

  static std::optional<std::uint32_t> unsignedAt(std::string_view data,
                                                 std::size_t pos,
                                                 std::size_t width) {
    if (width == 0 || width > 4 || !fits(data, pos, width)) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value = (value << 8) | static_cast<unsigned char>(data[pos + i]);
    }
    return value;
  }

  static std::optional<std::uint8_t> u8(std::string_view data, std::size_t pos) {
    if (!fits(data, pos, 1)) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(data[pos]);
  }

  static std::optional<std::uint16_t> u16(std::string_view data, std::size_t pos) {
    const auto value = unsignedAt(data, pos, 2);
    if (!value) {
      return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
  }

  static std::optional<std::uint32_t> u32(std::string_view data, std::size_t pos) {
    return unsignedAt(data, pos, 4);
  }

  static void putUnsigned(std::string& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = width; i > 0; --i) {
      out.push_back(static_cast<char>((value >> (8 * (i - 1))) & 0xFFu));
    }
  }

  static void putU16(std::string& out, std::uint32_t value) { putUnsigned(out, value, 2); }
  static void putU32(std::string& out, std::uint32_t value) { putUnsigned(out, value, 4); }

  // Overwrites 4 bytes at pos (which the caller has checked).
  static void setU32(std::string& out, std::size_t pos, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
      out[pos + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFFu);
    }
  }

  static void setU16(std::string& out, std::size_t pos, std::uint32_t value) {
    out[pos] = static_cast<char>((value >> 8) & 0xFFu);
    out[pos + 1] = static_cast<char>(value & 0xFFu);
  }

  // Tables of embedded bitmap strikes: pictures of every glyph beside the outlines. A subset
  // font drops them, so the bitmaps of dropped glyphs do not survive; renderers then draw
  // the kept glyphs from their outlines.
  static bool holdsGlyphBitmaps(std::string_view tag) {
    return tag == "EBDT" || tag == "EBLC" || tag == "EBSC" || tag == "bdat" || tag == "bloc";
  }
};

}  // namespace velkano
