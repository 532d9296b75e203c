/*
 * Builds the tool row, the page row and the notices above the canvas, and keeps them in step with
 * the application. Input goes outwards: controls write the shared state, call the selection store
 * or the canvas controller, or ask for a page through the two callbacks. refresh() brings
 * everything back by reading state, store, view and controller and setting text, visibility and
 * enabled flags. It uses the widgets and actions made in the constructor and has to run after each
 * change that should be seen here.
 */
#include "ui/workspace_toolbar.h"

#include <algorithm>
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

// The list follows the order of EnumCases, so a picker's index stands for the case at that place;
// the onChosen handlers and refresh() rely on this when they use caseAt and caseIndex.
template <class Enum>
std::vector<QString> titles() {
  std::vector<QString> list;
  for (Enum value : EnumCases<Enum>::all) {
    std::string_view name = title(value);
    // The size is passed along because a string_view need not end in a null character.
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

// Both page callbacks are called without a test for empty, so the caller must pass callable ones.
// stepPage takes a difference (-1 or 1), showPage a 0-based page.
WorkspaceToolbar::WorkspaceToolbar(WorkspaceContext context,
                                   std::function<void(std::int64_t)> stepPage,
                                   std::function<void(std::int64_t)> showPage,
                                   QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      stepPage_(std::move(stepPage)),
      showPage_(std::move(showPage)) {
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
  // A click leaves the keyboard focus where it was, such as in a text field or on the canvas.
  button->setFocusPolicy(Qt::NoFocus);
  // Callers pass an empty tip when a default action will supply the tooltip, or when they set the
  // accessible name themselves.
  if (!tip.isEmpty()) {
    button->setToolTip(tip);
    button->setAccessibleName(tip);
  }
  return button;
}

// Makes an action that has no button of its own and belongs to the toolbar. Disabling the returned
// action switches off its keys, which refresh() uses for the first and last page.
QAction* WorkspaceToolbar::shortcut(const char* name,
                                    const QString& text,
                                    const QList<QKeySequence>& keys,
                                    std::function<void()> act) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  // The same key twice would make the action's shortcut ambiguous (and dead).
  QList<QKeySequence> distinct;
  // Drops empty sequences, which a standard key gives where the platform has no binding, and
  // repeats: where QKeySequence::ZoomOut is Ctrl+minus, it equals the key listed explicitly and is
  // left out.
  for (const QKeySequence& key : keys) {
    if (!key.isEmpty() && !distinct.contains(key)) {
      distinct.append(key);
    }
  }
  action->setShortcuts(distinct);
  // Window-wide; a focused text field takes the keys it uses (Home, End, Ctrl+Z) first.
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, std::move(act));
  // A QAction's shortcut works only once the action has been added to a widget; being its child is
  // not enough.
  addAction(action);
  return action;
}

// Makes the tool and shape pickers, the snap box, and undo and redo. The pickers and the box write
// straight into the state, and refresh() later shows what the state holds.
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
  // clicked is emitted for the user's clicks but not for setChecked(), so refresh() can set the
  // box without writing the value back into the state.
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
  redo_->setToolTip("Redo (Ctrl+Shift+Z or Ctrl+Y)");
  // Both of the desktop's redo keys.
  redo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  redo_->setShortcutContext(Qt::WindowShortcut);
  connect(redo_, &QAction::triggered, this, [this] { context_.store.redo(); });
  addAction(redo_);

  undoButton_ = iconButton("undoButton", "arrow.uturn.backward", "", row);
  // The button takes its icon, tooltip and enabled state from the action and triggers it when
  // clicked. refresh() therefore sets only the action, and the key and the button always agree.
  undoButton_->setDefaultAction(undo_);
  layout->addWidget(undoButton_);
  redoButton_ = iconButton("redoButton", "arrow.uturn.forward", "", row);
  redoButton_->setDefaultAction(redo_);
  layout->addWidget(redoButton_);
  return row;
}

// Zoom and fit exist twice, as an action for the keys and as a button for the mouse, both calling
// the same controller method. The buttons are not tied to the actions, so a change to one must be
// made to the other as well.
QWidget* WorkspaceToolbar::makePageRow() {
  auto* row = new QWidget(this);
  QHBoxLayout* layout = rowLayout(*row, "pageRow");

  zoomOut_ = shortcut("zoomOutAction", "Zoom out",
                      {QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence::ZoomOut},
                      [this] { context_.controller.zoomOut(); });
  // Ctrl+= is listed because on many keyboards plus is the shifted = key, so zooming in works
  // without Shift.
  zoomIn_ = shortcut("zoomInAction", "Zoom in",
                     {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                      QKeySequence::ZoomIn},
                     [this] { context_.controller.zoomIn(); });
  fit_ = shortcut("fitAction", "Fit", {QKeySequence(Qt::CTRL | Qt::Key_0)},
                  [this] { context_.controller.zoomToFit(); });
  firstPage_ = shortcut("firstPageAction", "First page", {QKeySequence(Qt::Key_Home)},
                        [this] { showPage_(0); });
  // The page count is read when the key is pressed, so it fits the file open at that time.
  // refresh() disables this action while there are no pages.
  lastPage_ = shortcut("lastPageAction", "Last page", {QKeySequence(Qt::Key_End)},
                       [this] { showPage_(context_.state.pageCount() - 1); });

  QToolButton* zoomOut =
      iconButton("zoomOutButton", "minus.magnifyingglass", "Zoom out (Ctrl+minus)", row);
  connect(zoomOut, &QToolButton::clicked, this, [this] { context_.controller.zoomOut(); });
  layout->addWidget(zoomOut);
  auto* fit = new QToolButton(row);
  fit->setObjectName("fitButton");
  fit->setText("Fit");
  fit->setToolTip("Fit the page (Ctrl+0)");
  fit->setAutoRaise(true);
  fit->setFocusPolicy(Qt::NoFocus);
  connect(fit, &QToolButton::clicked, this, [this] { context_.controller.zoomToFit(); });
  layout->addWidget(fit);
  QToolButton* zoomIn =
      iconButton("zoomInButton", "plus.magnifyingglass", "Zoom in (Ctrl+plus)", row);
  connect(zoomIn, &QToolButton::clicked, this, [this] { context_.controller.zoomIn(); });
  layout->addWidget(zoomIn);
  zoomLabel_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, row);
  zoomLabel_->setObjectName("zoomLabel");
  zoomLabel_->setFont(UiStyle::monospacedFont(TextStyle::caption));
  zoomLabel_->setToolTip("Zoom");
  // Room for "800%" so the row does not shift as the zoom changes.
  zoomLabel_->setMinimumWidth(zoomLabel_->fontMetrics().horizontalAdvance("800%") + 2);
  zoomLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(zoomLabel_);

  auto* divider = new QFrame(row);
  divider->setObjectName("pageDivider");
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(18);
  UiStyle::setColor(*divider, UiColor::separator);
  layout->addWidget(divider);
  // Kept as a member because refresh() hides the divider together with the page controls.
  pageDivider_ = divider;

  previous_ = iconButton("previousPageButton", "chevron.up", "", row);
  // iconButton() was given no tip and so set no name; without this line a screen reader would have
  // only an icon.
  previous_->setAccessibleName("Previous page");
  connect(previous_, &QToolButton::clicked, this, [this] { stepPage_(-1); });
  layout->addWidget(previous_);
  // The page label is a field: it shows "<shown>/<count>" and takes a typed page number.
  pageLabel_ = new QLineEdit(row);
  pageLabel_->setObjectName("pageLabel");
  pageLabel_->setFont(UiStyle::monospacedFont(TextStyle::caption));
  pageLabel_->setFrame(false);
  pageLabel_->setAlignment(Qt::AlignCenter);
  // The starting width; refresh() widens the field when the page text needs more.
  pageLabel_->setFixedWidth(44);
  pageLabel_->setToolTip("Type a page number and press Return");
  pageLabel_->setAccessibleName("Page");
  pageLabel_->setAutoFillBackground(false);
  // A changed copy of the palette with a clear background, so that the frameless field looks like
  // a plain label in the row.
  QPalette clear = pageLabel_->palette();
  clear.setColor(QPalette::Base, Qt::transparent);
  pageLabel_->setPalette(clear);
  // QLineEdit emits returnPressed before editingFinished, so typedPage() reads the typed text
  // before the handler below asks for an update.
  connect(pageLabel_, &QLineEdit::returnPressed, this, [this] { typedPage(); });
  // Left without Return: the field shows the page again.
  connect(pageLabel_, &QLineEdit::editingFinished, this, [this] { context_.viewChanged(); });
  layout->addWidget(pageLabel_);
  next_ = iconButton("nextPageButton", "chevron.down", "", row);
  next_->setAccessibleName("Next page");
  connect(next_, &QToolButton::clicked, this, [this] { stepPage_(1); });
  layout->addWidget(next_);
  layout->addStretch(1);
  return row;
}

// Makes both notices and the polygon hint in one column without spacing, so hidden ones leave no
// gap. Which of them show is decided in refresh().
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
  // Only switches the tool. The notice itself stays while the page looks scanned; refresh() hides
  // just this button once the box tool is on.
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

  // How a polygon is drawn, while the polygon shape is chosen.
  polygonHint_ = UiStyle::label(
      "Polygon: click to add corners; double-click or press Return to finish, Escape to cancel.",
      TextStyle::caption, UiColor::secondary, notices);
  polygonHint_->setObjectName("polygonHint");
  polygonHint_->setWordWrap(true);
  column->addWidget(polygonHint_);
  return notices;
}

// Turns the typed 1-based number into a 0-based page: "7/12" and " 7 " both ask for page 6. The
// number is not checked against the page count here, so showPage_ also receives pages outside the
// document.
void WorkspaceToolbar::typedPage() {
  // The number before any "/" (the field may still show "<shown>/<count>").
  const QString typed = pageLabel_->text().section('/', 0, 0).trimmed();
  // Stays false for empty text, for letters and for a number too large for the type; no page is
  // then requested.
  bool number = false;
  const qlonglong page = typed.toLongLong(&number);
  // Done after the text has been read, because losing the focus emits editingFinished and so calls
  // viewChanged(). It is needed because refresh() leaves the field alone while it has the focus,
  // and the typed text would stay.
  pageLabel_->clearFocus();
  if (number && context_.state.pageCount() > 0) {
    showPage_(static_cast<std::int64_t>(page) - 1);
  }
  // Also called when nothing valid was typed, so that the field can return to the current page.
  context_.viewChanged();
}

// Sets every control from the current values and changes neither state nor store, so repeated
// calls give the same result.
void WorkspaceToolbar::refresh() {
  const AppState& state = context_.state;
  const SelectionStore& store = context_.store;
  const std::int64_t page = context_.view.currentPage;
  const bool previewShown = state.regionPreviewURL().has_value();
  const bool boxTool = state.canvasTool() == CanvasTool::box;

  canvasTool_->setSelected(caseIndex(state.canvasTool()));
  // The tool cannot be changed during a run; the "Use Box" button below is disabled by the same
  // test, as it writes the same value.
  canvasTool_->setEnabled(!state.isRunning());
  shape_->setSelected(caseIndex(state.regionTool()));
  // Shape and snap matter only for drawing regions, so they are hidden with any other tool.
  shape_->setVisible(boxTool);
  snap_->setChecked(state.snapToText());
  snap_->setVisible(boxTool);
  // Needs a step to undo and no open preview. As this is the action, Ctrl+Z and the button are
  // switched off together.
  undo_->setEnabled(store.undoDepth() > 0 && !previewShown);
  redo_->setEnabled(store.redoDepth() > 0 && !previewShown);

  // A file without pages to show (unreadable, or locked by a password) has no page field.
  const bool pages = state.pageCount() > 0;
  // The casts give the list one element type, since the controls are of different classes.
  for (QWidget* control : {static_cast<QWidget*>(pageDivider_), static_cast<QWidget*>(previous_),
                           static_cast<QWidget*>(pageLabel_), static_cast<QWidget*>(next_)}) {
    control->setVisible(pages);
  }
  const QString pageText =
      QString::fromStdString(WorkspaceFigures::pageLabel(page, state.pageCount()));
  // What is being typed stays until Return or the field is left.
  if (!pageLabel_->hasFocus() && pageLabel_->text() != pageText) {
    pageLabel_->setText(pageText);
  }
  // As wide as its text (at least 44), not stretched over the row.
  pageLabel_->setFixedWidth(
      std::max(44, pageLabel_->fontMetrics().horizontalAdvance(pageText) + 12));
  // Without this the Home and End keys would still ask for a page in a file that has none.
  firstPage_->setEnabled(pages);
  lastPage_->setEnabled(pages);
  // Empty when the controller has no scale to give; the label is then cleared and hidden. A scale
  // of 1.25 is shown as "125%".
  const std::optional<double> scale = context_.controller.scaleFactor();
  zoomLabel_->setText(scale ? QString::fromStdString(WorkspaceFigures::percentText(*scale))
                            : QString());
  // No page shown, no zoom to tell.
  zoomLabel_->setVisible(pages && scale.has_value());
  // At either end the button stays visible but is disabled, so the row does not shift while
  // paging.
  previous_->setEnabled(WorkspaceFigures::canStepBack(page));
  next_->setEnabled(WorkspaceFigures::canStepForward(page, state.pageCount()));

  // One value decides both notices below, so they can never show together.
  const WorkspaceFigures::Notice notice =
      WorkspaceFigures::notice(state.isScannedPage(page), state.canvasTool(),
                               WorkspaceFigures::lacksTextLayer(page, state.pageTextCounts()));
  scannedNotice_->setVisible(notice == WorkspaceFigures::Notice::scannedPage);
  useBox_->setVisible(!boxTool);
  useBox_->setEnabled(!state.isRunning());
  noTextNotice_->setVisible(notice == WorkspaceFigures::Notice::noTextLayer);
  // Independent of the notice above: on a scanned page the hint can stand below the scanned
  // notice. It is hidden during a preview.
  polygonHint_->setVisible(boxTool && state.regionTool() == RegionTool::polygon && !previewShown);
}

}  // namespace velkano
