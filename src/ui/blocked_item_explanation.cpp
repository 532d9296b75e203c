/*
 * Turns one failed check into a column of labels and buttons, all built in the constructor from
 * the widget's own copy of the item. The wording comes from BlockedItemText; this code only
 * chooses fonts, order and which buttons exist. Clicks are passed on through the callbacks in
 * Actions, so the widget itself changes no application state.
 */
#include "ui/blocked_item_explanation.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/blocked_item_text.h"
#include "ui/capsule_label.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

// The label starts in the caption style and then takes the given font, which lets callers pass a
// monospaced one while colour and wrapping are set in one place.
QLabel* wrapping(const std::string& value, QFont font, UiColor color, QWidget* parent) {
  QLabel* label = UiStyle::label(text(value), TextStyle::caption, color, parent);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// Bold is set on a local copy, so the font of the style itself stays as it is.
QFont boldFont(TextStyle style) {
  QFont font = UiStyle::font(style);
  font.setBold(true);
  return font;
}

}  // namespace

BlockedItemExplanation::BlockedItemExplanation(const ExportBlockItem& item,
                                               Actions actions,
                                               QWidget* parent)
    : QWidget(parent), item_(item), actions_(std::move(actions)) {
  setObjectName("blockedItemExplanation");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  UiStyle::setColor(*line, UiColor::separator);
  stack->addWidget(line);

  // A nested layout made without a parent belongs to nobody until addLayout() hands it to the
  // stack.
  auto* heading = new QHBoxLayout();
  heading->setSpacing(6);
  QLabel* page = UiStyle::label(text(BlockedItemText::pageTitle(item_)), TextStyle::subheadline,
                                UiColor::primary, this);
  page->setFont(boldFont(TextStyle::subheadline));
  page->setObjectName("blockedItemPage");
  heading->addWidget(page);
  auto* failed = new CapsuleLabel("pixel check failed", UiStyle::color(UiColor::red, 0.14),
                                  UiStyle::color(UiColor::red), this);
  failed->setFont(boldFont(TextStyle::caption));
  heading->addWidget(failed);
  heading->addStretch(1);
  stack->addLayout(heading);

  // The blocks are appended to the stack, so the order of these calls is the order on screen.
  addExplanationBlock("What failed", BlockedItemText::whatFailed(item_));
  addExplanationBlock("Cause", BlockedItemText::cause(item_));
  addExplanationBlock("Next step", BlockedItemText::nextStep(item_));

  QLabel* technical =
      wrapping(BlockedItemText::technicalLine(item_), UiStyle::monospacedFont(TextStyle::caption2),
               UiColor::secondary, this);
  technical->setObjectName("blockedItemTechnical");
  stack->addWidget(technical);

  // The candidate line decides the way out. With one, the preview and use-area buttons are made
  // and drawRegion_ stays null; without one it is the other way round. Code that uses the button
  // accessors therefore has to check for null.
  if (std::optional<std::string> candidate = BlockedItemText::candidateLine(item_)) {
    QLabel* candidateText = wrapping(*candidate, UiStyle::monospacedFont(TextStyle::caption2),
                                     UiColor::secondary, this);
    candidateText->setObjectName("blockedItemCandidate");
    stack->addWidget(candidateText);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    preview_ = UiStyle::button(text(BlockedItemText::previewTitle(item_)), false, true, this);
    preview_->setObjectName("blockedPreview");
    useArea_ = UiStyle::button(text(BlockedItemText::useAreaTitle(item_)), true, true, this);
    useArea_->setObjectName("blockedUseArea");
    connect(preview_, &QPushButton::clicked, this, [this] {
      // An empty std::function would throw when called, so a callback that was not supplied makes
      // the click do nothing.
      if (actions_.preview) {
        // The callback gets a temporary copy, which lives until the call returns, whatever becomes
        // of item_ in the meantime.
        actions_.preview(ExportBlockItem(item_));
      }
    });
    connect(useArea_, &QPushButton::clicked, this, [this] {
      if (actions_.useArea) {
        actions_.useArea(ExportBlockItem(item_));
      }
    });
    buttons->addWidget(preview_);
    buttons->addWidget(useArea_);
    buttons->addStretch(1);
    stack->addLayout(buttons);
  } else {
    drawRegion_ = UiStyle::button(text(BlockedItemText::drawRegionTitle(item_)), true, true, this);
    drawRegion_->setObjectName("blockedDrawRegion");
    connect(drawRegion_, &QPushButton::clicked, this, [this] {
      if (actions_.drawRegion) {
        actions_.drawRegion(ExportBlockItem(item_));
      }
    });
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(drawRegion_);
    buttons->addStretch(1);
    stack->addLayout(buttons);
  }
}

// Relies on the constructor having installed the stack as this widget's layout: the cast below is
// unchecked and holds only while that root layout is a QVBoxLayout.
void BlockedItemExplanation::addExplanationBlock(const QString& label, const std::string& value) {
  auto* block = new QVBoxLayout();
  block->setSpacing(1);
  // The capitals are made in the text itself, so "Next step" is stored in the label as "NEXT
  // STEP".
  QLabel* title = UiStyle::label(label.toUpper(), TextStyle::caption2, UiColor::secondary, this);
  title->setFont(boldFont(TextStyle::caption2));
  block->addWidget(title);
  block->addWidget(wrapping(value, UiStyle::font(TextStyle::caption), UiColor::primary, this));
  static_cast<QVBoxLayout*>(layout())->addLayout(block);
}

}  // namespace velkano
