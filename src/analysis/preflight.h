#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/preflight_report.h"
#include "pdf/qpdf_document.h"

namespace velkano {

// The input check before any engine touches a document: limits, password lock, encryption
// and permissions, signatures, PDF/A, repairs, and the support verdict for the run.
struct Preflight {
  static constexpr std::int64_t maximumPages = 2000;
  static constexpr std::uint64_t maximumInputBytes = 524'288'000;

  // `pages`: the 0-based pages the support analysis examines (absent: every page);
  // `terms`: the run's search terms. Never throws; changes nothing on disk. A run's page
  // (one of `pages` when given) that qpdf cannot read is refused ("unreadable").
  static PreflightReport run(const std::filesystem::path& url,
                             const std::optional<std::vector<std::int64_t>>& pages,
                             const std::vector<std::string>& terms);

  // Whether qpdf reads page `index` (0-based) as a page: a dictionary whose /Contents, when
  // it has one, is a stream or an array of streams whose data qpdf can decode.
  static bool pageReadable(const QPDFDocument& document, std::int64_t index);
};

}  // namespace velkano
