#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace velkano {

// A row of the side panel drawn on a rounded rectangle (corner radius 5) in a fill colour
// (none: transparent), reporting the pointer entering and leaving it.
class PanelRow : public QWidget {
 public:
  explicit PanelRow(QWidget* parent = nullptr);

  void setFill(QColor fill);
  QColor fill() const { return fill_; }
  std::function<void(bool inside)> onHover;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor fill_;
};

// A plain button whose label is the layout of child widgets set on it: the whole rectangle is
// clickable, it takes no keyboard focus, and it can be drawn on a rounded fill like PanelRow.
class PanelButton : public QAbstractButton {
 public:
  explicit PanelButton(QWidget* parent = nullptr);

  void setFill(QColor fill);
  QColor fill() const { return fill_; }
  std::function<void(bool inside)> onHover;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor fill_;
};

// The shared looks of the side panel's controls.
struct PanelControls {
  // The primary colour at an opacity (the hover and focus tints).
  static QColor tint(double opacity);
  // A borderless button without focus ring, with an optional symbol beside its text.
  static QToolButton* flatButton(const QString& text,
                                 std::string_view symbol,
                                 QWidget* parent = nullptr);
  // A check box without label or focus ring; a small one for switches.
  static QCheckBox* checkBox(bool small, QWidget* parent = nullptr);
  // A label that shows a symbol, at a size in pixels, turned by `degrees`.
  static QLabel* symbolLabel(std::string_view symbol, int size, QWidget* parent = nullptr);
  static void setSymbol(QLabel& label, std::string_view symbol, int size, int degrees = 0);
  // A label that lets the pointer through to the button under it.
  static QLabel* passiveLabel(QLabel* label);
  // Puts `wanted` first in the layout, in that order, when `shown` (what it holds first now)
  // differs; cheap when nothing moved.
  static void arrange(QBoxLayout& layout,
                      std::vector<QWidget*>& shown,
                      const std::vector<QWidget*>& wanted);
  // Shows a widget dimmed (opacity below 1) through an opacity effect, or undimmed.
  static void setOpacity(QWidget& widget, double opacity);
  static double opacity(const QWidget& widget);
};

}  // namespace velkano
