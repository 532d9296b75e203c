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
  std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(path);
  std::vector<PDFPageGeometry> geometry = PDFiumVerifier::pageGeometries(path);
  for (const RegionSelection& selection : selections) {
    std::int64_t count = 0;
    std::int64_t p = selection.pageIndex;
    if (p >= 0 && p < static_cast<std::int64_t>(boxes.size())) {
      auto page = static_cast<std::size_t>(p);
      std::vector<Point> polygon = geometryOf(geometry, page).pagePoints(selection);
      count = countInside(boxes[page], polygon);
    }
    result.bySelection[selection.id] = count;
    result.total += count;
  }
  return result;
}

}  // namespace velkano
