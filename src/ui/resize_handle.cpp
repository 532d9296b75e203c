/*
 * Paints the grip and turns mouse events into drag callbacks. A left press stores its position,
 * moves measure from it, and the release clears it; pressedAt_ being empty means no press is under
 * way, and such moves and releases go to QWidget.
 */
#include "ui/resize_handle.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "ui/ui_style.h"

namespace velkano {

ResizeHandle::ResizeHandle(QWidget* parent) : QWidget(parent) {
  setObjectName("resizeHandle");
  setAccessibleName("Resize panel");
  setFixedWidth(handleWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setCursor(Qt::SizeHorCursor);
}

void ResizeHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(UiStyle::color(UiColor::separator));
  // With a width of 10 the grip begins at (10 - 2) / 2 = 4.
  QRectF grip((width() - gripWidth) / 2.0, (height() - gripHeight) / 2.0, gripWidth, gripHeight);
  painter.drawRoundedRect(grip, 1, 1);
}

void ResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressedAt_ = event->globalPosition();
  dragging_ = false;
  event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPointF travel = event->globalPosition() - *pressedAt_;
  // Travel in any direction starts the drag, which then lasts until the release even if the
  // pointer returns to its start.
  if (!dragging_ && std::hypot(travel.x(), travel.y()) >= minimumDistance) {
    dragging_ = true;
  }
  if (dragging_ && onDrag) {
    onDrag(travel.x());
  }
  event->accept();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // The state is cleared first, so dragging() is already false inside onEnd. A plain click ends
  // without the callback.
  const bool ended = dragging_;
  pressedAt_.reset();
  dragging_ = false;
  if (ended && onEnd) {
    onEnd();
  }
  event->accept();
}

}  // namespace velkano
