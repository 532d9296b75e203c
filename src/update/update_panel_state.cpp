/*
 * Builds the values the update panel shows and gives them names. Each factory starts from a
 * default state and sets only the fields of its case, so nothing carries over from the previous
 * state and the field-by-field comparison stays meaningful. Arguments are taken by value, so a
 * caller may pass data from the panel it is about to replace. To change a panel, build a new state
 * rather than editing the old one.
 */
#include "update/update_panel_state.h"

namespace velkano {

UpdatePanelState UpdatePanelState::idle(AvailableUpdate update) {
  UpdatePanelState state;
  state.kind = Case::idle;
  state.update = std::move(update);
  return state;
}

UpdatePanelState UpdatePanelState::downloading(AvailableUpdate update,
                                               std::optional<double> fraction,
                                               std::int64_t bytes) {
  UpdatePanelState state;
  state.kind = Case::downloading;
  state.update = std::move(update);
  state.fraction = fraction;
  state.bytes = bytes;
  return state;
}

UpdatePanelState UpdatePanelState::verifying(AvailableUpdate update) {
  UpdatePanelState state;
  state.kind = Case::verifying;
  state.update = std::move(update);
  return state;
}

UpdatePanelState UpdatePanelState::ready(AvailableUpdate update, std::string installer) {
  UpdatePanelState state;
  state.kind = Case::ready;
  state.update = std::move(update);
  state.installer = std::move(installer);
  return state;
}

UpdatePanelState UpdatePanelState::downloadFailed(AvailableUpdate update, std::string message) {
  UpdatePanelState state;
  state.kind = Case::downloadFailed;
  state.update = std::move(update);
  state.message = std::move(message);
  return state;
}

UpdatePanelState UpdatePanelState::upToDate(std::string currentVersion) {
  UpdatePanelState state;
  state.kind = Case::upToDate;
  state.currentVersion = std::move(currentVersion);
  return state;
}

UpdatePanelState UpdatePanelState::checkFailed(std::string message,
                                               std::optional<std::string> fallback) {
  UpdatePanelState state;
  state.kind = Case::checkFailed;
  state.message = std::move(message);
  state.fallbackURL = std::move(fallback);
  return state;
}

// The switch has no default, so compilers can warn when a new case lacks a name; the empty text
// after it serves only values outside the enumeration.
const char* UpdatePanelState::caseName(Case kind) {
  switch (kind) {
    case Case::idle:
      return "idle";
    case Case::downloading:
      return "downloading";
    case Case::verifying:
      return "verifying";
    case Case::ready:
      return "ready";
    case Case::downloadFailed:
      return "downloadFailed";
    case Case::upToDate:
      return "upToDate";
    case Case::checkFailed:
      return "checkFailed";
  }
  return "";
}

// Progress is left out on purpose: downloads of 1.2.0 at 10 and at 50 percent are unequal states
// but share the ID "downloading-1.2.0". The spelling differs from caseName in places, such as
// "download-failed" and "downloadFailed", so the two can't replace each other.
std::string UpdatePanelState::id() const {
  switch (kind) {
    case Case::idle:
      return "idle-" + update.version;
    case Case::downloading:
      return "downloading-" + update.version;
    case Case::verifying:
      return "verifying-" + update.version;
    case Case::ready:
      return "ready-" + update.version;
    case Case::downloadFailed:
      return "download-failed-" + update.version;
    case Case::upToDate:
      return "up-to-date";
    case Case::checkFailed:
      return "check-failed";
  }
  return {};
}

}  // namespace velkano
