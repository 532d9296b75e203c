/*
 * Shows the file check as one hand-painted button row and keeps a popover in step with it.
 * refresh() caches the texts and colours that sizeHint() and paintEvent() then use, so a state
 * change appears only after refresh() has run. The open and hover flags belong to the ContentView:
 * clicks and pointer events set them there, and the row reads them back when it refreshes or
 * paints.
 */
#include "ui/file_check_row.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/content_view.h"
#include "ui/file_check_text.h"

namespace velkano {

namespace {

constexpr int kPadX = 10;
constexpr int kPadY = 5;
constexpr int kSpacing = 8;
constexpr int kDot = 8;
constexpr int kDetailsGap = 3;

QFont summaryFont() {
  QFont font = UiStyle::font(TextStyle::callout);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont badgeFont() {
  QFont font = UiStyle::font(TextStyle::caption);
  font.setBold(true);
  return font;
}

const QString kDetails = QStringLiteral("Details");

}  // namespace

FileCheckRow::FileCheckRow(AppState& state, ContentView& view, QWidget* parent)
    : QAbstractButton(parent), state_(state), view_(view) {
  setObjectName("fileCheckRow");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setAccessibleDescription("Expands the file inventory and cleanup checks.");
  popover_ = new FileInventoryPopover(this);
  // Also keeps popoverOpen_ right when the popover closes without refresh(). The check below
  // avoids telling the view again when its flag is already off.
  popover_->hidden = [this] {
    popoverOpen_ = false;
    // Dismissed by a click outside, Escape or the window going away.
    if (view_.showDiagnostics()) {
      view_.setShowDiagnostics(false);
    }
  };
  // The row only ever opens the popover; its own dismissal closes it.
  connect(this, &QAbstractButton::clicked, this, [this] { view_.setShowDiagnostics(true); });
}

FileCheckRow::~FileCheckRow() {
  // The view is going away with this row: the popover's hiding must not reach it.
  popover_->hidden = nullptr;
}

// Works in two parts: the cached texts are rebuilt only if the report, the audit or the blocked
// flag differs from last time, while the popover is matched to the view's flag on every call,
// since that flag and the row's visibility can change with the same report.
void FileCheckRow::refresh() {
  const std::optional<PreflightReport>& preflight = state_.preflight();
  Shown now{preflight, state_.audit(), state_.exportBlock().has_value()};
  if (!shown_ || !(*shown_ == now)) {
    shown_ = now;
    if (preflight) {
      summary_ = QString::fromStdString(FileCheckText::fileCheckSummary(*preflight, now.audit));
      std::optional<std::string> badge = FileCheckText::fileCheckBadge(*preflight, now.blocked);
      badge_ = badge ? std::optional<QString>(QString::fromStdString(*badge)) : std::nullopt;
      color_ = FileCheckText::fileCheckColor(*preflight, now.blocked);
      attention_ = FileCheckText::fileCheckNeedsAttention(*preflight, now.blocked);
      setAccessibleName(QString::fromStdString(
          FileCheckText::accessibilityLabel(*preflight, now.audit, now.blocked)));
      popover_->setContent(*preflight, now.audit);
    } else {
      // color_ keeps its last value here; clearing attention_ is what takes the tint off the fill
      // and border.
      summary_.clear();
      badge_.reset();
      attention_ = false;
      setAccessibleName(QString());
    }
    // The summary and badge feed sizeHint(), so the layout has to ask for it again, not just
    // repaint.
    updateGeometry();
    update();
  }

  // The popover needs a report to show and a visible row, so a set flag alone does not open it.
  // Should either go away while it is open, the next refresh() closes it.
  const bool wanted = view_.showDiagnostics() && preflight.has_value() && isVisible();
  if (wanted && !popoverOpen_) {
    // Set before popUp(), and cleared before hide() below, so a refresh() reached from inside
    // either call sees the new state and does not repeat it.
    popoverOpen_ = true;
    popover_->popUp();
  } else if (!wanted && popoverOpen_) {
    popoverOpen_ = false;
    popover_->hide();
  }
}

// Adds 6 pixels of padding left and right and 2 above and below. Without a badge the default QSize
// is -1 by -1, so callers must test badge_ before using the width; the max() in sizeHint() simply
// falls back to the summary's height.
QSize FileCheckRow::badgeSize() const {
  if (!badge_) {
    return {};
  }
  QFontMetrics metrics(badgeFont());
  return {metrics.horizontalAdvance(*badge_) + 12, metrics.height() + 4};
}

// The chevron is a square as tall as the caption line, hence the height counted as width.
// paintEvent() places the word and the icon by the same sum, so a change here must be made there
// too.
int FileCheckRow::detailsWidth() const {
  QFontMetrics metrics(UiStyle::font(TextStyle::caption));
  return metrics.horizontalAdvance(kDetails) + kDetailsGap + metrics.height();
}

QSize FileCheckRow::sizeHint() const {
  QFontMetrics summary(summaryFont());
  int width = kPadX + kDot + kSpacing + summary.horizontalAdvance(summary_) + kSpacing +
              detailsWidth() + kPadX;
  if (badge_) {
    width += kSpacing + badgeSize().width();
  }
  int height = std::max(summary.height(), badgeSize().height()) + 2 * kPadY;
  return {width, height};
}

// Leaves out the summary and the badge, because the summary can be elided. The row may shrink to
// the dot, the gaps and "Details": 10 + 8 + 8 + 8 + 10 = 44 pixels plus detailsWidth().
QSize FileCheckRow::minimumSizeHint() const {
  QSize hint = sizeHint();
  return {kPadX + kDot + kSpacing + kSpacing + detailsWidth() + kPadX, hint.height()};
}

void FileCheckRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor rowColor = UiStyle::color(color_);

  // Attention wins over hover: a row needing attention keeps its tint while the pointer is over
  // it.
  QColor fill = attention_             ? UiStyle::color(color_, 0.10)
                : view_.hoverDetails() ? UiStyle::color(UiColor::primary, 0.07)
                                       : UiStyle::color(UiColor::controlBackground);
  QColor border = attention_ ? UiStyle::color(color_, 0.55) : UiStyle::color(UiColor::separator);
  // Half a pixel in on each side puts the 1 pixel border on whole pixels and inside the widget,
  // where it is not clipped.
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 8, 8);

  const int middle = height() / 2;
  int x = kPadX;
  painter.setPen(Qt::NoPen);
  painter.setBrush(rowColor);
  painter.drawEllipse(QRectF(x, middle - kDot / 2.0, kDot, kDot));
  x += kDot + kSpacing;

  // From the right: "Details" with its chevron, then the badge; the summary takes the rest.
  const int detailsLeft = width() - kPadX - detailsWidth();
  QFont caption = UiStyle::font(TextStyle::caption);
  QFontMetrics captionMetrics(caption);
  painter.setFont(caption);
  painter.setPen(UiStyle::color(UiColor::secondary));
  const int detailsText = captionMetrics.horizontalAdvance(kDetails);
  painter.drawText(QRect(detailsLeft, 0, detailsText, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kDetails);
  const int icon = captionMetrics.height();
  painter.drawPixmap(
      detailsLeft + detailsText + kDetailsGap, middle - icon / 2,
      UiStyle::tintedSymbol("chevron.down", icon, UiStyle::color(UiColor::secondary)));

  // For a width of 400 and a details width of 60, detailsLeft is 400 - 10 - 60 = 330 and x is 26,
  // which leaves 330 - 8 - 26 = 296. A badge 50 wide takes 58 more, leaving 238. In a narrow row
  // this can fall below zero, so it is clamped before eliding.
  int summaryRoom = detailsLeft - kSpacing - x;
  QSize badge = badgeSize();
  if (badge_) {
    summaryRoom -= kSpacing + badge.width();
  }
  QFont summary = summaryFont();
  QFontMetrics summaryMetrics(summary);
  QString shown = summaryMetrics.elidedText(summary_, Qt::ElideRight, std::max(0, summaryRoom));
  const int summaryWidth = summaryMetrics.horizontalAdvance(shown);
  painter.setFont(summary);
  painter.setPen(UiStyle::color(UiColor::primary));
  painter.drawText(QRect(x, 0, summaryWidth + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

  if (badge_) {
    // The capsule follows the text as drawn, not the right edge, so a short summary leaves the
    // free space between the badge and "Details".
    QRectF capsule(x + summaryWidth + kSpacing, middle - badge.height() / 2.0, badge.width(),
                   badge.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(UiStyle::color(color_, 0.16));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(badgeFont());
    painter.setPen(rowColor);
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, *badge_);
  }
}

void FileCheckRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // The view holds the flag that paintEvent() reads for the fill, so it is set before the repaint
  // is requested.
  view_.setHoverDetails(true);
  update();
}

void FileCheckRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  view_.setHoverDetails(false);
  update();
}

}  // namespace velkano
