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

bool isPrintableAscii(char16_t unit) {
  return unit >= 0x20 && unit <= 0x7E;
}

// Whether the string search's occurrences are exactly those of a plain comparison. A term
// of printable ASCII on a page of printable ASCII, tabs and line breaks qualifies: each such
// character is one collation element of its own, no two equal even in case, none ignorable,
// none part of a contraction or normalised into another, and a printable character has a
// grapheme boundary on both sides (only CR LF is one cluster), so a match can start and end
// wherever the comparison finds one.
bool plainPage(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) {
    return isPrintableAscii(unit) || unit == u'\t' || unit == u'\n' || unit == u'\r';
  });
}

bool plainTerm(std::u16string_view term) {
  return !term.empty() && std::all_of(term.begin(), term.end(), isPrintableAscii);
}

// Every occurrence, left to right, the next looked for after the end of the last.
std::vector<TextMatch> plainOccurrences(std::u16string_view text, std::u16string_view term) {
  std::vector<TextMatch> found;
  for (std::size_t at = text.find(term); at != std::u16string_view::npos;
       at = text.find(term, at + term.size())) {
    found.push_back({at, term.size()});
  }
  return found;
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
    plain = plainPage(text);
  }

  std::vector<PageMatch> matches(std::string_view term) const {
    std::vector<PageMatch> result;
    if (term.empty() || owner.empty()) {
      return result;
    }
    std::u16string needle = utf8ToUtf16(term);
    const std::vector<TextMatch> occurrences = plain && plainTerm(needle)
                                                   ? plainOccurrences(text, needle)
                                                   : TextSearch::find(text, needle);
    for (const TextMatch& found : occurrences) {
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
  bool plain = false;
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
