#pragma once

#include <string>
#include <string_view>

#include "ui/ui_style.h"

namespace velkano {

// The badge of one notice row: the notice's action in capitals, red for "refuse", orange for
// "strict", blue for anything else.
struct NoticeText {
  static std::string badgeText(std::string_view action);
  static UiColor badgeColor(std::string_view action);
};

}  // namespace velkano
