/*
 * Finds where given terms stand on a page and measures how much of their ink survives from one
 * render to another. Words come from pdftotext, termWords matches the terms against them, and the
 * boxes of the matched words become a pixel mask in boxMask. Inside the mask inkLeftInBoxes
 * compares the edges of the two renders; outside it changedOutsideBoxes counts changed pixels.
 * checkTermInk runs the chain for the inside measurement. Boxes are in points and renders in
 * pixels, so the dpi passed along must be the one the renders were made at.
 */
#include "support/ink_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace velkano::testing {

namespace {

// The ampersand entity comes last, so that an escaped entity is decoded once only: &amp;lt;
// becomes &lt; and not <. The search resumes behind each replacement for the same reason.
std::string unescaped(const std::string& text) {
  static const std::vector<std::pair<std::string, std::string>> entities{
      {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
      {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  std::string out = text;
  for (const auto& [entity, character] : entities) {
    for (std::size_t at = out.find(entity); at != std::string::npos;
         at = out.find(entity, at + character.size())) {
      out.replace(at, entity.size(), character);
    }
  }
  return out;
}

// The text without white space, ASCII hyphens and soft hyphens (U+00AD, C2 AD in UTF-8).
std::string folded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-') {
      continue;
    }
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xAD) {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Pixels of a render covered by the boxes, each grown by `margin` points.
std::vector<bool> boxMask(const GrayImage& image,
                          const std::vector<PopplerWord>& boxes,
                          int dpi,
                          double margin) {
  std::vector<bool> mask(image.pixels.size(), false);
  const double scale = dpi / 72.0;
  for (const PopplerWord& box : boxes) {
    // Boxes are rounded outwards and clamped to the image. At 150 dpi the scale is 2.083, so with
    // no margin a box from 72 to 100 points covers pixel columns 150 to 208 (208.33 rounds up to
    // the exclusive end 209). A box wholly off the page leaves the loops empty.
    const int x0 = std::max(0, static_cast<int>(std::floor((box.xMin - margin) * scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor((box.yMin - margin) * scale)));
    const int x1 = std::min(image.width, static_cast<int>(std::ceil((box.xMax + margin) * scale)));
    const int y1 = std::min(image.height, static_cast<int>(std::ceil((box.yMax + margin) * scale)));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
             static_cast<std::size_t>(x)] = true;
      }
    }
  }
  return mask;
}

// An image that is not valid() has no match, not even with itself, so callers need this one test
// before they index the pixels of both.
bool sameSize(const GrayImage& a, const GrayImage& b) {
  return a.valid() && b.valid() && a.width == b.width && a.height == b.height;
}

}  // namespace

// Page indexes here start at 0 and pdftotext counts from 1, hence the + 1; the same number as
// first and last page limits the output to one page.
std::vector<PopplerWord> popplerWords(const std::filesystem::path& pdf, int pageIndex) {
  const std::string n = std::to_string(pageIndex + 1);
  const CommandResult result = runCommand("pdftotext -q -bbox -f " + n + " -l " + n + " " +
                                          shellQuoted(pdf.string()) + " - 2>/dev/null");
  std::vector<PopplerWord> words;
  if (result.exitStatus != 0) {
    return words;
  }
  // A < within a word arrives as an entity, so [^<]* runs just up to the closing tag.
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), word);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    words.push_back(PopplerWord{unescaped(m[5].str()), std::strtod(m[1].str().c_str(), nullptr),
                                std::strtod(m[2].str().c_str(), nullptr),
                                std::strtod(m[3].str().c_str(), nullptr),
                                std::strtod(m[4].str().c_str(), nullptr)});
  }
  return words;
}

// Joins the folded words into one string, searches it and maps the hit back to words through
// `owner`. For the words "Confi-" and "dential" the string is "Confidential", with bytes 0-4 owned
// by word 0 and 5-11 by word 1, so a hit at 0 ends at byte 11 and returns both words. The match is
// case-sensitive.
std::vector<std::vector<PopplerWord>> termWords(const std::vector<PopplerWord>& words,
                                                std::string_view term) {
  std::string text;
  std::vector<std::size_t> owner;  // the word of every byte of `text`
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string part = folded(words[i].text);
    text += part;
    // Only the bytes just added get the value i; a word that folds to nothing owns no byte.
    owner.resize(text.size(), i);
  }
  const std::string needle = folded(term);
  std::vector<std::vector<PopplerWord>> found;
  // A term of spaces and hyphens folds to nothing. It would match at any position, and there would
  // be no last byte to look up in `owner`.
  if (needle.empty()) {
    return found;
  }
  // The search resumes after the hit, so occurrences do not overlap: "aa" is found twice in
  // "aaaa", at 0 and 2.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    const std::size_t first = owner[at];
    const std::size_t last = owner[at + needle.size() - 1];
    found.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(first),
                       words.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
  return found;
}

// A word matched by two terms is listed twice, which makes no difference to a mask built from the
// list.
std::vector<PopplerWord> termWordBoxes(const std::filesystem::path& pdf,
                                       int pageIndex,
                                       const std::vector<std::string>& terms) {
  const std::vector<PopplerWord> words = popplerWords(pdf, pageIndex);
  std::vector<PopplerWord> boxes;
  for (const std::string& term : terms) {
    for (const std::vector<PopplerWord>& occurrence : termWords(words, term)) {
      boxes.insert(boxes.end(), occurrence.begin(), occurrence.end());
    }
  }
  return boxes;
}

InkLeft inkLeftInBoxes(const GrayImage& input,
                       const GrayImage& output,
                       const std::vector<PopplerWord>& boxes,
                       int dpi) {
  // Pairs with a smaller grey difference than this do not count as edges, so faint shading in the
  // background stays out of the measurement.
  constexpr int kEdgeContrast = 96;
  constexpr int kCover = 4;  // pixels
  InkLeft result;
  // Renders that do not match give zero edges and a share of 0, the same as boxes without ink;
  // checkTermInk tells the two apart through `rendered`.
  if (!sameSize(input, output)) {
    return result;
  }
  const std::vector<bool> mask = boxMask(input, boxes, dpi, 0);
  const auto index = [&](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(input.width) +
           static_cast<std::size_t>(x);
  };
  // Whether the output is dark for kCover pixels beyond the dark pixel (x, y), going away from
  // its light neighbour by (dx, dy), where the input is not: the edge of a mark laid flush with
  // the glyph's outline (a bar that starts where the ink starts), not the glyph's own edge.
  const auto markEdge = [&](int x, int y, int dx, int dy, int contrast) {
    bool inputLight = false;
    for (int i = 1; i <= kCover; ++i) {
      const int cx = x + i * dx;
      const int cy = y + i * dy;
      // Near the image border the run cannot be followed for its full length, so the edge is not
      // excused and counts as left.
      if (cx < 0 || cy < 0 || cx >= input.width || cy >= input.height) {
        return false;
      }
      if (2 * (output.at(cx, cy) - output.at(x, y)) > contrast) {
        return false;
      }
      // One light input pixel along the run is enough. If the input is dark all the way too, as in
      // a thick stroke, the darkness was there before and the edge is the glyph's own.
      inputLight = inputLight || 2 * (input.at(cx, cy) - input.at(x, y)) > contrast;
    }
    return inputLight;
  };
  // Takes a pair only when both pixels lie in the mask; the loop below has already checked (x, y),
  // so only the neighbour is tested here.
  const auto measure = [&](int x, int y, int nx, int ny) {
    if (nx >= input.width || ny >= input.height || !mask[index(nx, ny)]) {
      return;
    }
    const int before = input.at(nx, ny) - input.at(x, y);
    const int contrast = std::abs(before);
    if (contrast < kEdgeContrast) {
      return;
    }
    ++result.edges;
    // The input's dark pixel of the pair and its light neighbour.
    const int darkX = before > 0 ? x : nx;
    const int darkY = before > 0 ? y : ny;
    const int lightX = before > 0 ? nx : x;
    const int lightY = before > 0 ? ny : y;
    const int after = output.at(lightX, lightY) - output.at(darkX, darkY);
    // `after` is signed, so a pair that turned flat or reversed is not left. With input values 0
    // and 200 the contrast is 200; output values 40 and 140 differ by 100, exactly half, and still
    // count.
    if (2 * after >= contrast &&
        !markEdge(darkX, darkY, darkX - lightX, darkY - lightY, contrast)) {
      ++result.edgesLeft;
    }
  };
  for (int y = 0; y < input.height; ++y) {
    for (int x = 0; x < input.width; ++x) {
      if (mask[index(x, y)]) {
        // Looking only right and down visits each neighbouring pair once.
        measure(x, y, x + 1, y);
        measure(x, y, x, y + 1);
      }
    }
  }
  return result;
}

int changedOutsideBoxes(const GrayImage& input,
                        const GrayImage& output,
                        const std::vector<PopplerWord>& boxes,
                        int dpi,
                        double margin,
                        int tolerance) {
  // -1 keeps a failed comparison distinct from 0, which means that nothing changed.
  if (!sameSize(input, output)) {
    return -1;
  }
  const std::vector<bool> mask = boxMask(input, boxes, dpi, margin);
  int changed = 0;
  for (std::size_t k = 0; k < input.pixels.size(); ++k) {
    if (!mask[k] && std::abs(input.pixels[k] - output.pixels[k]) > tolerance) {
      ++changed;
    }
  }
  return changed;
}

// The boxes are taken from the input alone, since the output may no longer hold the words. They
// are set even when the renders turn out not to be comparable.
TermInkCheck checkTermInk(const std::filesystem::path& input,
                          const std::filesystem::path& output,
                          int pageIndex,
                          const std::vector<std::string>& terms,
                          int dpi) {
  TermInkCheck check;
  check.boxes = termWordBoxes(input, pageIndex, terms);
  const GrayImage before = popplerGray(input, pageIndex, dpi, false);
  const GrayImage after = popplerGray(output, pageIndex, dpi, false);
  check.rendered = sameSize(before, after);
  if (check.rendered) {
    check.ink = inkLeftInBoxes(before, after, check.boxes, dpi);
  }
  return check;
}

}  // namespace velkano::testing
