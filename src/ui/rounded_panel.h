#pragma once

#include <QColor>
#include <QWidget>

namespace velkano {

// A container drawn as a rounded rectangle: a fill and a 1-pixel outline inside its edge.
class RoundedPanel : public QWidget {
 public:
  RoundedPanel(QColor fill, QColor outline, double radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QColor outline_;
  double radius_;
};

// A one-line plain-text label that shortens its text in the middle (or where `mode` says) to
// fit its width. The text never goes into a tooltip: tooltips would read it as markup.
class MiddleElidedLabel : public QWidget {
 public:
  explicit MiddleElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);
  void setFullText(const QString& text);
  const QString& fullText() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Qt::TextElideMode mode_;
};

}  // namespace velkano
