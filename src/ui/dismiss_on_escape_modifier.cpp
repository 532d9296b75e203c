/*
 * Ties an Escape monitor's lifetime to the visibility of a widget by filtering that widget's Show
 * and Hide events. Repeated calls of install() or remove() have no further effect.
 */
#include "ui/dismiss_on_escape_modifier.h"

#include <QApplication>
#include <QEvent>

namespace velkano {

DismissOnEscapeModifier::DismissOnEscapeModifier(QWidget* content, std::function<void()> action)
    : QObject(content), content_(content), action_(std::move(action)) {
  content->installEventFilter(this);
  // A widget that is already on screen has had its Show event, so the filter alone would miss it.
  if (content->isVisible()) {
    install();
  }
}

bool DismissOnEscapeModifier::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_) {
    if (event->type() == QEvent::Show) {
      install();
    } else if (event->type() == QEvent::Hide) {
      remove();
    }
  }
  // The events are just observed; returning true would keep them from the widget.
  return false;
}

void DismissOnEscapeModifier::install() {
  if (monitor_) {
    return;
  }
  monitor_ = new EscapeMonitor(
      content_, [] { return true; }, [this] { action_(); });
  monitor_->setParent(this);
}

void DismissOnEscapeModifier::remove() {
  if (!monitor_) {
    return;
  }
  // The hide may come from the monitor's own action: stop it filtering now, delete it later.
  qApp->removeEventFilter(monitor_);
  monitor_->deleteLater();
  monitor_ = nullptr;
}

}  // namespace velkano
