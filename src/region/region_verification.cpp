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
