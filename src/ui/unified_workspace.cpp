/*
 * Lays out the working area, a toolbar above the page canvas with a resizable side panel next to
 * them, and ties these parts to the shared AppState. Changes ask for scheduleRefresh(), which
 * folds them into one queued refresh(). That hands the canvas a new description, runs the
 * reactions to state values that differ from the copy in seen_, and then updates the toolbar, the
 * side panel and the delete alert. The parts share view_ and controller_ through a
 * WorkspaceContext. Several windows may watch one state, so one-off requests are carried out only
 * where serving() is true.
 */
#include "ui/unified_workspace.h"

#include <cmath>
#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/number_text.h"
#include "state/search_term.h"
#include "ui/ui_style.h"
#include "ui/workspace_figures.h"

namespace velkano {

UnifiedWorkspace::UnifiedWorkspace(AppState& state, std::function<bool()> serving, QWidget* parent)
    : QWidget(parent), state_(state), store_(state.selectionStore), serving_(std::move(serving)) {
  setObjectName("unifiedWorkspace");
  WorkspaceContext context{state_,
                           store_,
                           controller_,
                           view_,
                           [this] { commitTypedTerm(); },
                           [this] { scheduleRefresh(); }};

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);

  auto* column = new QWidget(this);
  column->setObjectName("canvasColumn");
  auto* blocks = new QVBoxLayout(column);
  blocks->setContentsMargins(0, 0, 0, 0);
  blocks->setSpacing(8);
  toolbar_ = new WorkspaceToolbar(
      context, [this](std::int64_t delta) { stepPage(delta); },
      [this](std::int64_t page) { showPage(page); }, column);
  blocks->addWidget(toolbar_);
  canvasBox_ = new RoundedPanel(QApplication::palette().color(QPalette::Base),
                                UiStyle::color(UiColor::separator), 8, column);
  canvasBox_->setObjectName("canvasBox");
  auto* inside = new QVBoxLayout(canvasBox_);
  // The outline stays visible around the page view.
  inside->setContentsMargins(1, 1, 1, 1);
  // The side panel does not exist yet at this point. The canvas callbacks that lead to a refresh
  // only queue it, so refresh() can't run before the constructor is done.
  canvas_ = description().makeView(canvasBox_);
  canvas_->setObjectName("canvas");
  canvas_->setFocusPolicy(Qt::ClickFocus);
  inside->addWidget(canvas_);
  // The zoom label follows every zoom (buttons, keys, the wheel, fitting).
  connect(canvas_->pdfView, &PageView::scaleChanged, this, [this] { scheduleRefresh(); });
  blocks->addWidget(canvasBox_, 1);
  row->addWidget(column, 1);

  resizeHandle_ = new ResizeHandle(this);
  resizeHandle_->onDrag = [this](double translation) { resizePanel(translation); };
  resizeHandle_->onEnd = [this] { endPanelResize(); };
  row->addWidget(resizeHandle_);

  sidePanel_ = new SidePanel(
      context, [this] { togglePreview(); }, [this] { startExport(); }, this);
  row->addWidget(sidePanel_);
  showPanelWidth();
  // The starting point for runReactions(): what the state holds now is not treated as a change.
  seen_ = current();
}

UnifiedWorkspace::~UnifiedWorkspace() {
  // The parts hold this object's view state and controller: they go first.
  delete deleteAlert_;
  // Left to the QWidget destructor, the children would be deleted after view_ and controller_,
  // because members are destroyed as soon as this body ends.
  delete sidePanel_;
  delete resizeHandle_;
  delete canvasBox_;
  delete toolbar_;
}

bool UnifiedWorkspace::serving() const {
  // A workspace given no predicate counts as serving.
  return !serving_ || serving_();
}

// Derived values.

bool UnifiedWorkspace::currentPageLacksTextLayer() const {
  return WorkspaceFigures::lacksTextLayer(view_.currentPage, state_.pageTextCounts());
}

bool UnifiedWorkspace::hasPendingTermText() const {
  return WorkspaceFigures::hasPendingTermText(view_.newTermText);
}

bool UnifiedWorkspace::hasExportableContent() const {
  return WorkspaceFigures::hasExportableContent(
      state_.hasSelectedHits(), store_.activeSelections().size(), view_.newTermText);
}

// The canvas.

RegionPDFView UnifiedWorkspace::description() {
  // Gathers everything the canvas needs from the state, the store and the view, afresh for each
  // refresh. While a preview is up it takes the input's place as the document, with overlays and
  // editing off.
  const bool previewShown = state_.regionPreviewURL().has_value();
  RegionPDFView d;
  d.documentURL = previewShown ? state_.regionPreviewURL() : state_.inputURL();
  d.selections = store_.selections();
  d.hits = state_.termHits();
  d.selectedHitIDs =
      std::unordered_set<UUID>(state_.selectedHitIDs().begin(), state_.selectedHitIDs().end());
  d.focusedHitID = state_.focusedHitID();
  d.tool = state_.regionTool();
  d.snapToText = state_.snapToText();
  d.editable = !previewShown && state_.canvasTool() == CanvasTool::box;
  d.showOverlays = !previewShown;
  d.canvasTool = state_.canvasTool();
  d.escapeEnabled = state_.canvasEscapeEnabled();
  d.controller = &controller_;
  d.onCommit = [this](std::vector<RegionSelection> selections) { store_.add(selections); };
  d.onSelectHit = [this](const TermHit& hit) { selectHit(hit); };
  // The canvas can call this while it is being updated, so currentPage may change in the middle of
  // refresh().
  d.onPageChanged = [this](std::int64_t index) {
    view_.currentPage = index;
    scheduleRefresh();
  };
  d.onSearchSelection = [this](const std::string& text) { state_.addTerm(text); };
  d.onRedactSelection = [this] { redactSelectedText(); };
  d.onSelectionAvailability = [this](bool search, bool redact) {
    // Only the serving window's canvas speaks for the menu commands: two canvases writing
    // the one pair of flags would flip them back and forth without end.
    if (!serving()) {
      return;
    }
    // Each refresh makes the canvas report again; a report that changes nothing leaves the state
    // untouched.
    if (state_.canSearchSelection() != search) {
      state_.canSearchSelection = search;
    }
    if (state_.canRedactSelection() != redact) {
      state_.canRedactSelection = redact;
    }
  };
  return d;
}

// Refreshing and reactions.

void UnifiedWorkspace::scheduleRefresh() {
  // However many changes arrive before the event loop runs, one refresh answers them together.
  if (refreshQueued_) {
    return;
  }
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the refresh, not after it: a change made during refresh() can then queue
        // another run instead of being dropped.
        refreshQueued_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void UnifiedWorkspace::becameServing() {
  // The refresh hands the canvas its callbacks again, which forces a report.
  scheduleRefresh();
}

UnifiedWorkspace::Seen UnifiedWorkspace::current() const {
  // The values are matched by position, so they have to follow the order in which Seen declares
  // its members.
  return Seen{state_.inputURL(),
              state_.jumpRequest(),
              state_.searchSelectionRequest(),
              state_.redactSelectionRequest(),
              state_.regionPreviewURL(),
              state_.canvasTool(),
              state_.canvasEscapeEnabled(),
              state_.focusedHitID()};
}

void UnifiedWorkspace::refresh() {
  ++refreshCount_;
  // Off screen nothing is updated; appear() catches up with the state when the workspace is shown
  // again.
  if (!onScreen_) {
    return;
  }
  // A preview shown or left keeps the page in view: the canvas, given the other document,
  // reports its first page, which must not become the current one.
  const std::int64_t shownPage = view_.currentPage;
  // Has to be worked out before runReactions(), which overwrites seen_. A change of input file
  // does not count as a toggle, because the new document starts at its first page.
  const bool previewToggled =
      state_.regionPreviewURL() != seen_.regionPreviewURL && state_.inputURL() == seen_.inputURL;
  // The canvas gets its document before the reactions run, since they may send it to a page of
  // that document. If a preview opens at page index 7, the canvas may report 0 here; 7 is put back
  // below and the preview reaction then goes to it.
  description().update(*canvas_);
  if (previewToggled) {
    view_.currentPage = shownPage;
  }
  runReactions();
  // The toolbar and panel follow the reactions, so they show the page and the expanded terms the
  // reactions have just set.
  toolbar_->refresh();
  showPanelWidth();
  sidePanel_->refresh();
  if (pendingReveal_) {
    // Copied and cleared before the call, so a reveal asked for while scrolling would not be wiped
    // out.
    const UUID term = *pendingReveal_;
    pendingReveal_.reset();
    sidePanel_->scrollToTerm(term);
  }
  syncDeleteAlert();
}

void UnifiedWorkspace::runReactions() {
  // In declaration order; each value is noted before its reaction runs.
  if (state_.inputURL() != seen_.inputURL) {
    seen_.inputURL = state_.inputURL();
    view_.currentPage = 0;
  }
  // Serving a jump clears the request in the state, which the next refresh sees as one more
  // change. It notes the empty value and handleJumpRequest() returns at once; the same page can
  // then be asked for again.
  if (state_.jumpRequest() != seen_.jumpRequest) {
    seen_.jumpRequest = state_.jumpRequest();
    handleJumpRequest();
  }
  if (state_.searchSelectionRequest() != seen_.searchSelectionRequest) {
    // Noted in every window that refreshes, not just the serving one, so a window that starts
    // serving later does not carry out an old request.
    seen_.searchSelectionRequest = state_.searchSelectionRequest();
    if (serving()) {
      searchSelectedText();
    }
  }
  if (state_.redactSelectionRequest() != seen_.redactSelectionRequest) {
    seen_.redactSelectionRequest = state_.redactSelectionRequest();
    if (serving() && state_.canRedactSelection()) {
      redactSelectedText();
    }
  }
  if (state_.regionPreviewURL() != seen_.regionPreviewURL) {
    seen_.regionPreviewURL = state_.regionPreviewURL();
    // Only leaving a preview fits the page again; entering one keeps the zoom.
    if (!seen_.regionPreviewURL) {
      controller_.zoomToFit();
    }
    // The preview (or the input again) at the page that was shown.
    view_.currentPage = WorkspaceFigures::jumpTarget(view_.currentPage, state_.pageCount());
    controller_.goToPage(view_.currentPage);
    updateEscapeHandler();
  }
  if (state_.canvasTool() != seen_.canvasTool) {
    seen_.canvasTool = state_.canvasTool();
    // This clears the preview URL after its check above has run, so the way back to the input is
    // handled by a later refresh.
    exitPreviewIfShowing();
  }
  if (state_.canvasEscapeEnabled() != seen_.canvasEscapeEnabled) {
    seen_.canvasEscapeEnabled = state_.canvasEscapeEnabled();
    updateEscapeHandler();
  }
  if (state_.focusedHitID() != seen_.focusedHitID) {
    seen_.focusedHitID = state_.focusedHitID();
    revealFocusedHitTerm(seen_.focusedHitID);
  }
}

void UnifiedWorkspace::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. They are passed over, so only a real show or hide by the program starts or ends the
  // on-screen state.
  if (!event->spontaneous() && !onScreen_) {
    appear();
  }
}

void UnifiedWorkspace::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous() && onScreen_) {
    leave();
  }
}

void UnifiedWorkspace::appear() {
  onScreen_ = true;
  // Reactions answer changes from now on, not the values found at appearance.
  seen_ = current();
  // The canvas needs its document before a waiting jump can go to a page. The jump is served by a
  // direct call, because seen_ already holds the request and runReactions() would find no change.
  description().update(*canvas_);
  // A jump posted before the working area was on screen is served now.
  handleJumpRequest();
  controller_.setEscapeHandler(nullptr);
  refresh();
}

void UnifiedWorkspace::leave() {
  // A refresh still in the queue then returns without touching the parts.
  onScreen_ = false;
  controller_.setEscapeHandler(nullptr);
  // The menu commands go grey, unless another window's canvas speaks for them.
  if (serving()) {
    state_.canSearchSelection = false;
    state_.canRedactSelection = false;
  }
}

// Operations.

void UnifiedWorkspace::handleJumpRequest() {
  // A window that is not serving leaves the request in the state for the one that is.
  if (!serving() || !state_.jumpRequest()) {
    return;
  }
  const std::int64_t page = WorkspaceFigures::jumpTarget(*state_.jumpRequest(), state_.pageCount());
  view_.currentPage = page;
  controller_.goToPage(page);
  // Each request is served once.
  state_.jumpRequest = std::nullopt;
  scheduleRefresh();
}

void UnifiedWorkspace::stepPage(std::int64_t delta) {
  const std::optional<std::int64_t> page =
      WorkspaceFigures::steppedPage(view_.currentPage, delta, state_.pageCount());
  // No page comes back when the step can't be made, and the view then stays where it is.
  if (!page) {
    return;
  }
  view_.currentPage = *page;
  controller_.goToPage(*page);
  scheduleRefresh();
}

void UnifiedWorkspace::showPage(std::int64_t page) {
  if (state_.pageCount() <= 0) {
    return;
  }
  view_.currentPage = WorkspaceFigures::jumpTarget(page, state_.pageCount());
  controller_.goToPage(view_.currentPage);
  scheduleRefresh();
}

// Handles a hit chosen on the canvas. focusedFromPanel is not set here, unlike for a click in the
// panel, so the reaction to the new focus expands the hit's term and scrolls the panel to it.
void UnifiedWorkspace::selectHit(const TermHit& hit) {
  state_.focusedHitID = hit.id;
  state_.previewPage = hit.pageIndex;
  view_.currentPage = hit.pageIndex;
  controller_.goToPage(hit.pageIndex);
  scheduleRefresh();
}

void UnifiedWorkspace::searchSelectedText() {
  // The selection is cleared only once its text has been handed over as a term. Without usable
  // text it stays on the page and the status line tells the user what to select.
  if (std::optional<std::string> text = controller_.selectedSearchText()) {
    state_.addTerm(*text);
    controller_.clearSelection();
    return;
  }
  state_.status = "Select a single word or phrase (one line, up to 40 characters).";
}

void UnifiedWorkspace::redactSelectedText() {
  // The controller clears the text selection itself.
  const std::vector<RegionSelection> regions = controller_.selectionRegions();
  if (regions.empty()) {
    state_.status = "Select text on the page first. Use Box for pages with no text layer.";
    return;
  }
  store_.add(regions);
  state_.status = "Added " +
                  NumberText::counted(static_cast<std::int64_t>(regions.size()), "region selection",
                                      "region selections") +
                  " from the text selection.";
}

// Escape leaves the preview only while a preview is shown and canvas escape is enabled, so this
// runs again when either value changes.
void UnifiedWorkspace::updateEscapeHandler() {
  if (state_.canvasEscapeEnabled() && state_.regionPreviewURL()) {
    controller_.setEscapeHandler([this] { state_.exitPreview(); });
  } else {
    controller_.setEscapeHandler(nullptr);
  }
}

void UnifiedWorkspace::exitPreviewIfShowing() {
  if (state_.regionPreviewURL()) {
    state_.exitPreview();
  }
}

void UnifiedWorkspace::showPanelWidth() {
  // Rounds where a plain cast would cut off: 320.6 gives 321 pixels, not 320. The stored width
  // keeps its fraction.
  sidePanel_->setFixedWidth(static_cast<int>(std::lround(view_.panelWidth)));
}

void UnifiedWorkspace::resizePanel(double translation) {
  if (!view_.panelDragStart) {
    // Kept for the whole drag, as the translation counts from the drag's start. Reports of 10 and
    // then 20 mean 20 in all; added to the latest width they would make 30.
    view_.panelDragStart = view_.panelWidth;
  }
  view_.panelWidth = WorkspaceFigures::draggedPanelWidth(*view_.panelDragStart, translation);
  showPanelWidth();
  scheduleRefresh();
}

void UnifiedWorkspace::endPanelResize() {
  // Without this the next drag would start from the width the last one began with.
  view_.panelDragStart.reset();
}

void UnifiedWorkspace::confirmDeleteRegion() {
  if (view_.pendingDeleteSelectionID) {
    store_.remove(*view_.pendingDeleteSelectionID);
  }
  view_.pendingDeleteSelectionID.reset();
  scheduleRefresh();
}

void UnifiedWorkspace::cancelDeleteRegion() {
  view_.pendingDeleteSelectionID.reset();
  scheduleRefresh();
}

// Keeps the alert in step with pendingDeleteSelectionID: an id without an alert opens one, an
// alert without an id is closed. When both or neither are present nothing happens, so it can run
// on every refresh.
void UnifiedWorkspace::syncDeleteAlert() {
  if (view_.pendingDeleteSelectionID && !deleteAlert_) {
    auto* box = new QMessageBox(this);
    box->setObjectName("deleteRegionAlert");
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Delete this region?");
    box->setTextFormat(Qt::PlainText);
    box->setText("Delete this region?");
    box->setInformativeText("The region will be removed from the list and from export.");
    QPushButton* remove = box->addButton("Delete", QMessageBox::DestructiveRole);
    remove->setObjectName("deleteButton");
    QPushButton* cancel = box->addButton("Cancel", QMessageBox::RejectRole);
    cancel->setObjectName("cancelButton");
    // Escape and Return both lead to Cancel; deleting takes a deliberate press of the other
    // button.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    deleteAlert_ = box;
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
      const bool confirmed = box->clickedButton() == remove;
      box->deleteLater();
      // The branch below may have let go of this box already, and a newer one could be in its
      // place; only the pointer to this box is cleared.
      if (deleteAlert_ == box) {
        deleteAlert_ = nullptr;
      }
      // Any way of closing the alert clears the pending region.
      if (confirmed) {
        confirmDeleteRegion();
      } else {
        cancelDeleteRegion();
      }
    });
    // open() returns at once; the answer arrives through the finished signal above.
    box->open();
  } else if (!view_.pendingDeleteSelectionID && deleteAlert_) {
    QMessageBox* box = deleteAlert_;
    // Cleared before reject(), which emits finished right away. The handler then finds no clicked
    // Delete button and takes the cancel path, where the id is already empty.
    deleteAlert_ = nullptr;
    box->reject();
  }
}

void UnifiedWorkspace::commitTypedTerm() {
  const std::string term = SearchTerm::trimmedText(view_.newTermText);
  if (term.empty()) {
    // What was typed stays, spaces included.
    return;
  }
  state_.addTerm(term);
  // Cleared also when the state refused a term it already has.
  view_.newTermText.clear();
  scheduleRefresh();
}

void UnifiedWorkspace::togglePreview() {
  if (!state_.regionPreviewURL()) {
    // Comes before the preview is asked for, so a term still in the entry field is part of the
    // state it is made from.
    commitTypedTerm();
    state_.generatePreview();
  } else {
    state_.exitPreview();
  }
}

void UnifiedWorkspace::startExport() {
  // A term still being typed becomes a term (with its rescan) before the plan is built.
  commitTypedTerm();
  state_.exportRedacted();
}

// Finds the focused hit, then the term it belongs to, and expands that term in the panel. A hit
// carries its term's text rather than an id, so the match is made with sameText() and the first
// matching term wins.
void UnifiedWorkspace::revealFocusedHitTerm(const std::optional<UUID>& focused) {
  // Chosen in the panel itself: its row is where the user clicked, and stays there.
  const bool fromPanel = focused && view_.focusedFromPanel == focused;
  // Used up by this one change of focus, so the same hit chosen later on the canvas does scroll
  // the panel.
  view_.focusedFromPanel.reset();
  if (!focused) {
    return;
  }
  const TermHit* hit = nullptr;
  for (const TermHit& candidate : state_.termHits()) {
    if (candidate.id == *focused) {
      hit = &candidate;
      break;
    }
  }
  // The focused id may belong to no current hit; there is then no term to show.
  if (hit == nullptr) {
    return;
  }
  for (const SearchTerm& term : state_.searchTerms()) {
    if (SearchTerm::sameText(term.text, hit->term)) {
      view_.expandedTermIDs.insert(term.id);
      if (fromPanel) {
        return;
      }
      // Centred once the panel shows the row expanded (a term without a row only expands).
      pendingReveal_ = term.id;
      scheduleRefresh();
      return;
    }
  }
}

}  // namespace velkano
