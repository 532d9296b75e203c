#pragma once

#include <string>
#include <vector>

#include "model/notification_event.h"
#include "model/preflight_report.h"
#include "model/support.h"

namespace velkano {

// What a refusal says to the user, never by its code: the catalog's sentence of the refusal
// notice that came with it, else the verdict's own detail, else a plain sentence.
struct RefusalText {
  // The whole sentence (the status line, tooltips).
  static std::string sentence(const Support& support,
                              const std::vector<NotificationEvent>& notices);
  static std::string sentence(const PreflightReport& report);
  // Its first sentence only (the status line, the one-line file check row, the inventory's
  // badge).
  static std::string headline(const Support& support,
                              const std::vector<NotificationEvent>& notices);
  static std::string headline(const PreflightReport& report);
  // The preflight refuses the file.
  static bool refused(const PreflightReport& report);
  // Refused without being read: a damaged or non-PDF file, or one locked by an open
  // password. Nothing can be said of what it holds, not even its pages.
  static bool unreadable(const PreflightReport& report);
  // The notices to show for the file: for a refused one only those that refuse it (a notice
  // that says processing goes on would contradict the refusal), else all of them.
  static std::vector<NotificationEvent> shownNotices(const PreflightReport& report);
};

}  // namespace velkano
