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
    if (RegionGeometry::characterMeetsPolygon(polygon, box)) {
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
