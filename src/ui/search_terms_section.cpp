/*
 * Builds the search term panel once and then keeps it in step with the application state and the
 * view state. User actions write to those two through the context and announce the change with
 * viewChanged(), while refresh() reads them back into the widgets. Term rows are reused by id
 * across refreshes, so a field being edited survives a regrouping. A row under edit is held in the
 * group and place it had when the edit began, until its editing ends or its term disappears.
 */
#include "ui/search_terms_section.h"

#include <utility>
#include <vector>

#include <QHBoxLayout>

#include "state/app_state.h"
#include "ui/term_row.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

QLabel* note(const char* words, QWidget* parent) {
  QLabel* label = UiStyle::label(words, TextStyle::caption2, UiColor::secondary, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

SearchTermsSection::SearchTermsSection(WorkspaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("searchTermsSection");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  list_ = new QWidget(this);
  list_->setObjectName("termList");
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  disclosure_ = new PanelButton(list_);
  disclosure_->setObjectName("zeroMatchDisclosure");
  auto* disclosureRow = new QHBoxLayout(disclosure_);
  disclosureRow->setContentsMargins(0, 3, 0, 3);
  disclosureRow->setSpacing(6);
  disclosureChevron_ = PanelControls::passiveLabel(PanelControls::symbolLabel("chevron.right", 10));
  disclosureChevron_->setFixedWidth(10);
  disclosureChevron_->setAlignment(Qt::AlignCenter);
  disclosureText_ =
      PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption2, UiColor::secondary));
  disclosureRow->addWidget(disclosureChevron_);
  disclosureRow->addWidget(disclosureText_);
  disclosureRow->addStretch(1);
  listLayout_->addWidget(disclosure_);

  emptyField_ = new QLineEdit(this);
  emptyField_->setObjectName("newTermField");
  emptyField_->setPlaceholderText("Type a word or phrase");

  auto* controls = new QWidget(this);
  controls->setObjectName("termControls");
  auto* controlRow = new QHBoxLayout(controls);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(8);
  const QFont caption = UiStyle::font(TextStyle::caption);
  add_ = PanelControls::flatButton("Add term", "plus", controls);
  // Bordered buttons as wide as their titles (a push button's minimum width would not fit
  // the four into the panel).
  auto bordered = [controls](const char* title) {
    auto* made = new QToolButton(controls);
    made->setText(title);
    return made;
  };
  all_ = bordered("All");
  all_->setToolTip("Switch every search term on");
  none_ = bordered("None");
  none_->setToolTip("Switch every search term off; regions can still be exported");
  rescan_ = bordered("Rescan");
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{add_, all_, none_, rescan_}) {
    button->setFont(caption);
    // Without a focus policy a click leaves the keyboard focus where it is, so pressing one of
    // these buttons does not by itself end the editing of a term field.
    button->setFocusPolicy(Qt::NoFocus);
  }
  controlRow->addWidget(add_);
  controlRow->addWidget(all_);
  controlRow->addWidget(none_);
  controlRow->addStretch(1);
  controlRow->addWidget(rescan_);

  statusLine_ = note("", this);
  statusLine_->setObjectName("termStatusLine");

  scannedNote_ = new QWidget(this);
  auto* scannedRow = new QHBoxLayout(scannedNote_);
  scannedRow->setContentsMargins(0, 0, 0, 0);
  scannedRow->setSpacing(4);
  scannedRow->addWidget(PanelControls::symbolLabel("info.circle", 12), 0, Qt::AlignTop);
  scannedRow->addWidget(
      note("On this page, draw a box over the content: a search match may not line up with the "
           "scanned image.",
           scannedNote_),
      1);

  column->addWidget(list_);
  column->addWidget(emptyField_);
  column->addWidget(controls);
  column->addWidget(statusLine_);
  column->addWidget(
      note("Exact, case-sensitive. Selecting a page group applies to that whole "
           "page for that term only.",
           this));
  column->addWidget(
      note("You can also select text on the page and add it with Ctrl+F or the "
           "selection bar.",
           this));
  column->addWidget(scannedNote_);

  // textEdited reports only the user's typing, not setText(), so the text written back by
  // refreshControls() does not come round here again.
  QObject::connect(emptyField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    context_.view.newTermText = typed.toStdString();
    context_.viewChanged();
  });
  QObject::connect(emptyField_, &QLineEdit::returnPressed, this, [this] {
    context_.commitTypedTerm();
    context_.viewChanged();
  });
  QObject::connect(add_, &QToolButton::clicked, this, [this] { addTermRow(); });
  QObject::connect(all_, &QToolButton::clicked, this,
                   [this] { context_.state.setAllTermsEnabled(true); });
  QObject::connect(none_, &QToolButton::clicked, this,
                   [this] { context_.state.setAllTermsEnabled(false); });
  QObject::connect(rescan_, &QToolButton::clicked, this, [this] { rescanAndReport(); });
  QObject::connect(disclosure_, &QAbstractButton::clicked, this, [this] {
    context_.view.zeroMatchTermsExpanded = !context_.view.zeroMatchTermsExpanded;
    context_.viewChanged();
  });
  disclosure_->onHover = [this](bool inside) {
    context_.view.hoverZeroMatchRow = inside;
    context_.viewChanged();
  };
  // The refresh comes last because it touches every widget made above.
  refresh();
}

void SearchTermsSection::addTermRow() {
  // Text made only of spaces counts as nothing typed and leads to a blank row.
  if (!SearchTerm::trimmedText(context_.view.newTermText).empty()) {
    context_.commitTypedTerm();
  } else {
    context_.state.addBlankTerm();
    // Typing goes into the new row: its field takes the focus once the row is made.
    if (!context_.state.searchTerms().empty()) {
      // The new term is taken to be the last one in the list. Its id is stored before
      // viewChanged(), so the refresh that makes the row can find it and move the focus there.
      focusNext_ = context_.state.searchTerms().back().id;
    }
  }
  context_.viewChanged();
}

void SearchTermsSection::rescanAndReport() {
  // The typed term is committed before anything is read from the state, so it takes part in the
  // availability check, the enabled count and the scan.
  context_.commitTypedTerm();
  AppState& state = context_.state;
  if (std::optional<std::string> reason = SearchTermsValues::scanUnavailableReason(state)) {
    state.status = *reason;
    context_.view.rescanFeedback = *reason;
    context_.viewChanged();
    return;
  }
  // The number of enabled terms is taken before the scan and the hits are read after it, so the
  // message pairs the terms that went in with the matches that came out.
  const std::size_t enabled = state.activeTerms().size();
  state.rescan(false, std::nullopt);
  const std::vector<TermHit>& hits = state.termHits();
  const std::string file = state.inputURL() ? state.inputURL()->filename().string() : "";
  const std::string message = SearchTermsValues::rescanMessage(
      enabled, file, hits.size(), SearchTermsValues::hitPageCount(hits));
  context_.view.rescanFeedback = message;
  state.status = message;
  context_.viewChanged();
}

TermRow* SearchTermsSection::termRow(const UUID& termID) const {
  auto found = rows_.find(termID);
  return found == rows_.end() ? nullptr : found->second;
}

QWidget* SearchTermsSection::rowFor(const UUID& termID) const {
  TermRow* row = termRow(termID);
  // A row kept hidden under the closed zero-match list counts as no row here, whereas termRow()
  // still returns it.
  return row && !row->isHidden() ? row : nullptr;
}

void SearchTermsSection::refresh() {
  refreshList();
  refreshControls();
}

void SearchTermsSection::refreshList() {
  const AppState& state = context_.state;
  const WorkspaceViewState& view = context_.view;
  const std::vector<SearchTerm>& terms = state.searchTerms();
  // A hold on a term that has left the state is dropped before grouping, so no place is kept for a
  // row that can't be shown.
  if (held_) {
    bool present = false;
    for (const SearchTerm& term : terms) {
      present = present || term.id == held_->id;
    }
    if (!present) {
      held_.reset();
    }
  }
  shown_ = SearchTermsValues::termGroups(state, held_);

  // Rows in the order shown: matched, blank, the disclosure, zero-match while open (a held row
  // stays visible).
  std::vector<const SearchTerm*> visible;
  // These pointers refer to elements of shown_, which must not be reassigned until the rows below
  // have been refreshed.
  for (const SearchTerm& term : shown_.matched) {
    visible.push_back(&term);
  }
  for (const SearchTerm& term : shown_.blank) {
    visible.push_back(&term);
  }
  // The disclosure goes in front of the first zero-match row: with two matched terms and one blank
  // term it takes position 3, after rows 0 to 2.
  const std::size_t disclosureAt = visible.size();
  for (const SearchTerm& term : shown_.zeroMatch) {
    if (view.zeroMatchTermsExpanded || (held_ && held_->id == term.id)) {
      visible.push_back(&term);
    }
  }

  std::map<UUID, TermRow*> kept;
  std::vector<QWidget*> wanted;
  wanted.reserve(visible.size() + 1);
  // The loop runs one step past the last row, because with the zero-match list closed the
  // disclosure position equals visible.size() and would otherwise never be reached.
  for (std::size_t i = 0; i <= visible.size(); ++i) {
    if (i == disclosureAt) {
      const bool any = !shown_.zeroMatch.empty();
      disclosure_->setVisible(any);
      if (any) {
        wanted.push_back(disclosure_);
      }
    }
    if (i == visible.size()) {
      break;
    }
    const SearchTerm& term = *visible[i];
    if (kept.contains(term.id)) {
      continue;  // a repeated id is shown once
    }
    TermRow* row = termRow(term.id);
    if (row) {
      // Each reused row is taken out of rows_, so what remains there after the loop is exactly the
      // set of rows that are not on show.
      rows_.erase(term.id);
    } else {
      row = new TermRow(context_, term.id, list_);
      // The callbacks outlive this refresh, so they capture a copy of the id; term refers into
      // shown_, which the next refresh replaces.
      const UUID id = term.id;
      row->onEdit = [this, id] {
        // Only the first edit records the place. Later keystrokes in the same field keep it, even
        // if the match count has changed in between.
        if (!held_ || held_->id != id) {
          held_ = SearchTermsValues::placeOf(shown_, id);
        }
      };
      row->onEditingDone = [this, id] {
        // The hold may already belong to another row whose editing has begun, and then this row's
        // ending must not release it.
        if (held_ && held_->id == id) {
          held_.reset();
          context_.viewChanged();
        }
      };
    }
    row->show();
    row->refresh(term);
    kept[term.id] = row;
    wanted.push_back(row);
  }
  // Rows no longer shown; the zero-match rows of a closed list are kept hidden.
  for (auto& [id, row] : rows_) {
    bool hiddenZeroMatch = false;
    for (const SearchTerm& term : shown_.zeroMatch) {
      hiddenZeroMatch = hiddenZeroMatch || term.id == id;
    }
    if (hiddenZeroMatch) {
      row->hide();
      kept[id] = row;
    } else {
      // The pointer leaves shownRows_ before the row is scheduled for deletion, so arrange() and
      // later refreshes do not meet a destroyed widget. deleteLater() waits for the event loop,
      // which keeps the row alive if the refresh was started from one of its own callbacks.
      std::erase(shownRows_, row);
      listLayout_->removeWidget(row);
      row->hide();
      row->deleteLater();
    }
  }
  rows_ = std::move(kept);
  PanelControls::arrange(*listLayout_, shownRows_, wanted);
  // Focus is set only now, when the new row exists and has been arranged. The request is cleared
  // even if no row was found, so a later refresh can't pull the focus away from the user.
  if (focusNext_) {
    if (TermRow* row = termRow(*focusNext_)) {
      row->field()->setFocus(Qt::OtherFocusReason);
    }
    focusNext_.reset();
  }

  const bool open = view.zeroMatchTermsExpanded;
  // The symbol is set again only when its angle changes, 0 for closed and 90 for open. A property
  // that was never set reads as 0, which matches the closed state.
  if (disclosureChevron_->property("degrees").toInt() != (open ? 90 : 0)) {
    PanelControls::setSymbol(*disclosureChevron_, "chevron.right", 10, open ? 90 : 0);
  }
  const std::string z = SearchTermsValues::zeroMatchText(shown_.zeroMatch.size());
  disclosureText_->setText(text(z));
  disclosure_->setAccessibleName(text(z));
  disclosure_->setAccessibleDescription(open ? "Collapses the list." : "Expands the list.");
  disclosure_->setToolTip(open ? "Hide terms that have no matches in this file"
                               : "Show terms that have no matches in this file");
  disclosure_->setFill(view.hoverZeroMatchRow ? PanelControls::tint(0.05) : QColor());
  // The list and the empty field take turns: this one shows when there are terms, and
  // refreshControls() shows the field when there are none.
  list_->setVisible(!terms.empty());
}

void SearchTermsSection::refreshControls() {
  const AppState& state = context_.state;
  const WorkspaceViewState& view = context_.view;
  const bool preview = state.regionPreviewURL().has_value();
  const bool running = state.isRunning();

  emptyField_->setVisible(state.searchTerms().empty());
  const QString typed = text(view.newTermText);
  // setText() moves the cursor to the end and clears the undo history, so it is called only when
  // the text differs. While the user types, the two are already equal and the cursor stays put.
  if (emptyField_->text() != typed) {
    emptyField_->setText(typed);
  }
  emptyField_->setEnabled(!preview);

  add_->setEnabled(!running && !preview);
  // Switching all terms on or off needs at least one term, no running job and no open preview.
  const bool switches = !state.searchTerms().empty() && !running && !preview;
  all_->setEnabled(switches);
  none_->setEnabled(switches);
  const std::optional<std::string> reason = SearchTermsValues::scanUnavailableReason(state);
  // A rescan selects every hit again: not under a preview made from the current marks.
  rescan_->setEnabled(!reason && !preview);
  rescan_->setToolTip(
      text(reason.value_or("Scan the document for every term and report the counts")));

  // A reason that blocks scanning takes precedence over the last scan's report. Once the reason is
  // gone the stored report shows again, and with neither the line is hidden.
  const std::optional<std::string> status = reason ? reason : view.rescanFeedback;
  statusLine_->setVisible(status.has_value());
  statusLine_->setText(text(status.value_or("")));

  scannedNote_->setVisible(state.isScannedPage(view.currentPage));
}

}  // namespace velkano
