#pragma once

#include <QPointer>
#include <QWidget>

#include "update/update_checker.h"

class QMainWindow;

namespace velkano {

class UpdatePanelView;

// The update layers of one main window: a dimmed backdrop over the window's client area
// below the menu bar, which takes every click and wheel turn, with the update card centred on
// it, both shown while the checker has a panel. Owns the window-wide Escape that closes the
// panel; the canvas's filter and the sheets take Escape before it where they act.
class UpdateOverlay : public QWidget {
 public:
  UpdateOverlay(QMainWindow& window, UpdateChecker& checker);

  // Shows, changes or hides the layers from the checker's panel.
  void refresh();
  UpdatePanelView& card() const { return *card_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void follow();

  QMainWindow& window_;
  UpdateChecker& checker_;
  UpdatePanelView* card_ = nullptr;
  QPointer<QWidget> previousFocus_;
  std::string shownID_;
};

}  // namespace velkano
