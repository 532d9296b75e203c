#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "state/export_block.h"

namespace velkano {

// The texts and button titles that explain one failed pixel check of a blocked export, made
// from the item alone. Pages are shown 1-based; numbers never depend on the locale.
struct BlockedItemText {
  // "%.1f%%" of the fraction times 100: 0.0234 gives "2.3%".
  static std::string percent(double fraction);
  // `prefix` and "x %.1f, y %.1f, %.1f × %.1f pt" of the rectangle's minimum corner and size.
  static std::string boxText(std::string_view prefix, const Rect& box);
  // "Page <p>".
  static std::string pageTitle(const ExportBlockItem& item);
  static std::string whatFailed(const ExportBlockItem& item);
  static std::string cause(const ExportBlockItem& item);
  static std::string nextStep(const ExportBlockItem& item);
  // Check, box source and the boxes there are, joined by "  |  ".
  static std::string technicalLine(const ExportBlockItem& item);
  // Only for an item with a candidate.
  static std::optional<std::string> candidateLine(const ExportBlockItem& item);
  // "Preview (page <p>)", "Use this area (page <p>)".
  static std::string previewTitle(const ExportBlockItem& item);
  static std::string useAreaTitle(const ExportBlockItem& item);
  // "Draw a larger region on page <p>" for a region that was too small, else
  // "Draw region on page <p>".
  static std::string drawRegionTitle(const ExportBlockItem& item);
};

}  // namespace velkano
