#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velkano {

// One pair of the Adobe Glyph List: glyph name and its Unicode text (UTF-8).
struct AGLEntry {
  const char* name;
  const char* text;
};

// The generated list (agl_table.cpp), in the list's own order.
extern const AGLEntry kAGLEntries[];
extern const std::size_t kAGLEntryCount;

// The Adobe Glyph List 2.0 as a map from glyph name to Unicode text (UTF-8).
struct AGL {
  // Built once on first use (thread-safe), never changed afterwards.
  static const std::unordered_map<std::string_view, std::string_view>& table();
};

// Glyph name to Unicode text by the rules of the Adobe Glyph List Specification (without
// its Zapf Dingbats list). Texts are UTF-8.
struct GlyphNames {
  static std::optional<std::string> unicode(std::string_view name);
  // "uni" followed by groups of four upper-case hexadecimal digits, each a BMP non-surrogate.
  static std::optional<std::string> uniValue(std::string_view component);
  // "u" followed by four to six upper-case hexadecimal digits, one non-surrogate scalar.
  static std::optional<std::string> uValue(std::string_view component);
};

// Appends the UTF-8 form of a Unicode scalar (callers pass valid scalars).
void appendUTF8(std::string& out, char32_t scalar);

}  // namespace velkano
