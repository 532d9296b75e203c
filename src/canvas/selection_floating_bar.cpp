/*
 * Draws a small rounded bar with two buttons and passes their clicks on to callbacks. The widget's
 * own background is translucent, so the corners outside the painted shape stay see-through. The
 * bar starts hidden, and its owner decides when to show it.
 */
#include "canvas/selection_floating_bar.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velkano {

SelectionFloatingBar::SelectionFloatingBar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  auto* stack = new QHBoxLayout(this);
  stack->setSpacing(4);
  stack->setContentsMargins(6, 4, 6, 4);
  searchButton =
      configureButton(QStringLiteral("Search Ctrl+F"), &SelectionFloatingBar::searchTapped);
  redactButton =
      configureButton(QStringLiteral("Redact Ctrl+R"), &SelectionFloatingBar::redactTapped);
  stack->addWidget(searchButton, 0, Qt::AlignVCenter);
  stack->addWidget(redactButton, 0, Qt::AlignVCenter);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 56));  // opacity 0.22
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 2);
  setGraphicsEffect(shadow);
  hide();
}

QPushButton* SelectionFloatingBar::configureButton(const QString& title,
                                                   void (SelectionFloatingBar::*action)()) {
  auto* button = new QPushButton(title, this);
  button->setFocusPolicy(Qt::NoFocus);
  QFont font = button->font();
  // Scales the font the button starts with instead of fixing a size: 10 points become 8.5.
  font.setPointSizeF(font.pointSizeF() * 0.85);
  button->setFont(font);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(button, &QPushButton::clicked, this, action);
  return button;
}

// The callback is looked up at click time, so it may be set or replaced after construction. While
// it is unset, a click does nothing.
void SelectionFloatingBar::searchTapped() {
  if (onSearch) {
    onSearch();
  }
}

void SelectionFloatingBar::redactTapped() {
  if (onRedact) {
    onRedact();
  }
}

void SelectionFloatingBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath shape;
  // The half-pixel inset keeps the 1-pixel outline inside the widget: at width 100 the path runs
  // from 0.5 to 99.5 and its stroke covers 0 to 100.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  QColor background = palette().color(QPalette::Base);
  background.setAlphaF(0.97f);
  painter.fillPath(shape, background);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawPath(shape);
}

}  // namespace velkano
