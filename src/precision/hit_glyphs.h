#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"

namespace velkano {

// The glyphs of one occurrence of a term on a page, as a mark must cover them: page space,
// from the page's PDFium characters (PDFCharBox::inkQuad), at any angle of the text.
struct HitGlyphs {
  std::size_t term = 0;  // index of the term in the list searched
  // The ink area of every character of the occurrence that draws something (blank
  // characters and characters without an area left out), in page order.
  std::vector<Quad> glyphs;
  // One quadrilateral per text line of the occurrence, along the line's baseline, holding
  // the ink area of every one of its glyphs: what the marks paint.
  std::vector<Quad> lines;

  // Every occurrence of every term (PageOverlay::matchRuns, term by term, each term's in page
  // order) on the page whose characters are `pageBoxes`. Occurrences without a glyph that
  // draws are left out.
  static std::vector<HitGlyphs> find(const std::vector<std::string>& terms,
                                     const std::vector<PDFCharBox>& pageBoxes);

  // The glyphs of one run of characters, and its lines: characters whose baselines run the
  // same way (within 10 degrees) and lie within half a glyph height of each other share a
  // line; each line's quadrilateral is the smallest rectangle along its direction that holds
  // its glyphs.
  static HitGlyphs ofRun(const std::vector<PDFCharBox>& run);

  // The lines of loose glyph areas grouped as ofRun groups characters.
  static std::vector<Quad> lineQuads(const std::vector<Quad>& glyphs);
};

}  // namespace velkano
