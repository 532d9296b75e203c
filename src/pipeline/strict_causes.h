#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "region/vector_content.h"

namespace velkano {

// Causes of a fallback to Strict that both export runs name alike: the support reason code,
// its detail (also the notice detail) and the notice code of the catalog.
struct StrictCauses {
  // Vector drawing under a region that no editor can take out.
  static constexpr const char* vectorContent = "vector_content";
  static constexpr const char* vectorContentNotice = "strict_vector_content";
  static constexpr const char* vectorContentDetail =
      "A selected region covers vector drawing (a path, shading or pattern) that Precision "
      "cannot remove.";
  // A font that lost glyphs and whose program the font optimizer cannot rebuild.
  static constexpr const char* fontRebuild = "font_subset_rebuild";
  static constexpr const char* fontRebuildNotice = "strict_font_rebuild";
  static constexpr const char* fontRebuildDetail =
      "A font that lost glyphs could not be rebuilt: its program is damaged or of a kind "
      "Precision does not subset.";
  // A page whose text our own decoding reads otherwise than PDFium (InputReading); the
  // detail names the pages and how their readings part.
  static constexpr const char* reading = "reading_disagreement";
  static constexpr const char* readingNotice = "strict_reading_disagreement";
  // A Precision output that changed what it had to keep.
  static constexpr const char* outputChangedNotice = "strict_output_changed";
  static constexpr const char* geometryChanged = "geometry_changed";
  static constexpr const char* geometryChangedDetail =
      "Precision output changed page boxes or rotation.";
  static constexpr const char* unmarkedChanged = "unmarked_pages_changed";
  static constexpr const char* unmarkedChangedDetail =
      "Precision output changed the text of a page outside the marks.";
  // A marked page whose output text lost text its marks did not take.
  static constexpr const char* textLost = "text_outside_marks_lost";
  static constexpr const char* textLostDetail =
      "Precision output lost text outside the marks on a marked page.";

  // Whether a pass's unsupported entries are all vector content, with no refused or inline
  // image (or other cause) beside them.
  static bool onlyVectorContent(const std::vector<std::string>& imageUnsupported) {
    return !imageUnsupported.empty() &&
           std::all_of(imageUnsupported.begin(), imageUnsupported.end(),
                       [](const std::string& entry) { return VectorContent::isEntry(entry); });
  }
};

}  // namespace velkano
