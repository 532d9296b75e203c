#include "ui/ui_style.h"

#include <array>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPalette>

// The committed images of the library's resource file (a static library's resources are
// registered by hand).
static void registerUiResources() {
  Q_INIT_RESOURCE(ui_resources);
}

namespace velkano {

namespace {

struct SymbolEntry {
  std::string_view symbol;
  std::string_view theme;
};

constexpr std::array<SymbolEntry, 13> symbols{{
    {"doc.text.magnifyingglass", "system-search"},
    {"photo.on.rectangle.angled", "image-x-generic"},
    {"xmark", "window-close"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.forward", "edit-redo"},
    {"minus.magnifyingglass", "zoom-out"},
    {"plus.magnifyingglass", "zoom-in"},
    {"chevron.up", "go-up"},
    {"chevron.down", "go-down"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.circle", "emblem-important"},
    {"questionmark.circle", "help-about"},
    {"eye", "view-visible"},
}};

struct TextEntry {
  TextStyle style;
  double points;  // at a 13-point body font
  QFont::Weight weight;
};

constexpr std::array<TextEntry, 11> textStyles{{
    {TextStyle::largeTitle, 26, QFont::Normal},
    {TextStyle::title, 22, QFont::Normal},
    {TextStyle::title2, 17, QFont::Normal},
    {TextStyle::title3, 15, QFont::Normal},
    {TextStyle::headline, 13, QFont::Bold},
    {TextStyle::body, 13, QFont::Normal},
    {TextStyle::callout, 12, QFont::Normal},
    {TextStyle::subheadline, 11, QFont::Normal},
    {TextStyle::footnote, 10, QFont::Normal},
    {TextStyle::caption, 10, QFont::Normal},
    {TextStyle::caption2, 10, QFont::Normal},
}};

constexpr double bodyPoints = 13;

}  // namespace

std::string_view UiStyle::themeName(std::string_view symbol) {
  for (const SymbolEntry& entry : symbols) {
    if (entry.symbol == symbol) {
      return entry.theme;
    }
  }
  return {};
}

void UiStyle::registerResources() {
  static const bool registered = [] {
    registerUiResources();
    return true;
  }();
  (void)registered;
}

QIcon UiStyle::symbol(std::string_view name) {
  registerResources();
  std::string_view theme = themeName(name);
  if (theme.empty()) {
    return {};
  }
  QString fallback = QString(":/velkano/symbols/%1.png")
                         .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  return QIcon::fromTheme(QString::fromUtf8(theme.data(), static_cast<qsizetype>(theme.size())),
                          QIcon(fallback));
}

QFont UiStyle::font(TextStyle style) {
  QFont font = QApplication::font();
  double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  for (const TextEntry& entry : textStyles) {
    if (entry.style == style) {
      font.setPointSizeF(base * entry.points / bodyPoints);
      font.setWeight(entry.weight);
    }
  }
  return font;
}

QColor UiStyle::color(UiColor color) {
  QPalette palette = QApplication::palette();
  switch (color) {
    case UiColor::primary:
      return palette.color(QPalette::WindowText);
    case UiColor::secondary:
      return palette.color(QPalette::PlaceholderText);
    case UiColor::controlBackground:
      return palette.color(QPalette::Base);
    case UiColor::separator:
      return palette.color(QPalette::Mid);
    case UiColor::orange:
      return QColor(255, 149, 0);
    case UiColor::green:
      return QColor(52, 199, 89);
    case UiColor::red:
      return QColor(255, 59, 48);
  }
  return palette.color(QPalette::WindowText);
}

void UiStyle::setColor(QWidget& widget, UiColor color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, UiStyle::color(color));
  widget.setPalette(palette);
}

QWidget* UiStyle::symbolLabel(std::string_view symbol,
                              const QString& text,
                              TextStyle style,
                              UiColor color,
                              QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* image = new QLabel(row);
  image->setObjectName("symbol");
  const int side = QFontMetrics(font(style)).height();
  image->setPixmap(UiStyle::symbol(symbol).pixmap(side, side));
  layout->addWidget(image, 0, Qt::AlignTop);
  QLabel* words = label(text, style, color, row);
  words->setObjectName("text");
  words->setWordWrap(true);
  layout->addWidget(words, 1);
  return row;
}

QLabel* UiStyle::label(const QString& text, TextStyle style, UiColor color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font(style));
  setColor(*label, color);
  return label;
}

}  // namespace velkano
