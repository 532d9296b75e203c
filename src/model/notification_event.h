#pragma once

#include <optional>
#include <string>

namespace velkano {

// One notice shown to the user about a downgrade, a refusal or a risk. Made by
// NotificationCatalog::event; records carry them and decoding makes them back.
struct NotificationEvent {
  std::string code;
  std::string message;
  std::string action;
  std::string locale;
  std::optional<std::string> detail;

  friend bool operator==(const NotificationEvent&, const NotificationEvent&) = default;
};

}  // namespace velkano
