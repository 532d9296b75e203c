/*
 * Turns two menu actions into raised request counters in the state; the constructor wires them
 * once and refresh() only greys them in or out.
 */
#include "ui/selection_commands.h"

namespace velkano {

SelectionCommands::SelectionCommands(AppState& state, QMenu& menu) : state_(state) {
  menu.addSeparator();
  search_ = menu.addAction("Search Selected Text");
  search_->setObjectName("searchSelectedText");
  search_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  redact_ = menu.addAction("Redact Selected Text");
  redact_->setObjectName("redactSelectedText");
  redact_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  QObject::connect(search_, &QAction::triggered, &menu, [this] {
    // Asked again here because the action's enabled state dates from the last refresh() and the
    // selection may have changed since.
    if (state_.canSearchSelection()) {
      state_.searchSelectionRequest = state_.searchSelectionRequest() + 1;
    }
  });
  QObject::connect(redact_, &QAction::triggered, &menu, [this] {
    if (state_.canRedactSelection()) {
      state_.redactSelectionRequest = state_.redactSelectionRequest() + 1;
    }
  });
  // Runs last, as it needs both actions.
  refresh();
}

void SelectionCommands::refresh() {
  search_->setEnabled(state_.canSearchSelection());
  redact_->setEnabled(state_.canRedactSelection());
}

}  // namespace velkano
