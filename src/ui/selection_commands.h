#pragma once

#include <QAction>
#include <QMenu>

#include "state/app_state.h"

namespace velkano {

// "Search Selected Text" (Ctrl+F) and "Redact Selected Text" (Ctrl+R), after a separator in a
// window's Edit menu. Each is enabled from its state flag at every refresh and, when chosen,
// raises its request counter by one.
class SelectionCommands {
 public:
  SelectionCommands(AppState& state, QMenu& menu);
  void refresh();
  QAction* searchAction() const { return search_; }
  QAction* redactAction() const { return redact_; }

 private:
  AppState& state_;
  QAction* search_ = nullptr;
  QAction* redact_ = nullptr;
};

}  // namespace velkano
