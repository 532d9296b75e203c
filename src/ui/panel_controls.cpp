/*
 * Builds, paints and arranges the small widgets of the side panel. The PanelControls helpers keep
 * no state of their own: what must be remembered sits in the caller's variables, as for
 * trackHover() and arrange(), or on the widget, as the symbol properties and the opacity effect
 * do. Symbols are coloured by tintedSymbol(), then turned and put on a label by setSymbol().
 */
#include "ui/panel_controls.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "ui/ui_style.h"

namespace velkano {

void paintRoundedFill(QWidget& widget, const QColor& fill) {
  // A default QColor is invalid, so a HoverFill that was never given a fill paints nothing.
  if (!fill.isValid() || fill.alpha() == 0) {
    return;
  }
  constexpr double cornerRadius = 5;
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(widget.rect()), cornerRadius, cornerRadius);
  painter.fillPath(path, fill);
}

PanelButton::PanelButton(QWidget* parent) : HoverFill<QAbstractButton>(parent) {
  // A click then leaves the keyboard focus where it was, for example in a text field being edited.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

QSize PanelButton::sizeHint() const {
  return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize PanelButton::minimumSizeHint() const {
  return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void PanelControls::trackHover(std::optional<UUID>& hovered, const UUID& id, bool inside) {
  if (inside) {
    hovered = id;
  } else if (hovered == id) {
    hovered.reset();
  }
}

QColor PanelControls::tint(double opacity) {
  QColor color = UiStyle::color(UiColor::primary);
  // Replaces the colour's own alpha rather than multiplying it.
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

QToolButton* PanelControls::flatButton(const QString& text,
                                       std::string_view symbol,
                                       QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  // Without a symbol the default style stays, which shows the text because there is no icon.
  if (!symbol.empty()) {
    button->setIcon(UiStyle::symbol(symbol));
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
  }
  return button;
}

QCheckBox* PanelControls::checkBox(bool small, QWidget* parent) {
  auto* box = new QCheckBox(parent);
  box->setFocusPolicy(Qt::NoFocus);
  if (small) {
    box->setFont(UiStyle::font(TextStyle::caption2));
  }
  return box;
}

QLabel* PanelControls::symbolLabel(std::string_view symbol, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  setSymbol(*label, symbol, size);
  return label;
}

void PanelControls::setSymbol(QLabel& label, std::string_view symbol, int size, int degrees) {
  // Starts from an unturned image each time, so turns do not add up: setting 90 degrees twice
  // still shows 90.
  QPixmap pixmap = tintedSymbol(symbol, size, UiColor::secondary);
  if (degrees != 0 && !pixmap.isNull()) {
    pixmap = pixmap.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
  }
  label.setPixmap(pixmap);
  // The name and the turn cannot be read back from the pixmap, so the label carries them as
  // properties.
  label.setProperty("symbol",
                    QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
  label.setProperty("degrees", degrees);
}

QPixmap PanelControls::tintedSymbol(std::string_view symbol, int size, UiColor color) {
  QPixmap pixmap = UiStyle::symbol(symbol).pixmap(size, size);
  if (!pixmap.isNull()) {
    QPainter painter(&pixmap);
    // SourceIn keeps the image's alpha and replaces its colour, so the fill takes the symbol's
    // shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), UiStyle::color(color));
  }
  return pixmap;
}

QLabel* PanelControls::passiveLabel(QLabel* label) {
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

void PanelControls::arrange(QBoxLayout& layout,
                            std::vector<QWidget*>& shown,
                            const std::vector<QWidget*>& wanted) {
  if (shown == wanted) {
    return;
  }
  // All are taken out first, so the indexes below count only widgets already placed: from A, B, C
  // to C, A, B, C goes to 0, A to 1 and B to 2. A widget missing from `wanted` is not removed; it
  // ends up behind these.
  for (QWidget* widget : wanted) {
    layout.removeWidget(widget);
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    layout.insertWidget(static_cast<int>(i), wanted[i]);
  }
  shown = wanted;
}

void PanelControls::setOpacity(QWidget& widget, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
  if (opacity >= 1.0) {
    if (effect) {
      // Clearing the effect also deletes it, so an undimmed widget is painted directly again.
      widget.setGraphicsEffect(nullptr);
    }
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(&widget);
    widget.setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

double PanelControls::opacity(const QWidget& widget) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

}  // namespace velkano
