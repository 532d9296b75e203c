/*
 * Builds the small tiles of the popover from plain values, plus the dot they use. Both tiles
 * create their child widgets once in the constructor and keep a copy of the value; they have no
 * way to update, so a changed value needs a new tile, which is how the popover refreshes. Texts
 * and counts arrive ready-made from FileCheckText, and only colours, weights and symbols are
 * chosen here.
 */
#include "ui/inventory_badges.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velkano {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

}  // namespace

// The fact's own colour is used only while it is active. An inactive fact gets a fainter grey
// panel and dot whatever colour it names.
RiskBadge::RiskBadge(const InventoryFact& fact, QWidget* parent)
    : RoundedPanel(
          fact.active ? UiStyle::color(fact.color, 0.12) : UiStyle::color(UiColor::secondary, 0.06),
          Qt::transparent,
          6,
          parent),
      fact_(fact) {
  setObjectName("riskBadge");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 8, 5);
  row->setSpacing(6);
  row->addWidget(
      new StatusDot(
          6, fact.active ? UiStyle::color(fact.color) : UiStyle::color(UiColor::secondary, 0.30),
          this),
      0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  QLabel* title = UiStyle::label(text(fact.title), TextStyle::caption2, UiColor::secondary, this);
  title->setObjectName("riskBadgeTitle");
  texts->addWidget(title);
  // Values such as a refusal headline can be long. Cutting on the right keeps the start, which
  // carries the meaning.
  auto* value = new MiddleElidedLabel(this, Qt::ElideRight);
  value->setObjectName("riskBadgeValue");
  QFont font = UiStyle::font(TextStyle::caption);
  // Weight marks an active fact too, so the difference does not rest on colour alone.
  font.setWeight(fact.active ? QFont::DemiBold : QFont::Normal);
  value->setFont(font);
  value->setFullText(text(fact.value));
  texts->addWidget(value);
  // The stretch of 1 gives the texts all width the dot leaves over.
  row->addLayout(texts, 1);
}

CleanupChip::CleanupChip(const CleanupCheck& check, QWidget* parent)
    : RoundedPanel(UiStyle::color(UiColor::windowBackground), Qt::transparent, 6, parent),
      check_(check) {
  setObjectName("cleanupChip");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 8, 5);
  row->setSpacing(6);
  // Matches the threshold in `FileCheckText::chipValue`, so the check mark appears exactly when
  // the text says "Will strip".
  const bool strips = check.count >= 1;
  auto* symbol = new QLabel(this);
  symbol->setObjectName("cleanupChipSymbol");
  symbol->setTextFormat(Qt::PlainText);
  // Sizes the symbol to one line of the title's font, so it scales with the text.
  const int size = QFontMetrics(UiStyle::font(TextStyle::caption)).height();
  symbol->setPixmap(
      UiStyle::tintedSymbol(strips ? "checkmark.circle.fill" : "circle", size,
                            UiStyle::color(strips ? UiColor::orange : UiColor::secondary)));
  row->addWidget(symbol, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  QLabel* title = UiStyle::label(text(check.title), TextStyle::caption, UiColor::primary, this);
  title->setObjectName("cleanupChipTitle");
  texts->addWidget(title);
  QLabel* value = UiStyle::label(text(FileCheckText::chipValue(check)), TextStyle::caption2,
                                 UiColor::secondary, this);
  value->setObjectName("cleanupChipValue");
  texts->addWidget(value);
  row->addLayout(texts, 1);
}

StatusDot::StatusDot(int diameter, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(diameter, diameter);
}

// `update` only schedules a repaint, so several changes in a row can end in a single paint.
void StatusDot::setColor(QColor color) {
  color_ = color;
  update();
}

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Without a pen there is no outline, and the fill alone reaches the edges of the fixed square.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(QRectF(rect()));
}

}  // namespace velkano
