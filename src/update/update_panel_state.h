#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "update/update_preferences.h"

namespace velkano {

// What the update panel shows. Only the fields of the case are set; two states are equal
// when the case and those fields are equal.
struct UpdatePanelState {
  enum class Case { idle, downloading, verifying, ready, downloadFailed, upToDate, checkFailed };

  Case kind = Case::idle;
  AvailableUpdate update;                  // idle ... downloadFailed
  std::optional<double> fraction;          // downloading; absent while the size is unknown
  std::int64_t bytes = 0;                  // downloading
  std::string installer;                   // ready
  std::string message;                     // downloadFailed, checkFailed
  std::string currentVersion;              // upToDate
  std::optional<std::string> fallbackURL;  // checkFailed

  static UpdatePanelState idle(AvailableUpdate update);
  static UpdatePanelState downloading(AvailableUpdate update,
                                      std::optional<double> fraction,
                                      std::int64_t bytes);
  static UpdatePanelState verifying(AvailableUpdate update);
  static UpdatePanelState ready(AvailableUpdate update, std::string installer);
  static UpdatePanelState downloadFailed(AvailableUpdate update, std::string message);
  static UpdatePanelState upToDate(std::string currentVersion);
  static UpdatePanelState checkFailed(std::string message, std::optional<std::string> fallback);

  // Names the state for transitions: the case and the offered version, nothing else.
  std::string id() const;
  static const char* caseName(Case kind);
  bool operator==(const UpdatePanelState&) const = default;
};

}  // namespace velkano
