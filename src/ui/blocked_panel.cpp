/*
 * Shows the current export block and turns clicks on its explanations into calls on the state and
 * the view. The heading and introduction are built once; refresh() calls rebuild() for the part
 * below them only when the block's id differs from the one last built, and otherwise just updates
 * the buttons. The actions close the sheet through the view, which may refresh this panel while a
 * click is still being handled, so old widgets are hidden and deleted later instead of at once.
 */
#include "ui/blocked_panel.h"

#include <QHBoxLayout>
#include <QLabel>

#include "canvas/pdf_jump_sheet.h"
#include "ui/content_view.h"
#include "ui/ui_style.h"

namespace velkano {

BlockedPanel::BlockedPanel(AppState& state, ContentView& view, QWidget* parent)
    : RoundedPanel(UiStyle::color(UiColor::red, 0.08),
                   UiStyle::color(UiColor::red, 0.50),
                   8,
                   parent),
      state_(state),
      view_(view) {
  setObjectName("blockedPanel");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(10, 10, 10, 10);
  stack->setSpacing(10);

  auto* heading = new QHBoxLayout();
  heading->setSpacing(8);
  QLabel* title = UiStyle::label("Export blocked — result is not deliverable", TextStyle::headline,
                                 UiColor::primary, this);
  auto* symbol = new QLabel(this);
  const int size = QFontMetrics(title->font()).height();
  symbol->setTextFormat(Qt::PlainText);
  symbol->setPixmap(
      UiStyle::tintedSymbol("exclamationmark.octagon.fill", size, UiStyle::color(UiColor::red)));
  heading->addWidget(symbol, 0, Qt::AlignVCenter);
  heading->addWidget(title, 0, Qt::AlignVCenter);
  heading->addStretch(1);
  stack->addLayout(heading);

  QLabel* intro = UiStyle::label(
      "Pixel verification stopped this result. The text layer was removed, but the checked area "
      "could not be proven free of visible pixels. No output file was written.",
      TextStyle::callout, UiColor::primary, this);
  intro->setWordWrap(true);
  stack->addWidget(intro);

  // A layout of its own for the changing part, so that rebuild() can append without touching the
  // heading and introduction.
  items_ = new QVBoxLayout();
  items_->setContentsMargins(0, 0, 0, 0);
  items_->setSpacing(10);
  stack->addLayout(items_);
  refresh();
}

void BlockedPanel::refresh() {
  const std::optional<ExportBlock>& block = state_.exportBlock();
  // Inside its host only: a panel without a parent would become a window of its own.
  if (parentWidget()) {
    setVisible(block.has_value());
  }
  // The old explanations and builtBlock_ stay as they are, so the same block coming back needs no
  // rebuild.
  if (!block) {
    return;
  }
  // builtBlock_ starts empty, and an empty optional never equals a value, so the first block is
  // built too.
  if (builtBlock_ != block->id) {
    rebuild(*block);
  }
  const bool haveInput = state_.inputURL().has_value();
  const bool running = state_.isRunning();
  // An item without a candidate has neither button, hence the null checks. Previewing needs an
  // open input, while applying is barred only during a run.
  for (BlockedItemExplanation* explanation : explanations_) {
    if (QPushButton* preview = explanation->previewButton()) {
      preview->setEnabled(haveInput);
    }
    if (QPushButton* use = explanation->useAreaButton()) {
      use->setEnabled(!running);
    }
  }
}

void BlockedPanel::rebuild(const ExportBlock& block) {
  builtBlock_ = block.id;
  // Deferred: a button of an old explanation may be the one whose click got us here.
  for (BlockedItemExplanation* explanation : explanations_) {
    explanation->hide();
    explanation->deleteLater();
  }
  // Emptied at once, so that the loop in refresh() does not reach widgets that only wait for
  // deletion.
  explanations_.clear();
  if (openRegionMode_) {
    openRegionMode_->hide();
    openRegionMode_->deleteLater();
    openRegionMode_ = nullptr;
  }

  // The callbacks capture the panel, which is the parent of the explanations that call them.
  // `actions` is passed by value, so each explanation has its own copy.
  BlockedItemExplanation::Actions actions{
      [this](const ExportBlockItem& item) { previewCandidate(item); },
      [this](const ExportBlockItem& item) { useCandidate(item); },
      [this](const ExportBlockItem& item) { drawRegion(item.page); },
  };
  for (const ExportBlockItem& item : block.items) {
    auto* explanation = new BlockedItemExplanation(item, actions, this);
    items_->addWidget(explanation);
    explanations_.push_back(explanation);
  }
  if (block.items.empty()) {
    openRegionMode_ = UiStyle::button("Open region mode", true, true, this);
    openRegionMode_->setObjectName("openRegionMode");
    // Without items there is no page to name, so the first one, index 0, is used.
    connect(openRegionMode_, &QPushButton::clicked, this, [this] { drawRegion(0); });
    items_->addWidget(openRegionMode_, 0, Qt::AlignLeft);
  }
}

void BlockedPanel::drawRegion(std::int64_t page) {
  state_.switchToBoxTool(page);
  // The sheet goes, so that the page to draw on is in sight.
  view_.setShowBlocked(false);
}

void BlockedPanel::previewCandidate(const ExportBlockItem& item) {
  // Closes the notices sheet before the jump target opens the next one. The view deletes a closed
  // sheet with deleteLater(), so the members used below remain valid during this call.
  view_.setShowBlocked(false);
  const std::optional<std::filesystem::path>& input = state_.inputURL();
  if (input && item.candidate) {
    view_.setJumpTarget(JumpTarget(*input, item.page, *item.candidate));
  }
}

void BlockedPanel::useCandidate(const ExportBlockItem& item) {
  // Checked again at the click, because the button's enabled state dates from the last refresh().
  if (state_.isRunning() || !item.candidate) {
    return;
  }
  view_.setShowBlocked(false);
  state_.applyCandidate(item.page, item.hitBox, *item.candidate);
}

}  // namespace velkano
