/*
 * Builds the popup's contents, fits its height to them and places it under the anchor.
 * `setContent` replaces the whole widget tree inside the scroll area, and `popUp` then measures
 * that tree, positions the window and shows it, so the contents should be set first. While the
 * popup is open, new contents also refit the height. Hiding it ends in the `hidden` callback,
 * through which the owner learns that it has closed.
 */
#include "ui/file_inventory_popover.h"

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/adaptive_grid_layout.h"
#include "ui/file_check_text.h"
#include "ui/inventory_badges.h"
#include "ui/rounded_panel.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

// Starts from the font the label already has and changes only the weight, so the size of the text
// style is kept.
QLabel* boldLabel(const QString& value, TextStyle style, UiColor color, QWidget* parent) {
  QLabel* label = UiStyle::label(value, style, color, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

// Qt::Popup makes this a window of its own even though it has a parent. The anchor still owns it
// through that parent link, so `anchor_` stays valid for the popup's lifetime.
FileInventoryPopover::FileInventoryPopover(QWidget* anchor)
    : QFrame(anchor, Qt::Popup), anchor_(anchor) {
  setObjectName("fileInventoryPopover");
  // The click that closes the popup is not delivered again to what lies under it, so a click
  // on the row closes the popover instead of reopening it.
  setAttribute(Qt::WA_NoMouseReplay);
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(popoverWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("fileInventoryScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  // The contents take the width of the viewport, so the grids wrap within it and only vertical
  // scrolling is needed.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  column->addWidget(scroll_);
}

void FileInventoryPopover::setContent(const PreflightReport& preflight,
                                      const std::optional<DocumentAudit>& audit) {
  // Created without a parent because `setWidget` below hands ownership to the scroll area.
  auto* content = new QWidget();
  content->setObjectName("fileInventoryContent");
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(10);
  stack->addWidget(makeInventoryBox(preflight, audit));
  // Without an audit the group is left out, since it would have no chips to show.
  if (audit) {
    stack->addWidget(makeCleanupGroup(*audit));
  }
  // Takes up spare height, so the boxes stay at the top at their natural size.
  stack->addStretch(1);
  // The old contents go with the old widget.
  scroll_->setWidget(content);
  // Only the height changes: the top edge stays under the anchor and the popup grows or shrinks
  // downwards. A hidden popup is skipped because `popUp` fits it before showing.
  if (isVisible()) {
    setFixedHeight(fittedHeight());
  }
}

QWidget* FileInventoryPopover::makeInventoryBox(const PreflightReport& preflight,
                                                const std::optional<DocumentAudit>& audit) {
  auto* box = new RoundedPanel(UiStyle::color(UiColor::controlBackground),
                               UiStyle::color(UiColor::separator), 8);
  box->setObjectName("fileInventoryBox");
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(10, 10, 10, 10);
  stack->setSpacing(6);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(
      UiStyle::label("What's in the file", TextStyle::headline, UiColor::primary, box));
  QLabel* pages = UiStyle::label(text(FileCheckText::pagesText(preflight.pageCount)),
                                 TextStyle::caption, UiColor::secondary, box);
  pages->setObjectName("fileInventoryPages");
  header->addWidget(pages);
  header->addStretch(1);
  QLabel* verdict =
      boldLabel(text(FileCheckText::fileCheckVerdict(preflight.support.mode)), TextStyle::caption,
                FileCheckText::verdictColor(preflight.support.mode), box);
  verdict->setObjectName("fileInventoryVerdict");
  header->addWidget(verdict);
  stack->addLayout(header);

  auto* grid = new AdaptiveGridLayout(128, 8, 6);
  for (const InventoryFact& fact : FileCheckText::fileInventoryFacts(preflight, audit)) {
    grid->addWidget(new RiskBadge(fact, box));
  }
  stack->addLayout(grid);
  return box;
}

QWidget* FileInventoryPopover::makeCleanupGroup(const DocumentAudit& audit) {
  auto* group = new QGroupBox();
  group->setObjectName("cleanupItemsGroup");
  auto* stack = new QVBoxLayout(group);
  stack->setSpacing(6);

  auto* header = new QHBoxLayout();
  header->addWidget(UiStyle::label("Cleanup items", TextStyle::headline, UiColor::primary, group));
  header->addWidget(
      UiStyle::label("All on by default", TextStyle::caption, UiColor::secondary, group));
  header->addStretch(1);
  header->addWidget(UiStyle::label("Full rewrite after redaction; no historical objects kept",
                                   TextStyle::caption, UiColor::secondary, group));
  stack->addLayout(header);

  auto* grid = new AdaptiveGridLayout(158, 8, 6);
  // The same categories the row's summary counts, so the number of chips marked for stripping
  // matches its "to strip" figure.
  for (const CleanupCheck& check : FileCheckText::cleanupChecks(audit)) {
    grid->addWidget(new CleanupChip(check, group));
  }
  stack->addLayout(grid);
  return group;
}

int FileInventoryPopover::fittedHeight() {
  // Fonts and style margins count only once the contents are polished.
  ensurePolished();
  QWidget* content = scroll_->widget();
  const int frame = 2 * frameWidth();
  // The frame takes its width from both sides, so the contents are measured at what is left of
  // `popoverWidth`. The height depends on that width because the grids wrap.
  int wanted = content ? content->layout()->totalHeightForWidth(popoverWidth - frame) : 0;
  // The frame is added back for the outer height. With a frame of 1, contents of 300 give 302,
  // while contents of 700 are capped at 520 and scroll. The lower bound keeps the height positive
  // without contents.
  return std::clamp(wanted + frame, 1, maximumHeight);
}

void FileInventoryPopover::popUp() {
  // Global coordinates are needed because the popup is a top-level window. An anchor centred at x
  // = 1000 puts the left edge at 1000 - 320 = 680.
  QPoint below = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
  QRect place(below.x() - popoverWidth / 2, below.y(), popoverWidth, 0);
  if (QScreen* screen = anchor_->screen()) {
    QRect room = screen->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 the left edge
    // can be at most 1280. The inner max matters on a screen narrower than the popup, where the
    // upper bound would fall below the lower one and std::clamp would be undefined.
    place.moveLeft(std::clamp(place.left(), room.left(),
                              std::max(room.left(), room.right() - popoverWidth + 1)));
  }
  // Fitted before showing, so the popup opens at its final size even if its contents were replaced
  // while it was hidden.
  setFixedHeight(fittedHeight());
  move(place.topLeft());
  show();
  raise();
}

void FileInventoryPopover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  // The callback is optional, and calling an empty std::function would throw.
  if (hidden) {
    hidden();
  }
}

}  // namespace velkano
