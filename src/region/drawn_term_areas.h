#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "pdf/text_search.h"
#include "platform/geometry.h"
#include "precision/content_editor.h"

namespace velkano {

// Where a page draws one of its terms in content that PDFium's page text does not hold, found
// by decoding the page ourselves: the cells of a tiling pattern and the glyphs of a Type 3 font
// whose procedures spell a term (ResidueCheck::streamSpellsTerms), or draw such content in
// turn. The Strict rasterizer paints these areas like term hits; the pixel proof checks them.
struct DrawnTermAreas {
  using TermsByPage = std::map<std::int64_t, std::vector<std::string>>;

  // The page-space areas on page `index` (0-based) of `document`, in the order drawn: for such
  // a pattern, what each fill or stroke with it paints (the path's bounds grown by the line
  // width for a stroke, an image mask's unit square, the box of each glyph shown, through the
  // transformation in force); for such a Type 3 glyph, its box (d1, else the font's /FontBBox)
  // through the font matrix and the text state. The whole media box alone where an area
  // cannot be placed (a glyph of a font without metrics, nesting deeper than the walk goes).
  // Empty when nothing the page draws spells a term, or the page does not exist.
  static std::vector<Quad> ofPage(const QPDFDocument& document,
                                  std::int64_t index,
                                  const std::vector<std::string>& terms);

  // Where our own decoding places a page's terms (the page read by ContentEditor::readPage,
  // `matches` occurrences in its text): the box of each glyph of an occurrence (its advance,
  // the font's descent to ascent, a tenth of an em more on every side) through its show's text
  // space. The whole `media` box alone where a glyph cannot be placed (its box is not finite,
  // or its font's widths are in doubt, FontDecoder::widthsInDoubt) or the reading is not
  // complete (a form it could not follow may draw the term too).
  static std::vector<Quad> ofReading(const ContentEditor::PageReading& reading,
                                     const std::vector<TextMatch>& matches,
                                     const Rect& media);

  // Every listed page of `file` with an area; empty when qpdf cannot open the file.
  static std::map<std::int64_t, std::vector<Quad>> ofFile(const std::filesystem::path& file,
                                                          const TermsByPage& termsByPage);
};

}  // namespace velkano
