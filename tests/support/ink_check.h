#pragma once

// An independent look at a redacted page: poppler's word boxes of a term on the input page
// (`pdftotext -bbox`) and poppler renders of input and output (`pdftoppm`) compared inside
// them. Nothing here uses PDFium or our own code, so a test built on it does not share the
// blind spots of the run it checks.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/external_tools.h"

namespace velkano::testing {

// One word as `pdftotext -bbox` gives it: PDF points of the page as displayed (its /Rotate
// applied), origin at the top left, y down.
struct PopplerWord {
  std::string text;
  double xMin = 0;
  double yMin = 0;
  double xMax = 0;
  double yMax = 0;
};

// The words of a 0-based page in poppler's reading order; empty when pdftotext fails.
std::vector<PopplerWord> popplerWords(const std::filesystem::path& pdf, int pageIndex);

// Every occurrence of `term` in the words, as the words it runs over. White space and hyphens
// are left out of both sides, so a term broken after a hyphen at a line end, wrapped across
// lines or letter-spaced into one-letter words is found; an occurrence must start at a word's
// start and end at a word's end (a longer word that holds the term is taken whole).
std::vector<std::vector<PopplerWord>> termWords(const std::vector<PopplerWord>& words,
                                                std::string_view term);
// The words of every occurrence of every term on a 0-based page of `pdf`, flattened.
std::vector<PopplerWord> termWordBoxes(const std::filesystem::path& pdf,
                                       int pageIndex,
                                       const std::vector<std::string>& terms);

// What is left of the input's glyph shapes inside boxes, judged on two renders of one page
// at one dpi (poppler, without anti-aliasing). An edge is a pair of neighbouring pixels inside
// a box, one clearly darker than the other in the input (ink against its background); it is
// left when the output still shows it: the same pixel darker than the same neighbour by at
// least half the input's contrast, unless the output stays dark for a few pixels beyond it
// where the input turns light (a mark laid flush with the glyph's outline). A bar over the
// glyphs or their removal leaves no edge; a glyph half covered leaves about half of its edges.
struct InkLeft {
  int edges = 0;      // edges of the input inside the boxes
  int edgesLeft = 0;  // of those, the ones the output still shows
  double share() const { return edges == 0 ? 0 : static_cast<double>(edgesLeft) / edges; }
};
InkLeft inkLeftInBoxes(const GrayImage& input,
                       const GrayImage& output,
                       const std::vector<PopplerWord>& boxes,
                       int dpi);

// Pixels that differ by more than `tolerance` between the two renders outside the boxes,
// each box grown by `margin` points; -1 when the renders differ in size.
int changedOutsideBoxes(const GrayImage& input,
                        const GrayImage& output,
                        const std::vector<PopplerWord>& boxes,
                        int dpi,
                        double margin,
                        int tolerance);

// Both renders of a 0-based page at `dpi` without anti-aliasing, and the ink left inside the
// input's word boxes of `terms`. `boxes` is set to the boxes measured, so that a caller can
// also assert that there was something to measure.
struct TermInkCheck {
  std::vector<PopplerWord> boxes;
  InkLeft ink;
  bool rendered = false;  // both pages rendered, at the same size
};
TermInkCheck checkTermInk(const std::filesystem::path& input,
                          const std::filesystem::path& output,
                          int pageIndex,
                          const std::vector<std::string>& terms,
                          int dpi = 150);

}  // namespace velkano::testing
