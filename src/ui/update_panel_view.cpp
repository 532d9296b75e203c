/*
 * Draws the update card and turns its buttons into calls on the checker. setPanel() compares the
 * incoming state with the one shown and then either updates the progress figures, rebuilds the
 * body below the fixed header, or leaves the widgets alone. rebuild() replaces the whole body
 * through buildBody(), which makes the widgets for one state and records those needed later: the
 * default button, the Retry of a failed check and the progress widgets. Those pointers belong to
 * the current body and are reset with it.
 */
#include "ui/update_panel_view.h"

#include <cmath>

#include <QApplication>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/number_text.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

using Case = UpdatePanelState::Case;

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

// A plain-text label that wraps, at a size given in points of a 13-point body font.
QLabel* label(const QString& value, double points, bool semibold, UiColor color) {
  QLabel* made = UiStyle::label(value, TextStyle::body, color);
  QFont font = made->font();
  // Scales from the body font, so the card follows its size: with a 10-point body font, a value of
  // 17 gives 10 * 17 / 13, about 13.1 points.
  font.setPointSizeF(UiStyle::font(TextStyle::body).pointSizeF() * points / 13.0);
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  made->setFont(font);
  made->setWordWrap(true);
  made->setTextInteractionFlags(Qt::NoTextInteraction);
  return made;
}

QFrame* divider() {
  auto* line = new QFrame();
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, UiStyle::color(UiColor::separator));
  line->setPalette(palette);
  return line;
}

QVBoxLayout* stack(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// A negative spacing leaves the layout at the style's own default distance.
QHBoxLayout* row(int spacing = -1) {
  auto* layout = new QHBoxLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  if (spacing >= 0) {
    layout->setSpacing(spacing);
  }
  layout->setAlignment(Qt::AlignVCenter);
  return layout;
}

// "Version 2.0 is available" over "You're on 1.4".
QWidget* versionBlock(const AvailableUpdate& update) {
  auto* block = new QWidget();
  QVBoxLayout* layout = stack(block, 3);
  layout->addWidget(
      label("Version " + text(update.version) + " is available", 17, true, UiColor::primary));
  layout->addWidget(
      label("You're on " + text(update.currentVersion), 13, false, UiColor::secondary));
  return block;
}

}  // namespace

// Rounds to the nearest whole percent: 0.426 gives 43%, and 0.996 already reads 100% before the
// download is complete.
QString UpdatePanelView::percentText(double fraction) {
  return text(NumberText::integer(std::lround(fraction * 100.0))) + "%";
}

QString UpdatePanelView::bytesText(std::int64_t bytes) {
  return text(NumberText::integer(bytes)) + " bytes downloaded";
}

UpdatePanelView::UpdatePanelView(UpdateChecker& checker, QWidget* parent)
    : QFrame(parent), checker_(checker) {
  setObjectName("updatePanel");
  openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  setFixedWidth(cardWidth);
  setFocusPolicy(Qt::StrongFocus);
  // The card paints its own rounded background in paintEvent(); an automatic fill would colour the
  // square corners too.
  setAutoFillBackground(false);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 84));
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 0);
  setGraphicsEffect(shadow);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(20, 20, 20, 20);
  layout_->setSpacing(14);

  QHBoxLayout* header = row();
  QLabel* title = UiStyle::label("Velkano Update", TextStyle::headline);
  title->setObjectName("updateTitle");
  title->setWordWrap(true);
  header->addWidget(title);
  header->addStretch(1);
  auto* close = new QToolButton();
  close->setObjectName("updateClose");
  close->setIcon(UiStyle::symbol("xmark"));
  close->setIconSize(QSize(11, 11));
  close->setAutoRaise(true);
  // Clicking the button leaves keyboard focus where it was, so Return and Enter keep working
  // inside the card.
  close->setFocusPolicy(Qt::NoFocus);
  close->setToolTip("Close");
  connect(close, &QToolButton::clicked, this, [this] { checker_.dismissPanel(); });
  header->addWidget(close);
  layout_->addLayout(header);

  // Return and Enter press the state's default button while the focus is inside the card.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // The button is looked up at the key press, so these shortcuts outlive every rebuild of the
      // body. In states that set no default button the key does nothing.
      if (defaultButton_ && defaultButton_->isEnabled()) {
        defaultButton_->click();
      }
    });
  }
}

// The light path needs the same download on both sides and the fraction present in both or absent
// in both. Going from 0.42 to 0.43 changes just the figures, which keeps the Cancel button and its
// focus alive, while a fraction that first appears after byte counts rebuilds the body. A panel
// equal to the shown one touches no widget of the body.
void UpdatePanelView::setPanel(const UpdatePanelState& panel) {
  if (shown_ && shown_->kind == Case::downloading && panel.kind == Case::downloading &&
      shown_->id() == panel.id() && shown_->update == panel.update &&
      shown_->fraction.has_value() == panel.fraction.has_value()) {
    updateFigures(panel);
  } else if (!shown_ || !(*shown_ == panel)) {
    rebuild(panel);
  }
  shown_ = panel;
  // Runs even when nothing was rebuilt, because whether a user's check is running is read from the
  // checker and is not part of the panel comparison.
  if (retryCheck_) {
    retryCheck_->setEnabled(!checker_.isUserInitiatedCheck());
  }
}

void UpdatePanelView::rebuild(const UpdatePanelState& panel) {
  // These point into the old body, and buildBody() sets just the ones its state has. Without the
  // reset they would dangle once the old body is deleted, and the shortcuts or updateFigures()
  // would use them.
  defaultButton_ = nullptr;
  retryCheck_ = nullptr;
  progress_ = nullptr;
  progressText_ = nullptr;
  if (body_) {
    // The old body may hold the button whose click led here.
    layout_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  body_ = buildBody(panel);
  layout_->addWidget(body_);
  body_->show();
  // buildBody() leaves the progress bar and its text unfilled, so a new downloading body gets its
  // first figures here.
  updateFigures(panel);
}

// Bodies without a progress bar leave both pointers null, which lets rebuild() call this for any
// state.
void UpdatePanelView::updateFigures(const UpdatePanelState& panel) {
  if (!progress_ || !progressText_) {
    return;
  }
  if (panel.fraction) {
    // A thousand steps move the bar more finely than the percent text: 0.4267 sets the bar to 427
    // while the text reads 43%.
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(std::lround(*panel.fraction * 1000.0)));
    progressText_->setText(percentText(*panel.fraction));
  } else {
    // An empty range turns the bar into a busy indicator, since without a fraction there is no
    // share to show; the text falls back to the byte count.
    progress_->setRange(0, 0);
    progressText_->setText(bytesText(panel.bytes));
  }
}

// Returns a button without a parent; the layout it is added to gives it one. `prominent` sets the
// button's default property, which is separate from defaultButton_: the caller assigns that one,
// and it is what the Return and Enter shortcuts press.
QPushButton* UpdatePanelView::button(const QString& title,
                                     bool prominent,
                                     std::function<void()> action) {
  auto* made = new QPushButton(title);
  made->setDefault(prominent);
  made->setAutoDefault(false);
  connect(made, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  return made;
}

QPushButton* UpdatePanelView::link(const QString& title, const QString& url) {
  auto* made = new QPushButton(title);
  made->setFlat(true);
  made->setCursor(Qt::PointingHandCursor);
  made->setFocusPolicy(Qt::NoFocus);
  QFont font = made->font();
  font.setPointSizeF(UiStyle::font(TextStyle::body).pointSizeF());
  made->setFont(font);
  QPalette palette = made->palette();
  // The link colour is set through the palette, as the style sheet below removes the border and
  // padding but names no colour.
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
  made->setPalette(palette);
  made->setStyleSheet("QPushButton { border: none; padding: 0; text-align: left; }");
  QUrl address(url);
  // openLink is read at the click and not when the link is built, so a replacement also applies to
  // links already on the card. An empty function makes the click do nothing.
  connect(made, &QPushButton::clicked, this, [this, address] {
    if (openLink) {
      openLink(address);
    }
  });
  return made;
}

QWidget* UpdatePanelView::buildBody(const UpdatePanelState& panel) {
  auto* body = new QWidget();
  body->setObjectName(UpdatePanelState::caseName(panel.kind));
  // The actions capture this copy by value, because the panel reference need not live until the
  // click. A button therefore acts on the update its own body displayed, even if the checker has
  // since moved on.
  const AvailableUpdate update = panel.update;
  // The lambdas hold a plain pointer, so the checker has to outlive the card.
  UpdateChecker* checker = &checker_;
  const UpdateSettings& settings = checker_.settings();
  QString fallbackTitle = "Download from " + text(settings.host) + " (fallback)";

  switch (panel.kind) {
    case Case::idle: {
      QVBoxLayout* layout = stack(body, 12);
      layout->addWidget(versionBlock(update));
      // Notes appear in their given order, one label per entry; an empty list leaves the divider
      // directly below the version block.
      for (const std::string& note : update.notes) {
        layout->addWidget(label(text(note), 15, false, UiColor::primary));
      }
      layout->addWidget(divider());
      QHBoxLayout* actions = row(16);
      actions->addWidget(link("What's New", text(settings.changelogURL())));
      actions->addWidget(link("Visit Website", text(settings.websiteURL())));
      actions->addStretch(1);
      defaultButton_ =
          button("Download", true, [checker, update] { checker->startDownload(update); });
      actions->addWidget(defaultButton_);
      layout->addLayout(actions);
      break;
    }
    case Case::downloading: {
      QVBoxLayout* layout = stack(body, 12);
      layout->addWidget(versionBlock(update));
      progress_ = new QProgressBar();
      progress_->setTextVisible(false);
      layout->addWidget(progress_);
      progressText_ = label({}, 13, false, UiColor::secondary);
      progressText_->setObjectName("progressText");
      layout->addWidget(progressText_);
      QHBoxLayout* actions = row();
      actions->addStretch(1);
      // Cancel is not recorded as the default button, so pressing Return during a download does
      // not abort it.
      actions->addWidget(
          button("Cancel", false, [checker, update] { checker->cancelDownload(update); }));
      layout->addLayout(actions);
      break;
    }
    case Case::verifying: {
      auto* layout = new QHBoxLayout(body);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(10);
      auto* busy = new QProgressBar();
      // Verification reports no progress, so this bar stays a busy indicator. It is not stored in
      // progress_, which keeps updateFigures() away from it.
      busy->setRange(0, 0);
      busy->setTextVisible(false);
      busy->setFixedWidth(60);
      layout->addWidget(busy);
      layout->addWidget(label("Verifying\u2026", 15, false, UiColor::primary), 1);
      break;
    }
    case Case::ready: {
      QVBoxLayout* layout = stack(body, 12);
      layout->addWidget(label("The update was verified.", 17, true, UiColor::primary));
      layout->addWidget(
          label("Install the package in your software installer, then reopen Velkano.", 15, false,
                UiColor::primary));
      layout->addWidget(divider());
      QHBoxLayout* actions = row(10);
      actions->addStretch(1);
      // Copied out of the panel for the same reason as the update: the click comes after this call
      // has returned.
      std::filesystem::path installer = panel.installer;
      defaultButton_ = button("Open Installer", true, [checker, update, installer] {
        checker->openInstaller(update, installer);
      });
      actions->addWidget(defaultButton_);
      actions->addWidget(button("Delete Installer", false,
                                [checker, update] { checker->deleteInstaller(update); }));
      layout->addLayout(actions);
      break;
    }
    // Both failures share one layout but differ in their sources. A failed download retries the
    // update it was about and takes its fallback address from that update; a failed check retries
    // the check and takes the address from the panel.
    case Case::downloadFailed:
    case Case::checkFailed: {
      QVBoxLayout* layout = stack(body, 10);
      layout->addWidget(label(text(panel.message), 15, false, UiColor::secondary));
      QPushButton* retry;
      if (panel.kind == Case::downloadFailed) {
        retry = button("Retry", false, [checker, update] { checker->startDownload(update); });
      } else {
        retry = button("Retry", false, [checker] { checker->retryCheck(); });
        // Recorded so that setPanel() can disable it while a user's check runs; the Retry of a
        // failed download is not subject to that.
        retryCheck_ = retry;
      }
      layout->addWidget(retry, 0, Qt::AlignLeft);
      std::optional<std::string> fallback =
          panel.kind == Case::downloadFailed ? update.fallbackURL : panel.fallbackURL;
      // Without a fallback address the body ends at the Retry button.
      if (fallback) {
        layout->addWidget(link(fallbackTitle, text(*fallback)), 0, Qt::AlignLeft);
      }
      break;
    }
    case Case::upToDate: {
      QVBoxLayout* layout = stack(body, 12);
      QHBoxLayout* top = row(16);
      auto* icon = new QLabel();
      icon->setObjectName("appIcon");
      icon->setTextFormat(Qt::PlainText);
      icon->setFixedSize(64, 64);
      icon->setScaledContents(true);
      icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
      top->addWidget(icon);
      auto* texts = new QWidget();
      QVBoxLayout* lines = stack(texts, 4);
      lines->addWidget(label("You're up to date", 17, true, UiColor::primary));
      lines->addWidget(
          label("Version " + text(panel.currentVersion), 13, false, UiColor::secondary));
      lines->addWidget(label("Velkano is up to date.", 15, false, UiColor::secondary));
      top->addWidget(texts, 1);
      layout->addLayout(top);
      layout->addWidget(divider());
      QHBoxLayout* actions = row();
      actions->addWidget(link("Visit Website", text(settings.websiteURL())));
      actions->addStretch(1);
      // Not prominent, yet still the default button, so Return and Enter close the card in this
      // state.
      defaultButton_ = button("Close", false, [checker] { checker->dismissPanel(); });
      actions->addWidget(defaultButton_);
      layout->addLayout(actions);
      break;
    }
  }
  return body;
}

void UpdatePanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset centres the one-pixel outline on whole pixels: on a card 520 wide the
  // path runs from 0.5 to 519.5, so the stroke covers the first and last columns without being cut
  // off.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(shape, palette().color(QPalette::Window));
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawPath(shape);
}

}  // namespace velkano
