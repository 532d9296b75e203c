/*
 * Works out the working area's texts, button states and limits from plain arguments, keeping no
 * state, so each function can be called in any order. Pages are 0-based in the arguments and
 * become 1-based only in the page label. Several functions build on others: exportButton() takes
 * its tooltip from exportHelpText(), and hasExportableContent() asks hasPendingTermText().
 * Out-of-range pages, widths and progress values are clamped or answered with a neutral result
 * instead of being reported.
 */
#include "ui/workspace_figures.h"

#include <algorithm>
#include <cmath>

#include "platform/number_text.h"
#include "state/search_term.h"

namespace velkano {

// The range is tested before the cast, as a negative page would turn into a huge index. With
// counts {12, 0}, page 1 gives true, while pages 0 and 2 give false.
bool WorkspaceFigures::lacksTextLayer(std::int64_t page,
                                      const std::vector<std::int64_t>& pageTextCounts) {
  return page >= 0 && page < static_cast<std::int64_t>(pageTextCounts.size()) &&
         pageTextCounts[static_cast<std::size_t>(page)] == 0;
}

WorkspaceFigures::Notice WorkspaceFigures::notice(bool scannedPage,
                                                  CanvasTool tool,
                                                  bool lacksTextLayer) {
  // Tested first, so a scanned page without text shows the scanned notice, whatever the tool.
  if (scannedPage) {
    return Notice::scannedPage;
  }
  if (tool == CanvasTool::text && lacksTextLayer) {
    return Notice::noTextLayer;
  }
  return Notice::none;
}

// An empty document reads "1/1", and page index 4 in a document of 3 pages reads "3/3".
std::string WorkspaceFigures::pageLabel(std::int64_t currentPage, std::int64_t pageCount) {
  const std::int64_t count = std::max<std::int64_t>(pageCount, 1);
  const std::int64_t shown = std::min(currentPage + 1, count);
  return NumberText::integer(shown) + "/" + NumberText::integer(count);
}

bool WorkspaceFigures::canStepBack(std::int64_t currentPage) {
  return currentPage >= 1;
}

// With no pages the limit is -1, so page 0 cannot step forward.
bool WorkspaceFigures::canStepForward(std::int64_t currentPage, std::int64_t pageCount) {
  return currentPage < pageCount - 1;
}

std::int64_t WorkspaceFigures::jumpTarget(std::int64_t request, std::int64_t pageCount) {
  // Keeps the upper bound at 0 or more; std::clamp is undefined when the upper bound is below the
  // lower. In 12 pages a request for 99 gives 11, and -1 gives 0.
  const std::int64_t last = pageCount < 2 ? 0 : pageCount - 1;
  return std::clamp<std::int64_t>(request, 0, last);
}

std::optional<std::int64_t> WorkspaceFigures::steppedPage(std::int64_t currentPage,
                                                          std::int64_t delta,
                                                          std::int64_t pageCount) {
  // Returning here also keeps the bounds of the clamp below in order.
  if (pageCount <= 0) {
    return std::nullopt;
  }
  // A step past either end returns the end page, not none: from page 0 with delta -1 the result is
  // 0.
  return std::clamp<std::int64_t>(currentPage + delta, 0, pageCount - 1);
}

// A drag from 330 by -50 gives 380; by 100 it would give 230 and stops at 260.
double WorkspaceFigures::draggedPanelWidth(double start, double translation) {
  // Dragging to the left widens the panel.
  return std::clamp(start - translation, minimumPanelWidth, maximumPanelWidth);
}

std::string WorkspaceFigures::styleBoxIdentity(std::int64_t page, bool scannedPage) {
  return NumberText::integer(page) + (scannedPage ? "-true" : "-false");
}

bool WorkspaceFigures::hasPendingTermText(std::string_view newTermText) {
  return !SearchTerm::trimmedText(newTermText).empty();
}

bool WorkspaceFigures::hasExportableContent(bool hasSelectedHits,
                                            std::size_t activeSelections,
                                            std::string_view newTermText) {
  return hasSelectedHits || activeSelections > 0 || hasPendingTermText(newTermText);
}

// The loop goes over the hits, so a selected ID without a hit adds nothing and selected cannot
// exceed total. Three hits with two selected, plus one included, one excluded and one unusable
// region, give 3 of 5.
WorkspaceFigures::RedactionCounts WorkspaceFigures::redactionCounts(
    const std::vector<TermHit>& hits,
    const std::set<UUID>& selectedHitIDs,
    const std::vector<RegionSelection>& selections) {
  RedactionCounts counts;
  for (const TermHit& hit : hits) {
    counts.selected += selectedHitIDs.contains(hit.id) ? 1 : 0;
  }
  counts.total = static_cast<std::int64_t>(hits.size());
  for (const RegionSelection& selection : selections) {
    if (selection.isUnusable()) {
      continue;
    }
    counts.selected += selection.included ? 1 : 0;
    counts.total += 1;
  }
  return counts;
}

// The plural follows the distinct count, not the active one: "1 of 3 terms enabled", but "0 of 1
// term enabled".
std::string WorkspaceFigures::termCountText(std::int64_t activeTerms, std::int64_t distinctTerms) {
  return NumberText::integer(activeTerms) + " of " + NumberText::integer(distinctTerms) +
         (distinctTerms == 1 ? " term" : " terms") + " enabled";
}

std::string WorkspaceFigures::redactionCountText(const RedactionCounts& counts) {
  return "Selected " + NumberText::integer(counts.selected) + " / " +
         NumberText::integer(counts.total);
}

// None means that export is possible; exportButton() then uses its own tooltip. A run is tested
// first, so its text wins when there is also nothing to export.
std::optional<std::string> WorkspaceFigures::exportHelpText(bool running, bool exportable) {
  if (running) {
    return "Processing… please wait.";
  }
  if (!exportable) {
    return "Select a text match or draw a region to enable export.";
  }
  return std::nullopt;
}

std::optional<std::string> WorkspaceFigures::allTermsOffWarning(bool allTermsOff,
                                                                std::int64_t activeSelections) {
  if (!allTermsOff) {
    return std::nullopt;
  }
  if (activeSelections > 0) {
    return "No search terms are on. Only " + NumberText::integer(activeSelections) +
           (activeSelections == 1 ? " region" : " regions") + " will be exported.";
  }
  return "No search terms are on. Turn one on, or draw a region: regions can still be exported.";
}

// The cases are ranked: a shown preview wins over a refusal and a run, so the user can leave it in
// either case.
WorkspaceFigures::Button WorkspaceFigures::previewButton(
    bool previewShown,
    bool exportable,
    bool running,
    const std::optional<std::string>& refusal) {
  if (previewShown) {
    // Always enabled while shown: the way back to editing.
    return Button{"Exit preview", true, "Leave preview and keep editing (Esc)"};
  }
  if (refusal) {
    return Button{"Preview", false, *refusal};
  }
  return Button{"Preview", exportable && !running, "Preview the redacted result"};
}

WorkspaceFigures::Button WorkspaceFigures::exportButton(bool exportable,
                                                        bool running,
                                                        const std::optional<std::string>& refusal) {
  // During a run the refusal is passed over, so the button keeps saying "Running…".
  if (refusal && !running) {
    // The run would refuse the file: the button says why instead of doing nothing.
    return Button{"Export redacted PDF…", false, *refusal};
  }
  return Button{running ? "Running…" : "Export redacted PDF…", exportable && !running,
                exportHelpText(running, exportable).value_or("Export the redacted PDF")};
}

std::string WorkspaceFigures::progressStepText(std::string_view step, bool running) {
  if (!step.empty()) {
    return std::string(step);
  }
  return running ? "Running…" : "Done";
}

std::string WorkspaceFigures::percentText(double value) {
  // A value outside any sensible range is not rounded (std::lround would overflow).
  const double percent = std::isfinite(value) ? std::clamp(value * 100, -1e15, 1e15) : 0;
  return NumberText::integer(static_cast<std::int64_t>(std::lround(percent))) + "%";
}

int WorkspaceFigures::progressBarValue(double value) {
  // The finite test has to come first because std::clamp passes NaN through. Infinity gives an
  // empty bar, not a full one; 1.7 gives 1000 and 0.25 gives 250.
  const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
  return static_cast<int>(std::lround(clamped * 1000));
}

}  // namespace velkano
