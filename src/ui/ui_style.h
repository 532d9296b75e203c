#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace velkano {

// The text styles of the windows, each a size relative to the application font.
enum class TextStyle {
  largeTitle,
  title,
  title2,
  title3,
  headline,
  body,
  callout,
  subheadline,
  footnote,
  caption,
  caption2
};

// The colours the windows name: the palette's roles, plus the signal colours.
enum class UiColor {
  primary,
  secondary,
  controlBackground,
  windowBackground,
  separator,
  orange,
  green,
  red,
  blue,
  purple,
  teal
};

// The one table each of symbols, text styles and colours.
struct UiStyle {
  // The freedesktop theme icon for a symbol name ("xmark", ...), with a committed fallback
  // image; an unknown symbol gives an empty icon.
  static QIcon symbol(std::string_view name);
  // Makes the committed images (":/velkano/...") available; called before any is used.
  static void registerResources();
  // The theme icon name of a symbol; empty for an unknown one.
  static std::string_view themeName(std::string_view symbol);
  static QFont font(TextStyle style);
  static QColor color(UiColor color);
  // A colour at an opacity between 0 and 1.
  static QColor color(UiColor color, double alpha);
  // A symbol drawn in one colour (its shape kept), `size` pixels square.
  static QPixmap tintedSymbol(std::string_view name, int size, const QColor& color);
  // The monospaced face at a text style's size.
  static QFont monospacedFont(TextStyle style);
  // A plain-text label in a style and colour (text from a file or the user never renders as
  // markup).
  static QLabel* label(const QString& text,
                       TextStyle style,
                       UiColor color = UiColor::primary,
                       QWidget* parent = nullptr);
  static void setColor(QWidget& widget, UiColor color);
  // A horizontal 1-pixel line in the separator colour, named "divider".
  static QFrame* divider(QWidget* parent);
  // A symbol at the text's height beside a wrapping plain-text label (object name "text"),
  // both in the style and colour. With `maxLines` above 0 the text takes at most that many
  // lines, the last one ending in "…" when the text needs more (a LineElidedLabel).
  static QWidget* symbolLabel(std::string_view symbol,
                              const QString& text,
                              TextStyle style,
                              UiColor color = UiColor::primary,
                              QWidget* parent = nullptr,
                              int maxLines = 0);
  // A panel or sheet button: never a default or auto-default button (a stray Return presses
  // nothing); `prominent` fills it with the accent colour, `small` uses the smaller text.
  static QPushButton* button(const QString& title,
                             bool prominent,
                             bool small,
                             QWidget* parent = nullptr);
};

}  // namespace velkano
