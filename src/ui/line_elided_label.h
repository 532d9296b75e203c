#pragma once

#include <QLabel>
#include <QString>

namespace velkano {

// A plain-text label that wraps onto at most `maxLines` lines and ends the last one with "…"
// when the text needs more. text() is what is shown; fullText() the whole text.
class LineElidedLabel : public QLabel {
 public:
  LineElidedLabel(int maxLines, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }
  // Wide enough for the whole text on one line, as high as the lines shown; it can shrink to
  // a few characters (the rest is elided).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  int maxLines_;
  QString fullText_;
};

}  // namespace velkano
