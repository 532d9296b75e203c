#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "platform/geometry.h"

namespace velkano {

// Characters selected on the page view, in PDFium's order, split into lines at PDFium's line
// breaks (and where the baseline moves). Bounds are in page space.
struct TextSelection {
  struct Line {
    std::int64_t page = 0;
    std::vector<int> chars;  // indices into the page's character boxes, ascending
    Rect bounds = Rect::null();
    std::string text;
  };
  std::vector<Line> lines;

  // One page's chosen characters (ascending indices into `boxes`).
  struct PageChars {
    std::int64_t page = 0;
    const std::vector<PDFCharBox>* boxes = nullptr;
    std::vector<int> chars;
  };
  // Lines made from the pages' characters, pages in the order given; empty lines dropped.
  static TextSelection make(const std::vector<PageChars>& pages);

  bool empty() const { return lines.empty(); }
  // The pages with selected text, in order, each once.
  std::vector<std::int64_t> pages() const;
  // The lines' text joined by line feeds.
  std::string string() const;
  // The union of the lines' bounds on that page; null when none lies there.
  Rect boundsForPage(std::int64_t page) const;

  friend bool operator==(const TextSelection::Line& a, const TextSelection::Line& b) {
    return a.page == b.page && a.chars == b.chars;
  }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

}  // namespace velkano
