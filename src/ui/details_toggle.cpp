/*
 * Paints a clickable disclosure row by hand and passes the pointer's entry and exit to a callback.
 * Neither the pointer nor a click changes the drawn state here: the enter and leave handlers just
 * call the callback, and the chevron and background follow once setExpanded() and setHovered() are
 * called from outside.
 */
#include "ui/details_toggle.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/results_text.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

// sizeHint() and paintEvent() both build on these, so the text starts at x = 10 + 6 = 16 in the
// hint and on screen alike.
constexpr int kChevronColumn = 10;
constexpr int kSpacing = 6;
constexpr int kVerticalPadding = 4;

QFont labelFont() {
  QFont font = UiStyle::font(TextStyle::caption);
  font.setBold(true);
  return font;
}

}  // namespace

DetailsToggle::DetailsToggle(std::function<void(bool)> hovered, QWidget* parent)
    : QAbstractButton(parent), onHover_(std::move(hovered)) {
  setObjectName("detailsToggle");
  setText("Details");
  setFont(labelFont());
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName("Details");
  setAccessibleDescription(QString::fromStdString(ResultsText::detailsHint(false)));
}

// The accessible description changes together with the flag, so what a screen reader announces
// matches the chevron. An unchanged value returns early and costs no repaint.
void DetailsToggle::setExpanded(bool expanded) {
  if (expanded_ == expanded) {
    return;
  }
  expanded_ = expanded;
  setAccessibleDescription(QString::fromStdString(ResultsText::detailsHint(expanded)));
  update();
}

void DetailsToggle::setHovered(bool hovered) {
  if (hovered_ == hovered) {
    return;
  }
  hovered_ = hovered;
  update();
}

QSize DetailsToggle::sizeHint() const {
  QFontMetrics metrics(font());
  return {kChevronColumn + kSpacing + metrics.horizontalAdvance(text()) + 4,
          metrics.height() + 2 * kVerticalPadding};
}

void DetailsToggle::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (onHover_) {
    onHover_(true);
  }
}

void DetailsToggle::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (onHover_) {
    onHover_(false);
  }
}

void DetailsToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hovered_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(UiStyle::color(UiColor::primary, 0.05));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  const QColor ink = UiStyle::color(UiColor::secondary);
  // The chevron, turned a quarter to point down while open.
  const int side = 8;
  QPixmap chevron = UiStyle::tintedSymbol("chevron.right", side * 2, ink);
  painter.save();
  // Moves the origin to the centre of the chevron column so that rotate() turns the symbol about
  // its own middle. The restore() below undoes both before the text is drawn.
  painter.translate(kChevronColumn / 2.0, height() / 2.0);
  if (expanded_) {
    painter.rotate(90);
  }
  painter.drawPixmap(QRectF(-side / 2.0, -side / 2.0, side, side), chevron, QRectF(chevron.rect()));
  painter.restore();
  painter.setPen(ink);
  painter.setFont(font());
  painter.drawText(
      QRect(kChevronColumn + kSpacing, 0, width() - kChevronColumn - kSpacing, height()),
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace velkano
