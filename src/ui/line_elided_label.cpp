#include "ui/line_elided_label.h"

#include <QTextLayout>

namespace velkano {

LineElidedLabel::LineElidedLabel(int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(maxLines < 1 ? 1 : maxLines) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineElidedLabel::setFullText(const QString& text) {
  if (text == fullText_ && !text.isEmpty()) {
    return;
  }
  fullText_ = text;
  elide();
}

void LineElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void LineElidedLabel::elide() {
  const int width = contentsRect().width();
  QString laid = fullText_;
  laid.replace(QChar('\n'), QChar::LineSeparator);
  QString shown = laid;
  if (width > 0) {
    QTextLayout layout(laid, font());
    layout.beginLayout();
    int lines = 0;
    int cut = -1;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (++lines == maxLines_) {
        cut = line.textStart();
      }
    }
    layout.endLayout();
    if (lines > maxLines_ && cut >= 0) {
      QString last = laid.mid(cut);
      last.replace(QChar::LineSeparator, QChar(' '));
      shown = laid.left(cut) + fontMetrics().elidedText(last, Qt::ElideRight, width);
    }
  }
  if (text() != shown) {
    setText(shown);
  }
}

}  // namespace velkano
