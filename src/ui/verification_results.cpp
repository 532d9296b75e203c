/*
 * Shows one verification record in a group box: the constructor makes the fixed labels once, while
 * the term rows and detail rows are made anew when their data changes. display() takes its wording
 * and colours from ResultsText, writes them into the fixed labels, and calls buildTerms() or
 * buildDetails() after comparing its input with the copies kept from the previous call. Clicks
 * leave through the Actions callbacks. A click on the details toggle does not show the block by
 * itself; the owner has to pass the new state to display().
 */
#include "ui/verification_results.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/line_elided_label.h"
#include "ui/results_text.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

QFont bold(TextStyle style) {
  QFont font = UiStyle::font(style);
  font.setBold(true);
  return font;
}

void selectable(QLabel& label) {
  label.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QVBoxLayout* column(QWidget* widget, int spacing) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// Empties a container for a rebuild. Only direct children are deleted, since each takes its own
// descendants along; the layout is not a QWidget, so it stays installed for the new rows. The list
// from findChildren is a copy, so deleting while looping over it does not disturb the loop.
void clear(QWidget& widget) {
  for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    delete child;
  }
}

// A fixed-width column cell.
QLabel* cell(QLabel* label, int width) {
  label->setFixedWidth(width);
  return label;
}

}  // namespace

// Makes every fixed widget with empty text; display() fills them. The parameter is moved from
// here, so the code below reads the callbacks from actions_.
VerificationResults::VerificationResults(Actions actions, QWidget* parent)
    : QGroupBox(parent), actions_(std::move(actions)) {
  setObjectName("verificationResults");
  QVBoxLayout* stack = column(this, 8);
  // Replaces the zero margins that column() has just set.
  stack->setContentsMargins(10, 10, 10, 10);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  QLabel* title =
      UiStyle::label("Verification results", TextStyle::headline, UiColor::primary, this);
  title->setObjectName("resultsTitle");
  header->addWidget(title);
  badge_ = new CapsuleLabel("", QColor(), QColor(), this);
  badge_->setObjectName("outcomeBadge");
  badge_->setFont(bold(TextStyle::caption));
  badge_->setContentsMargins(8, 3, 8, 3);
  header->addWidget(badge_);
  header->addStretch(1);
  stack->addLayout(header);

  summary_ = UiStyle::label("", TextStyle::callout, UiColor::primary, this);
  summary_->setObjectName("resultsSummary");
  summary_->setWordWrap(true);
  stack->addWidget(summary_);

  nameNote_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, this);
  nameNote_->setObjectName("savedNameNote");
  nameNote_->setWordWrap(true);
  selectable(*nameNote_);
  // Stays hidden until setNameNote() brings a text; display() does not touch this label.
  nameNote_->hide();
  stack->addWidget(nameNote_);

  // One object name for each figure, by index; the loop runs over figureValues_, so this list must
  // have at least as many entries as that array.
  const char* names[] = {"pagesPassed", "pagesBlocked", "blockedChecks"};
  for (std::size_t i = 0; i < figureValues_.size(); ++i) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    figureLabels_[i] = cell(UiStyle::label("", TextStyle::caption, UiColor::secondary, this), 104);
    row->addWidget(figureLabels_[i], 0, Qt::AlignBaseline);
    figureValues_[i] = UiStyle::label("", TextStyle::caption, UiColor::secondary, this);
    figureValues_[i]->setObjectName(names[i]);
    figureValues_[i]->setFont(UiStyle::monospacedFont(TextStyle::caption));
    selectable(*figureValues_[i]);
    row->addWidget(figureValues_[i], 0, Qt::AlignBaseline);
    row->addStretch(1);
    stack->addLayout(row);
  }

  note_ = UiStyle::label("", TextStyle::caption, UiColor::secondary, this);
  note_->setObjectName("hiddenLayerNote");
  note_->setWordWrap(true);
  stack->addWidget(note_);

  terms_ = new QWidget(this);
  terms_->setObjectName("termRows");
  column(terms_, 2);
  stack->addWidget(terms_);

  toggle_ = new DetailsToggle(actions_.hoverDetails, this);
  // The callback may be empty, in which case the click does nothing.
  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    if (actions_.toggleDetails) {
      actions_.toggleDetails();
    }
  });
  stack->addWidget(toggle_);
  details_ = new QWidget(this);
  details_->setObjectName("resultDetails");
  // Overrides column()'s zero margins to leave 4 above the first detail row. The layout installed
  // here is the one buildDetails() fetches through details_->layout().
  column(details_, 6)->setContentsMargins(0, 4, 0, 0);
  stack->addWidget(details_);
}

void VerificationResults::setNameNote(const QString& note) {
  if (nameNote_->text() != note) {
    nameNote_->setText(note);
  }
  nameNote_->setVisible(!note.isEmpty());
}

// Can be called for each state change: the fixed texts are set every time, the row blocks only on
// a difference. Expanding or hovering therefore costs no rebuild, because the detail rows exist
// even while the block is collapsed.
void VerificationResults::display(const VerificationRecord& record,
                                  const std::map<std::string, std::string>& termLabels,
                                  bool detailsExpanded,
                                  bool detailsHovered) {
  badge_->setText(text(ResultsText::outcomeBadge(record.outcome)));
  const UiColor outcome = ResultsText::outcomeColor(record.outcome);
  badge_->setColors(UiStyle::color(outcome, 0.16), UiStyle::color(outcome));
  summary_->setText(text(ResultsText::summaryLine(record)));

  std::vector<ResultsText::Figure> figures = ResultsText::figures(record);
  // Bounded by both sizes: with fewer figures than label pairs, the remaining pairs keep the text
  // they had.
  for (std::size_t i = 0; i < figureValues_.size() && i < figures.size(); ++i) {
    figureLabels_[i]->setText(text(figures[i].label));
    figureValues_[i]->setText(text(figures[i].value));
    UiStyle::setColor(*figureValues_[i], figures[i].color);
  }

  std::optional<std::string> note = ResultsText::hiddenLayerNote(record);
  note_->setText(note ? text(*note) : QString());
  note_->setVisible(note.has_value());

  // On the first call shownRecord_ is empty, so this is true and both blocks are built.
  const bool changed = !shownRecord_ || *shownRecord_ != record;
  // Term rows depend on the record and on the labels, so a renamed label alone rebuilds them; the
  // details below depend on the record only.
  if (changed || shownLabels_ != termLabels) {
    buildTerms(record, termLabels);
  }
  if (changed) {
    buildDetails(record);
  }
  // Stored after the comparisons above; stored earlier, the new record would equal itself and the
  // rows would never be rebuilt.
  shownRecord_ = record;
  shownLabels_ = termLabels;

  toggle_->setExpanded(detailsExpanded);
  toggle_->setHovered(detailsHovered);
  details_->setVisible(detailsExpanded);
}

// Makes one selectable label per term. Every row has terms_ as its parent, which is what lets
// clear() find the old rows on the next call.
void VerificationResults::buildTerms(const VerificationRecord& record,
                                     const std::map<std::string, std::string>& termLabels) {
  clear(*terms_);
  // A record without a term list and one with an empty list look the same: the whole block is
  // hidden, so it leaves no gap in the stack.
  const bool any = record.terms && !record.terms->empty();
  terms_->setVisible(any);
  if (!any) {
    return;
  }
  for (const TermRecord& term : *record.terms) {
    QLabel* row = UiStyle::label(text(ResultsText::termRow(term, termLabels)), TextStyle::caption,
                                 UiColor::secondary, terms_);
    row->setObjectName("termRow");
    row->setFont(UiStyle::monospacedFont(TextStyle::caption));
    row->setWordWrap(true);
    selectable(*row);
    terms_->layout()->addWidget(row);
  }
}

// Builds the block from top to bottom: summary, reason, one row per named check, then the pixel
// checks if there are some. Everything added must be a direct child of details_, or clear() would
// leave it behind at the next rebuild.
void VerificationResults::buildDetails(const VerificationRecord& record) {
  clear(*details_);
  QLayout* stack = details_->layout();
  QLabel* summary = UiStyle::label(text(ResultsText::detailsSummary(record)), TextStyle::caption,
                                   UiColor::secondary, details_);
  summary->setObjectName("detailsSummary");
  summary->setWordWrap(true);
  stack->addWidget(summary);
  QLabel* reason = UiStyle::label(text(ResultsText::reasonLine(record.support)), TextStyle::caption,
                                  UiColor::secondary, details_);
  reason->setObjectName("reasonLine");
  reason->setWordWrap(true);
  stack->addWidget(reason);

  // Worked out once for the whole record, so every failed check's button leads to the same page.
  const std::optional<std::int64_t> page = ResultsText::checkJumpPage(record);
  for (const CheckResult& check : record.checks) {
    stack->addWidget(checkRow(check, page, details_));
  }

  // The divider and heading are made only with at least one pixel check, so the heading never
  // stands above an empty list.
  if (record.pixel_checks && !record.pixel_checks->empty()) {
    stack->addWidget(UiStyle::divider(details_));
    QLabel* heading =
        UiStyle::label("Pixel checks", TextStyle::caption, UiColor::secondary, details_);
    heading->setFont(bold(TextStyle::caption));
    stack->addWidget(heading);
    for (const PixelCheckRecord& check : *record.pixel_checks) {
      QLabel* row = UiStyle::label(text(ResultsText::pixelCheckLine(check)), TextStyle::caption2,
                                   ResultsText::pixelCheckColor(check), details_);
      row->setObjectName("pixelCheckLine");
      row->setFont(UiStyle::monospacedFont(TextStyle::caption2));
      row->setWordWrap(true);
      stack->addWidget(row);
    }
  }
}

// Builds symbol, id, status and detail side by side, all aligned to the top so that they stay
// level with the first line of a longer detail. The first three have fixed widths, which makes
// them line up as columns across separate rows; the detail takes the remaining width.
QWidget* VerificationResults::checkRow(const CheckResult& check,
                                       const std::optional<std::int64_t>& page,
                                       QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("checkRow");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const ResultsText::CheckLook look = ResultsText::checkLook(check.status);
  const QColor color = UiStyle::color(look.color);

  auto* symbol = new QLabel(row);
  symbol->setObjectName("checkSymbol");
  symbol->setTextFormat(Qt::PlainText);
  // The symbol is as high as a line of caption text, so it follows the font size.
  const int side = QFontMetrics(UiStyle::font(TextStyle::caption)).height();
  symbol->setPixmap(UiStyle::tintedSymbol(look.symbol, side, color));
  symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  symbol->setFixedWidth(14);
  layout->addWidget(symbol, 0, Qt::AlignTop);

  QLabel* id = cell(UiStyle::label(text(check.id), TextStyle::caption, UiColor::primary, row), 14);
  id->setFont(bold(TextStyle::caption));
  layout->addWidget(id, 0, Qt::AlignTop);
  QLabel* status =
      cell(UiStyle::label(text(check.status), TextStyle::caption, look.color, row), 76);
  status->setObjectName("checkStatus");
  layout->addWidget(status, 0, Qt::AlignTop);

  auto* detail = new LineElidedLabel(2, row);
  detail->setObjectName("checkDetail");
  detail->setFont(UiStyle::font(TextStyle::caption));
  UiStyle::setColor(*detail, UiColor::secondary);
  // A check without a detail still gets its label, empty, so the stretch keeps the button at the
  // right edge.
  detail->setFullText(text(check.detail.value_or("")));
  layout->addWidget(detail, 1, Qt::AlignTop);
  layout->addSpacing(8);

  // The button needs both a failed check and a page to go to; with no page a failed row simply has
  // none.
  if (check.status == "fail" && page) {
    QPushButton* go = UiStyle::button(text(ResultsText::goToPageTitle(*page)), false, false, row);
    go->setObjectName("goToPage");
    go->setFlat(true);
    go->setFont(UiStyle::font(TextStyle::caption));
    // Copied for the lambda: page refers to a local of buildDetails(), which is gone by the time
    // of a click.
    const std::int64_t target = *page;
    connect(go, &QPushButton::clicked, this, [this, target] {
      if (actions_.jump) {
        actions_.jump(target);
      }
    });
    layout->addWidget(go, 0, Qt::AlignTop);
  }
  return row;
}

}  // namespace velkano
