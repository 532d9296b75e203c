/*
 * Builds the row of one search term and, while it is expanded, a sub-row for each page that has
 * hits of it. User input goes out through signal handlers into the shared AppState or the
 * workspace's view state, and handlers that change view state also call viewChanged(). What the
 * widgets show comes back through refresh(), which the owner has to call with the current term
 * after a change. TermRow::refresh() passes on to refreshDetails(), which keeps one
 * TermPageGroupRow per page and refreshes it in turn.
 */
#include "ui/term_row.h"

#include <algorithm>
#include <set>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "canvas/region_pdf_controller.h"
#include "platform/number_text.h"
#include "state/app_state.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

void setTextIfDifferent(QLabel& label, const QString& value) {
  if (label.text() != value) {
    label.setText(value);
  }
}

// Moves the focus to the group's first hit and the canvas to its page; the selection is left
// as it is.
void showTermPageGroup(WorkspaceContext& context,
                       std::int64_t page,
                       const std::optional<UUID>& firstHit) {
  AppState& state = context.state;
  // Noted before the focus itself changes, so that it is in place when
  // UnifiedWorkspace::revealFocusedHitTerm() reacts. That method compares it with the focused hit
  // and, when they are equal, leaves the panel where it is instead of scrolling to the term.
  context.view.focusedFromPanel = firstHit;
  state.focusedHitID = firstHit;
  state.previewPage = page;
  context.view.currentPage = page;
  context.controller.goToPage(page);
  context.viewChanged();
}

}  // namespace

TermPageGroupRow::TermPageGroupRow(WorkspaceContext& context, QWidget* parent)
    : PanelRow(parent), context_(context) {
  setObjectName("termPageGroupRow");
  setFixedHeight(20);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(6);
  check_ = PanelControls::checkBox(false, this);
  page_ = new PanelButton(this);
  auto* label = new QHBoxLayout(page_);
  label->setContentsMargins(0, 0, 0, 0);
  label->setSpacing(6);
  QFont bold = UiStyle::font(TextStyle::caption);
  bold.setBold(true);
  pageLabel_ = PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption));
  pageLabel_->setFont(bold);
  pageLabel_->setFixedWidth(28);
  hitsLabel_ =
      PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption2, UiColor::secondary));
  label->addWidget(pageLabel_);
  label->addWidget(hitsLabel_);
  label->addStretch(1);
  row->addWidget(check_);
  row->addWidget(page_, 1);

  // clicked comes from the user's press and not from setChecked(), so refresh() can set the box
  // without writing the selection back. Before the first refresh shown_ is empty and a click
  // changes no state.
  QObject::connect(check_, &QCheckBox::clicked, this, [this](bool checked) {
    if (shown_) {
      context_.state.setHitsSelected(shown_->term, shown_->page, checked);
    }
  });
  QObject::connect(page_, &QAbstractButton::clicked, this, [this] {
    if (shown_) {
      showTermPageGroup(context_, shown_->page, shown_->firstHit);
    }
  });
}

// Collects what the row would show into one Shown value and touches the widgets only when it
// differs from the last one. The click handlers read their term, page and first hit from the same
// value, so these belong in the comparison even where no label displays them.
void TermPageGroupRow::refresh(const std::string& term, const TermPageGroup& group) {
  const AppState& state = context_.state;
  // AppState.allHitsSelected(term, page) over the group's own hits, which are exactly that
  // term's hits on that page.
  const std::set<UUID>& selected = state.selectedHitIDs();
  // An empty group counts as unchecked. Otherwise one unselected hit is enough to clear the box:
  // with three hits of which two are selected, checked ends up false.
  bool checked = !group.hits.empty();
  bool focused = false;
  for (const TermHit* hit : group.hits) {
    checked = checked && selected.contains(hit->id);
    focused = focused || state.focusedHitID() == hit->id;
  }
  Shown now{term,
            group.page,
            group.hits.empty() ? std::nullopt : std::optional(group.hits.front()->id),
            group.hits.size(),
            checked,
            focused,
            state.regionPreviewURL().has_value()};
  if (shown_ && *shown_ == now) {
    return;  // nothing it shows has changed
  }
  // now is moved from here, so the lines below read the locals, the group or shown_.
  shown_ = std::move(now);
  // Page numbers are stored from 0 and shown from 1: page 0 reads "P1".
  const std::string p = NumberText::integer(group.page + 1);
  check_->setChecked(checked);
  check_->setToolTip(text(checked ? "Included: every hit of this term on page " + p + " is redacted"
                                  : "Excluded: every hit of this term on page " + p + " is kept"));
  // The marks shown in a preview are those it was made from: they are not edited under it.
  check_->setEnabled(!shown_->preview);
  page_->setToolTip(text("Show page " + p));
  setTextIfDifferent(*pageLabel_, text("P" + p));
  setTextIfDifferent(*hitsLabel_, text(SearchTermsValues::hitsText(group.hits.size())));
  setFill(focused ? PanelControls::tint(0.08) : QColor());
}

// Builds the widgets without any term text; the row knows its term by id, and text, switch and
// count arrive with refresh(). The handlers pass that id to the state, so they keep working after
// the term is renamed.
TermRow::TermRow(WorkspaceContext& context, const UUID& id, QWidget* parent)
    : QWidget(parent), context_(context), id_(id) {
  setObjectName("termRow");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 1, 0, 1);
  column->setSpacing(2);

  auto* header = new QWidget(this);
  header->setObjectName("termRowHeader");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  switch_ = PanelControls::checkBox(true, header);
  field_ = new QLineEdit(header);
  field_->setPlaceholderText("Type a word or phrase");
  countButton_ = new PanelButton(header);
  countButton_->setObjectName("termCountLabel");
  countButton_->setFixedHeight(22);
  auto* count = new QHBoxLayout(countButton_);
  count->setContentsMargins(7, 0, 7, 0);
  count->setSpacing(5);
  countLabel_ =
      PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption2, UiColor::secondary));
  // Fixed horizontally, so the count keeps the width its text asks for while the field takes the
  // spare room.
  countLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  chevron_ = PanelControls::passiveLabel(PanelControls::symbolLabel("chevron.right", 10));
  chevron_->setFixedWidth(12);
  chevron_->setAlignment(Qt::AlignCenter);
  count->addWidget(countLabel_);
  count->addWidget(chevron_);
  row->addWidget(switch_);
  row->addWidget(field_, 1);
  row->addWidget(countButton_);
  column->addWidget(header);

  details_ = new QWidget(this);
  details_->setObjectName("termDetails");
  auto* detailColumn = new QVBoxLayout(details_);
  detailColumn->setContentsMargins(22, 0, 0, 2);
  detailColumn->setSpacing(3);
  detailsText_ = UiStyle::label("", TextStyle::caption2, UiColor::secondary);
  detailsText_->setWordWrap(true);
  groupBox_ = new QWidget(details_);
  auto* groupColumn = new QVBoxLayout(groupBox_);
  groupColumn->setContentsMargins(0, 0, 0, 0);
  groupColumn->setSpacing(3);
  auto* removeRow = new QHBoxLayout;
  removeRow->setSpacing(6);
  remove_ = PanelControls::flatButton("Remove term", "minus.circle", details_);
  remove_->setObjectName("removeTermButton");
  remove_->setFont(UiStyle::font(TextStyle::caption2));
  remove_->setToolTip("Remove this term");
  removeRow->addStretch(1);
  removeRow->addWidget(remove_);
  detailColumn->addWidget(detailsText_);
  detailColumn->addWidget(groupBox_);
  detailColumn->addLayout(removeRow);
  column->addWidget(details_);
  details_->hide();

  QObject::connect(switch_, &QCheckBox::clicked, this,
                   [this](bool on) { context_.state.setTermEnabled(id_, on); });
  // textEdited is emitted for the user's typing but not for setText(), so the text written by
  // refresh() does not come back as a rename.
  QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& edited) {
    if (onEdit) {
      onEdit();
    }
    context_.state.renameTerm(id_, edited.toStdString());
  });
  // Return emits returnPressed ahead of editingFinished, so the rescan is asked for before
  // onEditingDone runs.
  QObject::connect(field_, &QLineEdit::returnPressed, this,
                   [this] { context_.state.rescan(false, std::nullopt); });
  QObject::connect(field_, &QLineEdit::editingFinished, this, [this] {
    if (onEditingDone) {
      onEditingDone();
    }
  });
  QObject::connect(countButton_, &QAbstractButton::clicked, this, [this] {
    std::unordered_set<UUID>& expanded = context_.view.expandedTermIDs;
    // erase() returns how many ids it removed: 1 means the row was expanded and is now collapsed,
    // 0 that it was collapsed and has to be added.
    if (!expanded.erase(id_)) {
      expanded.insert(id_);
    }
    context_.viewChanged();
  });
  // Hovering changes view state only; the fill itself is set by the refresh that follows.
  countButton_->onHover = [this](bool inside) {
    PanelControls::trackHover(context_.view.hoveredTermID, id_, inside);
    context_.viewChanged();
  };
  QObject::connect(remove_, &QToolButton::clicked, this,
                   [this] { context_.state.removeTerm(id_); });
}

// Brings the header in line with the term and the view state, and the details only while they are
// open. A preview locks the switch, the field and the remove button; the count button stays
// usable.
void TermRow::refresh(const SearchTerm& term) {
  const AppState& state = context_.state;
  const WorkspaceViewState& view = context_.view;
  const bool preview = state.regionPreviewURL().has_value();
  // An empty term is given a count of 0 without asking the state for its matches.
  const std::int64_t count = term.text.empty() ? 0 : state.matchCount(term.text);
  text_ = term.text;

  switch_->setChecked(term.enabled);
  switch_->setToolTip(term.enabled ? "On: this term is scanned and exported"
                                   : "Off: skipped by scans and exports; its last count is kept");
  switch_->setEnabled(!preview);
  const QString shown = text(term.text);
  // setText() moves the cursor to the end and drops the undo history, so a field that already
  // holds the term's text is left alone, as when the user is typing in the middle of it.
  if (field_->text() != shown) {
    field_->setText(shown);
  }
  field_->setEnabled(!preview);

  // A term with no text has no details to open. Its id may stay in the expanded set meanwhile, and
  // the details then return as soon as it has text again.
  const bool expanded = view.expandedTermIDs.contains(id_) && !term.text.empty();
  countButton_->setVisible(!term.text.empty());
  setTextIfDifferent(*countLabel_, text(SearchTermsValues::countText(count, term.enabled)));
  // The angle is read from the label's "degrees" property, and a property that is not set counts
  // as 0. The symbol is redrawn only on a change between 0 and 90.
  if (chevron_->property("degrees").toInt() != (expanded ? 90 : 0)) {
    PanelControls::setSymbol(*chevron_, "chevron.right", 10, expanded ? 90 : 0);
  }
  countButton_->setFill(view.hoveredTermID == id_ ? PanelControls::tint(0.07) : QColor());
  countButton_->setToolTip(expanded ? "Hide the pages for this term"
                                    : "Show this term's hits by page");
  countButton_->setAccessibleName(text((expanded ? "Collapse " : "Expand ") + term.text));

  details_->setVisible(expanded);
  // A collapsed row keeps its old group rows, hidden, until the next expansion brings them up to
  // date.
  if (expanded) {
    refreshDetails(term, count);
  }
  remove_->setEnabled(!state.isRunning() && !preview);
  PanelControls::setOpacity(*this, SearchTermsValues::rowOpacity(term, count));
}

// Picks one of three sentences: term off, no hits, or hits listed by page. Only the last fills
// groups, so in the other two cases the loops below remove whatever page rows were there.
void TermRow::refreshDetails(const SearchTerm& term, std::int64_t count) {
  const AppState& state = context_.state;
  std::vector<TermPageGroup> groups;
  std::string sentence;
  if (!term.enabled) {
    sentence = SearchTermsValues::offDetailsText(count);
  } else if (count == 0) {
    sentence = SearchTermsValues::noMatchText(term.text);
  } else {
    sentence = "Hits on the same page go together: one check deletes or keeps them all.";
    groups = SearchTermsValues::termPageGroups(state.termHits(), term.text);
  }
  setTextIfDifferent(*detailsText_, text(sentence));

  // Rows are kept by page; a row whose page has no group any more goes.
  std::vector<QWidget*> wanted;
  wanted.reserve(groups.size());
  std::vector<std::int64_t> pages;
  pages.reserve(groups.size());
  for (const TermPageGroup& group : groups) {
    // A reference into the map: a page seen for the first time gets a null entry here, and the
    // assignment below stores the new row in it.
    TermPageGroupRow*& row = groups_[group.page];
    if (!row) {
      row = new TermPageGroupRow(context_, groupBox_);
    }
    row->refresh(term.text, group);
    wanted.push_back(row);
    pages.push_back(group.page);
  }
  // Every current page is in the map by now, so with one group per page a larger map means stale
  // rows. With rows for pages 0, 2 and 5 and groups for 2 and 5, the sizes are 3 and 2, and page 0
  // goes.
  if (groups_.size() != groups.size()) {
    for (auto it = groups_.begin(); it != groups_.end();) {
      // The binary search relies on the groups arriving in ascending page order.
      if (std::binary_search(pages.begin(), pages.end(), it->first)) {
        ++it;
        continue;
      }
      // Dropped from the layout record before the row is deleted, so arrange() is not handed a
      // pointer to a row that is going away.
      std::erase(shownGroups_, it->second);
      static_cast<QVBoxLayout*>(groupBox_->layout())->removeWidget(it->second);
      it->second->hide();
      // The row lives on until control returns to the event loop, which is why it is taken out of
      // the layout and hidden first.
      it->second->deleteLater();
      it = groups_.erase(it);
    }
  }
  PanelControls::arrange(*static_cast<QVBoxLayout*>(groupBox_->layout()), shownGroups_, wanted);
  groupBox_->setVisible(!groups_.empty());
}

}  // namespace velkano
