/*
 * Turns symbol names, text styles and colour names into Qt icons, fonts and colours, and builds
 * the labels, dividers and buttons that use them. Three sources feed it: the symbol table, the
 * text style table and the switch in color(). Fonts and the palette-based colours are read from
 * QApplication at the time of the call, so a widget keeps what it was given until it is styled
 * again. The functions hold no state apart from the one-time registration of the image resources.
 */
#include "ui/ui_style.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>

#include "ui/line_elided_label.h"

// The committed images of the library's resource file (a static library's resources are
// registered by hand).
static void registerUiResources() {
  // The macro declares the resource's initialiser function, so it has to be expanded outside any
  // namespace; within velkano it would refer to a namespaced function that does not exist and fail
  // to link.
  Q_INIT_RESOURCE(ui_resources);
}

namespace velkano {

namespace {

struct SymbolEntry {
  std::string_view symbol;
  std::string_view theme;
};

// The size must follow the number of entries: too many do not compile, too few leave blank ones at
// the end. Two symbols may share a theme icon, as the two mapped to "dialog-error" do; their
// fallback images still differ, being looked up by symbol name.
constexpr std::array<SymbolEntry, 27> symbols{{
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.forward", "edit-redo"},
    {"checkmark.circle.fill", "object-select"},
    {"chevron.down", "go-down"},
    {"chevron.right", "go-next"},
    {"chevron.up", "go-up"},
    {"circle", "media-record"},
    {"circle.dashed", "image-loading"},
    {"doc.text.magnifyingglass", "system-search"},
    {"exclamationmark.circle", "emblem-important"},
    {"exclamationmark.octagon.fill", "dialog-error"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"eye", "view-visible"},
    {"info.circle", "dialog-information"},
    {"minus.circle", "list-remove"},
    {"minus.magnifyingglass", "zoom-out"},
    {"pentagon", "draw-polygon"},
    {"photo.on.rectangle.angled", "image-x-generic"},
    {"plus", "list-add"},
    {"plus.magnifyingglass", "zoom-in"},
    {"questionmark.circle", "help-about"},
    {"questionmark.circle.fill", "dialog-question"},
    {"rectangle.dashed", "draw-rectangle"},
    {"trash", "user-trash"},
    {"trash.fill", "user-trash-full"},
    {"xmark", "window-close"},
    {"xmark.circle.fill", "dialog-error"},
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

// The body size that the points in the table are measured against. It has to equal the table's
// body entry, or body text would no longer match the application font's size.
constexpr double bodyPoints = 13;

}  // namespace

// The first match wins. The returned view points at a string literal in the table, so it stays
// valid for the whole run.
std::string_view UiStyle::themeName(std::string_view symbol) {
  for (const SymbolEntry& entry : symbols) {
    if (entry.symbol == symbol) {
      return entry.theme;
    }
  }
  return {};
}

void UiStyle::registerResources() {
  // A local static is initialised once, even with several threads calling, so repeated calls
  // register nothing again.
  static const bool registered = [] {
    registerUiResources();
    return true;
  }();
  (void)registered;
}

QIcon UiStyle::symbol(std::string_view name) {
  // Has to come before the fallback path is used, since a ":/velkano/..." file can't be found
  // until its resource is registered.
  registerResources();
  std::string_view theme = themeName(name);
  if (theme.empty()) {
    return {};
  }
  // A string_view need not end in a null character, so its length is passed along with the data.
  QString fallback = QString(":/velkano/symbols/%1.png")
                         .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  return QIcon::fromTheme(QString::fromUtf8(theme.data(), static_cast<qsizetype>(theme.size())),
                          QIcon(fallback));
}

QFont UiStyle::font(TextStyle style) {
  QFont font = QApplication::font();
  // pointSizeF() is -1 for a font sized in pixels; 10 points stand in for it then.
  double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  for (const TextEntry& entry : textStyles) {
    if (entry.style == style) {
      // With a 10-point application font, largeTitle becomes 10 * 26 / 13 = 20 points and caption
      // 10 * 10 / 13, about 7.7.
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
    case UiColor::windowBackground:
      return palette.color(QPalette::Window);
    case UiColor::separator:
      return palette.color(QPalette::Mid);
    case UiColor::orange:
      return QColor(255, 149, 0);
    case UiColor::green:
      return QColor(52, 199, 89);
    case UiColor::red:
      return QColor(255, 59, 48);
    case UiColor::blue:
      return QColor(0, 122, 255);
    case UiColor::purple:
      return QColor(175, 82, 222);
    case UiColor::teal:
      return QColor(48, 176, 199);
  }
  // Reached only by a value outside the enumeration. With no default label in the switch,
  // compilers can warn when a new colour has no case.
  return palette.color(QPalette::WindowText);
}

QColor UiStyle::color(UiColor color, double alpha) {
  QColor made = UiStyle::color(color);
  // An alpha outside the range is pulled to the nearer end: 1.5 gives an opaque colour, -0.2 a
  // fully transparent one.
  made.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return made;
}

QPixmap UiStyle::tintedSymbol(std::string_view name, int size, const QColor& color) {
  QPixmap image = symbol(name).pixmap(size, size);
  // An unknown symbol gives a null pixmap, which can't be painted on, so it is returned as it is.
  if (image.isNull()) {
    return image;
  }
  QPainter tint(&image);
  // SourceIn replaces the colour and multiplies in the alpha already there, so transparent areas
  // stay clear and soft edges stay soft.
  tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
  tint.fillRect(image.rect(), color);
  tint.end();
  return image;
}

// Takes only the family from the system's fixed font; size and weight come from font(), so it
// scales with the application font too.
QFont UiStyle::monospacedFont(TextStyle style) {
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(font(style).pointSizeF());
  mono.setWeight(font(style).weight());
  return mono;
}

// Only WindowText changes, in all of the palette's colour groups, so a disabled widget has the
// same colour. A label draws its text with that role and a plain QFrame its line, which is how
// divider() gets its colour.
void UiStyle::setColor(QWidget& widget, UiColor color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, UiStyle::color(color));
  widget.setPalette(palette);
}

QFrame* UiStyle::divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setObjectName("divider");
  setColor(*line, UiColor::separator);
  return line;
}

QWidget* UiStyle::symbolLabel(std::string_view symbol,
                              const QString& text,
                              TextStyle style,
                              UiColor color,
                              QWidget* parent,
                              int maxLines) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* image = new QLabel(row);
  image->setObjectName("symbol");
  // The icon is as tall as one line of the text's font, and the top alignment below keeps it
  // beside the first line when the text wraps.
  const int side = QFontMetrics(font(style)).height();
  image->setPixmap(UiStyle::symbol(symbol).pixmap(side, side));
  layout->addWidget(image, 0, Qt::AlignTop);
  QLabel* words = nullptr;
  if (maxLines > 0) {
    auto* limited = new LineElidedLabel(maxLines, row);
    limited->setFont(font(style));
    setColor(*limited, color);
    limited->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    limited->setFullText(text);
    words = limited;
  } else {
    words = label(text, style, color, row);
    words->setWordWrap(true);
  }
  words->setObjectName("text");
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

QPushButton* UiStyle::button(const QString& title, bool prominent, bool small, QWidget* parent) {
  auto* made = new QPushButton(title, parent);
  // Inside a QDialog a push button is auto-default unless told otherwise.
  made->setAutoDefault(false);
  made->setDefault(false);
  if (small) {
    made->setFont(font(TextStyle::subheadline));
  }
  if (prominent) {
    // The accent colours only while the button can be pressed: a disabled prominent button
    // takes the palette's own disabled button colours, as any disabled button does.
    QPalette colors = made->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      colors.setColor(group, QPalette::Button, colors.color(group, QPalette::Highlight));
      colors.setColor(group, QPalette::ButtonText, colors.color(group, QPalette::HighlightedText));
    }
    // The palette the application would give this button, read as the source of the unaccented
    // disabled colours.
    const QPalette stock = QApplication::palette(made);
    colors.setColor(QPalette::Disabled, QPalette::Button,
                    stock.color(QPalette::Disabled, QPalette::Button));
    colors.setColor(QPalette::Disabled, QPalette::ButtonText,
                    stock.color(QPalette::Disabled, QPalette::ButtonText));
    made->setPalette(colors);
  }
  return made;
}

}  // namespace velkano
