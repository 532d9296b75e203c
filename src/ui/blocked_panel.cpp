#include "ui/blocked_panel.h"

#include "ui/content_view.h"

namespace velkano {

BlockedPanel::BlockedPanel(AppState& state, ContentView& view, QWidget* parent)
    : QWidget(parent), state_(state), view_(view) {
  setObjectName("blockedPanel");
}

void BlockedPanel::refresh() {}

}  // namespace velkano
