#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/font_decoder.h"
#include "pdf/pdf_token.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"
#include "region/region_text_state.h"

namespace velkano {

// Removes from one content stream every glyph whose box touches a region polygon of its
// page, and on request every glyph drawn invisibly, while every other glyph keeps its place.
// Keeps nothing between calls.
struct RegionTextEditor {
  using Polygon = std::vector<Point>;
  using FontSet = std::unordered_set<ObjectID, ObjectIDHash>;
  using FontMap = std::unordered_map<ObjectID, std::shared_ptr<const FontDecoder>, ObjectIDHash>;

  // The result of editing one stream.
  struct StreamEdit {
    Bytes data;  // the stream written again from the edited tokens
    bool changed = false;
    std::int64_t removedGlyphs = 0;           // including those removed as invisible text
    std::int64_t clearedInvisibleGlyphs = 0;  // of removedGlyphs, those in render mode 3 or 7
    bool unremovedInvisibleText = false;      // invisible text to clear that stayed
    // A glyph went from a marked-content sequence whose properties, named in /Properties,
    // carry /ActualText, /Alt or /E (or from one nested too deep to follow): the tag may
    // still hold text this editor does not remove.
    bool tagTextStayed = false;
  };

  // What one show operand became.
  struct ShowResult {
    PDFToken replacement;  // the operand as an array token, rewritten when glyphs went
    std::int64_t removed = 0;
    std::int64_t removedInvisible = 0;
    bool invisibleTextStayed = false;
  };

  // `content` is the decoded stream; `resources` names its fonts; `polygons` are all region
  // polygons of the page in the space `state.graphics.ctm` maps into. `state` is the state at
  // the start of the stream and holds the state at its end on return. Every rewritten show's
  // font goes into `matchedFonts` and `fontsTouched`, and one page-space box per removed glyph
  // into `removedBoxes`. A marked-content sequence with inline properties that loses a glyph
  // loses its /ActualText, /Alt and /E with it (enclosing sequences too). Never fails.
  static StreamEdit edit(std::string_view content,
                         OptHandle resources,
                         const QPDFDocument& document,
                         const std::vector<Polygon>& polygons,
                         RegionTextState& state,
                         FontSet& matchedFonts,
                         FontMap& fontsTouched,
                         std::vector<Rect>& removedBoxes,
                         bool clearInvisibleText);

  // Tests the glyphs of one show operand and advances `state.tm` over all of it.
  static ShowResult processShowString(const std::vector<PDFToken>& items,
                                      const FontDecoder& font,
                                      const std::vector<Polygon>& polygons,
                                      RegionTextState& state,
                                      std::vector<Rect>& removedBoxes,
                                      bool clearInvisibleText);

  // The last six operands as (a, b, c, d, tx, ty) when there are six and all are numbers.
  static std::optional<AffineTransform> matrixOperand(const std::vector<const PDFToken*>& operands);

  // The glyph box in glyph space (thousandths of an em): x from 0 to the width (a width of 0
  // counts as 1, so a zero-width mark drawn inside a region is still caught), y from the
  // descent over max(ascent - descent, 1); an ascent of 0 counts as 800, a descent of 0 as
  // -200.
  static Rect glyphBox(const FontDecoder& font, std::int64_t width);
};

}  // namespace velkano
