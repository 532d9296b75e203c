#pragma once

#include <cstdint>
#include <vector>

#include "model/notification_event.h"
#include "model/support.h"

namespace velkano {

// The result of the input check; never serialized as such.
struct PreflightReport {
  std::int64_t pageCount = 0;
  bool encrypted = false;
  bool signed_ = false;  // the file carries a digital signature
  bool pdfa = false;
  bool forbiddenPermissions = false;
  std::vector<NotificationEvent> notifications;  // in the order raised
  Support support;

  friend bool operator==(const PreflightReport&, const PreflightReport&) = default;
};

}  // namespace velkano
