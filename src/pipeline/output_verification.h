#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velkano {

// What an independent PDFium re-read finds in a written output. Only an output for which
// all its values hold may be released as proven: a false (or a count above 0) is treated
// like a hit left. When PDFium cannot be used every read answers empty, which would look
// like a clean removal; `libraryError` then names why and nothing is proven.
struct OutputVerification {
  bool pageCountMatches = false;        // PDFium's page count equals the preflight's
  std::int64_t hitsAfter = 0;           // target hits left on the target pages
  std::int64_t charactersAfter = 0;     // characters left inside the selections
  bool unmarkedPagesPreserved = false;  // every other page has exactly its input text
  bool geometryPreserved = false;       // page boxes and rotation unchanged
  std::string libraryError;             // "" when PDFium could be used
  // Characters of the marked pages' input text outside what the marks removed (white space
  // aside, MarkedLoss) that the output's text lacks: an emptied page, an edit gone astray.
  std::int64_t charactersLost = 0;

  bool proven() const {
    return libraryError.empty() && pageCountMatches && hitsAfter == 0 && charactersAfter == 0 &&
           unmarkedPagesPreserved && geometryPreserved && charactersLost == 0;
  }
  friend bool operator==(const OutputVerification&, const OutputVerification&) = default;
};

// What a marked page's text may lose beside the hits of its terms, as PDFium reads the
// input: the text of marked-content sequences whose properties spell a term (removed as a
// match), the characters whose ink meets its selections, and the invisible text layer a
// region pass cleared on a page it judged scanned.
struct MarkedLoss {
  std::string spelledText;
  std::string selectionText;
  std::string invisibleText;
  friend bool operator==(const MarkedLoss&, const MarkedLoss&) = default;
};
using MarkedLosses = std::map<std::int64_t, MarkedLoss>;  // by 0-based page

}  // namespace velkano
