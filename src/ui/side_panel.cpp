/*
 * Builds the panel's fixed parts once and then fills them from the state at every refresh(). The
 * constructor leaves out the style box, which the first refresh() makes and later ones replace
 * when its identity changes, so refresh() has to run before the panel is complete. User actions
 * leave through the two functions passed in or through the shared view state, whose help flag
 * syncHelpPopover() keeps in step with the popover on screen.
 */
#include "ui/side_panel.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>

#include "state/app_state.h"
#include "state/refusal_text.h"
#include "ui/ui_style.h"
#include "ui/workspace_figures.h"
#include "ui/wrap_row_layout.h"

namespace velkano {

namespace {

// The bytes are read as UTF-8.
QString text(const std::string& value) {
  return QString::fromStdString(value);
}

}  // namespace

// Both functions must be set: the export bar's callbacks call them without a test, and calling an
// empty std::function throws.
SidePanel::SidePanel(WorkspaceContext context,
                     std::function<void()> togglePreview,
                     std::function<void()> startExport,
                     QWidget* parent)
    : RoundedPanel(UiStyle::color(UiColor::controlBackground), QColor(Qt::transparent), 8, parent),
      context_(std::move(context)),
      togglePreview_(std::move(togglePreview)),
      startExport_(std::move(startExport)) {
  setObjectName("sidePanel");
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(10, 10, 10, 10);
  frame->setSpacing(8);

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName("sidePanelScroll");
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The panel's own colour shows through.
  scrollArea_->viewport()->setAutoFillBackground(false);
  column_ = new QWidget(scrollArea_);
  column_->setObjectName("sidePanelColumn");
  columnLayout_ = new QVBoxLayout(column_);
  // A little room on the right keeps the texts off the scroll bar.
  columnLayout_->setContentsMargins(0, 0, 4, 4);
  columnLayout_->setSpacing(8);

  columnLayout_->addWidget(makeHeader(column_));

  auto* termsBlock = new QVBoxLayout();
  termsBlock->setSpacing(4);
  searchTerms_ = new SearchTermsSection(context_, column_);
  termsBlock->addWidget(searchTerms_);
  columnLayout_->addLayout(termsBlock);

  previewLabel_ = UiStyle::symbolLabel("eye", "Previewing the processed result", TextStyle::caption,
                                       UiColor::secondary, column_);
  previewLabel_->setObjectName("previewLabel");
  columnLayout_->addWidget(previewLabel_);
  progressBlock_ = makeProgressBlock(column_);
  columnLayout_->addWidget(progressBlock_);

  // The style box's place: index of the regions block minus one.
  auto* regionsBlock = new QVBoxLayout();
  regionsBlock->setSpacing(5);
  regionsList_ = new RegionsList(context_, column_);
  regionsBlock->addWidget(regionsList_);
  columnLayout_->addLayout(regionsBlock);
  columnLayout_->addStretch(1);
  // setWidget() switches the column's background filling on, so the flag can only be cleared after
  // this call.
  scrollArea_->setWidget(column_);
  // The scroll area paints the column by default; the panel's colour shows through instead.
  column_->setAutoFillBackground(false);
  frame->addWidget(scrollArea_, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  UiStyle::setColor(*divider, UiColor::separator);
  frame->addWidget(divider);

  exportBar_ = new ExportBar(this);
  exportBar_->onPreview = [this] { togglePreview_(); };
  exportBar_->onExport = [this] { startExport_(); };
  frame->addWidget(exportBar_);
}

// Also sets helpButton_, termCount_ and redactionCount_. The two counts start empty and get their
// texts in refresh().
QWidget* SidePanel::makeHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName("panelHeader");
  // The two counts move below the title when the panel is too narrow for one line (a
  // narrow panel, a scroll bar, large counts), so they are never cut off.
  auto* lines = new WrapRowLayout(6, 2, header);
  auto* leading = new QWidget(header);
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* title = UiStyle::label("Redactions", TextStyle::headline, UiColor::primary, leading);
  title->setObjectName("panelTitle");
  row->addWidget(title);
  helpButton_ = new QToolButton(leading);
  helpButton_->setObjectName("panelHelpButton");
  helpButton_->setIcon(UiStyle::symbol("questionmark.circle"));
  helpButton_->setAutoRaise(true);
  helpButton_->setFocusPolicy(Qt::NoFocus);
  helpButton_->setToolTip("How export and preview work");
  helpButton_->setAccessibleName("How export and preview work");
  connect(helpButton_, &QToolButton::clicked, this, [this] {
    // The flag is flipped first because syncHelpPopover() reads it; viewChanged() comes last, when
    // flag and popover already agree.
    context_.view.showPanelHelp = !context_.view.showPanelHelp;
    syncHelpPopover();
    context_.viewChanged();
  });
  row->addWidget(helpButton_);
  lines->addWidget(leading);

  auto* counts = new QWidget(header);
  counts->setObjectName("panelCounts");
  auto* countRow = new QHBoxLayout(counts);
  countRow->setContentsMargins(0, 0, 0, 0);
  countRow->setSpacing(6);
  termCount_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, counts);
  termCount_->setObjectName("termCount");
  termCount_->setToolTip("Search terms switched on out of all saved terms");
  countRow->addWidget(termCount_);
  redactionCount_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, counts);
  redactionCount_->setObjectName("redactionCount");
  redactionCount_->setToolTip("Selected redactions / total redactions");
  countRow->addWidget(redactionCount_);
  lines->addWidget(counts);
  return header;
}

// Sets the four progress members that refresh() fills; whether the block and its detail line show
// is decided there as well.
QWidget* SidePanel::makeProgressBlock(QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName("progressBlock");
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  auto* row = new QHBoxLayout();
  progressStep_ = UiStyle::label("", TextStyle::caption, UiColor::primary, block);
  progressStep_->setObjectName("progressStep");
  row->addWidget(progressStep_);
  row->addStretch(1);
  progressPercent_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, block);
  progressPercent_->setObjectName("progressPercent");
  progressPercent_->setFont(UiStyle::monospacedFont(TextStyle::caption));
  row->addWidget(progressPercent_);
  column->addLayout(row);
  progressBar_ = new QProgressBar(block);
  progressBar_->setObjectName("progressBar");
  // QProgressBar ignores a value outside its range, so progressBarValue() has to deliver 0 to
  // 1000.
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  progressBar_->setMaximumHeight(6);
  column->addWidget(progressBar_);
  // Under the bar: the page a run that walks pages is on.
  progressDetail_ = UiStyle::label("", TextStyle::caption2, UiColor::secondary, block);
  progressDetail_->setObjectName("progressDetail");
  progressDetail_->setFont(UiStyle::monospacedFont(TextStyle::caption2));
  column->addWidget(progressDetail_);
  return block;
}

// Puts a new style box where the old one stands, or below the progress block when there is none.
// The first box goes in at 4, after the header, the terms, the preview line and the progress block
// at 0 to 3, and pushes the regions to 5. A later one takes 4 again.
void SidePanel::remakeStyleBox(const std::string& identity) {
  styleIdentity_ = identity;
  int at = -1;
  if (styleBox_) {
    // The index has to be read while the old box is still in the layout.
    at = columnLayout_->indexOf(styleBox_.data());
    // deleteLater() removes the old box only once control is back in the event loop. Until then it
    // stays in the layout behind the new one, and being hidden it takes no room there.
    styleBox_->hide();
    styleBox_->deleteLater();
  }
  if (at < 0) {
    // Below the progress block.
    at = columnLayout_->indexOf(progressBlock_) + 1;
  }
  auto* box = new RoundedPanel(QApplication::palette().color(QPalette::Window),
                               QColor(Qt::transparent), 6, column_);
  box->setObjectName("styleBox");
  auto* inside = new QVBoxLayout(box);
  inside->setContentsMargins(8, 8, 8, 8);
  inside->setSpacing(6);
  stylePickers_ = new StylePickers(context_, box);
  inside->addWidget(stylePickers_);
  columnLayout_->insertWidget(at, box);
  styleBox_ = box;
}

// Makes the popover follow the view state's flag. When the two already agree it does nothing, so
// it can run at every refresh() as well as straight after a click.
void SidePanel::syncHelpPopover() {
  const bool shown = helpPopover_ && helpPopover_->isVisible();
  if (context_.view.showPanelHelp && !shown) {
    // Made on first opening and reused afterwards; the QPointer turns null if the popover is
    // destroyed, and then a new one is made.
    if (!helpPopover_) {
      helpPopover_ = new PanelHelpPopover(helpButton_);
      helpPopover_->onClosed = [this] {
        // When the popover closes while the flag is still set, the flag is cleared and the change
        // reported. When the flag was cleared first, as before the hide() below, there is nothing
        // left to report.
        if (context_.view.showPanelHelp) {
          context_.view.showPanelHelp = false;
          context_.viewChanged();
        }
      };
    }
    helpPopover_->openBelowAnchor();
  } else if (!context_.view.showPanelHelp && shown) {
    helpPopover_->hide();
  }
}

void SidePanel::refresh() {
  const AppState& state = context_.state;
  const SelectionStore& store = context_.store;
  const WorkspaceViewState& view = context_.view;
  // A region preview URL in the state is what counts as a preview being shown.
  const bool previewShown = state.regionPreviewURL().has_value();
  const bool running = state.isRunning();
  const std::size_t active = store.activeSelections().size();
  const bool exportable =
      WorkspaceFigures::hasExportableContent(state.hasSelectedHits(), active, view.newTermText);

  termCount_->setText(
      text(WorkspaceFigures::termCountText(state.activeTermCount(), state.distinctTermCount())));
  redactionCount_->setText(
      text(WorkspaceFigures::redactionCountText(WorkspaceFigures::redactionCounts(
          state.termHits(), state.selectedHitIDs(), store.selections()))));
  syncHelpPopover();

  searchTerms_->refresh();
  previewLabel_->setVisible(previewShown);
  // The block stays up with the preview after a run has ended, while the detail line needs a run
  // in progress and a text.
  progressBlock_->setVisible(running || previewShown);
  progressStep_->setText(text(WorkspaceFigures::progressStepText(state.progressStep(), running)));
  progressPercent_->setText(text(WorkspaceFigures::percentText(state.progressValue())));
  progressBar_->setValue(WorkspaceFigures::progressBarValue(state.progressValue()));
  progressDetail_->setText(text(state.progressDetail()));
  progressDetail_->setVisible(running && !state.progressDetail().empty());

  const std::string identity =
      WorkspaceFigures::styleBoxIdentity(view.currentPage, state.isScannedPage(view.currentPage));
  // The identity comes from the current page and whether it is scanned. On the first refresh()
  // there is no box yet, so this also guarantees that stylePickers_ is set before it is used
  // below.
  if (!styleBox_ || identity != styleIdentity_) {
    remakeStyleBox(identity);
  }
  stylePickers_->refresh();
  regionsList_->refresh();

  // Stays absent without a preflight result or when that result is no refusal; otherwise both
  // buttons get the same sentence.
  std::optional<std::string> refusal;
  if (state.preflight() && RefusalText::refused(*state.preflight())) {
    refusal = RefusalText::sentence(*state.preflight());
  }
  exportBar_->present(WorkspaceFigures::previewButton(previewShown, exportable, running, refusal),
                      WorkspaceFigures::exportButton(exportable, running, refusal),
                      WorkspaceFigures::allTermsOffWarning(state.allTermsDisabled(),
                                                           static_cast<std::int64_t>(active)));
}

bool SidePanel::scrollToTerm(const UUID& termID) {
  // The section must have a row for the term by now; without one nothing is scrolled.
  QWidget* row = searchTerms_->rowFor(termID);
  if (row == nullptr) {
    return false;
  }
  // The rows' places as the expanded section now lays them out.
  columnLayout_->activate();
  // Comes after the column's layout, which gives the section the size its own layout then divides
  // among the rows.
  if (QLayout* own = searchTerms_->layout()) {
    own->activate();
  }
  // Measured in the column and not in the viewport, so the result does not depend on how far the
  // area is scrolled now.
  const QPoint top = row->mapTo(column_, QPoint(0, 0));
  const int middle = top.y() + row->height() / 2;
  QScrollBar* bar = scrollArea_->verticalScrollBar();
  // Half a viewport above the row's middle, kept within the bar's range. With a middle of 910 and
  // a viewport 400 high the target is 710, cut to 650 if that is the maximum; a middle of 100
  // gives -100, which becomes the minimum, and the row then sits above the centre.
  bar->setValue(
      std::clamp(middle - scrollArea_->viewport()->height() / 2, bar->minimum(), bar->maximum()));
  return true;
}

}  // namespace velkano
