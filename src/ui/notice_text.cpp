/*
 * Derives a badge's wording and colour from the action string alone.
 */
#include "ui/notice_text.h"

namespace velkano {

std::string NoticeText::badgeText(std::string_view action) {
  std::string text(action);
  for (char& c : text) {
    // Only ASCII letters change; the bytes of other UTF-8 characters pass through.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

UiColor NoticeText::badgeColor(std::string_view action) {
  if (action == "refuse") {
    return UiColor::red;
  }
  if (action == "strict") {
    return UiColor::orange;
  }
  return UiColor::blue;
}

}  // namespace velkano
