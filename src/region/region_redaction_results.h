#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/object_id.h"

namespace velkano {

// The two guard failures of the region passes; everything else they meet is reported
// through their results.
class RegionRedactorError : public std::runtime_error {
 public:
  enum class Kind { noPages, emptySelection };

  static RegionRedactorError noPages() { return RegionRedactorError(Kind::noPages); }
  static RegionRedactorError emptySelection() { return RegionRedactorError(Kind::emptySelection); }

  static const char* descriptionOf(Kind kind) {
    return kind == Kind::noPages ? "The PDF has no pages to process."
                                 : "At least one region selection is required.";
  }

  Kind kind() const { return kind_; }
  std::string description() const { return what(); }

 private:
  explicit RegionRedactorError(Kind kind) : std::runtime_error(descriptionOf(kind)), kind_(kind) {}
  Kind kind_;
};

// What the combined pass (terms with or without regions) hands to the export pipeline.
struct CombinedRedactionResult {
  std::int64_t pageCount = 0;
  std::set<ObjectID> matchedFonts;  // fonts that lost glyphs, to terms or to regions
  std::int64_t removedGlyphs = 0;   // inside regions only
  std::int64_t expandedForms = 0;
  std::set<std::int64_t> imageOverlapPages;
  std::int64_t imageRedacted = 0;
  std::vector<std::string> imageUnsupported;  // "p<page>/<name>:<reason>", "p<page>/inline:..."
  std::int64_t imageRetainedBytes = 0;
  bool requiresStrict = false;  // true: nothing was written
  std::vector<std::string> warnings;
  std::int64_t streamReplacements = 0;
  std::map<std::int64_t, std::int64_t> streamReplacementsByPage;
  std::int64_t formReplacements = 0;
  std::int64_t documentWrites = 0;
  std::int64_t overlayBoxes = 0;
  std::vector<std::int64_t> termPages;
  // Region pages judged scanned whose invisible text layer lost at least one glyph.
  std::vector<std::int64_t> textLayerClearedPages;
};

// What the regions-only pass hands to the export pipeline.
struct RegionRedactionResult {
  std::int64_t pageCount = 0;
  std::set<ObjectID> matchedFonts;
  std::int64_t removedGlyphs = 0;  // including glyphs of cleared invisible layers
  std::int64_t expandedForms = 0;
  std::set<std::int64_t> imageOverlapPages;
  std::int64_t imageRedacted = 0;
  std::vector<std::string> imageUnsupported;
  std::int64_t imageRetainedBytes = 0;
  bool requiresStrict = false;
  std::vector<std::string> warnings;
  std::vector<std::int64_t> textLayerClearedPages;
};

// Warning codes of the two passes.
struct RegionWarning {
  static constexpr const char* imageRequiresStrict = "image_region_requires_strict";
  static constexpr const char* imagePixelRedacted = "image_region_pixel_redacted";
  static constexpr const char* unreliableFont = "unreliable_font_requires_strict";
  static constexpr const char* fontSubsetRebuild = "font_subset_rebuild_requires_strict";
  static constexpr const char* textStyle = "text_style_requires_strict";
  static constexpr const char* ocrLayerUnremoved = "ocr_text_layer_unremoved";
  static constexpr const char* textLayerCleared = "page_text_layer_cleared";
  static constexpr const char* noGlyphs = "selection_removed_no_glyphs";
  // A term page's tiling pattern or Type 3 glyph procedure spells one of its terms.
  static constexpr const char* patternText = "pattern_text";
  static constexpr const char* type3ProcedureText = "type3_procedure_text";
};

}  // namespace velkano
