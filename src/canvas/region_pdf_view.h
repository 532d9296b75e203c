#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/term_scanner.h"
#include "canvas/region_pdf_container_view.h"
#include "canvas/region_pdf_controller.h"
#include "model/region_selection.h"
#include "state/canvas_tool.h"
#include "state/region_tool.h"

namespace velkano {

// The canvas as the working area declares it: the values it shows and the callbacks it
// reports through. makeView builds the container once; update pushes new values into it.
struct RegionPDFView {
  std::optional<std::filesystem::path> documentURL;
  std::vector<RegionSelection> selections;
  std::vector<TermHit> hits;
  std::unordered_set<UUID> selectedHitIDs;
  std::optional<UUID> focusedHitID;
  RegionTool tool = RegionTool::rectangle;
  bool snapToText = true;
  bool editable = true;
  bool showOverlays = true;
  CanvasTool canvasTool = CanvasTool::text;
  bool escapeEnabled = true;
  RegionPDFController* controller = nullptr;
  std::function<void(std::vector<RegionSelection>)> onCommit;
  std::function<void(const TermHit&)> onSelectHit;
  std::function<void(std::int64_t)> onPageChanged;
  std::function<void(const std::string&)> onSearchSelection;
  std::function<void()> onRedactSelection;
  std::function<void(bool search, bool redact)> onSelectionAvailability;

  RegionPDFContainerView* makeView(QWidget* parent = nullptr) const;
  void update(RegionPDFContainerView& container) const;
  void applyOverlayState(RegionPDFContainerView& container) const;

 private:
  void copyCallbacks(RegionPDFContainerView& container) const;
};

}  // namespace velkano
