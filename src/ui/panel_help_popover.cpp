/*
 * Shows a fixed help text in a popup under the widget that opens it. The constructor lays out the
 * text, openBelowAnchor() sizes, places and shows it, and mousePressEvent() settles whether the
 * click that closes it also reaches what lies beneath.
 */
#include "ui/panel_help_popover.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/ui_style.h"

namespace velkano {

PanelHelpPopover::PanelHelpPopover(QWidget* anchor) : QFrame(anchor, Qt::Popup), anchor_(anchor) {
  setObjectName("panelHelp");
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(popoverWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  QLabel* title = UiStyle::label("Export and preview", TextStyle::headline, UiColor::primary, this);
  title->setWordWrap(true);
  column->addWidget(title);
  for (const char* text :
       {"Export runs once per page. Matches and regions on the same page are handled together.",
        "Preview shows the processed result; selections are not editable while previewing.",
        "Everything stays on this computer."}) {
    QLabel* line = UiStyle::label(text, TextStyle::caption, UiColor::primary, this);
    line->setWordWrap(true);
    column->addWidget(line);
  }
}

void PanelHelpPopover::openBelowAnchor() {
  adjustSize();
  if (anchor_) {
    const QPoint below = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
    QPoint at(below.x() - popoverWidth / 2, below.y());
    // Kept on the anchor's screen.
    if (QScreen* screen = anchor_->screen()) {
      const QRect area = screen->availableGeometry();
      // An anchor 40 wide at x 100 has its middle at 120, which puts the popover at -40; on a
      // screen starting at 0 it moves to 0. The inner max keeps the upper bound from falling below
      // the lower one on a narrow screen, as std::clamp requires.
      at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popoverWidth)));
    }
    move(at);
  }
  show();
}

void PanelHelpPopover::mousePressEvent(QMouseEvent* event) {
  if (anchor_ && !rect().contains(event->position().toPoint())) {
    const QRect anchorArea(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    // Set before the base class handles the press and closes the popup; for a press elsewhere the
    // attribute is cleared again.
    setAttribute(Qt::WA_NoMouseReplay, anchorArea.contains(event->globalPosition().toPoint()));
  }
  QFrame::mousePressEvent(event);
}

void PanelHelpPopover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  // Runs on every hide, whatever caused it.
  if (onClosed) {
    onClosed();
  }
}

}  // namespace velkano
