#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/geometry.h"

namespace velkano {

// Thresholds that make a page count as scanned.
struct ScanPagePolicy {
  static constexpr double minimumImageCoverage = 0.6;
  static constexpr std::int64_t maximumVisibleTextRuns = 2;
  static constexpr std::int64_t maximumVisibleTextBytes = 64;
};

// What one page's content draws, as far as scanned-page detection cares.
struct PageScanAnalysis {
  double imageCoverage = 0;  // 0...1 of the page box covered by the union of its images
  std::int64_t visibleTextRuns = 0;
  std::int64_t visibleTextBytes = 0;
  bool hasInvisibleTextLayer = false;  // non-empty text shown in render mode 3 or 7

  bool isScanned() const {
    return visibleTextRuns <= ScanPagePolicy::maximumVisibleTextRuns &&
           visibleTextBytes <= ScanPagePolicy::maximumVisibleTextBytes &&
           (hasInvisibleTextLayer || imageCoverage >= ScanPagePolicy::minimumImageCoverage);
  }

  friend bool operator==(const PageScanAnalysis&, const PageScanAnalysis&) = default;
};

struct ScanPageDetector {
  // Forms drawn inside forms are followed this deep (page content is depth 0).
  static constexpr int maximumFormDepth = 8;
  // Work spent inside forms per page at most (one unit per token interpreted in a form and
  // per saved graphics state copied for a drawing), so that forms drawing other forms many
  // times over cannot make the walk run for ever; once it is spent, further form drawings
  // are skipped.
  static constexpr std::int64_t maximumFormWorkPerPage = 1'000'000;

  // One analysis per page in page order; empty when qpdf cannot open the file.
  static std::vector<PageScanAnalysis> analyze(const std::filesystem::path& url);

  // Area of the union of `rects`, each first cut to `pageBox`.
  static double unionArea(const std::vector<Rect>& rects, const Rect& pageBox);
};

}  // namespace velkano
