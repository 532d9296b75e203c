/*
 * Runs the application's windows against a harness with faked dialogs, held runs and a counted
 * quit. Most tests start the harness, create one or more windows, change the shared state or send
 * input, settle the event loop and then compare the widgets with the state. Windows share one
 * state, and the serving window alone decides whether Escape belongs to the canvas. Quitting is
 * tested with and without a held run, since a run delays it. The last tests cover the settings
 * window and the Qt queue, thread runner and clock that the application is built on.
 */
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "state/security_scoped_access.h"
#include "ui/content_view.h"
#include "ui/direct_settings_view.h"
#include "ui/qt_clock.h"
#include "ui/ui_harness.h"

namespace velkano::testing {
namespace {

// activateWindow is just a request to the platform, so the event is also sent directly to make the
// window handle its activation at once. The assertion returns from this helper, not from the
// calling test.
void activate(MainWindow& window) {
  window.activateWindow();
  QEvent activated(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activated);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  UiHarness::settle();
}

TEST(SelectionCommandsTest, FlagsEnableTheItemsAndEachPressRaisesItsCounterByOne) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  // Qt delivers a window's shortcuts when that window is active, so the key presses below need
  // this first.
  activate(*window);
  SelectionCommands& commands = window->selectionCommands();
  EXPECT_FALSE(commands.searchAction()->isEnabled());
  EXPECT_FALSE(commands.redactAction()->isEnabled());
  // Pressed while both actions are disabled: neither counter may move, so nothing is stored up for
  // when they are enabled.
  QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(h.state().searchSelectionRequest(), 0);
  EXPECT_EQ(h.state().redactSelectionRequest(), 0);

  h.state().canSearchSelection = true;
  h.state().canRedactSelection = true;
  // The actions pick up the changed flags when the event loop turns, so the keys are pressed after
  // settling.
  UiHarness::settle();
  EXPECT_TRUE(commands.searchAction()->isEnabled());
  EXPECT_TRUE(commands.redactAction()->isEnabled());
  QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(h.state().searchSelectionRequest(), 1);
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  // Two presses give 2 while the search counter stays at 1: the counters are independent, and each
  // press counts even if the previous one was not yet handled.
  EXPECT_EQ(h.state().redactSelectionRequest(), 2);
  EXPECT_EQ(h.state().searchSelectionRequest(), 1);

  h.state().canSearchSelection = false;
  UiHarness::settle();
  EXPECT_FALSE(commands.searchAction()->isEnabled());
  QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
  // Disabling leaves the counter where it was; it is not reset to 0.
  EXPECT_EQ(h.state().searchSelectionRequest(), 1);
}

TEST(MainWindowTest, TitleSizeMenusAndMinimumSize) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  EXPECT_EQ(window->windowTitle(), "Velkano");
  EXPECT_EQ(window->size(), QSize(920, 620));
  // Checked as a lower bound because the menu bar and the platform's style can add to the
  // content's own minimum.
  EXPECT_GE(window->minimumSizeHint().width(), ContentView::minimumWidth);
  EXPECT_GE(window->minimumSizeHint().height(), ContentView::minimumHeight);
  QStringList menus;
  for (QAction* menu : window->menuBar()->actions()) {
    menus << menu->text();
  }
  EXPECT_EQ(menus, QStringList({"File", "Edit", "Help"}));
}

TEST(MainWindowTest, ANewWindowShowsTheSameFileAndClosingTheFirstKeepsTheState) {
  UiHarness h;
  h.start();
  std::filesystem::path file = h.document("two.pdf", {{"alpha"}, {"beta"}});
  MainWindow* first = h.app->newWindow();
  // The file is opened while the first window alone exists, so the second has to fill itself from
  // the state and cannot rely on having seen the change.
  h.open(file);
  MainWindow* second = h.app->newWindow();
  UiHarness::settle();
  for (MainWindow* window : {first, second}) {
    auto* name = window->findChild<MiddleElidedLabel*>("fileName");
    EXPECT_EQ(name->fullText(), "two.pdf");
    EXPECT_EQ(window->findChild<QLabel*>("pageCount")->text(), "2 pages");
  }
  EXPECT_EQ(h.app->windows().size(), 2u);

  first->close();
  UiHarness::settle();
  // Closing removes the window from the list and hands the serving role to the remaining one,
  // while the open file and the application carry on.
  ASSERT_EQ(h.app->windows().size(), 1u);
  EXPECT_EQ(h.app->windows().front(), second);
  EXPECT_EQ(h.app->servingWindow(), second);
  EXPECT_EQ(h.quits, 0);
  EXPECT_EQ(h.state().inputURL(), file);
  EXPECT_EQ(h.state().pageCount(), 2);

  second->close();
  UiHarness::settle();
  EXPECT_TRUE(h.app->windows().empty());
  // With no run in progress, closing the last window quits at once, and exactly once.
  EXPECT_EQ(h.quits, 1);
}

TEST(MainWindowTest, TheServingWindowFollowsActivationAndOnlyItsSheetsTouchEscape) {
  UiHarness h;
  h.start();
  MainWindow* first = h.app->newWindow();
  MainWindow* second = h.app->newWindow();
  // Creating another window does not move the serving role; activation does.
  EXPECT_EQ(h.app->servingWindow(), first);
  activate(*second);
  EXPECT_EQ(h.app->servingWindow(), second);
  // Activation also moves the window to the front of the list.
  EXPECT_EQ(h.app->windows().front(), second);

  // A sheet in the window that does not serve leaves the flag alone.
  first->content().setShowBlocked(true);
  UiHarness::settle();
  ASSERT_NE(first->content().noticesSheet(), nullptr);
  EXPECT_TRUE(h.state().canvasEscapeEnabled());

  second->content().setShowBlocked(true);
  UiHarness::settle();
  EXPECT_FALSE(h.state().canvasEscapeEnabled());
  second->content().noticesSheet()->reject();
  UiHarness::settle();
  EXPECT_FALSE(second->content().showBlocked());
  // The first window's sheet is still open at this point, so the flag depends on the serving
  // window's sheets and not on whether any sheet is open.
  EXPECT_TRUE(h.state().canvasEscapeEnabled());

  // Becoming the serving window, the first reports its own sheet.
  h.app->windowActivated(first);
  UiHarness::settle();
  EXPECT_EQ(h.app->servingWindow(), first);
  EXPECT_FALSE(h.state().canvasEscapeEnabled());
  first->content().noticesSheet()->reject();
  UiHarness::settle();
  EXPECT_TRUE(h.state().canvasEscapeEnabled());
}

TEST(ContentViewTest, EmptyStateWithoutInput) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  UiHarness::settle();
  ContentView& view = window->content();
  // isVisibleTo asks whether the widget would show if the window did, so the result does not
  // depend on the window itself being on screen.
  EXPECT_TRUE(view.findChild<QWidget*>("emptyState")->isVisibleTo(window));
  EXPECT_FALSE(view.findChild<QWidget*>("documentArea")->isVisibleTo(window));
  EXPECT_FALSE(view.findChild<QWidget*>("scanNotice")->isVisibleTo(window));
  EXPECT_FALSE(view.fileCheckRow()->isVisibleTo(window));
  EXPECT_FALSE(view.workspace()->isVisibleTo(window));
  EXPECT_TRUE(view.resultActions()->isVisibleTo(window));
  bool localNote = false;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    // One matching label among all of them is enough.
    localNote |= label->text() == "Everything stays on this computer.";
  }
  EXPECT_TRUE(localNote);
  // With the state still running, Open asks the state.
  h.dialogs.answers.push_back(std::nullopt);
  view.findChild<QPushButton*>("emptyStateImport")->click();
  ASSERT_EQ(h.dialogs.shown.size(), 1u);
  EXPECT_EQ(h.dialogs.shown.front().panel, "openPDF");
}

// `scanned` holds page indexes counted from 0, `pages` the length of the document and `shown`
// whether the notice is expected.
struct NoticeCase {
  std::vector<std::int64_t> scanned;
  std::int64_t pages;
  bool shown;
};

TEST(ContentViewTest, ScannedPageNoticeThreshold) {
  // Half the pages is enough: 1 of 2 and 2 of 3 show the notice, 1 of 3 does not. No scanned page
  // shows nothing.
  const NoticeCase cases[] = {{{0}, 2, true}, {{0}, 3, false}, {{0, 2}, 3, true}, {{}, 3, false}};
  for (const NoticeCase& c : cases) {
    // A new harness for each case keeps the state and any dismissal from carrying over to the
    // next.
    UiHarness h;
    h.start();
    MainWindow* window = h.app->newWindow();
    // No file is written there: these values are set on the state directly, and the view works
    // from them alone.
    h.state().inputURL = h.dir.path() / "scan.pdf";
    h.state().pageCount = c.pages;
    h.state().scannedPages = std::set<std::int64_t>(c.scanned.begin(), c.scanned.end());
    UiHarness::settle();
    SCOPED_TRACE(std::to_string(c.scanned.size()) + " of " + std::to_string(c.pages));
    EXPECT_EQ(window->content().scanNoticeShown(), c.shown);
    EXPECT_EQ(window->findChild<QWidget*>("scanNotice")->isVisibleTo(window), c.shown);
    if (c.shown) {
      // Twelve characters are the length of "1 of 2 pages"; this holds as long as both numbers
      // have one digit.
      EXPECT_EQ(window->findChild<QLabel*>("scanNoticeDetail")->text().left(12),
                QString::number(c.scanned.size()) + " of " + QString::number(c.pages) + " pages");
    }
  }
}

TEST(ContentViewTest, NoticeDismissalIsKeptForTheFileAndClearedByAnother) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  h.state().inputURL = h.dir.path() / "a.pdf";
  h.state().pageCount = 2;
  h.state().scannedPages = std::set<std::int64_t>{0, 1};
  UiHarness::settle();
  ASSERT_TRUE(window->content().scanNoticeShown());
  window->findChild<QToolButton*>("scanNoticeDismiss")->click();
  UiHarness::settle();
  EXPECT_FALSE(window->findChild<QWidget*>("scanNotice")->isVisibleTo(window));
  h.state().status = "something else changed";
  // Setting the same path again, like the unrelated status change, must not bring the dismissed
  // notice back.
  h.state().inputURL = h.dir.path() / "a.pdf";
  UiHarness::settle();
  EXPECT_FALSE(window->content().scanNoticeShown());
  // The scanned pages and the page count are untouched, so the new path alone is what brings the
  // notice back.
  h.state().inputURL = h.dir.path() / "b.pdf";
  UiHarness::settle();
  EXPECT_TRUE(window->content().scanNoticeShown());
  EXPECT_TRUE(window->findChild<QWidget*>("scanNotice")->isVisibleTo(window));
}

TEST(ContentViewTest, ImportIsDisabledDuringAPreviewWithItsTooltip) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  h.state().inputURL = h.dir.path() / "a.pdf";
  UiHarness::settle();
  auto* import = window->findChild<QPushButton*>("importButton");
  EXPECT_TRUE(import->isEnabled());
  EXPECT_EQ(import->toolTip(), "Open another PDF");
  // A preview path being set is what counts as a preview here; clearing it below enables the
  // button again.
  h.state().regionPreviewURL = h.dir.path() / "preview.pdf";
  UiHarness::settle();
  EXPECT_FALSE(import->isEnabled());
  EXPECT_EQ(import->toolTip(), "Exit preview to open another file");
  h.state().regionPreviewURL = std::nullopt;
  UiHarness::settle();
  EXPECT_TRUE(import->isEnabled());
}

TEST(ContentViewTest, PageCountWordingAndNothingForZero) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  h.state().inputURL = h.dir.path() / "a.pdf";
  h.state().pageCount = 1;
  UiHarness::settle();
  auto* count = window->findChild<QLabel*>("pageCount");
  EXPECT_EQ(count->text(), "1 page");
  EXPECT_TRUE(count->isVisibleTo(window));
  // Zero means there is no count to show, so the label is emptied and hidden and does not read "0
  // pages".
  h.state().pageCount = 0;
  UiHarness::settle();
  EXPECT_TRUE(count->text().isEmpty());
  EXPECT_FALSE(count->isVisibleTo(window));
  h.state().pageCount = 12345;
  UiHarness::settle();
  EXPECT_EQ(count->text(), "12345 pages");
}

TEST(ContentViewTest, EachSheetTurnsCanvasEscapeOffAndOn) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  UiHarness::settle();
  ContentView& view = window->content();
  // The starting value matters: each sheet below has to turn the flag off and give it back before
  // the next one opens.
  EXPECT_TRUE(h.state().canvasEscapeEnabled());

  // Results sheet: the state's flag; Escape reaches the dialog's own reject.
  h.state().resultsSheetPresented = true;
  UiHarness::settle();
  ASSERT_NE(view.resultsSheet(), nullptr);
  EXPECT_TRUE(view.resultsSheet()->isVisible());
  EXPECT_EQ(view.resultsSheet()->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(h.state().canvasEscapeEnabled());
  QTest::keyClick(view.resultsSheet(), Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_FALSE(h.state().resultsSheetPresented());
  // The closed sheet is gone, not just hidden: the accessor answers null until another is
  // presented.
  EXPECT_EQ(view.resultsSheet(), nullptr);
  EXPECT_TRUE(h.state().canvasEscapeEnabled());

  // The state clearing its flag closes the sheet too.
  h.state().resultsSheetPresented = true;
  UiHarness::settle();
  // The other direction: here the state closes the sheet, where before the sheet's Escape cleared
  // the state's flag.
  h.state().resultsSheetPresented = false;
  UiHarness::settle();
  EXPECT_EQ(view.resultsSheet(), nullptr);
  EXPECT_TRUE(h.state().canvasEscapeEnabled());

  // Notices & fallbacks.
  view.setShowBlocked(true);
  UiHarness::settle();
  ASSERT_NE(view.noticesSheet(), nullptr);
  EXPECT_FALSE(h.state().canvasEscapeEnabled());
  // Closed by its button this time, which has to clear the view's flag just as Escape does for the
  // other sheets.
  view.noticesSheet()->findChild<QPushButton*>("sheetClose")->click();
  UiHarness::settle();
  EXPECT_FALSE(view.showBlocked());
  EXPECT_TRUE(h.state().canvasEscapeEnabled());

  // Page jump sheet.
  std::filesystem::path file = h.document("jump.pdf", {{"alpha"}, {"beta"}});
  view.setJumpTarget(JumpTarget(file, 1, Rect{72, 690, 40, 14}));
  UiHarness::settle();
  ASSERT_NE(view.jumpSheet(), nullptr);
  EXPECT_FALSE(h.state().canvasEscapeEnabled());
  QTest::keyClick(view.jumpSheet(), Qt::Key_Escape);
  UiHarness::settle();
  // Closing clears the target itself, so the view is not left asking for a sheet that has been
  // dismissed.
  EXPECT_FALSE(view.jumpTarget().has_value());
  EXPECT_TRUE(h.state().canvasEscapeEnabled());
}

TEST(VelkanoAppTest, QuitDuringAHeldRunWaitsForItsEnd) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  h.open(h.document("run.pdf", {{"secret line"}}));
  h.state().addTerm("secret");
  UiHarness::settle();
  h.state().generatePreview();
  UiHarness::settle();
  ASSERT_TRUE(h.state().isRunning());
  // The harness holds the run until releaseOne, which keeps the state running for as long as the
  // test needs.
  ASSERT_EQ(h.runner.held(), 1u);

  h.app->requestQuit();
  UiHarness::settle();
  // The quit is remembered and the window hidden right away, but the application must stay alive
  // until the run has ended.
  EXPECT_EQ(h.quits, 0);
  EXPECT_TRUE(h.app->quitPending());
  EXPECT_FALSE(window->isVisible());

  ASSERT_TRUE(h.runner.releaseOne());
  UiHarness::settle();
  EXPECT_FALSE(h.state().isRunning());
  // Ending the run carries out the pending quit without another request, and does so once.
  EXPECT_EQ(h.quits, 1);
}

TEST(VelkanoAppTest, ClosingTheLastWindowDuringARunHidesItAndQuitsAfterTheRun) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  h.open(h.document("run.pdf", {{"secret line"}}));
  h.state().addTerm("secret");
  h.state().generatePreview();
  UiHarness::settle();
  ASSERT_TRUE(h.state().isRunning());
  window->close();
  UiHarness::settle();
  // Unlike a close without a run, the window stays in the list and is just hidden; it goes with
  // the quit after the run.
  EXPECT_EQ(h.app->windows().size(), 1u);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(h.quits, 0);
  ASSERT_TRUE(h.runner.releaseOne());
  UiHarness::settle();
  EXPECT_EQ(h.quits, 1);
}

TEST(VelkanoAppTest, RestoresTheLastFileBeforeTheFirstWindow) {
  UiHarness h;
  std::filesystem::path file = h.document("saved.pdf", {{"alpha"}, {"beta"}, {"gamma"}});
  // The file has to be remembered before start, because start is what restores it. The status is
  // checked before any window exists.
  SecurityScopedAccess::remember(file, h.settings, h.logger);
  h.start();
  EXPECT_EQ(h.state().status(), "Restored the last file from its saved file reference.");
  MainWindow* window = h.app->newWindow();
  UiHarness::settle();
  EXPECT_EQ(window->findChild<MiddleElidedLabel*>("fileName")->fullText(), "saved.pdf");
  EXPECT_EQ(window->findChild<QLabel*>("pageCount")->text(), "3 pages");
}

TEST(VelkanoAppTest, NumbersPrintWithAPointAfterStartUpUnderAGermanLocale) {
  // Copied into a string because setlocale returns storage that its next call may overwrite.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "locale de_DE.UTF-8 not generated";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", 1.5);
  // Shows that the German locale really is in effect; otherwise the check for a point below would
  // pass without proving anything.
  EXPECT_STREQ(text, "1,5000");
  VelkanoApp::configureProcess();
  std::snprintf(text, sizeof text, "%.4f", 1.5);
  EXPECT_STREQ(text, "1.5000");
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECTs, which do not return early, so this line is reached.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(SettingsViewTest, AboutGroupWithVersionCopyrightAndProductLink) {
  UiHarness h;
  h.start();
  h.app->showSettings();
  DirectSettingsView* settings = h.app->settingsView();
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->isModal());
  EXPECT_EQ(settings->width(), 520);
  EXPECT_EQ(settings->findChild<QLabel*>("versionValue")->text().toStdString(),
            AppState::appVersion());
  EXPECT_EQ(settings->findChild<QLabel*>("copyrightValue")->text(),
            DirectSettingsView::copyrightValue(AppState::copyrightNotice));
  // The row's label says "Copyright": the value does not say it again.
  EXPECT_FALSE(settings->findChild<QLabel*>("copyrightValue")->text().startsWith("Copyright"));
  EXPECT_EQ(DirectSettingsView::copyrightValue("Copyright © 2026 Velkano. All rights reserved."),
            "© 2026 Velkano. All rights reserved.");
  EXPECT_EQ(DirectSettingsView::copyrightValue("copyright  (c) 2026 Maker"), "(c) 2026 Maker");
  EXPECT_EQ(DirectSettingsView::copyrightValue("© 2026 Maker"), "© 2026 Maker");
  EXPECT_EQ(DirectSettingsView::copyrightValue("Copyrighted by Maker"), "Copyrighted by Maker");
  EXPECT_EQ(DirectSettingsView::copyrightValue("Copyright"), "Copyright");
  EXPECT_EQ(DirectSettingsView::productPageTitle("host.example"), "host.example/velkano");
  EXPECT_EQ(DirectSettingsView::productPageURL("host.example"), "https://host.example/velkano");
  // The label's text is markup, so the visible title is looked for between tags and the address
  // inside the href.
  QString link = settings->linkLabel()->text();
  EXPECT_TRUE(
      link.contains(">" + DirectSettingsView::productPageTitle(build_info::updateHost) + "<"));
  EXPECT_TRUE(
      link.contains("href=\"" + DirectSettingsView::productPageURL(build_info::updateHost)));
  // One settings window, shown again.
  h.app->showSettings();
  // The same object has to come back: asking again must not create a second settings window.
  EXPECT_EQ(h.app->settingsView(), settings);
  EXPECT_TRUE(VelkanoApp::aboutText().contains(QString::fromStdString(AppState::appVersion())));
}

TEST(QtPortsTest, MainQueueRunsTasksFromAnyThreadInOrder) {
  QtMainQueue queue;
  std::vector<int> ran;
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i) {
      // `i` is copied because the task runs after the loop has moved on. The shared vector has no
      // lock, which works because the tasks run on the main thread and not on the posting one.
      queue.post([&ran, i] { ran.push_back(i); });
    }
  });
  // Joining first means all 200 tasks are waiting and the poster is gone before the event loop
  // runs any of them.
  poster.join();
  UiHarness::settle();
  ASSERT_EQ(ran.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    // Each value equals its index only if nothing was lost, repeated or reordered.
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  }
}

TEST(QtPortsTest, ThreadRunnerOnTheWindowsQueueRunsWorkAwayAndDoneOnTheMainThread) {
  QtMainQueue queue;
  std::thread::id workThread;
  std::thread::id doneThread;
  {
    // The runner's end of scope waits for the work thread, so workThread can be read below without
    // a race. The queue is declared outside because the finished work's callback is still waiting
    // in it.
    ThreadRunner runner(queue);
    runner.start([&] { workThread = std::this_thread::get_id(); },
                 [&] { doneThread = std::this_thread::get_id(); });
  }  // joined here
  EXPECT_NE(workThread, std::this_thread::get_id());
  // A default id belongs to no thread, so this shows that the callback has not run yet: joining
  // the work does not run it.
  EXPECT_EQ(doneThread, std::thread::id());
  UiHarness::settle();
  EXPECT_EQ(doneThread, std::this_thread::get_id());
}

TEST(QtPortsTest, ClockTimersRunUnlessCancelled) {
  QtClock clock;
  int kept = 0;
  int cancelled = 0;
  // The returned handle is dropped here, and the timer is still expected to fire: letting go of a
  // handle does not cancel it.
  clock.after(std::chrono::milliseconds(5), [&] { ++kept; });
  ScheduledTask handle = clock.after(std::chrono::milliseconds(5), [&] { ++cancelled; });
  // Cancelled before the event loop turns, so the timer cannot have fired already.
  handle.cancel();
  // Sixty milliseconds leave ample room for the 5 ms timers, so a cancelled one that still ran
  // would show up.
  QTest::qWait(60);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(cancelled, 0);
}

}  // namespace
}  // namespace velkano::testing
