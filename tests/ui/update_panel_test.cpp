// The update card alone and over the main windows: state bodies, figures, plain text, keys,
// the backdrop, the menu item, and a whole update through a window and the loopback server.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/ui_harness.h"
#include "ui/update_overlay.h"
#include "ui/update_panel_view.h"
#include "update/feed_client.h"
#include "update/loopback.h"
#include "update/update_doubles.h"

namespace velkano::testing {
namespace {

using Case = UpdatePanelState::Case;

// Fields in order: offered version, running version, package address, fallback address, notes. A
// call with {} passes an empty list rather than the default notes, so offer({}) is an update
// without notes and offer() one with two.
AvailableUpdate offer(std::vector<std::string> notes = {"Faster exports", "Fixes"}) {
  return AvailableUpdate{"9.0.0", "1.4.0", "https://updates.velkano.test/files/Velkano.deb",
                         "https://updates.velkano.test/velkano", std::move(notes)};
}

// The host matches the one in the addresses of offer(). WindowHarness starts from these settings
// too, and the loopback test swaps them for the server's own.
UpdateSettings testSettings() {
  UpdateSettings settings;
  settings.host = "updates.velkano.test";
  settings.packageName = "velkano";
  return settings;
}

// A checker on doubles for the card alone.
struct CardHarness : CheckerServices {
  TempDir dir;
  // Member order matters here: the cache lies in dir, and card refers to checker, so each is built
  // after what it uses and destroyed before it. The card tests hand panels to the card themselves
  // with setPanel, also after the checker's panel has changed.
  UpdateChecker checker{services(), testSettings(), UpdateCache(dir.path() / "cache"), "1.4.0",
                        std::make_unique<DownloaderDouble>()};
  UpdatePanelView card{checker};
  std::vector<QUrl> links;

  CardHarness() {
    // Links are recorded instead of opened, so a click can be checked by its address and no
    // browser starts.
    card.openLink = [this](const QUrl& url) { links.push_back(url); };
    card.show();
    // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&card));
  }
};

// The card's words in order: label texts and button titles ("[Title]"), links as "<Title>".
std::vector<std::string> words(const UpdatePanelView& card) {
  // The order is that of findChildren, which follows the object tree and not the position on
  // screen. A body that creates its widgets in another order fails the comparison even if it looks
  // the same.
  std::vector<std::string> out;
  for (QWidget* widget : card.findChildren<QWidget*>()) {
    // Visibility is asked relative to the card, so only widgets hidden inside it are left out,
    // whatever the state of the window around it.
    if (!widget->isVisibleTo(&card)) {
      continue;
    }
    // Labels without text add nothing. The card's close button is a QToolButton, neither a label
    // nor a push button, so no expected list names it.
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
      out.push_back(label->text().toStdString());
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // A flat push button is how the card draws a link, which is why the flag picks the brackets.
      out.push_back((button->isFlat() ? "<" : "[") + button->text().toStdString() +
                    (button->isFlat() ? ">" : "]"));
    }
  }
  return out;
}

// Gives the first button with exactly this title that is not hidden within its window, or null
// when there is none. Titles are compared whole, so "Download" does not match the fallback link
// that starts with the same word.
QPushButton* buttonNamed(const QWidget& root, const QString& title) {
  for (QPushButton* button : root.findChildren<QPushButton*>()) {
    if (button->text() == title && button->isVisibleTo(root.window())) {
      return button;
    }
  }
  return nullptr;
}

TEST(UpdatePanelViewTest, EachStateShowsItsTextsAndButtons) {
  const AvailableUpdate update = offer();
  const AvailableUpdate bare = offer({});
  AvailableUpdate noFallback = offer();
  // Without a fallback address the failed download offers Retry alone; the row for noFallback
  // below checks that.
  noFallback.fallbackURL.reset();
  struct Row {
    UpdatePanelState panel;
    std::vector<std::string> expected;
    // Null means that the state must have no default button, as for a running download, the
    // verification and both failures.
    const char* defaultButton;
  };
  // The downloading row gives both a fraction and a byte count: 0.42 shows as "42%" and the 420
  // bytes stay unmentioned, since bytes stand in only when the fraction is unknown.
  std::vector<Row> rows = {
      {UpdatePanelState::idle(update),
       {"Velkano Update", "Version 9.0.0 is available", "You're on 1.4.0", "Faster exports",
        "Fixes", "<What's New>", "<Visit Website>", "[Download]"},
       "Download"},
      {UpdatePanelState::downloading(update, 0.42, 420),
       {"Velkano Update", "Version 9.0.0 is available", "You're on 1.4.0", "42%", "[Cancel]"},
       nullptr},
      {UpdatePanelState::verifying(update), {"Velkano Update", "Verifying\u2026"}, nullptr},
      {UpdatePanelState::ready(update, "/cache/Velkano-9.0.0.deb"),
       {"Velkano Update", "The update was verified.",
        "Install the package in your software installer, then reopen Velkano.", "[Open Installer]",
        "[Delete Installer]"},
       "Open Installer"},
      {UpdatePanelState::downloadFailed(update, "The download server returned HTTP 404."),
       {"Velkano Update", "The download server returned HTTP 404.", "[Retry]",
        "<Download from updates.velkano.test (fallback)>"},
       nullptr},
      {UpdatePanelState::downloadFailed(noFallback, "The download was cancelled."),
       {"Velkano Update", "The download was cancelled.", "[Retry]"},
       nullptr},
      {UpdatePanelState::upToDate("1.4.0"),
       {"Velkano Update", "You're up to date", "Version 1.4.0", "Velkano is up to date.",
        "<Visit Website>", "[Close]"},
       "Close"},
      {UpdatePanelState::checkFailed("No network.", "https://updates.velkano.test/velkano"),
       {"Velkano Update", "No network.", "[Retry]",
        "<Download from updates.velkano.test (fallback)>"},
       nullptr},
      {UpdatePanelState::checkFailed("No network.", std::nullopt),
       {"Velkano Update", "No network.", "[Retry]"},
       nullptr},
  };
  // One card goes through all the rows, so a widget left over from the state before would turn up
  // among the words of the next.
  CardHarness h;
  for (const Row& row : rows) {
    SCOPED_TRACE(UpdatePanelState::caseName(row.panel.kind));
    h.card.setPanel(row.panel);
    // Settling runs the deferred deletions, so widgets that the card has replaced are gone before
    // the children are searched.
    UiHarness::settle();
    EXPECT_EQ(words(h.card), row.expected);
    if (row.defaultButton) {
      ASSERT_TRUE(h.card.defaultButton());
      EXPECT_EQ(h.card.defaultButton()->text().toStdString(), row.defaultButton);
    } else {
      EXPECT_EQ(h.card.defaultButton(), nullptr);
    }
    for (QLabel* label : h.card.findChildren<QLabel*>()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(h.card.width(), UpdatePanelView::cardWidth);
  }
}

TEST(UpdatePanelViewTest, ProgressFiguresAndTheIndeterminateBar) {
  // Percentages are rounded to the nearest whole number, with halves going up: 99.5 gives 100, 0.4
  // gives 0 and 42.5 gives 43. A download can therefore read "100%" shortly before it ends.
  EXPECT_EQ(UpdatePanelView::percentText(0.995), "100%");
  EXPECT_EQ(UpdatePanelView::percentText(0.004), "0%");
  EXPECT_EQ(UpdatePanelView::percentText(0.425), "43%");
  EXPECT_EQ(UpdatePanelView::bytesText(1048576), "1048576 bytes downloaded");

  CardHarness h;
  h.card.setPanel(UpdatePanelState::downloading(offer(), std::nullopt, 1048576));
  auto* bar = h.card.findChild<QProgressBar*>();
  ASSERT_TRUE(bar);
  // QProgressBar shows its busy animation when minimum and maximum are both 0, so a maximum of 0
  // is the sign of an unknown length.
  EXPECT_EQ(bar->maximum(), 0) << "indeterminate without a length";
  auto* text = h.card.findChild<QLabel*>("progressText");
  EXPECT_EQ(text->text(), "1048576 bytes downloaded");

  h.card.setPanel(UpdatePanelState::downloading(offer(), 0.5, 10));
  // The bar is looked up again only after settling, so that findChild cannot return one that is
  // waiting for deletion. These two pointers must then survive the next setPanel.
  UiHarness::settle();
  bar = h.card.findChild<QProgressBar*>();
  text = h.card.findChild<QLabel*>("progressText");
  h.card.setPanel(UpdatePanelState::downloading(offer(), 0.995, 20));
  // A second downloading panel has to update the existing widgets. If the body were rebuilt on
  // each progress step, the bar would be another object and text would no longer be the label
  // shown.
  EXPECT_EQ(h.card.findChild<QProgressBar*>(), bar) << "progress changes only the figures";
  EXPECT_EQ(text->text(), "100%");
  // The bar is finer than whole percents: on a scale of 1000, 0.995 stands at 995, five short of
  // the end, while the label already says 100%.
  EXPECT_EQ(bar->value(), bar->maximum() - 5);
}

TEST(UpdatePanelViewTest, WithoutNotesTheDividerFollowsTheVersionBlock) {
  CardHarness h;
  h.card.setPanel(UpdatePanelState::idle(offer({})));
  // The body of a state is found by its object name, here "idle". Item 0 of its layout is the
  // version block, so with no notes item 1 must be the line itself, with no empty notes area
  // between them.
  QWidget* body = h.card.findChild<QWidget*>("idle");
  ASSERT_TRUE(body && body->layout());
  ASSERT_GE(body->layout()->count(), 2);
  QWidget* second = body->layout()->itemAt(1)->widget();
  auto* line = qobject_cast<QFrame*>(second);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->frameShape(), QFrame::HLine);
}

TEST(UpdatePanelViewTest, MarkupInNotesAndMessagesShowsLiterally) {
  const std::string note =
      "<b>Urgent</b> <a href=\"https://evil.example\">fix</a><img src=\"/etc/x\">";
  CardHarness h;
  h.card.setPanel(UpdatePanelState::idle(offer({note})));
  std::vector<std::string> shown = words(h.card);
  // QLabel::text() returns the string as it was set, in any format. This shows that the note was
  // neither stripped nor escaped; the textFormat check at the end shows that it is also drawn
  // literally.
  EXPECT_NE(std::find(shown.begin(), shown.end(), note), shown.end());
  h.card.setPanel(UpdatePanelState::checkFailed("<h1>Failed</h1>", std::nullopt));
  shown = words(h.card);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "<h1>Failed</h1>"), shown.end());
  for (QLabel* label : h.card.findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->openExternalLinks());
  }
}

TEST(UpdatePanelViewTest, RetryOfAFailedCheckWaitsForTheUsersCheck) {
  CardHarness h;
  // The runner holds the request back, so the user's check stays under way until releaseOne. A
  // card given a failure in that time must not let Retry start a second check.
  h.checker.check(true);
  ASSERT_TRUE(h.checker.isUserInitiatedCheck());
  h.card.setPanel(UpdatePanelState::checkFailed("No network.", std::nullopt));
  QPushButton* retry = buttonNamed(h.card, "Retry");
  ASSERT_TRUE(retry);
  EXPECT_FALSE(retry->isEnabled());
  // Two steps are needed: the runner does the held request, then the queue delivers its result to
  // the checker. Only after both is the user's check over.
  h.runner.releaseOne();
  h.queue.drain();
  ASSERT_FALSE(h.checker.isUserInitiatedCheck());
  // The panel now comes from the checker itself, and its Retry button is fetched anew because
  // setPanel may have replaced the one held before.
  h.card.setPanel(*h.checker.panel());
  retry = buttonNamed(h.card, "Retry");
  ASSERT_TRUE(retry);
  EXPECT_TRUE(retry->isEnabled());
}

TEST(UpdatePanelViewTest, ButtonsAndLinksActOnTheShownUpdate) {
  CardHarness h;
  // Checker and card get the same panel: the card draws it, while its buttons act on the checker.
  // After each click the card is given the checker's new panel before the next button is looked
  // for.
  h.checker.setPanel(UpdatePanelState::idle(offer()));
  h.card.setPanel(*h.checker.panel());
  QTest::mouseClick(buttonNamed(h.card, "What's New"), Qt::LeftButton);
  QTest::mouseClick(buttonNamed(h.card, "Visit Website"), Qt::LeftButton);
  // The address for What's New is the website's address with "changelog/" added below it.
  EXPECT_EQ(h.links, (std::vector<QUrl>{QUrl("https://updates.velkano.test/velkano/changelog/"),
                                        QUrl("https://updates.velkano.test/velkano")}));
  QTest::mouseClick(buttonNamed(h.card, "Download"), Qt::LeftButton);
  EXPECT_EQ(h.checker.panel()->kind, Case::downloading);
  h.card.setPanel(*h.checker.panel());
  QTest::mouseClick(buttonNamed(h.card, "Cancel"), Qt::LeftButton);
  // Cancel goes back to the offer, so the user can start the download again. The close button
  // further down removes the panel altogether.
  EXPECT_EQ(h.checker.panel()->kind, Case::idle);
  h.card.setPanel(*h.checker.panel());
  QTest::mouseClick(h.card.findChild<QToolButton*>("updateClose"), Qt::LeftButton);
  EXPECT_FALSE(h.checker.panel());
}

// The application with a checker on doubles (or on the loopback server).
struct WindowHarness {
  UiHarness ui;
  std::shared_ptr<FeedDouble> feedClient = std::make_shared<FeedDouble>();
  FeedDouble& feed = *feedClient;
  RecordingOpener opener;
  // Not owned: the checker owns the downloader. It stays null until the factory in start() has
  // run.
  DownloaderDouble* downloader = nullptr;
  UpdateSettings settings = testSettings();

  // Creates the application and then installs the factory for its checker. Nothing is checked
  // here; settings are read when the factory runs, so a test can change them until then.
  VelkanoApp& start() {
    VelkanoApp& app = ui.start();
    app.makeUpdateChecker = [this](const AppServices& ports) {
      auto made = std::make_unique<DownloaderDouble>();
      downloader = made.get();
      return std::make_unique<UpdateChecker>(
          UpdateServices{ports.mainQueue, ports.clock, ports.runner, ports.settings, ports.logger,
                         ports.uuids, feedClient, opener},
          settings, UpdateCache(ui.dir.path() / "cache"), "1.4.0", std::move(made));
    };
    return app;
  }
  // Valid only after start(), since there is no application before it.
  UpdateChecker& checker() { return ui.app->updateChecker(); }
};

// Opens a window, makes it active so that focus and key presses work as for a user, and waits
// until it is exposed and its posted refreshes are done. Requires start() first.
MainWindow* shownWindow(WindowHarness& h) {
  MainWindow* window = h.ui.app->newWindow();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  UiHarness::settle();
  return window;
}

TEST(UpdateOverlayTest, EveryWindowShowsTheCardWhileAPanelExists) {
  WindowHarness h;
  h.start();
  MainWindow* first = shownWindow(h);
  MainWindow* second = shownWindow(h);
  EXPECT_FALSE(first->updateOverlay().isVisible());
  // Both windows follow the application's one checker, so a single panel must appear in each of
  // them and a single dismissal must take it from both.
  h.checker().setPanel(UpdatePanelState::idle(offer()));
  UiHarness::settle();
  for (MainWindow* window : {first, second}) {
    EXPECT_TRUE(window->updateOverlay().isVisible());
    EXPECT_EQ(window->updateOverlay().geometry(), window->centralWidget()->geometry());
    EXPECT_EQ(window->updateOverlay().card().shown(), h.checker().panel());
  }
  // The overlay has to follow the central widget when the window changes size, or part of the
  // window would be left uncovered and clickable.
  first->resize(1000, 700);
  UiHarness::settle();
  EXPECT_EQ(first->updateOverlay().geometry(), first->centralWidget()->geometry());
  h.checker().dismissPanel();
  UiHarness::settle();
  EXPECT_FALSE(first->updateOverlay().isVisible());
  EXPECT_FALSE(second->updateOverlay().isVisible());
}

TEST(UpdateOverlayTest, EscapeClosesLikeTheCloseButtonAndCancelsADownload) {
  WindowHarness h;
  h.start();
  MainWindow* window = shownWindow(h);
  QTest::keyClick(window, Qt::Key_Escape);  // no panel: nothing changes
  EXPECT_FALSE(h.checker().panel());
  h.checker().setPanel(UpdatePanelState::idle(offer()));
  UiHarness::settle();
  // The download is started on the checker directly. The double does not finish it by itself, so
  // the state stays at downloading until Escape.
  h.checker().startDownload(offer());
  UiHarness::settle();
  ASSERT_EQ(h.checker().panel()->kind, Case::downloading);
  EXPECT_FALSE(window->updateItem()->isEnabled()) << "disabled while downloading";
  EXPECT_TRUE(window->updateOverlay().card().hasFocus() ||
              window->updateOverlay().card().isAncestorOf(QApplication::focusWidget()));
  // QTest sends the key to the widget it is given, without looking for the focus. Passing the
  // focus widget makes the key take the way a user's would; the window stands in when nothing has
  // focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                  Qt::Key_Escape);
  UiHarness::settle();
  // Unlike the card's Cancel button, which returns to the offer, Escape cancels the transfer and
  // closes the panel in one go. The count of 1 shows that the downloader was told exactly once.
  EXPECT_FALSE(h.checker().panel());
  EXPECT_EQ(h.downloader->cancels, 1);
  EXPECT_FALSE(window->updateOverlay().isVisible());
  EXPECT_TRUE(window->updateItem()->isEnabled());
}

TEST(UpdateOverlayTest, ReturnPressesTheDefaultButton) {
  WindowHarness h;
  h.start();
  MainWindow* window = shownWindow(h);
  h.checker().setPanel(UpdatePanelState::upToDate("1.4.0"));
  UiHarness::settle();
  // The key goes to the card and not to the button, so the card itself must pass Return on to its
  // default button, which is Close for this state.
  QTest::keyClick(&window->updateOverlay().card(), Qt::Key_Return);
  UiHarness::settle();
  EXPECT_FALSE(h.checker().panel()) << "Close";
}

// Counts the mouse presses a widget gets.
struct PressCounter : QObject {
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      ++presses;
    }
    // Returning false lets the event continue to its receiver, so counting does not change what
    // the click does.
    return false;
  }
};

TEST(UpdateOverlayTest, AClickOnTheBackdropReachesNothingBelow) {
  WindowHarness h;
  h.start();
  MainWindow* window = shownWindow(h);
  h.checker().setPanel(UpdatePanelState::idle(offer()));
  UiHarness::settle();
  PressCounter counter;
  // The filter sits on the central widget and on everything inside it. The overlay must not be
  // among these, or its own press would be counted.
  for (QWidget* widget : window->centralWidget()->findChildren<QWidget*>()) {
    widget->installEventFilter(&counter);
  }
  window->centralWidget()->installEventFilter(&counter);
  UpdateOverlay& overlay = window->updateOverlay();
  QPoint corner(5, 5);
  // No child at this point means that the click lands on the bare backdrop and not on the card.
  // The next check confirms that the overlay is the topmost widget there.
  EXPECT_EQ(overlay.childAt(corner), nullptr);
  EXPECT_EQ(window->childAt(overlay.mapTo(window, corner)), &overlay);
  // QTest delivers the click straight to the overlay, which is why the hit test above is separate.
  // What this adds is that the press is not passed on from the overlay to the widgets below.
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, corner);
  UiHarness::settle();
  EXPECT_EQ(counter.presses, 0);
  EXPECT_TRUE(h.checker().panel()) << "the backdrop has no action";
}

TEST(UpdateOverlayTest, TheMenuItemFollowsTheChecker) {
  WindowHarness h;
  // The answer is set before anything asks for it: a good status, the final address and a feed
  // body whose version 9.0.0 is newer than the running 1.4.0.
  h.feed.answer.transfer.status = 200;
  h.feed.answer.transfer.finalURL = "https://updates.velkano.test/updates/velkano.json";
  h.feed.answer.body =
      R"({"version":"9.0.0","downloadUrl":"https://updates.velkano.test/files/Velkano.deb"})";
  h.start();
  MainWindow* window = shownWindow(h);
  QAction* item = window->updateItem();
  QList<QAction*> help;
  for (QAction* top : window->menuBar()->actions()) {
    if (top->menu() && top->text() == "Help") {
      help = top->menu()->actions();
    }
  }
  ASSERT_GE(help.size(), 2);
  EXPECT_EQ(help.indexOf(item), 1) << "directly after About";
  EXPECT_EQ(help.first()->text(), "About Velkano");
  EXPECT_EQ(item->text(), "Check for Updates\u2026");
  EXPECT_TRUE(item->shortcut().isEmpty());
  EXPECT_TRUE(item->isEnabled());

  // The held runner keeps the request waiting, which makes the "Checking" state last long enough
  // to be looked at. Releasing it lets the answer through and the title takes the offered version.
  item->trigger();
  UiHarness::settle();
  EXPECT_EQ(item->text(), "Checking\u2026");
  EXPECT_FALSE(item->isEnabled());
  h.ui.runner.releaseOne();
  UiHarness::settle();
  EXPECT_EQ(item->text(), "Update to 9.0.0\u2026");
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(h.checker().panel()->kind, Case::idle);
}

TEST(UpdateOverlayTest, TheLaunchCheckRunsOnceAndClosingTheWindowCancelsIt) {
  WindowHarness h;
  h.start();
  MainWindow* window = shownWindow(h);
  EXPECT_TRUE(h.checker().didStart());
  window->close();
  UiHarness::settle();
  // The launch check waits on the manual clock, so time is moved on only after the window has
  // closed. If closing had not cancelled the task, it would come due here.
  h.ui.clock.advance(2000);
  UiHarness::settle();
  EXPECT_EQ(h.feed.calls, 0) << "the cancelled launch task checks nothing";
  // Zero feed calls alone would not be enough, because a request could still be waiting in the
  // runner. An empty runner rules that out.
  EXPECT_EQ(h.ui.runner.held(), 0u);
}

TEST(UpdateOverlayTest, ThroughAWindowAndTheLoopbackServer) {
  LoopbackServer server;
  ASSERT_TRUE(server.running());
  SigningKey key = makeSigningKey(server.folder(), "maker");
  std::filesystem::path deb = buildPackage(server.files(), "Velkano.deb", "velkano", "9.0.0");
  // Signing needs the finished package, so it follows the build. The public half of the same key
  // goes into the settings below, where the checker finds what to verify against.
  signPackage(deb, "velkano", "9.0.0", key);
  WindowHarness h;
  h.settings = server.settings("/feed/ok");
  h.settings.keys = {key.publicBase64};
  // The client is built from the settings, so the server's address and the key must be in place
  // before this line.
  auto curl = std::make_shared<CurlFeedClient>(h.settings);
  h.start();
  // The served feed through the real client, the rest as in the application.
  h.ui.app->makeUpdateChecker = [&](const AppServices& ports) {
    // Replaces the factory that start() installed, before the first window opens. No downloader is
    // passed, so the checker uses its own and h.downloader stays null.
    return std::make_unique<UpdateChecker>(
        UpdateServices{ports.mainQueue, ports.clock, ports.runner, ports.settings, ports.logger,
                       ports.uuids, curl, h.opener},
        h.settings, UpdateCache(h.ui.dir.path() / "cache"), "1.4.0");
  };
  MainWindow* window = shownWindow(h);
  window->updateItem()->trigger();
  UiHarness::settle();
  h.ui.runner.releaseOne();  // the feed request
  UiHarness::settle();
  ASSERT_TRUE(h.checker().panel());
  ASSERT_EQ(h.checker().panel()->kind, Case::idle) << h.checker().panel()->message;
  UpdatePanelView& card = window->updateOverlay().card();
  ASSERT_TRUE(buttonNamed(card, "Download"));
  QTest::mouseClick(buttonNamed(card, "Download"), Qt::LeftButton);
  // The transfer is real and takes real time, so the test polls with a limit of 60 seconds. qWait
  // keeps the event loop running, without which the progress and the end of the download would not
  // arrive.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (h.checker().panel()->kind == Case::downloading &&
         std::chrono::steady_clock::now() < until) {
    QTest::qWait(20);
  }
  // This state cannot slip by between two polls: the verification is held by the runner until the
  // release below.
  ASSERT_EQ(h.checker().panel()->kind, Case::verifying) << h.checker().panel()->message;
  h.ui.runner.releaseOne();  // the verification
  UiHarness::settle();
  ASSERT_EQ(h.checker().panel()->kind, Case::ready) << h.checker().panel()->message;
  // The path is copied before the click, because opening the installer also dismisses the panel
  // that holds it.
  std::filesystem::path installer = h.checker().panel()->installer;
  QTest::mouseClick(buttonNamed(card, "Open Installer"), Qt::LeftButton);
  UiHarness::settle();
  EXPECT_EQ(h.opener.opened, std::vector<std::filesystem::path>{installer});
  EXPECT_FALSE(h.checker().panel());
  EXPECT_FALSE(window->updateOverlay().isVisible());
}

// The working area's Escape for a preview takes the key before the window's Escape: the
// preview is left and the card stays.
TEST(UpdateOverlayTest, EscapeDuringAPreviewLeavesThePreviewAndTheCardStays) {
  WindowHarness h;
  h.start();
  MainWindow* window = shownWindow(h);
  h.ui.open(h.ui.document("letter.pdf", {{"Dear customer"}}));
  // The preview is set directly, with the opened document standing in for a preview file, so no
  // export has to run. The state change is what gives the working area its Escape handler, checked
  // after settling.
  h.ui.state().regionPreviewURL = *h.ui.state().inputURL();
  UiHarness::settle();
  ASSERT_TRUE(window->content().workspace()->controller().hasEscapeHandler());
  h.checker().setPanel(UpdatePanelState::idle(offer()));
  UiHarness::settle();
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QTest::keyClick(target, Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_FALSE(h.ui.state().regionPreviewURL());
  ASSERT_TRUE(h.checker().panel());
  EXPECT_TRUE(window->updateOverlay().isVisible());
  // The focus is asked for again, since leaving the preview may have moved it.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                  Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_FALSE(h.checker().panel()) << "without a preview the window's Escape closes the card";
}

TEST(UpdatePanelViewTest, ALongMessageWrapsInsideTheCard) {
  CardHarness h;
  // Forty repeats of a 52-character sentence make 2080 characters, far more than one line of the
  // card can hold.
  std::string message;
  for (int i = 0; i < 40; ++i) {
    message += "The download server could not be reached right now. ";
  }
  h.card.setPanel(UpdatePanelState::downloadFailed(offer(), message));
  UiHarness::settle();
  EXPECT_EQ(h.card.width(), UpdatePanelView::cardWidth);
  for (QLabel* label : h.card.findChildren<QLabel*>()) {
    if (label->isVisible()) {
      // Word wrap lets a label grow downwards instead of widening the card. The limit of 40 pixels
      // less than the card's width keeps the text clear of its edges.
      EXPECT_TRUE(label->wordWrap());
      EXPECT_LE(label->width(), UpdatePanelView::cardWidth - 40);
    }
  }
}

}  // namespace
}  // namespace velkano::testing
