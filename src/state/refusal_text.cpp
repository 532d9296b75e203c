/*
 * Chooses the words and notices shown for a file from its support verdict and notifications. The
 * headline is cut from the full sentence, so both rest on the same choice.
 */
#include "state/refusal_text.h"

#include <algorithm>

namespace velkano {

namespace {

// The notice that refuses a run (a blocked pixel check has its own texts).
bool refusing(const NotificationEvent& notice) {
  return notice.action == "refuse" && notice.code != "pixel_verification_uncertain";
}

}  // namespace

std::string RefusalText::sentence(const Support& support,
                                  const std::vector<NotificationEvent>& notices) {
  // The first refusing notice with a message wins, so the order of the notices matters; one with
  // an empty message is passed over.
  for (const NotificationEvent& notice : notices) {
    if (refusing(notice) && !notice.message.empty()) {
      return notice.message;
    }
  }
  if (support.reason_detail && !support.reason_detail->empty()) {
    return *support.reason_detail;
  }
  return "Velkano cannot process this file safely; no output was created.";
}

std::string RefusalText::sentence(const PreflightReport& report) {
  return sentence(report.support, report.notifications);
}

std::string RefusalText::headline(const PreflightReport& report) {
  return headline(report.support, report.notifications);
}

std::string RefusalText::headline(const Support& support,
                                  const std::vector<NotificationEvent>& notices) {
  const std::string whole = sentence(support, notices);
  // Up to the first full stop that ends a sentence ("(user password)." keeps its bracket).
  const std::size_t stop = whole.find(". ");
  // The stop itself is kept: "Locked. Try again." has it at 6, and seven characters give
  // "Locked.". A single sentence has no blank after its stop and is returned whole.
  return stop == std::string::npos ? whole : whole.substr(0, stop + 1);
}

bool RefusalText::refused(const PreflightReport& report) {
  return report.support.mode == SupportMode::refuse;
}

bool RefusalText::unreadable(const PreflightReport& report) {
  return refused(report) && (report.support.reason_code == "unreadable" ||
                             report.support.reason_code == "user_password");
}

std::vector<NotificationEvent> RefusalText::shownNotices(const PreflightReport& report) {
  if (!refused(report)) {
    return report.notifications;
  }
  std::vector<NotificationEvent> shown;
  std::copy_if(report.notifications.begin(), report.notifications.end(), std::back_inserter(shown),
               refusing);
  // A refusal may come without any refusing notice; then all notices are returned, so that
  // filtering never empties the list.
  return shown.empty() ? report.notifications : shown;
}

}  // namespace velkano
