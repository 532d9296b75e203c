#pragma once

#include <QColor>
#include <QLabel>

namespace velkano {

// A one-line plain-text badge on a capsule: padding 6 left and right, 2 top and bottom.
class CapsuleLabel : public QLabel {
 public:
  CapsuleLabel(const QString& text, QColor fill, QColor textColor, QWidget* parent = nullptr);
  void setColors(QColor fill, QColor textColor);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
};

}  // namespace velkano
