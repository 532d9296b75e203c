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
  // Appends the text rectangles PDFium gives for the characters first..last, in page space.
  static void appendRangeRects(const PDFiumAPI& api,
                               FPDF_TEXTPAGE textPage,
                               int first,
                               int last,
                               std::vector<Rect>& rects);
};

}  // namespace velkano
