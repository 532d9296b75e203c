// Term matching on a page's PDFium character boxes.
#include <algorithm>

#include "pdf/text_search.h"
#include "precision/page_overlay.h"

namespace velkano {

namespace {

// Appends UTF-8 text as UTF-16 (invalid sequences as U+FFFD). Plain ASCII, the text of
// most boxes, is its own code units and skips the conversion.
void appendUtf16(std::string_view utf8, std::u16string& out) {
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : utf8) {
      out.push_back(static_cast<unsigned char>(c));
    }
    return;
  }
  out += utf8ToUtf16(utf8);
}

}  // namespace

// The page text in UTF-16 with, for every unit, the position of the box it came from; made
// once for all the terms of a page.
struct PageOverlay::SearchText {
  explicit SearchText(const std::vector<PDFCharBox>& pageBoxes) : boxes(pageBoxes) {
    text.reserve(boxes.size());
    owner.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      appendUtf16(boxes[i].text, text);
      owner.resize(text.size(), i);
    }
  }

  std::vector<PageMatch> matches(std::string_view term) const {
    std::vector<PageMatch> result;
    if (term.empty() || owner.empty()) {
      return result;
    }
    std::u16string needle = utf8ToUtf16(term);
    for (const TextMatch& found : TextSearch::find(text, needle)) {
      if (found.length == 0 || found.location + found.length > owner.size()) {
        continue;
      }
      std::size_t first = owner[found.location];
      std::size_t last = owner[found.location + found.length - 1];
      PageMatch match;
      match.range = {static_cast<std::int64_t>(found.location),
                     static_cast<std::int64_t>(found.length)};
      match.glyphs.assign(boxes.begin() + static_cast<std::ptrdiff_t>(first),
                          boxes.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      result.push_back(std::move(match));
    }
    return result;
  }

  const std::vector<PDFCharBox>& boxes;
  std::u16string text;
  std::vector<std::size_t> owner;
};

std::vector<PageOverlay::PageMatch> PageOverlay::matches(std::string_view term,
                                                         const std::vector<PDFCharBox>& boxes) {
  if (term.empty() || boxes.empty()) {
    return {};
  }
  return SearchText(boxes).matches(term);
}

std::vector<std::vector<PDFCharBox>> PageOverlay::matchRuns(const std::vector<std::string>& terms,
                                                            const std::vector<PDFCharBox>& boxes) {
  std::vector<std::vector<PDFCharBox>> runs;
  if (boxes.empty()) {
    return runs;
  }
  const SearchText page(boxes);
  for (const std::string& term : terms) {
    for (PageMatch& match : page.matches(term)) {
      runs.push_back(std::move(match.glyphs));
    }
  }
  return runs;
}

}  // namespace velkano
