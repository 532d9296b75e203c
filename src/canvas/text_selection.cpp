/*
 * Groups chosen characters into lines and answers questions about text, pages and bounds from
 * those lines. Everything after make() works on the finished lines and no longer needs the
 * character boxes.
 */
#include "canvas/text_selection.h"

#include <cmath>

namespace velkano {

namespace {

// The last two byte strings are U+2028 and U+2029, the Unicode line and paragraph separators, in
// UTF-8.
bool isLineBreak(const std::string& text) {
  return text == "\n" || text == "\r" || text == "\xE2\x80\xA8" || text == "\xE2\x80\xA9";
}

}  // namespace

TextSelection TextSelection::make(const std::vector<PageChars>& pages) {
  TextSelection selection;
  for (const PageChars& page : pages) {
    if (page.boxes == nullptr) {
      continue;
    }
    const std::vector<PDFCharBox>& boxes = *page.boxes;
    Line line;
    line.page = page.page;
    const PDFCharBox* previous = nullptr;
    auto finish = [&] {
      if (!line.chars.empty()) {
        selection.lines.push_back(std::move(line));
      }
      // The moved-from line is replaced and gets its page number again. Clearing `previous` keeps
      // the next character from being compared with one before the break.
      line = Line();
      line.page = page.page;
      previous = nullptr;
    };
    for (int index : page.chars) {
      if (index < 0 || static_cast<std::size_t>(index) >= boxes.size()) {
        continue;
      }
      const PDFCharBox& box = boxes[static_cast<std::size_t>(index)];
      if (isLineBreak(box.text)) {
        finish();
        continue;
      }
      if (previous != nullptr) {
        // With font sizes 12 and 10, a baseline shift of more than 6 starts a new line. The floor
        // of 1.0 keeps the threshold at 0.5 or more when sizes are zero.
        const double size = std::max({previous->fontSize, box.fontSize, 1.0});
        if (std::abs(box.baselineY - previous->baselineY) > size / 2) {
          finish();
        }
      }
      line.chars.push_back(index);
      line.text += box.text;
      if (box.box.width > 0 || box.box.height > 0) {
        line.bounds = line.bounds.unionWith(box.box);
      }
      previous = &box;
    }
    finish();
  }
  return selection;
}

// Compares with the last page only, so it relies on a page's lines standing together.
std::vector<std::int64_t> TextSelection::pages() const {
  std::vector<std::int64_t> result;
  for (const Line& line : lines) {
    if (result.empty() || result.back() != line.page) {
      result.push_back(line.page);
    }
  }
  return result;
}

std::string TextSelection::string() const {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      text += '\n';
    }
    text += lines[i].text;
  }
  return text;
}

Rect TextSelection::boundsForPage(std::int64_t page) const {
  Rect bounds = Rect::null();
  for (const Line& line : lines) {
    if (line.page == page) {
      bounds = bounds.unionWith(line.bounds);
    }
  }
  return bounds;
}

}  // namespace velkano
