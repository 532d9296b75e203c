#pragma once

// Whether the texts a window shows fit where they are drawn, read back from the widgets'
// geometry against their text's size: a label or button whose text needs more room than it
// got, a widget pushed past the edge of what contains it (a scroll area's viewport, a dialog),
// and two texts or symbols drawn over each other. Used by the screenshot tests and by
// velkano-shot, which prints what it finds.

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include "ui/file_check_row.h"
#include "ui/line_elided_label.h"
#include "ui/rounded_panel.h"

namespace velkano::testing {

struct TextFitProblem {
  std::string widget;  // object name, else class name
  std::string text;
  std::string why;
};

struct TextFit {
  // Pixels of slack before a text counts as not fitting (rounding in the styles' metrics).
  static constexpr int slack = 2;

  static std::string nameOf(const QWidget& widget) {
    if (!widget.objectName().isEmpty()) {
      return widget.objectName().toStdString();
    }
    return widget.metaObject()->className();
  }

  // The rectangle of `widget` in `root`'s coordinates.
  static QRect inRoot(const QWidget& widget, const QWidget& root) {
    return QRect(widget.mapTo(&root, QPoint(0, 0)), widget.size());
  }

  // The room a label's text needs at the label's width.
  static QSize labelNeed(const QLabel& label) {
    const QRect room = label.contentsRect();
    const QString text = label.text();
    if (label.wordWrap()) {
      // Qt's own measure for a wrapping label at this width.
      const int height = label.heightForWidth(label.width());
      const int need = height < 0 ? label.sizeHint().height() : height;
      return {room.width(), need - (label.height() - room.height())};
    }
    const QFontMetrics metrics = label.fontMetrics();
    int width = 0;
    const QStringList lines = text.split(QChar('\n'));
    for (const QString& line : lines) {
      width = std::max(width, metrics.horizontalAdvance(line));
    }
    return {width, static_cast<int>(lines.size()) * metrics.height()};
  }

  static bool isText(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
      return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
      return !button->text().isEmpty();
    }
    return qobject_cast<const QLineEdit*>(&widget) != nullptr;
  }

  static QString textOf(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
      return label->text().isEmpty() ? QStringLiteral("(symbol)") : label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
      return button->text();
    }
    if (auto* field = qobject_cast<const QLineEdit*>(&widget)) {
      return field->text().isEmpty() ? field->placeholderText() : field->text();
    }
    return {};
  }

  // A button's text fits when the button is at least as wide as the width its style asks for
  // that text (a check box: its indicator and text).
  static bool buttonFits(const QAbstractButton& button) {
    if (qobject_cast<const QPushButton*>(&button)) {
      // The style's push buttons have a minimum width of their own: the text, its icon and
      // the button's margins are what must fit.
      // (as QCommonStyle sizes a push button's contents).
      const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
      const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
      const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
      return button.width() + slack >=
             button.fontMetrics().horizontalAdvance(button.text()) + icon + margin + 2 * frame;
    }
    if (qobject_cast<const QToolButton*>(&button) || qobject_cast<const QCheckBox*>(&button)) {
      const QSize hint = button.sizeHint();
      return button.width() + slack >= hint.width() &&
             button.height() + slack >= std::min(hint.height(), button.fontMetrics().height());
    }
    return button.width() + slack >= button.fontMetrics().horizontalAdvance(button.text());
  }

  // The part of the widget that can be seen: its rectangle cut by every scroll area's
  // viewport above it (empty when scrolled out of sight).
  static QRect visiblePart(const QWidget& widget, const QWidget& root) {
    QRect box = inRoot(widget, root);
    for (const QWidget* up = widget.parentWidget(); up && up != &root; up = up->parentWidget()) {
      auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
      if (area && area->viewport() == up) {
        box = box.intersected(inRoot(*up, root));
      }
    }
    return box;
  }

  // Everything under `root` that is shown: texts that do not fit, widgets past the edge of
  // an ancestor (a scroll area's viewport clips only across, since scrolling up and down is
  // what it is for), and texts or symbols over each other.
  static std::vector<TextFitProblem> problems(QWidget& root) {
    std::vector<TextFitProblem> found;
    std::vector<QWidget*> shown;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
      // A widget of another window (a sheet, a popover) is checked on its own.
      if (widget->window() != root.window() || !widget->isVisibleTo(&root) ||
          widget->width() <= 0 || widget->height() <= 0 || !isText(*widget) ||
          visiblePart(*widget, root).isEmpty()) {
        continue;
      }
      shown.push_back(widget);
      const std::string text = textOf(*widget).toStdString();
      if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
        const QSize need = labelNeed(*label);
        const QRect room = label->contentsRect();
        if (need.width() > room.width() + slack) {
          found.push_back({nameOf(*widget), text, "text wider than its label"});
        }
        if (need.height() > room.height() + slack) {
          found.push_back({nameOf(*widget), text, "text taller than its label"});
        }
      }
      if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !buttonFits(*button)) {
        found.push_back({nameOf(*widget), text, "text wider than its button"});
      }
      // Each ancestor up to the root holds the widget.
      const QRect box = inRoot(*widget, root);
      for (QWidget* up = widget->parentWidget(); up && up != &root; up = up->parentWidget()) {
        const QRect holder = inRoot(*up, root);
        const bool viewport =
            qobject_cast<QAbstractScrollArea*>(up->parentWidget()) &&
            static_cast<QAbstractScrollArea*>(up->parentWidget())->viewport() == up;
        const bool across =
            box.left() + slack < holder.left() || box.right() > holder.right() + slack;
        const bool down =
            box.top() + slack < holder.top() || box.bottom() > holder.bottom() + slack;
        // Scrolled out of sight is no fault: only what pokes out at the sides.
        if (viewport ? (across && box.intersects(holder)) : (across || down)) {
          found.push_back({nameOf(*widget), text, "reaches past the edge of " + nameOf(*up)});
          break;
        }
        if (viewport) {
          break;
        }
      }
    }
    // Texts and symbols over each other (a widget inside another is no overlap).
    for (std::size_t i = 0; i < shown.size(); ++i) {
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        QWidget* a = shown[i];
        QWidget* b = shown[j];
        if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
          continue;
        }
        const QRect overlap = visiblePart(*a, root)
                                  .adjusted(1, 1, -1, -1)
                                  .intersected(visiblePart(*b, root).adjusted(1, 1, -1, -1));
        if (overlap.width() > slack && overlap.height() > slack) {
          found.push_back({nameOf(*a), textOf(*a).toStdString(),
                           "overlaps " + nameOf(*b) + " (" + textOf(*b).toStdString() + ")"});
        }
      }
    }
    return found;
  }

  // The problems as lines for a test failure or velkano-shot's output.
  static std::string describe(const std::vector<TextFitProblem>& list) {
    std::string lines;
    for (const TextFitProblem& problem : list) {
      lines += problem.widget + " \"" + problem.text.substr(0, 80) + "\": " + problem.why + "\n";
    }
    return lines;
  }

  // Why `text` is not shown whole under `root`: "" when a shown label, elided label or button
  // shows every word of it (line breaks aside) in room enough for it.
  static std::string inFull(QWidget& root, const QString& text) {
    auto flat = [](QString s) { return s.replace(QChar('\n'), QChar(' ')).simplified(); };
    const QString wanted = flat(text);
    for (QWidget* widget : root.findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(&root) || visiblePart(*widget, root).isEmpty()) {
        continue;
      }
      if (auto* elided = dynamic_cast<LineElidedLabel*>(widget)) {
        if (flat(elided->fullText()) == wanted) {
          return flat(elided->text()) == wanted ? std::string()
                                                : "cut to \"" + elided->text().toStdString() + "\"";
        }
        continue;
      }
      if (auto* row = dynamic_cast<FileCheckRow*>(widget)) {
        // The row paints its summary, elided when the row is narrower than it asks.
        if (flat(row->summary()) == wanted) {
          return row->width() >= row->sizeHint().width() ? std::string()
                                                         : "elided in the file check row";
        }
        continue;
      }
      if (auto* middle = dynamic_cast<MiddleElidedLabel*>(widget)) {
        if (flat(middle->fullText()) == wanted) {
          return middle->width() >= middle->fontMetrics().horizontalAdvance(middle->fullText())
                     ? std::string()
                     : "elided in its label";
        }
        continue;
      }
      if (isText(*widget) && flat(textOf(*widget)) == wanted) {
        return "";  // fit and clipping are what problems() checks
      }
    }
    return "not shown";
  }

  // The widget whose shown text is exactly `text`, shown and in full; null when none.
  static QWidget* showing(QWidget& root, const QString& text) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
      if (widget->isVisibleTo(&root) && isText(*widget) && textOf(*widget) == text) {
        return widget;
      }
    }
    return nullptr;
  }
};

}  // namespace velkano::testing
