/*
 * Paints a filled capsule and then lets QLabel draw the text over it.
 */
#include "ui/capsule_label.h"

#include <QPainter>

namespace velkano {

CapsuleLabel::CapsuleLabel(const QString& text, QColor fill, QColor textColor, QWidget* parent)
    : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setContentsMargins(6, 2, 6, 2);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setColors(fill, textColor);
}

void CapsuleLabel::setColors(QColor fill, QColor textColor) {
  fill_ = fill;
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, textColor);
  setPalette(colors);
  update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLabel::paintEvent() opens its own on the same
    // widget.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    // Half the height makes the ends semicircles: a badge 20 high gets radius 10.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
  }
  QLabel::paintEvent(event);
}

}  // namespace velkano
