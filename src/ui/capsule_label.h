#pragma once

#include <QColor>
#include <QLabel>

namespace velkano {

// A plain-text badge on a capsule (a rounded rectangle whose ends are half circles).
class CapsuleLabel : public QLabel {
 public:
  explicit CapsuleLabel(QWidget* parent = nullptr);
  // The capsule's colour and the text's.
  void setColors(QColor fill, QColor text);
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
};

}  // namespace velkano
