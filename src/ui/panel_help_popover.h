#pragma once

#include <functional>

#include <QFrame>
#include <QPointer>

namespace velkano {

// The side panel's help: a 320-wide popup below its button with how export and preview work.
// It closes like any popup (a click outside, Escape); `onClosed` then runs. A click on the
// button that opened it only closes it (the button would otherwise reopen it at once).
class PanelHelpPopover : public QFrame {
 public:
  static constexpr int popoverWidth = 320;

  explicit PanelHelpPopover(QWidget* anchor);

  std::function<void()> onClosed;

  // Shows the popover with its top edge at the anchor's bottom edge, centred under it.
  void openBelowAnchor();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<QWidget> anchor_;
};

}  // namespace velkano
