/*
 * Turns a glyph name into UTF-8 text piece by piece. GlyphNames::unicode drops everything from the
 * first dot, cuts the rest at underscores and joins what mapComponent gives for each piece. That
 * helper asks the AGL table first, then uniValue, then uValue, so a listed name wins over a
 * hexadecimal reading. The two decoders check digits through upperHexValue and write through
 * appendUTF8.
 */
#include "pdf/glyph_names.h"

#include <cstdint>

namespace velkano {

namespace {

// An upper-case hexadecimal digit's value, else -1.
int upperHexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Empty input gives 0 rather than nothing, and there is no overflow check: callers first fix the
// length, at most six digits, which fits 32 bits.
std::optional<std::uint32_t> upperHexValue(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = upperHexDigit(c);
    if (d < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

bool isSurrogate(std::uint32_t v) {
  return v >= 0xD800 && v <= 0xDFFF;
}

std::string mapComponent(std::string_view component) {
  const auto& table = AGL::table();
  // An entry with empty text counts as no entry, so the name still gets its chance at the
  // hexadecimal forms.
  if (auto it = table.find(component); it != table.end() && !it->second.empty()) {
    return std::string(it->second);
  }
  if (auto text = GlyphNames::uniValue(component)) {
    return *text;
  }
  if (auto text = GlyphNames::uValue(component)) {
    return *text;
  }
  return {};
}

}  // namespace

void appendUTF8(std::string& out, char32_t scalar) {
  auto v = static_cast<std::uint32_t>(scalar);
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: 2 from the top bits, then 0x02 and 0x2C.
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
}

const std::unordered_map<std::string_view, std::string_view>& AGL::table() {
  static const std::unordered_map<std::string_view, std::string_view> map = [] {
    std::unordered_map<std::string_view, std::string_view> m;
    m.reserve(kAGLEntryCount);
    for (std::size_t i = 0; i < kAGLEntryCount; ++i) {
      // The views point at the entries' own characters without copying them, and emplace keeps the
      // first of two equal names.
      m.emplace(kAGLEntries[i].name, kAGLEntries[i].text);
    }
    return m;
  }();
  return map;
}

std::optional<std::string> GlyphNames::unicode(std::string_view name) {
  // Without a dot, find gives npos and substr keeps the whole name; "f_i.alt" leaves "f_i", read
  // as "f" and "i".
  std::string_view base = name.substr(0, name.find('.'));
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t underscore = base.find('_', start);
    out += mapComponent(base.substr(
        start, underscore == std::string_view::npos ? std::string_view::npos : underscore - start));
    if (underscore == std::string_view::npos) {
      break;
    }
    start = underscore + 1;
  }
  // Unmapped pieces add nothing, so the name fails only when no piece gave text.
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> GlyphNames::uniValue(std::string_view component) {
  if (component.substr(0, 3) != "uni") {
    return std::nullopt;
  }
  std::string_view digits = component.substr(3);
  if (digits.empty() || digits.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    auto value = upperHexValue(digits.substr(i, 4));
    if (!value || isSurrogate(*value)) {
      // One bad group rejects the whole component, including groups already decoded.
      return std::nullopt;
    }
    appendUTF8(out, static_cast<char32_t>(*value));
  }
  return out;
}

std::optional<std::string> GlyphNames::uValue(std::string_view component) {
  if (component.substr(0, 1) != "u") {
    return std::nullopt;
  }
  std::string_view digits = component.substr(1);
  if (digits.size() < 4 || digits.size() > 6) {
    return std::nullopt;
  }
  auto value = upperHexValue(digits);
  // Six digits can reach 0xFFFFFF, beyond the last Unicode scalar.
  if (!value || isSurrogate(*value) || *value > 0x10FFFF) {
    return std::nullopt;
  }
  std::string out;
  appendUTF8(out, static_cast<char32_t>(*value));
  return out;
}

}  // namespace velkano
