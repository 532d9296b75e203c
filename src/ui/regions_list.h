#pragma once

#include <map>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "model/region_selection.h"
#include "ui/panel_controls.h"
#include "ui/workspace_view_state.h"

namespace velkano {

// One region of the list: its check box, the body that shows its page, and its trash button.
class RegionRow : public PanelRow {
 public:
  RegionRow(WorkspaceContext& context, const UUID& id, QWidget* parent = nullptr);

  void refresh(const RegionSelection& selection);

  QCheckBox* checkBox() const { return check_; }
  PanelButton* body() const { return body_; }
  QToolButton* trashButton() const { return trash_; }
  QLabel* pageLabel() const { return page_; }
  QLabel* shapeIcon() const { return shapeIcon_; }
  QLabel* shapeName() const { return shape_; }
  QLabel* coordinates() const { return coordinates_; }

 private:
  WorkspaceContext& context_;
  UUID id_;
  std::int64_t pageIndex_ = 0;
  QCheckBox* check_;
  PanelButton* body_;
  QLabel* page_;
  QLabel* shapeIcon_;
  QLabel* shape_;
  QLabel* coordinates_;
  QToolButton* trash_;
};

// The drawn regions of the side panel, one row per region in page order.
// refresh() re-reads the state and the view state.
class RegionsList : public QWidget {
 public:
  RegionsList(WorkspaceContext context, QWidget* parent = nullptr);

  void refresh();

  QLabel* countLabel() const { return count_; }
  QLabel* emptyNote() const { return empty_; }
  // The rows in the order shown.
  const std::vector<RegionRow*>& rows() const { return order_; }
  RegionRow* row(const UUID& id) const;

 private:
  WorkspaceContext context_;
  QLabel* count_;
  QLabel* empty_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  std::map<UUID, RegionRow*> rows_;
  std::vector<RegionRow*> order_;
  std::vector<QWidget*> shownRows_;  // the rows in layout order
};

}  // namespace velkano
