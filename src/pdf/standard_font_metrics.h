#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velkano {

struct StandardWidth {
  char32_t scalar;
  std::int16_t width;  // thousandths of an em
};

struct StandardFontTable {
  const char* name;             // PostScript name, e.g. "Helvetica-Bold"
  const StandardWidth* widths;  // sorted by scalar
  std::size_t count;
};

// Generated from Adobe's AFM files (standard_font_metrics_table.cpp).
extern const StandardFontTable kStandardFontTables[];
extern const std::size_t kStandardFontTableCount;

// Advance widths of twelve of the standard 14 fonts (not Symbol, not ZapfDingbats).
struct StandardFontMetrics {
  // The table of a PostScript name, or nullptr when the font is not one of the twelve.
  static const StandardFontTable* find(std::string_view postScriptName);
  // The width of a scalar in that font, absent when the font has no glyph for it.
  static std::optional<std::int64_t> width(const StandardFontTable& font, char32_t scalar);
};

}  // namespace velkano
