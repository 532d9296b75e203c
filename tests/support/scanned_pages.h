#pragma once

#include <string>
#include <vector>

#include "platform/geometry.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

// A scanned page: a noisy gray photograph of printed lines covering the whole page, with an
// invisible OCR text layer (text render mode 3, Courier) over it, line for line where the
// printed lines show. Line i sits at baseline y = kScanTop - i * kScanLeading, from x =
// kScanLeft, kScanFontSize pt; every character is 0.6 em wide, so its box is easy to know.
struct ScannedPage {
  std::vector<std::string> lines;  // printable ASCII, no parentheses or backslashes
  int dpi = 300;                   // image resolution
  double width = 612;              // media box [0 0 width height]
  double height = 792;
  unsigned seed = 1;  // the paper noise; pages with the same seed are identical
};

inline constexpr double kScanLeft = 72;
inline constexpr double kScanTop = 700;
inline constexpr double kScanLeading = 20;
inline constexpr double kScanFontSize = 12;

// The page-space box of characters [first, first + count) of line `line` (baseline to cap
// height plus descent, as the ink is printed).
Rect scannedTextBox(int line, int first, int count);

// Adds the page's image and font to `b` and answers the page (content, resources, media box)
// for buildSimpleDocument, beside ordinary pages.
SimplePage scannedPage(PdfBuilder& b, const ScannedPage& page);

// A document of scanned pages only.
std::string scannedDocument(const std::vector<ScannedPage>& pages);

}  // namespace velkano::testing
