// The pixel check: rendered input and output compared inside the hit boxes of each plan.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "raster/pixel_guard.h"
#include "raster/raster_pixels.h"

namespace velkano {

namespace {

constexpr const char* kPath = "text_layer+pixel";
constexpr double kMinimumBoxExtent = 0.01;  // pt
constexpr double kMinimumInk = PixelGuard::minimumInk;
// Together these bound the ink that may stay in a box after removal: the larger of a fixed
// fraction of the crop's pixels and a share of the ink it held before.
constexpr double kResidualInkFloor = 0.005;
constexpr double kResidualInkShare = 0.02;
constexpr double kMinimumChange = 0.005;
constexpr double kRegionSlack = 0.5;  // pt
// How far (in line heights past each end) a widened box proposed for ink beside a box may
// follow that ink before the proposal is given up.
constexpr double kCandidateReach = 3;

// Builds a failed check with both fractions at 0 and no candidate. comparePlan overwrites the
// fractions, source and candidate once it has compared boxes, so the zeros last only when the plan
// had no usable geometry.
PixelCheck uncertain(std::int64_t page, const char* detail) {
  return PixelCheck{page, kPath,  "uncertain",  0,
                    0,    detail, std::nullopt, PixelBoxSource::textLayer};
}

// Whether some region box of the page, grown by 0.5 pt, holds `box`.
PixelBoxSource sourceOfResidualInk(const Rect& box, const std::vector<Rect>* regions) {
  if (regions == nullptr || regions->empty()) {
    return PixelBoxSource::textLayer;
  }
  for (const Rect& region : *regions) {
    if (region.insetBy(-kRegionSlack, -kRegionSlack).contains(box)) {
      return PixelBoxSource::textLayer;
    }
  }
  return PixelBoxSource::userRegion;
}

}  // namespace

bool PixelGuard::hasHitGeometry(const OCRPixelPlan& plan) {
  // std::all_of is true for an empty range, so a plan without boxes has to be refused here or it
  // would count as having geometry.
  if (plan.runs.empty()) {
    return false;
  }
  return std::all_of(plan.runs.begin(), plan.runs.end(), [](const Rect& r) {
    // Extents are taken as absolute values, so a box given with negative width or height is
    // measured by its size.
    double width = std::abs(r.width);
    double height = std::abs(r.height);
    return !r.isNull() && width > kMinimumBoxExtent && height > kMinimumBoxExtent;
  });
}

std::optional<PixelGuard::Crop> PixelGuard::crop(const Raster& raster,
                                                 const Rect& rect,
                                                 double scale) {
  if (!RasterPixels::isWellFormed(raster) || rect.isNull()) {
    return std::nullopt;
  }
  const Rect& m = raster.media;
  // The 1 pt margin is added in page units before scaling, then the edges round outward so that
  // partly covered pixels are included. At scale 2 on a page starting at 0, x from 100 to 150
  // becomes pixels 198 to 302.
  double x0 = std::floor((rect.minX() - m.minX() - 1) * scale);
  double x1 = std::ceil((rect.maxX() - m.minX() + 1) * scale);
  double y0 = std::floor((rect.minY() - m.minY() - 1) * scale);
  double y1 = std::ceil((rect.maxY() - m.minY() + 1) * scale);
  // Written so that NaN fails too.
  if (!(x0 < x1) || !(y0 < y1)) {
    return std::nullopt;
  }
  const auto width = static_cast<double>(raster.width);
  const auto height = static_cast<double>(raster.height);
  // Clamping collapses a box that lies wholly off the raster to an empty range, which the next
  // test turns into an absent crop. It also keeps the integer conversions and the row pointers
  // below within the raster.
  x0 = std::clamp(x0, 0.0, width);
  x1 = std::clamp(x1, 0.0, width);
  y0 = std::clamp(y0, 0.0, height);
  y1 = std::clamp(y1, 0.0, height);
  if (!(x0 < x1) || !(y0 < y1)) {
    return std::nullopt;
  }
  const auto left = static_cast<std::int64_t>(x0);
  const auto right = static_cast<std::int64_t>(x1);
  const auto bottom = static_cast<std::int64_t>(y0);
  const auto top = static_cast<std::int64_t>(y1);
  Crop result;
  result.width = right - left;
  result.height = top - bottom;
  const auto rowBytes = static_cast<std::size_t>(result.width * 4);
  result.bytes.reserve(rowBytes * static_cast<std::size_t>(result.height));
  // Page y runs upward while raster rows run downward, so the range is flipped. With a height of
  // 1584, bottom 1398 and top 1426, rows 158 to 185 are copied, the top row first.
  for (std::int64_t row = raster.height - top; row < raster.height - bottom; ++row) {
    const std::uint8_t* start = RasterPixels::at(raster, left, row);
    result.bytes.insert(result.bytes.end(), start, start + rowBytes);
  }
  return result;
}

double PixelGuard::inkFraction(const Crop& crop) {
  if (crop.width <= 0 || crop.height <= 0) {
    return 0;
  }
  const auto pixels = static_cast<std::size_t>(crop.width * crop.height);
  // A byte buffer too short for the stated size counts as no ink instead of being read past its
  // end.
  if (crop.bytes.size() / 4 < pixels) {
    return 0;
  }
  std::size_t ink = 0;
  for (std::size_t k = 0; k < pixels; ++k) {
    ink += RasterPixels::isInk(crop.bytes.data() + 4 * k) ? 1 : 0;
  }
  return static_cast<double>(ink) / static_cast<double>(pixels);
}

double PixelGuard::changedFraction(const Crop& before, const Crop& after) {
  // Crops of different size have no matching pixels and give 0, which comparePlan takes as
  // unchanged, so a size mismatch cannot lead to a pass.
  if (before.width <= 0 || before.height <= 0 || before.width != after.width ||
      before.height != after.height) {
    return 0;
  }
  const auto pixels = static_cast<std::size_t>(before.width * before.height);
  if (before.bytes.size() / 4 < pixels || after.bytes.size() / 4 < pixels) {
    return 0;
  }
  std::size_t changed = 0;
  for (std::size_t k = 0; k < pixels; ++k) {
    changed += RasterPixels::differ(before.bytes.data() + 4 * k, after.bytes.data() + 4 * k);
  }
  return static_cast<double>(changed) / static_cast<double>(pixels);
}

PixelCheck PixelGuard::comparePlan(const OCRPixelPlan& plan,
                                   const Raster& input,
                                   const Raster& output,
                                   TextRedactionStyle style,
                                   const std::vector<Rect>* regionBoxes,
                                   double scale) {
  if (!hasHitGeometry(plan)) {
    return uncertain(plan.pageIndex, "no_hit_geometry");
  }
  double inkSum = 0;
  double changedSum = 0;
  const char* outcome = nullptr;
  PixelBoxSource source = PixelBoxSource::textLayer;
  std::optional<Rect> widened;
  // Boxes are judged in plan order and the first failure ends the loop, so one bad box makes the
  // whole plan uncertain. Within a box the order of the tests decides which reason is reported.
  for (std::size_t k = 0; k < plan.runs.size(); ++k) {
    const Rect& box = plan.runs[k];
    std::optional<Crop> before = crop(input, box, scale);
    std::optional<Crop> after = before ? crop(output, box, scale) : std::nullopt;
    if (!before || !after) {
      outcome = "hit_box_outside_page";
      break;
    }
    const double inkBefore = inkFraction(*before);
    const double inkAfter = inkFraction(*after);
    const double changed = changedFraction(*before, *after);
    inkSum += inkBefore;
    changedSum += changed;
    // With 0.30 ink before, the limit is 0.02 * 0.30 = 0.006; with 0.10 the share is only 0.002
    // and the floor of 0.005 applies. The share takes over above 0.25.
    const double residualLimit = std::max(kResidualInkFloor, kResidualInkShare * inkBefore);
    // Without ink in the input there is nothing whose removal could be shown, so this comes before
    // the comparisons with the output.
    if (inkBefore < kMinimumInk) {
      outcome = "no_ink_in_hit_box";
    } else if (style == TextRedactionStyle::remove && inkAfter > residualLimit) {
      outcome = "ink_remains";
      source = sourceOfResidualInk(box, regionBoxes);
    } else if (changed < kMinimumChange) {
      outcome = "pixels_unchanged";
    } else if (inkBesideBox(box, plan.lineOf(k), input, output, plan.runs, scale) >= kMinimumInk) {
      // The printed word runs on past the box and that part was left as it was.
      outcome = "ink_beside_box";
      source = sourceOfResidualInk(box, regionBoxes);
      const Growth growth = growAlongLine(box, plan.lineOf(k), input, scale, kCandidateReach);
      // An end that stopped at the reach limit may have cut through running ink, so no box is
      // proposed then. An unmoved box is not worth proposing either.
      if (growth.complete() && !(growth.box == box)) {
        widened = growth.box;
      }
    }
    if (outcome != nullptr) {
      break;
    }
  }
  const double divisor = static_cast<double>(std::max<std::size_t>(1, plan.runs.size()));
  PixelCheck check = outcome == nullptr ? PixelCheck{plan.pageIndex,
                                                     kPath,
                                                     "pass",
                                                     0,
                                                     0,
                                                     "ink_pixels_changed",
                                                     std::nullopt,
                                                     PixelBoxSource::textLayer}
                                        : uncertain(plan.pageIndex, outcome);
  // The sums hold only the boxes measured before the loop ended, but are divided by the number of
  // all boxes. With three boxes, 0.12 ink in the first and none in the second, the result is 0.12
  // / 3 = 0.04.
  check.inkFraction = inkSum / divisor;
  check.changedFraction = changedSum / divisor;
  check.boxSource = source;
  // The search uses the union of all the plan's boxes, so it runs only when the averaged ink is
  // also below the minimum. In the case of 0.04 above, no candidate is sought.
  if (check.detail == "no_ink_in_hit_box" && check.inkFraction < kMinimumInk) {
    check.candidate = searchInkCandidate(plan.runs, input, scale);
  } else if (check.detail == "ink_beside_box") {
    check.candidate = widened;
  }
  return check;
}

}  // namespace velkano
