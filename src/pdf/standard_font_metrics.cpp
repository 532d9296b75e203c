/*
 * Resolves a font name by linear scan to a table, which the width lookup then searches by
 * bisection.
 */
#include "pdf/standard_font_metrics.h"

#include <algorithm>

namespace velkano {

const StandardFontTable* StandardFontMetrics::find(std::string_view postScriptName) {
  for (std::size_t i = 0; i < kStandardFontTableCount; ++i) {
    if (postScriptName == kStandardFontTables[i].name) {
      return &kStandardFontTables[i];
    }
  }
  return nullptr;
}

std::optional<std::int64_t> StandardFontMetrics::width(const StandardFontTable& font,
                                                       char32_t scalar) {
  const StandardWidth* end = font.widths + font.count;
  const StandardWidth* it = std::lower_bound(
      font.widths, end, scalar, [](const StandardWidth& w, char32_t s) { return w.scalar < s; });
  // The search stops at the first scalar not below the wanted one, so a gap in the table lands on
  // a later glyph's entry.
  if (it == end || it->scalar != scalar) {
    return std::nullopt;
  }
  return it->width;
}

}  // namespace velkano
