#pragma once

#include <QWidget>

#include "ui/workspace_view_state.h"

namespace velkano {

// The drawn regions of the side panel, one row per region.
// refresh() re-reads the state and the view state.
class RegionsList : public QWidget {
 public:
  RegionsList(WorkspaceContext context, QWidget* parent = nullptr);

  void refresh();

 private:
  WorkspaceContext context_;
};

}  // namespace velkano
