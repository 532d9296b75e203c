#include "ui/workspace_toolbar.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "canvas/region_overlay_view.h"
#include "canvas/region_pdf_controller.h"
#include "model/raw_value.h"
#include "state/app_state.h"
#include "ui/ui_style.h"
#include "ui/workspace_figures.h"

namespace velkano {

namespace {

template <class Enum>
std::vector<QString> titles() {
  std::vector<QString> list;
  for (Enum value : EnumCases<Enum>::all) {
    std::string_view name = title(value);
    list.push_back(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  return list;
}

// A row of the toolbar or a notice, its controls 8 apart.
QHBoxLayout* rowLayout(QWidget& row, const char* name) {
  row.setObjectName(name);
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  return layout;
}

// A notice's text holds at most two lines, the second ending in "…" when it needs more.
constexpr int noticeLines = 2;

}  // namespace

WorkspaceToolbar::WorkspaceToolbar(WorkspaceContext context,
                                   std::function<void(std::int64_t)> stepPage,
                                   QWidget* parent)
    : QWidget(parent), context_(std::move(context)), stepPage_(std::move(stepPage)) {
  setObjectName("workspaceToolbar");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(makeToolRow());
  column->addWidget(makePageRow());
  column->addWidget(makeNotices());
}

QToolButton* WorkspaceToolbar::iconButton(const char* name,
                                          const char* symbol,
                                          const QString& tip,
                                          QWidget* row) {
  auto* button = new QToolButton(row);
  button->setObjectName(name);
  button->setIcon(UiStyle::symbol(symbol));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  if (!tip.isEmpty()) {
    button->setToolTip(tip);
    button->setAccessibleName(tip);
  }
  return button;
}

QWidget* WorkspaceToolbar::makeToolRow() {
  auto* row = new QWidget(this);
  QHBoxLayout* layout = rowLayout(*row, "toolRow");

  canvasTool_ = new SegmentedPicker("Canvas tool", titles<CanvasTool>(), pickerWidth, row);
  canvasTool_->setObjectName("canvasToolPicker");
  canvasTool_->onChosen = [this](int index) {
    context_.state.canvasTool = caseAt<CanvasTool>(index);
  };
  layout->addWidget(canvasTool_);

  shape_ = new SegmentedPicker("Shape", titles<RegionTool>(), pickerWidth, row);
  shape_->setObjectName("shapePicker");
  shape_->setToolTip("Rectangle or polygon region");
  shape_->onChosen = [this](int index) { context_.state.regionTool = caseAt<RegionTool>(index); };
  layout->addWidget(shape_);

  snap_ = new QCheckBox("Snap", row);
  snap_->setObjectName("snapToggle");
  snap_->setFocusPolicy(Qt::NoFocus);
  snap_->setToolTip("Snap the rectangle to nearby text lines");
  connect(snap_, &QCheckBox::clicked, this,
          [this](bool checked) { context_.state.snapToText = checked; });
  layout->addWidget(snap_);
  layout->addStretch(1);

  // Window-wide shortcuts; a focused text field takes its own Ctrl+Z first.
  undo_ = new QAction(UiStyle::symbol("arrow.uturn.backward"), "Undo", this);
  undo_->setObjectName("undoAction");
  undo_->setToolTip("Undo (Ctrl+Z)");
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  undo_->setShortcutContext(Qt::WindowShortcut);
  connect(undo_, &QAction::triggered, this, [this] { context_.store.undo(); });
  addAction(undo_);
  redo_ = new QAction(UiStyle::symbol("arrow.uturn.forward"), "Redo", this);
  redo_->setObjectName("redoAction");
  redo_->setToolTip("Redo (Ctrl+Shift+Z)");
  redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  redo_->setShortcutContext(Qt::WindowShortcut);
  connect(redo_, &QAction::triggered, this, [this] { context_.store.redo(); });
  addAction(redo_);

  undoButton_ = iconButton("undoButton", "arrow.uturn.backward", "", row);
  undoButton_->setDefaultAction(undo_);
  layout->addWidget(undoButton_);
  redoButton_ = iconButton("redoButton", "arrow.uturn.forward", "", row);
  redoButton_->setDefaultAction(redo_);
  layout->addWidget(redoButton_);
  return row;
}

QWidget* WorkspaceToolbar::makePageRow() {
  auto* row = new QWidget(this);
  QHBoxLayout* layout = rowLayout(*row, "pageRow");

  QToolButton* zoomOut = iconButton("zoomOutButton", "minus.magnifyingglass", "Zoom out", row);
  connect(zoomOut, &QToolButton::clicked, this, [this] { context_.controller.zoomOut(); });
  layout->addWidget(zoomOut);
  auto* fit = new QToolButton(row);
  fit->setObjectName("fitButton");
  fit->setText("Fit");
  fit->setAutoRaise(true);
  fit->setFocusPolicy(Qt::NoFocus);
  connect(fit, &QToolButton::clicked, this, [this] { context_.controller.zoomToFit(); });
  layout->addWidget(fit);
  QToolButton* zoomIn = iconButton("zoomInButton", "plus.magnifyingglass", "Zoom in", row);
  connect(zoomIn, &QToolButton::clicked, this, [this] { context_.controller.zoomIn(); });
  layout->addWidget(zoomIn);

  auto* divider = new QFrame(row);
  divider->setObjectName("pageDivider");
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(18);
  UiStyle::setColor(*divider, UiColor::separator);
  layout->addWidget(divider);
  pageDivider_ = divider;

  previous_ = iconButton("previousPageButton", "chevron.up", "", row);
  previous_->setAccessibleName("Previous page");
  connect(previous_, &QToolButton::clicked, this, [this] { stepPage_(-1); });
  layout->addWidget(previous_);
  pageLabel_ = UiStyle::label("", TextStyle::caption, UiColor::primary, row);
  pageLabel_->setObjectName("pageLabel");
  pageLabel_->setFont(UiStyle::monospacedFont(TextStyle::caption));
  pageLabel_->setMinimumWidth(44);
  pageLabel_->setAlignment(Qt::AlignCenter);
  layout->addWidget(pageLabel_);
  next_ = iconButton("nextPageButton", "chevron.down", "", row);
  next_->setAccessibleName("Next page");
  connect(next_, &QToolButton::clicked, this, [this] { stepPage_(1); });
  layout->addWidget(next_);
  layout->addStretch(1);
  return row;
}

QWidget* WorkspaceToolbar::makeNotices() {
  auto* notices = new QWidget(this);
  notices->setObjectName("pageNotices");
  auto* column = new QVBoxLayout(notices);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  scannedNotice_ = new QWidget(notices);
  QHBoxLayout* row = rowLayout(*scannedNotice_, "scannedPageNotice");
  QWidget* label = UiStyle::symbolLabel(
      "photo.on.rectangle.angled",
      "This looks like a scanned page. Words may not line up — draw a box over what you want to "
      "hide.",
      TextStyle::caption, UiColor::secondary, scannedNotice_, noticeLines);
  row->addWidget(label, 0, Qt::AlignTop);
  useBox_ = UiStyle::button("Use Box", false, true, scannedNotice_);
  useBox_->setObjectName("useBoxButton");
  useBox_->setToolTip("Draw a rectangle or polygon over the visible content");
  connect(useBox_, &QPushButton::clicked, this,
          [this] { context_.state.canvasTool = CanvasTool::box; });
  row->addWidget(useBox_, 0, Qt::AlignTop);
  row->addStretch(1);
  column->addWidget(scannedNotice_);

  noTextNotice_ = UiStyle::symbolLabel(
      "exclamationmark.triangle",
      "No text layer on this page — switch to Box and draw over the scanned content.",
      TextStyle::caption, UiColor::secondary, notices, noticeLines);
  noTextNotice_->setObjectName("noTextLayerNotice");
  column->addWidget(noTextNotice_);
  return notices;
}

void WorkspaceToolbar::refresh() {
  const AppState& state = context_.state;
  const SelectionStore& store = context_.store;
  const std::int64_t page = context_.view.currentPage;
  const bool previewShown = state.regionPreviewURL().has_value();
  const bool boxTool = state.canvasTool() == CanvasTool::box;

  canvasTool_->setSelected(caseIndex(state.canvasTool()));
  canvasTool_->setEnabled(!state.isRunning());
  shape_->setSelected(caseIndex(state.regionTool()));
  shape_->setVisible(boxTool);
  snap_->setChecked(state.snapToText());
  snap_->setVisible(boxTool);
  undo_->setEnabled(store.undoDepth() > 0 && !previewShown);
  redo_->setEnabled(store.redoDepth() > 0 && !previewShown);

  // A file without pages to show (unreadable, or locked by a password) has no page field.
  const bool pages = state.pageCount() > 0;
  for (QWidget* control : {static_cast<QWidget*>(pageDivider_), static_cast<QWidget*>(previous_),
                           static_cast<QWidget*>(pageLabel_), static_cast<QWidget*>(next_)}) {
    control->setVisible(pages);
  }
  pageLabel_->setText(QString::fromStdString(WorkspaceFigures::pageLabel(page, state.pageCount())));
  previous_->setEnabled(WorkspaceFigures::canStepBack(page));
  next_->setEnabled(WorkspaceFigures::canStepForward(page, state.pageCount()));

  const WorkspaceFigures::Notice notice =
      WorkspaceFigures::notice(state.isScannedPage(page), state.canvasTool(),
                               WorkspaceFigures::lacksTextLayer(page, state.pageTextCounts()));
  scannedNotice_->setVisible(notice == WorkspaceFigures::Notice::scannedPage);
  useBox_->setVisible(!boxTool);
  useBox_->setEnabled(!state.isRunning());
  noTextNotice_->setVisible(notice == WorkspaceFigures::Notice::noTextLayer);
}

}  // namespace velkano
