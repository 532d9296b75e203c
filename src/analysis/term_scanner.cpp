/*
 * Turns the matches of one term into hits that carry a one-line context and a rectangle per text
 * line. PageOverlay does the matching; the same character boxes then give the page text and the
 * rectangles. The text is converted to UTF-16 because match ranges are used as offsets into UTF-16
 * units. A page without matches is skipped before its text is built.
 */
#include "analysis/term_scanner.h"

#include <algorithm>

#include "pdf/text_search.h"
#include "precision/page_overlay.h"

namespace velkano {

namespace {

bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The text from `start` up to `end` (UTF-16 units) on one line, line breaks as spaces. A character
// cut in half at either end of the window is dropped.
std::string contextText(const std::u16string& text, std::size_t start, std::size_t end) {
  // A window starting on the second half of a surrogate pair moves forward one unit, so no lone
  // half reaches the UTF-8 conversion. An unpaired surrogate already in the text is left alone.
  if (start < end && start > 0 && isLowSurrogate(text[start]) && isHighSurrogate(text[start - 1])) {
    ++start;
  }
  if (end > start && end < text.size() && isHighSurrogate(text[end - 1]) &&
      isLowSurrogate(text[end])) {
    --end;
  }
  std::u16string window = text.substr(start, end - start);
  std::replace(window.begin(), window.end(), u'\n', u' ');
  std::replace(window.begin(), window.end(), u'\r', u' ');
  // PDFium's marks for a hyphen at a line end show as the hyphen they stand for.
  std::replace(window.begin(), window.end(), u'\u0002', u'-');
  std::replace(window.begin(), window.end(), u'\uFFFE', u'-');
  return utf16ToUtf8(window);
}

}  // namespace

TermHit::TermHit(std::string t, std::int64_t page, std::string c, std::vector<Rect> b)
    : id(UUID::random()),
      term(std::move(t)),
      pageIndex(page),
      context(std::move(c)),
      boxes(std::move(b)) {}

std::vector<TermHit> TermScanner::scan(const std::string& term,
                                       const std::vector<std::vector<PDFCharBox>>& pages,
                                       std::int64_t limit) {
  std::vector<TermHit> hits;
  if (term.empty() || pages.empty() || limit <= 0) {
    return hits;
  }
  for (std::size_t pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
    const std::vector<PDFCharBox>& boxes = pages[pageIndex];
    std::vector<PageOverlay::PageMatch> found = PageOverlay::matches(term, boxes);
    if (found.empty()) {
      continue;
    }
    std::u16string text = utf8ToUtf16(PageOverlay::pageText(boxes));
    // The early return leaves only positive limits here, so the cast cannot turn a negative one
    // into a huge count.
    std::size_t kept = std::min(found.size(), static_cast<std::size_t>(limit));
    for (std::size_t k = 0; k < kept; ++k) {
      const PageOverlay::PageMatch& match = found[k];
      auto location = static_cast<std::size_t>(std::max<std::int64_t>(match.range.location, 0));
      auto length = static_cast<std::size_t>(std::max<std::int64_t>(match.range.length, 0));
      // A match at 5 of length 4 in 100 units gives the window 0 to 29. Comparing before
      // subtracting keeps the unsigned value from wrapping.
      std::size_t start = location > contextRadius ? location - contextRadius : 0;
      std::size_t end = std::min(location + length + contextRadius, text.size());
      // A location beyond the text would leave start above end, and substr throws for a start past
      // the size; the cut gives an empty window instead.
      start = std::min(start, end);
      hits.emplace_back(term, static_cast<std::int64_t>(pageIndex), contextText(text, start, end),
                        PageOverlay::lineRects(match.glyphs, boxes));
    }
  }
  return hits;
}

}  // namespace velkano
