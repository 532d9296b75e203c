#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velkano {

// An application-wide filter for the Escape key, acting only for receivers in the owner's
// window: when `wants` answers true, the key's shortcut override is accepted (so no menu
// shortcut takes it) and the key press runs `act` and goes no further. Removed with the
// object.
class EscapeMonitor : public QObject {
  Q_OBJECT

 public:
  EscapeMonitor(QWidget* owner, std::function<bool()> wants, std::function<void()> act);
  ~EscapeMonitor() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  std::function<bool()> wants_;
  std::function<void()> act_;
};

}  // namespace velkano
