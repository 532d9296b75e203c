/*
 * Breaks the full text into lines at the current width and hands QLabel only the lines that fit
 * the limit. The full text is kept apart from the shown text, so each resize starts again from the
 * whole and can bring back words cut earlier. Both a new text and a new width lead to `elide`.
 */
#include "ui/line_elided_label.h"

#include <algorithm>

#include <QTextLayout>
#include <QTextOption>

namespace velkano {

// A limit below 1 becomes 1; with 0 the test for the last line would never match and the text
// would run on unlimited.
LineElidedLabel::LineElidedLabel(int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(maxLines < 1 ? 1 : maxLines) {
  setTextFormat(Qt::PlainText);
  // The lines are broken here, not by the label.
  setWordWrap(false);
  // Ignored lets a layout give the label any width, whatever its hint says.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineElidedLabel::setFullText(const QString& text) {
  if (text == fullText_ && !text.isEmpty()) {
    return;
  }
  fullText_ = text;
  elide();
}

QSize LineElidedLabel::sizeHint() const {
  const QSize shown = QLabel::sizeHint();
  int widest = 0;
  // Measured on the full text. The shown text narrows when elided, and a hint taken from it alone
  // would keep the label from asking for its width back.
  for (const QString& line : fullText_.split(QChar('\n'))) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(line));
  }
  const QMargins margins = contentsMargins();
  return {std::max(shown.width(), widest + margins.left() + margins.right() + 2 * margin()),
          shown.height()};
}

QSize LineElidedLabel::minimumSizeHint() const {
  const QSize shown = QLabel::sizeHint();
  const QMargins margins = contentsMargins();
  return {std::min(shown.width(), 4 * fontMetrics().horizontalAdvance(QChar(0x2026)) +
                                      margins.left() + margins.right()),
          shown.height()};
}

void LineElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void LineElidedLabel::elide() {
  const int width = contentsRect().width();
  QString laid = fullText_;
  // QTextLayout breaks at a line separator, not at a newline.
  laid.replace(QChar('\n'), QChar::LineSeparator);
  QString shown;
  // No usable width yet, for example before the first layout pass: the whole text goes on one line
  // until a resize brings a width.
  if (width <= 0) {
    shown = laid;
    shown.replace(QChar::LineSeparator, QChar(' '));
  } else {
    QTextLayout layout(laid, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // With a limit of 2, the first pass sees 0 + 1 and stores a normal line; the second sees 1 +
      // 1 and takes everything from its start on, not just what would fit.
      if (lines.size() + 1 == maxLines_) {
        // The last line shown takes the rest, shortened with "…" when it does not fit.
        QString rest = laid.mid(line.textStart());
        rest.replace(QChar::LineSeparator, QChar(' '));
        lines << fontMetrics().elidedText(rest.trimmed(), Qt::ElideRight, width);
        break;
      }
      lines << laid.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    shown = lines.join(QChar('\n'));
  }
  // Setting a text can trigger a new layout and resize, which leads back here, so an unchanged
  // text is not set again.
  if (text() != shown) {
    setText(shown);
  }
}

}  // namespace velkano
