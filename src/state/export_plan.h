#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/region_selection.h"
#include "model/verification_record.h"

namespace velkano {

// What one page loses in an export, preview or candidate re-check.
struct ExportPagePlan {
  std::int64_t page = 0;                    // 0-based
  std::vector<std::string> terms;           // texts of the selected hits on this page
  std::vector<RegionSelection> selections;  // on this page

  friend bool operator==(const ExportPagePlan&, const ExportPagePlan&) = default;
};

// Every page that loses anything, in ascending page order.
struct DocumentExportPlan {
  std::vector<ExportPagePlan> pages;

  friend bool operator==(const DocumentExportPlan&, const DocumentExportPlan&) = default;
};

// What a background run hands back to the main queue.
struct PlanExecutionResult {
  VerificationRecord record;  // as written
  std::filesystem::path recordURL;
  std::optional<std::filesystem::path> outputURL;  // absent when nothing was released
  bool usedStrict = false;                         // the output came from the Strict step
  // Set when the page checks could not be added to the record of a released output; the
  // output and its first record stay in place.
  std::optional<std::string> pageCheckWarning;
  // Set when the run stopped without a result (its worker process died, or ended without
  // saying how the run went): how it ended, for the log. Whatever the run had placed at the
  // output or record location is gone again; `record` is empty and no file stands at
  // `recordURL`.
  std::optional<std::string> stoppedCause;

  // The status sentence of a stopped run.
  static constexpr std::string_view stoppedMessage =
      "The export stopped unexpectedly; nothing was written.";

  friend bool operator==(const PlanExecutionResult&, const PlanExecutionResult&) = default;
};

}  // namespace velkano
