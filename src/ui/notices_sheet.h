#pragma once

#include "state/app_state.h"
#include "ui/blocked_panel.h"
#include "ui/notices_list.h"
#include "ui/sheet_frame.h"

namespace velkano {

class ContentView;

// "Notices & fallbacks": the blocked-export panel while an export block is present, then the
// notices of the file or the last run. refresh() follows the state.
class NoticesSheet : public SheetFrame {
 public:
  NoticesSheet(AppState& state, ContentView& view, QWidget* parent = nullptr);
  void refresh();

  BlockedPanel& blockedPanel() const { return *panel_; }
  NoticesGroup& noticesGroup() const { return *notices_; }

 private:
  AppState& state_;
  BlockedPanel* panel_ = nullptr;
  NoticesGroup* notices_ = nullptr;
};

}  // namespace velkano
