#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/notification_event.h"
#include "model/support.h"

namespace velkano {

// The support verdict and the notices that explain it.
struct SupportEvaluation {
  Support support;
  std::vector<NotificationEvent> notifications;

  friend bool operator==(const SupportEvaluation&, const SupportEvaluation&) = default;
};

// Decides whether Precision may be used for a run: Strict only when a font that shows a
// search term on the run's pages is a composite (Type0) font without a ToUnicode map.
struct SupportAnalyzer {
  // `pages`: 0-based page indexes of the run (out-of-range ones are ignored); `terms`: the
  // run's search terms. Never throws.
  static SupportEvaluation analyze(const std::filesystem::path& url,
                                   const std::vector<std::int64_t>& pages,
                                   const std::vector<std::string>& terms);
};

}  // namespace velkano
