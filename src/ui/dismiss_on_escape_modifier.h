#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "canvas/escape_monitor.h"

namespace velkano {

// Lets Escape close a sheet: from the sheet's show to its hide an Escape monitor takes the
// Escape key presses (and their shortcut overrides) whose target lies in the sheet's own
// window, whatever has focus there, runs `action` and consumes them. Escape in any other
// window is left alone; every other key passes. At most one monitor per modifier.
class DismissOnEscapeModifier : public QObject {
 public:
  DismissOnEscapeModifier(QWidget* content, std::function<void()> action);
  // Whether a monitor is installed.
  bool monitoring() const { return !monitor_.isNull(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void install();
  void remove();

  QPointer<QWidget> content_;
  std::function<void()> action_;
  QPointer<EscapeMonitor> monitor_;
};

}  // namespace velkano
