/*
 * Registers itself as an event filter on the application and claims Escape for the owner's window
 * as long as the `wants` callback agrees.
 */
#include "canvas/escape_monitor.h"

#include <QApplication>
#include <QKeyEvent>

namespace velkano {

EscapeMonitor::EscapeMonitor(QWidget* owner, std::function<bool()> wants, std::function<void()> act)
    : owner_(owner), wants_(std::move(wants)), act_(std::move(act)) {
  qApp->installEventFilter(this);
}

EscapeMonitor::~EscapeMonitor() {
  // qApp is null once the application object is gone, and then there is nothing to unregister
  // from.
  if (qApp != nullptr) {
    qApp->removeEventFilter(this);
  }
}

bool EscapeMonitor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // Widgets only: a key reaches the window object first and then its widget.
  auto* widget = qobject_cast<QWidget*>(watched);
  // The callback is asked last, so it runs only for Escape aimed at the owner's window. The
  // QPointer turns null when the owner is destroyed, which ends the filtering.
  if (key->key() != Qt::Key_Escape || widget == nullptr || !owner_ ||
      widget->window() != owner_->window() || !wants_()) {
    return false;
  }
  event->accept();
  // One press can send both event types; acting on the key press alone keeps the action from
  // running twice.
  if (type == QEvent::KeyPress) {
    act_();
  }
  return true;
}

}  // namespace velkano
