#pragma once

#include <QWidget>

#include "ui/workspace_view_state.h"

namespace velkano {

// The redaction style pickers of the side panel's style box.
// refresh() re-reads the state and the view state.
class StylePickers : public QWidget {
 public:
  StylePickers(WorkspaceContext context, QWidget* parent = nullptr);

  void refresh();

 private:
  WorkspaceContext context_;
};

}  // namespace velkano
