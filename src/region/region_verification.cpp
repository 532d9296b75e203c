#include "region/region_verification.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "model/page_geometry.h"
#include "model/region_geometry.h"
#include "pdf/pdfium_verifier.h"

namespace velkano {

namespace {

// The next scalar of UTF-8 text at `pos` (advanced past it); U+FFFD for a bad sequence.
char32_t nextScalar(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || pos + length > text.size()) {
    pos += 1;
    return 0xFFFD;
  }
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      pos += 1;
      return 0xFFFD;
    }
    value = (value << 6) | (next & 0x3F);
  }
  pos += length;
  return value;
}

// White space and line breaks as Unicode lists them (Zs, tab to carriage return, NEL, and
// the line and paragraph separators).
bool isSpaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Whether anything but white space and line breaks is left once both ends are trimmed.
bool hasVisibleText(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!isSpaceOrNewline(nextScalar(text, pos))) {
      return true;
    }
  }
  return false;
}

Rect boxFromNumbers(const std::vector<double>& numbers) {
  if (numbers.size() < 4) {
    return Rect{0, 0, 0, 0};
  }
  return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
              std::abs(numbers[2] - numbers[0]), std::abs(numbers[3] - numbers[1])};
}

PageGeometry geometryOf(const std::vector<PDFPageGeometry>& geometries, std::size_t page) {
  if (page >= geometries.size()) {
    Rect letter{0, 0, 612, 792};
    return PageGeometry(letter, letter, 0);
  }
  const PDFPageGeometry& g = geometries[page];
  return PageGeometry(boxFromNumbers(g.media), boxFromNumbers(g.crop), g.rotate);
}

std::int64_t countInside(const std::vector<PDFCharBox>& boxes, const std::vector<Point>& polygon) {
  std::int64_t count = 0;
  for (const PDFCharBox& box : boxes) {
    if (box.box.width > 0 && box.box.height > 0 && hasVisibleText(box.text) &&
        RegionGeometry::rectIntersectsPolygon(polygon, box.box)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

RegionVerificationResult RegionVerification::verify(const std::filesystem::path& input,
                                                    const std::filesystem::path& output,
                                                    const std::vector<RegionSelection>& selections,
                                                    std::int64_t expectedPageCount) {
  RegionVerificationResult result;
  std::int64_t count = PDFiumVerifier::pageCount(output);
  std::vector<PDFPageGeometry> inputGeometry = PDFiumVerifier::pageGeometries(input);
  std::vector<PDFPageGeometry> outputGeometry = PDFiumVerifier::pageGeometries(output);
  result.geometryPreserved =
      inputGeometry.empty() ? static_cast<std::int64_t>(outputGeometry.size()) == expectedPageCount
                            : inputGeometry == outputGeometry;
  result.opened = count == expectedPageCount;
  result.pageCountMatched = result.opened;
  SurvivingCount surviving = survivingCharacters(output, selections);
  result.survivingChars = surviving.total;
  result.survivingBySelection = std::move(surviving.bySelection);
  return result;
}

RegionVerification::SurvivingCount RegionVerification::survivingCharacters(
    const std::filesystem::path& path,
    const std::vector<RegionSelection>& selections) {
  SurvivingCount result;
  if (selections.empty()) {
    return result;
  }
  // One load of the file, the boxes of the selections' pages only.
  std::vector<std::int64_t> pages;
  for (const RegionSelection& selection : selections) {
    pages.push_back(selection.pageIndex);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  const std::vector<PDFPageGeometry> geometry = PDFiumVerifier::pageGeometries(path);
  std::vector<std::int64_t> counts(selections.size(), 0);
  PDFiumVerifier::visitPages(
      path, pages,
      [&](std::int64_t page, const std::string&, const std::vector<PDFCharBox>& boxes) {
        for (std::size_t i = 0; i < selections.size(); ++i) {
          if (selections[i].pageIndex == page) {
            counts[i] = charactersInside(boxes, geometry, selections[i]);
          }
        }
      });
  for (std::size_t i = 0; i < selections.size(); ++i) {
    result.bySelection[selections[i].id] = counts[i];
    result.total += counts[i];
  }
  return result;
}

std::int64_t RegionVerification::charactersInside(const std::vector<PDFCharBox>& pageBoxes,
                                                  const std::vector<PDFPageGeometry>& geometries,
                                                  const RegionSelection& selection) {
  if (selection.pageIndex < 0) {
    return 0;
  }
  const auto page = static_cast<std::size_t>(selection.pageIndex);
  return countInside(pageBoxes, geometryOf(geometries, page).pagePoints(selection));
}

}  // namespace velkano
