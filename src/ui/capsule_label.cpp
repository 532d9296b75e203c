#include "ui/capsule_label.h"

#include <QPainter>

namespace velkano {

CapsuleLabel::CapsuleLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setColors(QColor fill, QColor text) {
  fill_ = fill;
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, text);
  setPalette(palette);
  update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
  }
  QLabel::paintEvent(event);
}

}  // namespace velkano
