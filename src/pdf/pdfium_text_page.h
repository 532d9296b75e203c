#pragma once

#include <vector>

#include "pdf/pdfium_library.h"
#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"

namespace velkano {

// Reads of one loaded PDFium text page, shared by the verifier and the renderer; the caller
// holds the session the text page came from.
struct PDFiumTextPageReader {
  // The characters in PDFium's order (valid scalars with a box); empty when there is none.
  static std::vector<PDFCharBox> charBoxes(const PDFiumAPI& api, const PDFiumTextPage& textPage);
  // The same characters without their ink (all 0: inkQuad() is the box), and the PDFium index
  // of each in `indices`; the ink, which takes the most time, is then read with inkOf for
  // those that need it.
  static std::vector<PDFCharBox> charBoxesWithoutInk(const PDFiumAPI& api,
                                                     const PDFiumTextPage& textPage,
                                                     std::vector<int>& indices);
  // The ink charBoxes gives the character at PDFium index `index` whose box is `box`.
  static Quad inkOf(const PDFiumAPI& api,
                    const PDFiumTextPage& textPage,
                    int index,
                    const PDFCharBox& box);
  // Appends the text rectangles PDFium gives for the characters first..last, in page space.
  static void appendRangeRects(const PDFiumAPI& api,
                               FPDF_TEXTPAGE textPage,
                               int first,
                               int last,
                               std::vector<Rect>& rects);
};

}  // namespace velkano
