#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "platform/uuid.h"
#include "ui/ui_style.h"

namespace velkano {

// Paints the widget's rectangle as a rounded rectangle (corner radius 5) in `fill`; nothing
// for an invalid or clear colour.
void paintRoundedFill(QWidget& widget, const QColor& fill);

// A widget of the side panel drawn on a rounded fill (none: transparent) that reports the
// pointer entering and leaving it.
template <class Base>
class HoverFill : public Base {
 public:
  using Base::Base;

  void setFill(QColor fill) {
    if (fill != fill_) {
      fill_ = fill;
      this->update();
    }
  }
  QColor fill() const { return fill_; }
  std::function<void(bool inside)> onHover;

 protected:
  void paintEvent(QPaintEvent*) override { paintRoundedFill(*this, fill_); }
  void enterEvent(QEnterEvent* event) override {
    Base::enterEvent(event);
    if (onHover) {
      onHover(true);
    }
  }
  void leaveEvent(QEvent* event) override {
    Base::leaveEvent(event);
    if (onHover) {
      onHover(false);
    }
  }

 private:
  QColor fill_;
};

// A row of the side panel.
class PanelRow : public HoverFill<QWidget> {
 public:
  explicit PanelRow(QWidget* parent = nullptr) : HoverFill<QWidget>(parent) {}
};

// A plain button whose label is the layout of child widgets set on it: the whole rectangle is
// clickable, it takes no keyboard focus and shows the pointing hand.
class PanelButton : public HoverFill<QAbstractButton> {
 public:
  explicit PanelButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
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
  // A label that shows a symbol in the secondary colour, at a size in pixels, turned by
  // `degrees`.
  static QLabel* symbolLabel(std::string_view symbol, int size, QWidget* parent = nullptr);
  static void setSymbol(QLabel& label, std::string_view symbol, int size, int degrees = 0);
  // A symbol's image at a size in pixels, painted in one colour.
  static QPixmap tintedSymbol(std::string_view symbol, int size, UiColor color);
  // A label that lets the pointer through to the button under it.
  static QLabel* passiveLabel(QLabel* label);
  // What a row's pointer tracking writes: the row's id while the pointer is inside; on leaving,
  // none, but only while it still holds this id (the pointer may already be on another row).
  static void trackHover(std::optional<UUID>& hovered, const UUID& id, bool inside);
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
