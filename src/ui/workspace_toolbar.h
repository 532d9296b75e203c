#pragma once

#include <cstdint>
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "ui/segmented_picker.h"
#include "ui/workspace_view_state.h"

namespace velkano {

// The top block of the working area's canvas column: the tool row (canvas tool, shape, snap,
// undo, redo), the zoom and page row, and at most one notice about the current page. Undo and
// Redo are also window-wide shortcuts (Ctrl+Z, Ctrl+Shift+Z), enabled exactly with their
// buttons; a focused text field keeps its own.
class WorkspaceToolbar : public QWidget {
 public:
  static constexpr int pickerWidth = 140;

  WorkspaceToolbar(WorkspaceContext context,
                   std::function<void(std::int64_t delta)> stepPage,
                   QWidget* parent = nullptr);

  void refresh();

  SegmentedPicker* canvasToolPicker() const { return canvasTool_; }
  SegmentedPicker* shapePicker() const { return shape_; }
  QCheckBox* snap() const { return snap_; }
  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }
  QToolButton* undoButton() const { return undoButton_; }
  QToolButton* redoButton() const { return redoButton_; }
  QToolButton* previousPageButton() const { return previous_; }
  QToolButton* nextPageButton() const { return next_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QWidget* scannedNotice() const { return scannedNotice_; }
  QPushButton* useBoxButton() const { return useBox_; }
  QWidget* noTextNotice() const { return noTextNotice_; }

 private:
  QWidget* makeToolRow();
  QWidget* makePageRow();
  QWidget* makeNotices();
  QToolButton* iconButton(const char* name, const char* symbol, const QString& tip, QWidget* row);

  WorkspaceContext context_;
  std::function<void(std::int64_t)> stepPage_;

  SegmentedPicker* canvasTool_ = nullptr;
  SegmentedPicker* shape_ = nullptr;
  QCheckBox* snap_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QToolButton* undoButton_ = nullptr;
  QToolButton* redoButton_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QWidget* pageDivider_ = nullptr;
  QWidget* scannedNotice_ = nullptr;
  QPushButton* useBox_ = nullptr;
  QWidget* noTextNotice_ = nullptr;
};

}  // namespace velkano
