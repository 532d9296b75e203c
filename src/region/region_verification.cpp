/*
 * Reads PDFs back through PDFiumVerifier and measures what text is left in or near the selected
 * regions. A selection becomes a page-space polygon through the geometry of its page, and the
 * character boxes of that page are tested against it. verify joins the resulting counts with a
 * comparison of page count and geometry between input and output. textNearSelections uses the same
 * placement but a wider reach around each character and collects text instead of counts. Page
 * indexes are zero-based throughout, and a negative one has to be turned away before it is cast to
 * an unsigned type.
 */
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

// The numbers are two opposite corners in either order: 612, 792, 0, 0 gives origin 0, 0 with
// width 612 and height 792. Fewer than four numbers give an empty box at the origin.
Rect boxFromNumbers(const std::vector<double>& numbers) {
  if (numbers.size() < 4) {
    return Rect{0, 0, 0, 0};
  }
  return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
              std::abs(numbers[2] - numbers[0]), std::abs(numbers[3] - numbers[1])};
}

// The fallback page lets a selection be placed even when the list does not reach its page.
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

// Where a region pass may find a character's glyph: its ink bounds (or its box) grown by
// kNearShare of its font size, at least kNearPoints. The pass places glyphs by their own
// origin, advance and the font's ascent and descent, which lie a little beside PDFium's
// (its side bearings, spacing); no farther than this on the producers' files.
constexpr double kNearShare = 0.15;
constexpr double kNearPoints = 1;

// A size of 12 gives a margin of max(1, 1.8) = 1.8, so width and height grow by 3.6; at size 4 the
// share is only 0.6 and the margin is 1. A size that is not finite counts as 0, which also ends at
// 1.
Rect nearReach(const PDFCharBox& box) {
  Rect bounds = box.inkQuad().bounds();
  if (bounds.isNull()) {
    bounds = box.box.standardized();
  }
  const double size = std::isfinite(box.fontSize) ? std::abs(box.fontSize) : 0;
  const double margin = std::max(kNearPoints, kNearShare * size);
  return Rect{bounds.x - margin, bounds.y - margin, bounds.width + 2 * margin,
              bounds.height + 2 * margin};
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
  // With no geometry for the input there is nothing to compare page by page, so only the number of
  // output pages is held against the expected count.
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
  // Sorting comes first because unique drops only neighbouring duplicates: pages 3, 1, 3 become 1,
  // 3, and page 3 is asked for once.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  const std::vector<PDFPageGeometry> geometry = PDFiumVerifier::pageGeometries(path);
  // Counts are kept by position in the list, not by id, so selections that share an id are still
  // counted apart. A page that is never visited leaves its selections at 0.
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
  // Two selections with the same id and counts 2 and 3 leave 3 in the map but add 5 to the total.
  for (std::size_t i = 0; i < selections.size(); ++i) {
    result.bySelection[selections[i].id] = counts[i];
    result.total += counts[i];
  }
  return result;
}

std::map<std::int64_t, std::string> RegionVerification::textNearSelections(
    const std::filesystem::path& path,
    const std::vector<RegionSelection>& selections) {
  std::map<std::int64_t, std::string> found;
  std::map<std::int64_t, std::vector<std::vector<Point>>> polygons;
  const std::vector<PDFPageGeometry> geometry = PDFiumVerifier::pageGeometries(path);
  for (const RegionSelection& selection : selections) {
    // Cast to size_t, a negative index would become a huge one and be placed on the fallback page.
    if (selection.pageIndex >= 0) {
      polygons[selection.pageIndex].push_back(
          geometryOf(geometry, static_cast<std::size_t>(selection.pageIndex))
              .pagePoints(selection));
    }
  }
  // The map's keys are already unique and ascending, so this list needs no sorting.
  std::vector<std::int64_t> pages;
  for (const auto& [page, list] : polygons) {
    pages.push_back(page);
  }
  PDFiumVerifier::visitPages(
      path, pages,
      [&](std::int64_t page, const std::string&, const std::vector<PDFCharBox>& boxes) {
        std::string text;
        for (const PDFCharBox& box : boxes) {
          const Rect reach = nearReach(box);
          // The search stops at the first polygon met, so a character near two selections is added
          // once.
          if (std::any_of(polygons[page].begin(), polygons[page].end(), [&](const auto& polygon) {
                return RegionGeometry::rectIntersectsPolygon(polygon, reach);
              })) {
            text += box.text;
          }
        }
        if (!text.empty()) {
          found[page] = std::move(text);
        }
      });
  return found;
}

std::int64_t RegionVerification::charactersInside(const std::vector<PDFCharBox>& pageBoxes,
                                                  const std::vector<PDFPageGeometry>& geometries,
                                                  const RegionSelection& selection) {
  // This check has to stay ahead of the cast below, where -1 would wrap to the largest index.
  if (selection.pageIndex < 0) {
    return 0;
  }
  const auto page = static_cast<std::size_t>(selection.pageIndex);
  return countInside(pageBoxes, geometryOf(geometries, page).pagePoints(selection));
}

}  // namespace velkano
