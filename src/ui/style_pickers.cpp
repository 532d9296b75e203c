/*
 * Shows three style settings of the state as combo boxes and writes the user's choice back. Items
 * stand in the order of their enum's cases, so the item index is the link in both directions:
 * caseAt() turns it into a value, caseIndex() turns the value back. refresh() also decides which
 * rows show for the current page and locks the pickers while a region preview exists.
 */
#include "ui/style_pickers.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "model/redaction_style.h"
#include "state/app_state.h"
#include "ui/panel_controls.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

// A row of a caption label and a pop-up picker over every case of E in order.
template <class E>
QWidget* pickerRow(const char* caption, const char* title, QComboBox*& picker, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // Handed back through the reference parameter, while the return value is the row that holds it.
  picker = new QComboBox(row);
  picker->setAccessibleName(title);
  picker->setFocusPolicy(Qt::NoFocus);
  for (E value : EnumCases<E>::all) {
    std::string_view name = label(value);
    // The length is passed along because a string_view need not end in a null character.
    picker->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  layout->addWidget(UiStyle::label(caption, TextStyle::caption, UiColor::primary, row));
  layout->addWidget(picker);
  layout->addStretch(1);
  return row;
}

// Leaves a picker that already shows the value alone; the enabled state is set either way.
void showChoice(QComboBox& picker, int index, bool enabled) {
  if (picker.currentIndex() != index) {
    picker.setCurrentIndex(index);
  }
  picker.setEnabled(enabled);
}

}  // namespace

StylePickers::StylePickers(WorkspaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("stylePickers");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QFont bold = UiStyle::font(TextStyle::caption);
  bold.setBold(true);
  heading_ = UiStyle::label("Redaction style", TextStyle::caption, UiColor::secondary, this);
  heading_->setFont(bold);
  note_ = UiStyle::label("This page is an image. Image fill decides how regions look.",
                         TextStyle::caption, UiColor::secondary, this);
  note_->setWordWrap(true);
  textRow_ = pickerRow<TextRedactionStyle>("Text", "Text style", text_, this);
  toneRow_ = pickerRow<BarTone>("Tone", "Bar tone", tone_, this);
  fillRow_ = pickerRow<ImageFillColor>("Image fill", "Fill color", fill_, this);
  column->addWidget(heading_);
  column->addWidget(note_);
  column->addWidget(textRow_);
  column->addWidget(toneRow_);
  column->addWidget(fillRow_);

  // `activated` comes from the user only, so a refresh never writes the state.
  QObject::connect(text_, &QComboBox::activated, this, [this](int index) {
    context_.state.textStyle = caseAt<TextRedactionStyle>(index);
  });
  QObject::connect(tone_, &QComboBox::activated, this,
                   [this](int index) { context_.state.barTone = caseAt<BarTone>(index); });
  QObject::connect(fill_, &QComboBox::activated, this,
                   [this](int index) { context_.state.imageFill = caseAt<ImageFillColor>(index); });
  // Comes last, since it uses every label, row and picker made above.
  refresh();
}

void StylePickers::refresh() {
  const AppState& state = context_.state;
  const bool scanned = state.isScannedPage(context_.view.currentPage);
  const bool enabled = !state.regionPreviewURL().has_value();
  PanelControls::setOpacity(*heading_, scanned ? 0.5 : 1.0);
  note_->setVisible(scanned);
  textRow_->setVisible(!scanned);
  // The tone needs both an unscanned page and the black bar style; the fill row is never hidden
  // here.
  toneRow_->setVisible(!scanned && state.textStyle() == TextRedactionStyle::blackBar);
  // Hidden pickers are updated too, so a row that appears later already shows the current value.
  showChoice(*text_, caseIndex(state.textStyle()), enabled);
  showChoice(*tone_, caseIndex(state.barTone()), enabled);
  showChoice(*fill_, caseIndex(state.imageFill()), enabled);
}

}  // namespace velkano
