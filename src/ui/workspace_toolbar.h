#pragma once

#include <cstdint>
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "ui/segmented_picker.h"
#include "ui/workspace_view_state.h"

namespace velkano {

// The top block of the working area's canvas column: the tool row (canvas tool, shape, snap,
// undo, redo), the zoom and page row (zoom out, Fit, zoom in, the zoom percentage, previous
// page, the page field, next page), and at most one notice about the current page. Undo and
// Redo are also window-wide shortcuts (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y), enabled exactly with
// their buttons, and so are the zoom (Ctrl+plus, Ctrl+minus, Ctrl+0 to fit) and the first and
// last page (Home, End); a focused text field keeps its own. The page field takes a typed page
// number (Return goes there).
class WorkspaceToolbar : public QWidget {
 public:
  static constexpr int pickerWidth = 140;

  // `stepPage` moves by pages, `showPage` goes to a 0-based page (clamped by the owner).
  WorkspaceToolbar(WorkspaceContext context,
                   std::function<void(std::int64_t delta)> stepPage,
                   std::function<void(std::int64_t page)> showPage,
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
  // "<shown>/<count>"; focused, it takes a page number.
  QLineEdit* pageLabel() const { return pageLabel_; }
  QLabel* zoomLabel() const { return zoomLabel_; }
  QAction* zoomInAction() const { return zoomIn_; }
  QAction* zoomOutAction() const { return zoomOut_; }
  QAction* fitAction() const { return fit_; }
  QAction* firstPageAction() const { return firstPage_; }
  QAction* lastPageAction() const { return lastPage_; }
  QLabel* polygonHint() const { return polygonHint_; }
  QWidget* scannedNotice() const { return scannedNotice_; }
  QPushButton* useBoxButton() const { return useBox_; }
  QWidget* noTextNotice() const { return noTextNotice_; }

 private:
  QWidget* makeToolRow();
  QWidget* makePageRow();
  QWidget* makeNotices();
  QToolButton* iconButton(const char* name, const char* symbol, const QString& tip, QWidget* row);
  // A window-wide shortcut action of this toolbar.
  QAction* shortcut(const char* name,
                    const QString& text,
                    const QList<QKeySequence>& keys,
                    std::function<void()> act);
  void typedPage();

  WorkspaceContext context_;
  std::function<void(std::int64_t)> stepPage_;
  std::function<void(std::int64_t)> showPage_;

  SegmentedPicker* canvasTool_ = nullptr;
  SegmentedPicker* shape_ = nullptr;
  QCheckBox* snap_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QToolButton* undoButton_ = nullptr;
  QToolButton* redoButton_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QLineEdit* pageLabel_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QAction* zoomIn_ = nullptr;
  QAction* zoomOut_ = nullptr;
  QAction* fit_ = nullptr;
  QAction* firstPage_ = nullptr;
  QAction* lastPage_ = nullptr;
  QLabel* polygonHint_ = nullptr;
  QWidget* pageDivider_ = nullptr;
  QWidget* scannedNotice_ = nullptr;
  QPushButton* useBox_ = nullptr;
  QWidget* noTextNotice_ = nullptr;
};

}  // namespace velkano
