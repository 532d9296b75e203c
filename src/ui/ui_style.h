#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>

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

// The colours the windows name: the palette's roles, plus three signal colours.
enum class UiColor { primary, secondary, controlBackground, separator, orange, green, red };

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
  // A plain-text label in a style and colour (text from a file or the user never renders as
  // markup).
  static QLabel* label(const QString& text,
                       TextStyle style,
                       UiColor color = UiColor::primary,
                       QWidget* parent = nullptr);
  static void setColor(QWidget& widget, UiColor color);
  // A symbol at the text's height beside a wrapping plain-text label (object name "text"),
  // both in the style and colour.
  static QWidget* symbolLabel(std::string_view symbol,
                              const QString& text,
                              TextStyle style,
                              UiColor color = UiColor::primary,
                              QWidget* parent = nullptr);
};

}  // namespace velkano
