#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/term_scanner.h"
#include "model/region_selection.h"
#include "platform/uuid.h"
#include "state/canvas_tool.h"

namespace velkano {

// What the working area shows and decides, worked out from plain values: page controls,
// notices, the panel's counts and texts, the export bar's buttons and the progress line.
struct WorkspaceFigures {
  static constexpr double initialPanelWidth = 330;
  static constexpr double minimumPanelWidth = 260;
  static constexpr double maximumPanelWidth = 520;

  // The notice below the toolbar rows; at most one shows.
  enum class Notice { none, scannedPage, noTextLayer };

  // A button's title, state and tooltip.
  struct Button {
    std::string title;
    bool enabled = false;
    std::string tooltip;
    friend bool operator==(const Button&, const Button&) = default;
  };

  struct RedactionCounts {
    std::int64_t selected = 0;
    std::int64_t total = 0;
  };

  // The page's entry of the text counts is 0 (false while no counts exist or out of range).
  static bool lacksTextLayer(std::int64_t page, const std::vector<std::int64_t>& pageTextCounts);
  static Notice notice(bool scannedPage, CanvasTool tool, bool lacksTextLayer);

  // "<shown>/<count>": count is max(pageCount, 1), shown min(currentPage + 1, count).
  static std::string pageLabel(std::int64_t currentPage, std::int64_t pageCount);
  static bool canStepBack(std::int64_t currentPage);
  static bool canStepForward(std::int64_t currentPage, std::int64_t pageCount);
  // A requested page clamped into the document (0 for fewer than two pages).
  static std::int64_t jumpTarget(std::int64_t request, std::int64_t pageCount);
  // The page one step on, clamped; none for a document without pages.
  static std::optional<std::int64_t> steppedPage(std::int64_t currentPage,
                                                 std::int64_t delta,
                                                 std::int64_t pageCount);
  // The panel width for a drag that began at `start` and moved `translation` to the right.
  static double draggedPanelWidth(double start, double translation);

  // "<page>-true" or "<page>-false": the style box is made anew when it changes.
  static std::string styleBoxIdentity(std::int64_t page, bool scannedPage);

  // A typed term counts once it has more than white space.
  static bool hasPendingTermText(std::string_view newTermText);
  // Selected hits, else active regions, else a typed term.
  static bool hasExportableContent(bool hasSelectedHits,
                                   std::size_t activeSelections,
                                   std::string_view newTermText);

  // Unusable regions count in neither; excluded ones only in the total.
  static RedactionCounts redactionCounts(const std::vector<TermHit>& hits,
                                         const std::set<UUID>& selectedHitIDs,
                                         const std::vector<RegionSelection>& selections);
  // "<active> of <distinct> terms enabled" ("term" for one distinct term).
  static std::string termCountText(std::int64_t activeTerms, std::int64_t distinctTerms);
  // "Selected <selected> / <total>".
  static std::string redactionCountText(const RedactionCounts& counts);

  static std::optional<std::string> exportHelpText(bool running, bool exportable);
  // The export bar's warning while every term is off; none otherwise.
  static std::optional<std::string> allTermsOffWarning(bool allTermsOff,
                                                       std::int64_t activeSelections);
  // With a refusal (why the open file is refused) both are disabled with it as their tooltip.
  static Button previewButton(bool previewShown,
                              bool exportable,
                              bool running,
                              const std::optional<std::string>& refusal = std::nullopt);
  static Button exportButton(bool exportable,
                             bool running,
                             const std::optional<std::string>& refusal = std::nullopt);

  // The step name, else "Running…" while running, else "Done".
  static std::string progressStepText(std::string_view step, bool running);
  // The value × 100 rounded half away from zero, then "%".
  static std::string percentText(double value);
  // The value clamped into 0…1 on a bar of 0…1000.
  static int progressBarValue(double value);
};

}  // namespace velkano
