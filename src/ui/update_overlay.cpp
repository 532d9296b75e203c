/*
 * Lays a dimmed widget over the window's central area and keeps it in step with the checker's
 * optional panel. refresh() is the entry point: it hides the layer when there is no panel, and
 * otherwise passes the panel to the card, placing and raising the layer if it was not visible.
 * Keyboard focus is borrowed when the layer appears and handed back when it hides, while the event
 * filter keeps the geometry matched to the window.
 */
#include "ui/update_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/update_panel_view.h"

namespace velkano {

UpdateOverlay::UpdateOverlay(QMainWindow& window, UpdateChecker& checker)
    : QWidget(&window), window_(window), checker_(checker) {
  setObjectName("updateBackdrop");
  setAttribute(Qt::WA_NoMousePropagation);
  auto* layout = new QVBoxLayout(this);
  card_ = new UpdatePanelView(checker_, this);
  layout->addWidget(card_, 0, Qt::AlignCenter);
  hide();

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { checker_.dismissPanel(); });

  window_.installEventFilter(this);
}

void UpdateOverlay::follow() {
  QWidget* central = window_.centralWidget();
  setGeometry(central ? central->geometry() : window_.rect());
}

bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
       event->type() == QEvent::Show)) {
    follow();
  }
  return QWidget::eventFilter(watched, event);
}

void UpdateOverlay::refresh() {
  const std::optional<UpdatePanelState>& panel = checker_.panel();
  if (!panel) {
    if (isVisible()) {
      hide();
      // The QPointer reads null if that widget was deleted in the meantime, and then focus is not
      // moved.
      if (previousFocus_) {
        previousFocus_->setFocus(Qt::OtherFocusReason);
      }
      previousFocus_.clear();
    }
    shownID_.clear();
    return;
  }
  card_->setPanel(*panel);
  bool appearing = !isVisible();
  if (appearing) {
    QWidget* focused = QApplication::focusWidget();
    // Focus is remembered only if it was inside this window, so closing the panel does not pull
    // focus back to a widget of another window.
    previousFocus_ = focused && window_.isAncestorOf(focused) ? focused : nullptr;
    follow();
    show();
    raise();
  }
  // Focus moves on appearance or when the panel's id changes; further refreshes under the same id
  // leave it where the user put it.
  if (appearing || panel->id() != shownID_) {
    card_->setFocus(Qt::OtherFocusReason);
  }
  shownID_ = panel->id();
}

void UpdateOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 64));
}

// The backdrop has no action of its own, and nothing below it gets the pointer.
void UpdateOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void UpdateOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void UpdateOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}
void UpdateOverlay::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}
void UpdateOverlay::wheelEvent(QWheelEvent* event) {
  event->accept();
}

}  // namespace velkano
