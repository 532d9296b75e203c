#pragma once

#include <functional>
#include <optional>

#include <QWidget>

namespace velkano {

// The strip between the canvas column and the side panel that drags the panel's width: 10
// wide, a 2 × 36 grip in its centre, the left-right resize cursor over all of it. A drag starts
// once the pointer has moved 1 point from the press; `onDrag` then gets the horizontal travel
// since the press at every move, `onEnd` runs at the release. The travel is measured in global
// positions: the handle itself moves as the panel widens.
class ResizeHandle : public QWidget {
 public:
  static constexpr int handleWidth = 10;
  static constexpr int gripWidth = 2;
  static constexpr int gripHeight = 36;
  static constexpr double minimumDistance = 1;

  explicit ResizeHandle(QWidget* parent = nullptr);

  std::function<void(double translation)> onDrag;
  std::function<void()> onEnd;

  bool dragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<QPointF> pressedAt_;  // global
  bool dragging_ = false;
};

}  // namespace velkano
