/*
 * Stacks the blocked-export panel above the notices and shows each only while the state has
 * something for it.
 */
#include "ui/notices_sheet.h"

namespace velkano {

NoticesSheet::NoticesSheet(AppState& state, ContentView& view, QWidget* parent)
    : SheetFrame("noticesSheet", "Notices & fallbacks", parent), state_(state) {
  panel_ = new BlockedPanel(state, view, this);
  addContent(panel_);
  notices_ = new NoticesGroup(this);
  addContent(notices_);
  refresh();
}

void NoticesSheet::refresh() {
  const bool blocked = state_.exportBlock().has_value();
  panel_->setVisible(blocked);
  // Without a block the panel is hidden and its refresh skipped.
  if (blocked) {
    panel_->refresh();
  }
  notices_->setVisible(!state_.notifications().empty());
  notices_->list().setNotices(state_.notifications());
  noDefaultButtons();
}

}  // namespace velkano
