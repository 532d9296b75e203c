/*
 * Builds the view's widgets once in the constructor and afterwards only updates them. refresh()
 * copies the application state and the view's own flags into the widgets, and through syncSheet()
 * opens or closes the dialogs to match their flags. Setters store a flag and call refresh(); a
 * dialog closed by the user goes the other way, its finished signal clearing the flag and
 * refreshing again. refresh() can therefore be entered from within itself, and the order of steps
 * in syncSheet() is what keeps that from reopening or closing a sheet twice.
 */
#include "ui/content_view.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/number_text.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QFrame* divider(QWidget* parent) {
  return UiStyle::divider(parent);
}

QString pathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// The colour is taken by value, so the caller's stays opaque: makeScanNotice() derives fill and
// border from one orange and still draws the symbol in the full colour.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

ContentView::ContentView(AppState& state, std::function<bool()> serving, QWidget* parent)
    : QWidget(parent), state_(state), serving_(std::move(serving)) {
  setObjectName("contentView");
  setMinimumSize(minimumWidth, minimumHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(divider(this));
  // The empty state and the document area both sit in the column with the same stretch. refresh()
  // shows exactly one of them, which then gets the spare height.
  emptyState_ = makeEmptyState();
  column->addWidget(emptyState_, 1);
  documentArea_ = makeDocumentArea();
  column->addWidget(documentArea_, 1);
  column->addWidget(divider(this));

  resultActions_ = new ResultActions(state_, this);
  column->addWidget(resultActions_);

  // First display: the handlers below compare against these values from now on.
  seenInput_ = state_.inputURL();
  // Since the present state counts as already seen, the first refresh() does not write
  // canvasEscapeEnabled, even if a sheet is to be open from the start; becameServing() sets it.
  seenModal_ = isModalPresented();
  // Has to come last: refresh() uses the widgets made above without checking them for null.
  refresh();
}

QWidget* ContentView::makeHeader() {
  auto* header = new QWidget(this);
  header->setObjectName("header");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 12, 16, 6);
  QLabel* title = UiStyle::label("Velkano", TextStyle::largeTitle, UiColor::primary, header);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setObjectName("headerTitle");
  row->addWidget(title, 0, Qt::AlignBottom);
  row->addWidget(UiStyle::label("True deletion · Recomputable verification", TextStyle::callout,
                                UiColor::secondary, header),
                 0, Qt::AlignBottom);
  row->addStretch(1);
  row->addWidget(UiStyle::label("Direct build", TextStyle::caption, UiColor::secondary, header), 0,
                 Qt::AlignBottom);
  return header;
}

QWidget* ContentView::makeEmptyState() {
  auto* outer = new QWidget(this);
  outer->setObjectName("emptyState");
  auto* outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(16, 16, 16, 16);

  auto* panel = new RoundedPanel(UiStyle::color(UiColor::controlBackground),
                                 UiStyle::color(UiColor::separator), 12, outer);
  panel->setObjectName("emptyStatePanel");
  panel->setMinimumHeight(340);
  auto* items = new QVBoxLayout(panel);
  items->setContentsMargins(16, 24, 16, 24);
  items->setSpacing(14);
  items->addStretch(1);

  auto* symbol = new QLabel(panel);
  symbol->setObjectName("emptyStateSymbol");
  symbol->setPixmap(UiStyle::symbol("doc.text.magnifyingglass").pixmap(44, 44));
  items->addWidget(symbol, 0, Qt::AlignHCenter);

  QLabel* title =
      UiStyle::label("Import a PDF to begin", TextStyle::title2, UiColor::primary, panel);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  items->addWidget(title, 0, Qt::AlignHCenter);

  QLabel* blurb = UiStyle::label(
      "Velkano shows what is inside the file, removes the content you select, and verifies the "
      "result.",
      TextStyle::callout, UiColor::secondary, panel);
  blurb->setWordWrap(true);
  blurb->setAlignment(Qt::AlignHCenter);
  // The width is fixed so that the height needed for the wrapped lines can be worked out here,
  // once.
  blurb->setFixedWidth(460);
  // Centred in the column, the label is given its hint's height: the lines it needs at
  // its width, set here.
  blurb->setMinimumHeight(blurb->heightForWidth(460));
  items->addWidget(blurb, 0, Qt::AlignHCenter);

  auto* import = new QPushButton("Import PDF…", panel);
  import->setObjectName("emptyStateImport");
  import->setDefault(true);
  import->setMinimumHeight(32);
  connect(import, &QPushButton::clicked, this, [this] { state_.openDocument(); });
  items->addWidget(import, 0, Qt::AlignHCenter);

  items->addWidget(UiStyle::label("Everything stays on this computer.", TextStyle::caption,
                                  UiColor::secondary, panel),
                   0, Qt::AlignHCenter);
  items->addStretch(1);
  outerLayout->addWidget(panel, 1);
  return outer;
}

// Everything here is built even while no document is open. The file name, page count and scan
// detail start without content and are filled in by refresh().
QWidget* ContentView::makeDocumentArea() {
  auto* area = new QWidget(this);
  area->setObjectName("documentArea");
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(8);

  auto* section = new QWidget(area);
  section->setObjectName("documentSection");
  auto* row = new QHBoxLayout(section);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  importButton_ = new QPushButton("Import PDF…", section);
  importButton_->setObjectName("importButton");
  connect(importButton_, &QPushButton::clicked, this, [this] { state_.openDocument(); });
  row->addWidget(importButton_);
  fileName_ = new MiddleElidedLabel(section);
  fileName_->setObjectName("fileName");
  UiStyle::setColor(*fileName_, UiColor::secondary);
  row->addWidget(fileName_);
  pageCount_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, section);
  pageCount_->setObjectName("pageCount");
  row->addWidget(pageCount_);
  row->addStretch(1);
  column->addWidget(section);

  // The notice is created with this view as its parent; adding it to the column moves it under the
  // document area, so it hides together with that area.
  scanNotice_ = makeScanNotice();
  column->addWidget(scanNotice_);

  fileCheckRow_ = new FileCheckRow(state_, *this, area);
  column->addWidget(fileCheckRow_);
  exportBanner_ = new BlockedBanner(*this, area);
  column->addWidget(exportBanner_);
  workspace_ = new UnifiedWorkspace(state_, serving_, area);
  workspace_->setObjectName("workspace");
  // Only the workspace stretches, so the rows above keep their own height and it takes up what
  // they free when hidden.
  column->addWidget(workspace_, 1);
  return area;
}

QWidget* ContentView::makeScanNotice() {
  QColor orange = UiStyle::color(UiColor::orange);
  auto* notice = new RoundedPanel(withAlpha(orange, 0.08), withAlpha(orange, 0.45), 8, this);
  notice->setObjectName("scanNotice");
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);

  auto* symbol = new QLabel(notice);
  symbol->setObjectName("scanNoticeSymbol");
  // The symbol is drawn in orange whatever the theme's own colours.
  symbol->setPixmap(UiStyle::tintedSymbol("photo.on.rectangle.angled", 18, orange));
  row->addWidget(symbol, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  QLabel* headline = UiStyle::label(
      "This looks like a scanned page. Words may not line up — draw a box over what you want to "
      "hide.",
      TextStyle::callout, UiColor::primary, notice);
  QFont semibold = headline->font();
  semibold.setWeight(QFont::DemiBold);
  headline->setFont(semibold);
  headline->setWordWrap(true);
  texts->addWidget(headline);
  scanDetail_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, notice);
  scanDetail_->setObjectName("scanNoticeDetail");
  scanDetail_->setWordWrap(true);
  texts->addWidget(scanDetail_);
  row->addLayout(texts, 1);
  row->addSpacing(8);

  auto* dismiss = new QToolButton(notice);
  dismiss->setObjectName("scanNoticeDismiss");
  dismiss->setIcon(UiStyle::symbol("xmark"));
  dismiss->setAutoRaise(true);
  // Clicking the button leaves the keyboard focus where it was.
  dismiss->setFocusPolicy(Qt::NoFocus);
  dismiss->setToolTip("Dismiss this notice");
  // The button shows only an icon, so assistive tools need a name for it.
  dismiss->setAccessibleName("Dismiss scanned-page notice");
  connect(dismiss, &QToolButton::clicked, this, [this] { dismissScanNotice(); });
  row->addWidget(dismiss, 0, Qt::AlignTop);
  return notice;
}

// Covers the same three conditions that refresh() hands to syncSheet(). A further sheet has to be
// added in both places, or the canvas would keep Escape while that sheet is open.
bool ContentView::isModalPresented() const {
  return state_.resultsSheetPresented() || showBlocked_ || jumpTarget_.has_value();
}

// The dismissal is a flag of this view alone; refresh() clears it when the input changes.
bool ContentView::scanNoticeShown() const {
  return state_.isMostlyScanned() && !scanNoticeDismissed_;
}

// The sheet is opened or closed within this call by refresh(). Buttons inside the sheet can call
// it too, since a closed sheet is deleted only later.
void ContentView::setShowBlocked(bool shown) {
  showBlocked_ = shown;
  refresh();
}

// An empty target closes the page sheet. A target set while that sheet is open is swapped into it
// instead of opening a second one.
void ContentView::setJumpTarget(std::optional<JumpTarget> target) {
  jumpTarget_ = std::move(target);
  refresh();
}

void ContentView::setShowDiagnostics(bool shown) {
  showDiagnostics_ = shown;
  refresh();
}

void ContentView::setHoverDetails(bool hovered) {
  hoverDetails_ = hovered;
  refresh();
}

void ContentView::setShowResultDetails(bool shown) {
  showResultDetails_ = shown;
  refresh();
}

void ContentView::setHoverResultDetailsRow(bool hovered) {
  hoverResultDetailsRow_ = hovered;
  refresh();
}

void ContentView::dismissScanNotice() {
  scanNoticeDismissed_ = true;
  refresh();
}

// Writes the Escape flag without comparing, because refresh() leaves it alone while the window is
// not serving and it may still reflect another window's sheets.
void ContentView::becameServing() {
  state_.canvasEscapeEnabled = !isModalPresented();
  workspace_->becameServing();
}

void ContentView::refresh() {
  // Change handlers, against the values seen last.
  if (state_.inputURL() != seenInput_) {
    seenInput_ = state_.inputURL();
    // A dismissal counts for one document only, so the notice can appear again for the next. This
    // has to precede the scanNoticeShown() call below.
    scanNoticeDismissed_ = false;
  }
  bool modal = isModalPresented();
  if (modal != seenModal_) {
    // Recorded even when the window is not serving. The flag is then not written later on from
    // this change; becameServing() makes up for it. A view given an empty serving_ function does
    // not write the flag here at all.
    seenModal_ = modal;
    // Only the serving window's sheets decide whether the canvas keeps Escape.
    if (serving_ && serving_()) {
      state_.canvasEscapeEnabled = !modal;
    }
  }

  const std::optional<std::filesystem::path>& input = state_.inputURL();
  emptyState_->setVisible(!input);
  documentArea_->setVisible(input.has_value());

  bool previewing = state_.regionPreviewURL().has_value();
  // While a region preview is shown, opening another file is barred, and the tooltip tells the
  // user how to get out.
  importButton_->setEnabled(!previewing);
  importButton_->setToolTip(previewing ? "Exit preview to open another file" : "Open another PDF");
  // Only the last path component is shown, without the folder.
  fileName_->setFullText(input ? pathText(input->filename()) : QString("No file selected"));
  std::int64_t pages = state_.pageCount();
  pageCount_->setText(
      pages >= 1 ? QString::fromStdString(NumberText::counted(pages, "page", "pages")) : QString());
  pageCount_->setVisible(pages >= 1);

  scanNotice_->setVisible(scanNoticeShown());
  // Text is set even while the notice is hidden, so it is right as soon as the notice appears. The
  // verb follows the number of scanned pages, not the total: one scanned page out of five "looks
  // like a page-sized image", two "look like" such images.
  const auto scanned = static_cast<std::int64_t>(state_.scannedPages().size());
  scanDetail_->setText(QString::fromStdString(
      NumberText::integer(scanned) + " of " + NumberText::counted(pages, "page", "pages") +
      (scanned == 1 ? " looks like a page-sized image. Search matches on that page may not line "
                      "up; regions still go through the same pixel check."
                    : " look like page-sized images. Search matches on those pages may not line "
                      "up; regions still go through the same pixel check.")));
  fileCheckRow_->setVisible(state_.preflight().has_value());
  fileCheckRow_->refresh();
  exportBanner_->setVisible(state_.exportBlock().has_value());

  // Sheets follow their flags; closing one clears its flag.
  syncSheet(
      jumpDialog_, jumpTarget_.has_value(),
      [this]() -> QDialog* {
        // Dereferencing is valid because syncSheet() calls this only when the sheet is wanted,
        // which here means that jumpTarget_ has a value.
        auto* sheet = new PDFJumpSheet(*jumpTarget_, this);
        sheet->setObjectName("jumpSheet");
        // The slot knows the dialog only as a QDialog; this second pointer keeps its own type for
        // the target update below.
        jumpSheet_ = sheet;
        return sheet;
      },
      [this] { jumpTarget_.reset(); });
  // Targets are compared by id, so an ordinary refresh does not set the same target again. A sheet
  // made just above already has the current target and is skipped.
  if (jumpSheet_ && jumpTarget_ && jumpSheet_->target().id != jumpTarget_->id) {
    jumpSheet_->setTarget(*jumpTarget_);
  }
  // This flag belongs to the application state and not to the view, so closing the sheet has to
  // write it back there.
  syncSheet(
      resultsSheet_, state_.resultsSheetPresented(),
      [this] { return new ResultsSheet(state_, *this, this); },
      [this] { state_.resultsSheetPresented = false; });
  syncSheet(
      noticesSheet_, showBlocked_, [this] { return new NoticesSheet(state_, *this, this); },
      [this] { showBlocked_ = false; });
  // Comes after the syncing, so that a sheet opened in this pass is brought up to date and a
  // closed one is no longer touched.
  if (ResultsSheet* sheet = resultsSheet()) {
    sheet->refresh();
  }
  if (NoticesSheet* sheet = noticesSheet()) {
    sheet->refresh();
  }
  resultActions_->refresh();
  workspace_->refresh();
}

// Brings one dialog in line with its flag. `slot` is null while the dialog is closed; `make`
// creates it on demand and `closed` clears the flag when the user closes it. If flag and slot
// already agree nothing happens, which makes repeated and nested refreshes harmless.
void ContentView::syncSheet(QPointer<QDialog>& slot,
                            bool wanted,
                            const std::function<QDialog*()>& make,
                            std::function<void()> closed) {
  if (wanted && !slot) {
    QDialog* sheet = make();
    sheet->setWindowModality(Qt::WindowModal);
    // Filled before open(), so that a refresh set off while the dialog opens finds it and does not
    // make a second one.
    slot = sheet;
    // The handler keeps the slot's address, so the slot must live as long as the view does, as a
    // member does; a local variable would leave it dangling.
    QPointer<QDialog>* held = &slot;
    connect(sheet, &QDialog::finished, this, [this, sheet, held, closed = std::move(closed)] {
      // Runs on both ways of closing. Deletion is deferred because the dialog is still emitting
      // its signal, perhaps from a click on one of its own buttons.
      sheet->deleteLater();
      // Closed by the user (not by the flag going away): the flag follows.
      if (*held == sheet) {
        *held = nullptr;
        // The flag must be cleared before refreshing: with the slot already empty and the flag
        // still set, refresh() would open the sheet again.
        closed();
        refresh();
      }
    });
    // open() returns at once and the result arrives through finished, so refresh() can go on with
    // the remaining widgets.
    sheet->open();
  } else if (!wanted && slot) {
    QDialog* sheet = slot;
    // Emptied before reject(), which emits finished directly: the handler then finds another value
    // in the slot, only schedules the deletion, and neither clears the flag nor refreshes again.
    slot = nullptr;
    sheet->reject();
  }
}

}  // namespace velkano
