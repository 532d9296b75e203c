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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  int maxLines_;
  QString fullText_;
};

}  // namespace velkano
