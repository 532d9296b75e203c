#pragma once

#include <QWidget>

#include "ui/workspace_view_state.h"

namespace velkano {

// The search terms of the side panel: the term field, the term rows and their page groups.
// refresh() re-reads the state and the view state.
class SearchTermsSection : public QWidget {
 public:
  SearchTermsSection(WorkspaceContext context, QWidget* parent = nullptr);

  void refresh();
  // The row of a term, for scrolling it into view; null when the term has no row.
  QWidget* rowFor(const UUID& termID) const;

 private:
  WorkspaceContext context_;
};

}  // namespace velkano
