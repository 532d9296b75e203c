/*
 * Groups selections by page, turns them into page-space polygons and gives each region page
 * private resources before its content is scanned. The images and text tally from that scan then
 * decide whether the invisible text layer goes, and refused content becomes short text entries for
 * the pass result. No state is kept between calls; only prepareRegionPage changes the document.
 */
#include "region/region_pass_steps.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "analysis/scan_page_detector.h"

namespace velkano {

RegionPassSteps::SelectionsByPage RegionPassSteps::byPage(
    const std::vector<RegionSelection>& selections,
    std::int64_t pageCount) {
  SelectionsByPage result;
  for (const RegionSelection& selection : selections) {
    // Selections outside the document are dropped silently, and a page without selections gets no
    // key.
    if (selection.pageIndex >= 0 && selection.pageIndex < pageCount) {
      result[selection.pageIndex].push_back(selection);
    }
  }
  return result;
}

std::vector<PagePolygon> RegionPassSteps::polygons(const PageGeometry& geometry,
                                                   const std::vector<RegionSelection>& selections) {
  std::vector<PagePolygon> result;
  result.reserve(selections.size());
  for (const RegionSelection& selection : selections) {
    result.push_back(geometry.pagePoints(selection));
  }
  return result;
}

double RegionPassSteps::imageCoverage(const Rect& crop,
                                      const std::vector<ImageOccurrence>& images) {
  Rect box = crop.standardized();
  // Written as a negated comparison so that NaN sizes are rejected as well.
  if (box.isNull() || !(box.width > 0) || !(box.height > 0)) {
    return 0;
  }
  double coverage = 0;
  for (const ImageOccurrence& image : images) {
    const std::array<Point, 4> corners{image.ctm.apply({0, 0}), image.ctm.apply({1, 0}),
                                       image.ctm.apply({1, 1}), image.ctm.apply({0, 1})};
    // A rotated or skewed image counts with its bounding box, which can exceed its real area.
    Rect placed = Rect::around(corners);
    Rect inside = placed.intersection(box);
    if (inside.isNull() || !(inside.width > 0) || !(inside.height > 0)) {
      continue;
    }
    // Shares are not added up: two images covering 40% each give 0.4.
    coverage = std::max(coverage, inside.width * inside.height / (box.width * box.height));
  }
  return coverage;
}

bool RegionPassSteps::clearsTextLayer(const Rect& crop,
                                      const std::vector<ImageOccurrence>& images,
                                      const RegionRedactor::TextTally& tally) {
  // Sufficient image coverage decides alone; below it, all three text conditions must hold.
  if (imageCoverage(crop, images) >= ScanPagePolicy::minimumImageCoverage) {
    return true;
  }
  return tally.hasInvisibleTextLayer &&
         tally.visibleTextRuns <= ScanPagePolicy::maximumVisibleTextRuns &&
         tally.visibleTextBytes <= ScanPagePolicy::maximumVisibleTextBytes;
}

std::string RegionPassSteps::decimal(std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits.
  std::array<char, 24> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string RegionPassSteps::unsupportedEntry(const UnsupportedImage& image) {
  return "p" + decimal(image.pageIndex) + "/" + image.name + ":" + image.reason;
}

std::string RegionPassSteps::inlineEntry(std::int64_t page) {
  return "p" + decimal(page) + "/inline:inline_image";
}

OptHandle RegionPassSteps::prepareRegionPage(QPDFDocument& document,
                                             ObjectHandle page,
                                             std::int64_t& expandedForms) {
  OptHandle own = RegionRedactor::ownResources(document, page);
  if (!own) {
    return std::nullopt;
  }
  RegionRedactor::FormsMap forms;
  std::int64_t expanded = 0;
  // This must follow ownResources, so that the expanded dictionary replaces the page's own entry.
  document.setKey(page, "/Resources", RegionRedactor::expandForms(document, *own, forms, expanded));
  expandedForms += expanded;
  return document.get(page, "/Resources");
}

}  // namespace velkano
