/*
 * Paints a filled, outlined rounded box and a single-line label whose text is cut to the current
 * width at paint time, so the full text stays stored and reappears when the widget grows.
 */
#include "ui/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace velkano {

RoundedPanel::RoundedPanel(QColor fill, QColor outline, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), outline_(outline), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A one-pixel pen is centred on the path, so each edge moves in by half a pixel to keep the
  // whole stroke inside the widget: a 100 by 40 panel draws a 99 by 39 box.
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(outline_, 1));
  painter.setBrush(fill_);
  painter.drawRoundedRect(box, radius_, radius_);
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent, Qt::TextElideMode mode)
    : QWidget(parent), mode_(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setFullText(const QString& text) {
  if (text == text_) {
    return;
  }
  text_ = text;
  // The size hint depends on the text, so the layout has to ask for it again before the repaint.
  updateGeometry();
  update();
}

QSize MiddleElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("M…M")), fontMetrics().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  QString shown = fontMetrics().elidedText(text_, mode_, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace velkano
