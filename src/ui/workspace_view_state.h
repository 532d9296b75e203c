#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/uuid.h"

namespace velkano {

class AppState;
class SelectionStore;
class RegionPDFController;

// What the working area's canvas column and side panel sections share. It lives as long as
// the working area and is never stored.
struct WorkspaceViewState {
  std::int64_t currentPage = 0;
  std::optional<UUID> hoveredSelectionID;
  std::optional<UUID> pendingDeleteSelectionID;
  std::optional<UUID> focusedSelectionID;
  std::unordered_set<UUID> expandedTermIDs;
  std::optional<UUID> hoveredTermID;
  double panelWidth = 330;
  std::optional<double> panelDragStart;
  bool showPanelHelp = false;
  std::string newTermText;
  bool zeroMatchTermsExpanded = false;
  bool hoverZeroMatchRow = false;
  std::optional<std::string> rescanFeedback;
  // The hit focused by a click in the side panel's own page groups: the panel is not
  // scrolled to it (its row is under the pointer already).
  std::optional<UUID> focusedFromPanel;
};

// What a side panel section is given by the working area. A section that writes a field of
// `view` calls `viewChanged`, which schedules the working area's refresh (the view state is
// not observed the way the application state is).
struct WorkspaceContext {
  AppState& state;
  SelectionStore& store;
  RegionPDFController& controller;
  WorkspaceViewState& view;
  // Adds the term still being typed in `view.newTermText`.
  std::function<void()> commitTypedTerm;
  std::function<void()> viewChanged;
};

}  // namespace velkano
