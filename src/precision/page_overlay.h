#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/redaction_style.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "platform/geometry.h"

namespace velkano {

// Geometry of visible redaction marks: term matches in a page's PDFium character boxes,
// one rectangle per text line of a match, merging of loose rectangles, and the overlay
// stream that draws bars or outlined boxes. Page space, origin bottom left, y up.
struct PageOverlay {
  struct Range {
    std::int64_t location = 0;  // UTF-16 units
    std::int64_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  // One occurrence of a term on a page.
  struct PageMatch {
    Range range;
    std::vector<PDFCharBox> glyphs;  // the boxes of the occurrence, in page order
  };

  // The boxes' texts joined with nothing between them.
  static std::string pageText(const std::vector<PDFCharBox>& boxes);
  // Occurrences of `term` (UTF-8) under the platform string search: case-sensitive,
  // canonically equivalent sequences match; never overlapping.
  static std::vector<PageMatch> matches(std::string_view term,
                                        const std::vector<PDFCharBox>& boxes);
  static std::vector<std::vector<PDFCharBox>> matchRuns(std::string_view term,
                                                        const std::vector<PDFCharBox>& boxes);
  // The runs of every term in turn, each term's left to right, as matchRuns gives them one
  // term at a time; the page text is made once for all of them.
  static std::vector<std::vector<PDFCharBox>> matchRuns(const std::vector<std::string>& terms,
                                                        const std::vector<PDFCharBox>& boxes);
  // One rectangle per text line of one match run.
  static std::vector<Rect> lineRects(const std::vector<PDFCharBox>& run,
                                     const std::vector<PDFCharBox>& pageBoxes);
  // The marks of one match run: for upright text one rectangle per line as lineRects makes
  // them; for text turned or mirrored on the page one quadrilateral per line along its
  // baseline (HitGlyphs::lines), never a staircase of upright boxes.
  struct RunMarks {
    std::vector<Rect> rects;
    std::vector<Quad> quads;
  };
  static RunMarks runMarks(const std::vector<PDFCharBox>& run,
                           const std::vector<PDFCharBox>& pageBoxes);
  // Loose rectangles grouped into lines and united per line; with splitAtGaps a horizontal
  // gap wider than max(2, 1.5 x the line's mean height) starts a new rectangle.
  static std::vector<Rect> mergeRects(const std::vector<Rect>& rects, bool splitAtGaps = true);
  // Draws the marks on top of the page in one new content stream, with the existing content
  // isolated in its own q ... Q. Answers the number of marks drawn.
  static std::int64_t appendOverlay(QPDFDocument& document,
                                    ObjectHandle page,
                                    const std::vector<Rect>& rects,
                                    TextRedactionStyle style,
                                    BarTone tone);
  // The same with quadrilaterals drawn after the rectangles, each as a closed path (an outline
  // inset along its own sides).
  static std::int64_t appendOverlay(QPDFDocument& document,
                                    ObjectHandle page,
                                    const std::vector<Rect>& rects,
                                    const std::vector<Quad>& quads,
                                    TextRedactionStyle style,
                                    BarTone tone);
  // "x y w h re\n", each number with three decimals.
  static std::string rectOperator(const Rect& rect);
  // "x0 y0 m x1 y1 l x2 y2 l x3 y3 l h\n", each number with three decimals.
  static std::string quadOperator(const Quad& quad);

 private:
  struct SearchText;
};

}  // namespace velkano
