// The working area in a window, offscreen, on the state's doubles and its fake runs.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "support/scanned_pages.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

// Qt offers a key as ShortcutOverride before it sends the KeyPress, and sendEvent does not do that
// by itself, so both are sent in that order. They go straight to the receiver, whatever has the
// focus.
void pressEscape(QWidget* receiver) {
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(receiver, &override);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(receiver, &press);
  UiHarness::settle();
}

// A text page, a scanned page and a page without text.
std::filesystem::path mixedDocument(const TempDir& dir) {
  // The same builder goes to scannedPage and then to buildSimpleDocument, so what the scanned page
  // puts into it ends up in the document that uses it.
  PdfBuilder b;
  std::vector<SimplePage> pages;
  pages.push_back(SimplePage{"BT /F1 12 Tf 72 700 Td (Plain text page) Tj ET"});
  pages.push_back(scannedPage(b, ScannedPage{{"Invoice 2041"}, 100}));
  // A filled rectangle of 200 by 200 points and no text operator: the page has something to see,
  // but its text count is 0.
  pages.push_back(SimplePage{"0.2 0.4 0.8 rg 100 100 200 200 re f"});
  return dir.write("mixed.pdf", buildSimpleDocument(b, pages));
}

// The jump goes through the state, as other parts of the application ask for it, and the settle
// lets the serving window take the request up.
void jumpTo(WorkspaceHarness& h, std::int64_t page) {
  h.state().requestJump(page);
  UiHarness::settle();
}

// The tool and page rules of the NoticeTable test, now checked on the toolbar's widgets with a
// real document of three kinds of pages.
TEST(WorkspaceTest, NoticeFollowsThePageAndTheTool) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(mixedDocument(h.ui.dir)));
  // The page texts are read with the first term's scan.
  h.state().addTerm("Invoice");
  UiHarness::settle();
  // These assertions secure the ground for the table: page 1 counts as scanned and page 2 has a
  // known count of 0. Without them, a missing notice could simply mean that the texts were not
  // read yet.
  ASSERT_TRUE(h.state().isScannedPage(1));
  ASSERT_EQ(h.state().pageTextCounts().size(), 3u);
  ASSERT_EQ(h.state().pageTextCounts()[2], 0);
  WorkspaceToolbar& bar = h.toolbar();
  struct Case {
    std::int64_t page;
    CanvasTool tool;
    bool scanned;
    bool useBox;
    bool noText;
  };
  // On the scanned page the notice stays with either tool, but "Use Box" is offered only while the
  // text tool is active, since with the box tool there is nothing to switch.
  const Case cases[] = {
      {0, CanvasTool::text, false, false, false}, {1, CanvasTool::text, true, true, false},
      {1, CanvasTool::box, true, false, false},   {2, CanvasTool::box, false, false, false},
      {2, CanvasTool::text, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + std::string(rawValue(c.tool)));
    h.state().canvasTool = c.tool;
    // The tool is set before the jump so that the one settle inside jumpTo covers both changes.
    jumpTo(h, c.page);
    ASSERT_EQ(h.workspace().view().currentPage, c.page);
    // isVisibleTo asks whether the widget would show if the window did, so the answer does not
    // depend on the window itself being on screen.
    EXPECT_EQ(bar.scannedNotice()->isVisibleTo(h.window), c.scanned);
    EXPECT_EQ(bar.useBoxButton()->isVisibleTo(h.window), c.useBox);
    EXPECT_EQ(bar.noTextNotice()->isVisibleTo(h.window), c.noText);
  }

  // "Use Box" during a preview switches the tool and so leaves the preview.
  h.state().canvasTool = CanvasTool::text;
  // The region gives the preview something to redact. The fake run copies the input, so page 1 of
  // the preview is still the scanned page.
  h.addRegion(0);
  ASSERT_TRUE(h.preview());
  jumpTo(h, 1);
  ASSERT_TRUE(bar.useBoxButton()->isVisibleTo(h.window));
  QTest::mouseClick(bar.useBoxButton(), Qt::LeftButton);
  UiHarness::settle();
  // One click has three effects to check: the tool changes, the preview ends, and the status tells
  // the user that editing goes on.
  EXPECT_EQ(h.state().canvasTool(), CanvasTool::box);
  EXPECT_FALSE(h.state().regionPreviewURL());
  EXPECT_EQ(h.state().status(), "Back to the original; you can keep editing selections.");
}

TEST(WorkspaceTest, JumpsAreClampedIntoTheDocumentAndServedOnce) {
  struct Case {
    int pages;
    std::int64_t request;
    std::int64_t expected;
    const char* label;
  };
  // The requests go beyond both ends: 999 of 3 pages lands on index 2, labelled "3/3", and 4 of a
  // single page stays on index 0.
  const Case cases[] = {
      {3, -5, 0, "1/3"}, {3, 999, 2, "3/3"}, {3, 1, 1, "2/3"}, {1, 4, 0, "1/1"}, {1, -2, 0, "1/1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " on " + std::to_string(c.pages));
    // A fresh harness for each row keeps the page left by one jump from passing for the result of
    // the next.
    WorkspaceHarness h;
    std::vector<std::vector<std::string>> pages(static_cast<std::size_t>(c.pages), {"text"});
    ASSERT_TRUE(h.open(h.document(pages)));
    jumpTo(h, c.request);
    EXPECT_EQ(h.workspace().view().currentPage, c.expected);
    // The request must be gone even when the target is the page already shown, as with 4 on a
    // one-page document; a request left behind would be served again later.
    EXPECT_FALSE(h.state().jumpRequest());
    EXPECT_EQ(h.toolbar().pageLabel()->text(), c.label);
  }
}

// The document is opened normally and its page count then set to 0, because the empty state has to
// be reached with a workspace already in place.
TEST(WorkspaceTest, ADocumentWithoutPagesShowsOneOfOneAndDoesNotStep) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  // The page view could not count the pages.
  h.state().pageCount = 0;
  jumpTo(h, 3);
  EXPECT_EQ(h.workspace().view().currentPage, 0);
  EXPECT_FALSE(h.state().jumpRequest());
  // The label keeps its text "1/1" although it is hidden, so text and visibility are checked
  // separately.
  EXPECT_EQ(h.toolbar().pageLabel()->text(), "1/1");
  // Without pages to show there is no page field at all.
  EXPECT_FALSE(h.toolbar().pageLabel()->isVisible());
  EXPECT_FALSE(h.toolbar().previousPageButton()->isVisible());
  EXPECT_FALSE(h.toolbar().previousPageButton()->isEnabled());
  EXPECT_FALSE(h.toolbar().nextPageButton()->isEnabled());
  // The buttons are disabled, so the step is asked for directly: stepPage itself has to cope with
  // having no target page.
  h.workspace().stepPage(1);
  EXPECT_EQ(h.workspace().view().currentPage, 0);
}

// Two pages are enough to see both ends: one click forward must turn the forward button off and
// the back button on.
TEST(WorkspaceTest, PageButtonsStepThroughThePages) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}, {"two"}})));
  WorkspaceToolbar& bar = h.toolbar();
  EXPECT_FALSE(bar.previousPageButton()->isEnabled());
  QTest::mouseClick(bar.nextPageButton(), Qt::LeftButton);
  UiHarness::settle();
  EXPECT_EQ(h.workspace().view().currentPage, 1);
  EXPECT_EQ(bar.pageLabel()->text(), "2/2");
  EXPECT_FALSE(bar.nextPageButton()->isEnabled());
  EXPECT_TRUE(bar.previousPageButton()->isEnabled());
}

TEST(WorkspaceTest, AnotherDocumentStartsOnItsFirstPage) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}, {"two"}, {"three"}})));
  jumpTo(h, 2);
  ASSERT_EQ(h.workspace().view().currentPage, 2);
  // The new document has two pages, so an old index of 2 that was merely clamped would show "2/2".
  // Only a real reset gives "1/2".
  ASSERT_TRUE(h.open(h.ui.document("other.pdf", {{"first"}, {"second"}})));
  EXPECT_EQ(h.workspace().view().currentPage, 0);
  EXPECT_EQ(h.toolbar().pageLabel()->text(), "1/2");
}

// Sends one mouse event built from a global position. The local position is mapped anew each time,
// because the widget may have moved since the last event.
void mouse(QWidget* widget, QEvent::Type type, QPointF global) {
  const QPointF local = widget->mapFromGlobal(global);
  // Qt's own convention: a move names no button but lists the left one as held, while a release
  // names the left one and no longer lists it.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The same limits as in the draggedPanelWidth test, reached here through press, move and release
// on the real handle.
TEST(WorkspaceTest, TheResizeHandleDragsThePanelWithinItsLimits) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  UnifiedWorkspace& w = h.workspace();
  ResizeHandle* handle = w.resizeHandle();
  EXPECT_EQ(handle->width(), 10);
  EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);
  EXPECT_EQ(handle->accessibleName(), "Resize panel");
  EXPECT_EQ(h.panel().width(), 330);

  // The point is arbitrary; only the distance from it matters, so it need not lie on the handle.
  const QPointF start(1000, 300);
  mouse(handle, QEvent::MouseButtonPress, start);
  mouse(handle, QEvent::MouseMove, start + QPointF(-0.5, 0));
  EXPECT_FALSE(handle->dragging()) << "under one point is no drag yet";
  EXPECT_EQ(w.view().panelWidth, 330);
  // Each move is measured from the press, not from the move before: 330 + 100 gives 430.
  mouse(handle, QEvent::MouseMove, start + QPointF(-100, 0));
  EXPECT_EQ(w.view().panelWidth, 430);
  mouse(handle, QEvent::MouseMove, start + QPointF(-400, 0));
  EXPECT_EQ(w.view().panelWidth, 520);
  mouse(handle, QEvent::MouseMove, start + QPointF(400, 0));
  EXPECT_EQ(w.view().panelWidth, 260);
  // The pointer comes back after both limits were hit. Measured from the press, this is 330 + 100
  // = 430 again; adding up the single moves from the clamped 260 would give something else.
  mouse(handle, QEvent::MouseMove, start + QPointF(-100, 0));
  mouse(handle, QEvent::MouseButtonRelease, start + QPointF(-100, 0));
  // The release must clear the start width, or the next drag would go on from the old 330.
  EXPECT_FALSE(w.view().panelDragStart);
  // The view's value changes with each move, but the panel widget takes it over when the event
  // loop runs.
  UiHarness::settle();
  EXPECT_EQ(h.panel().width(), 430);

  // The second drag goes on from the width the first one left.
  const QPointF again(700, 300);
  mouse(handle, QEvent::MouseButtonPress, again);
  mouse(handle, QEvent::MouseMove, again + QPointF(50, 0));
  // 430 - 50 = 380. Counting from the original 330 would give 280 instead.
  EXPECT_EQ(w.view().panelWidth, 380);
  mouse(handle, QEvent::MouseButtonRelease, again + QPointF(50, 0));
  UiHarness::settle();
  EXPECT_EQ(h.panel().width(), 380);
}

TEST(WorkspaceTest, UndoAndRedoAreDisabledDuringAPreviewWithHistory) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  h.addRegion(0);
  // Two adds and one undo leave one step on each side of the history, so both buttons have a
  // reason to be enabled before the preview starts.
  h.addRegion(0);
  h.store().undo();
  UiHarness::settle();
  WorkspaceToolbar& bar = h.toolbar();
  ASSERT_EQ(h.store().undoDepth(), 1);
  ASSERT_EQ(h.store().redoDepth(), 1);
  EXPECT_TRUE(bar.undoButton()->isEnabled());
  EXPECT_TRUE(bar.redoButton()->isEnabled());
  EXPECT_EQ(bar.undoButton()->toolTip(), "Undo (Ctrl+Z)");
  EXPECT_EQ(bar.redoButton()->toolTip(), "Redo (Ctrl+Shift+Z or Ctrl+Y)");

  ASSERT_TRUE(h.preview());
  EXPECT_FALSE(bar.undoButton()->isEnabled());
  EXPECT_FALSE(bar.redoButton()->isEnabled());
  // The action is checked besides the button, since the keyboard shortcut can reach it without the
  // button.
  EXPECT_FALSE(bar.undoAction()->isEnabled());
  // Both shortcuts are pressed during the preview. One region and an undo depth of 1 afterwards
  // show that neither changed the history.
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  UiHarness::settle();
  EXPECT_EQ(h.store().selections().size(), 1u);
  EXPECT_EQ(h.store().undoDepth(), 1);

  h.state().exitPreview();
  UiHarness::settle();
  // Leaving the preview must bring the same history back: one undo empties the list and one redo
  // restores the region.
  EXPECT_TRUE(bar.undoButton()->isEnabled());
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier);
  UiHarness::settle();
  EXPECT_TRUE(h.store().selections().empty());
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  UiHarness::settle();
  EXPECT_EQ(h.store().selections().size(), 1u);
}

TEST(WorkspaceTest, AFocusedTextFieldKeepsItsOwnUndo) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  h.addRegion(0);
  // The window's undo has to be available here; otherwise the region would survive for the wrong
  // reason.
  ASSERT_TRUE(h.toolbar().undoAction()->isEnabled());
  auto* field = new QLineEdit(&h.panel());
  field->show();
  field->setFocus();
  QTest::keyClicks(field, "abc");
  // A focused QLineEdit claims Ctrl+Z while the key is still offered as a ShortcutOverride, so the
  // window's shortcut does not fire.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  UiHarness::settle();
  EXPECT_EQ(field->text(), "") << "the field undid its typing";
  EXPECT_EQ(h.store().selections().size(), 1u) << "the region stays";
  // Once the field is gone, the same key pressed on the window must undo the region, which shows
  // that the shortcut was only held back.
  field->clearFocus();
  delete field;
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier);
  UiHarness::settle();
  EXPECT_TRUE(h.store().selections().empty());
}

TEST(WorkspaceTest, RedactSelectedTextAddsOneRegionPerLineInOneUndoStep) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"First secret line", "Second secret line", "Third line"}})));
  // The box spans y 636 to 688 and so meets the baselines at 680, 660 and 640 of all three lines.
  h.selectText(0, Rect{72, 636, 150, 52});
  ASSERT_TRUE(h.pageView().currentSelection());
  ASSERT_EQ(h.pageView().currentSelection()->lines.size(), 3u);
  ASSERT_TRUE(h.state().canRedactSelection());
  EXPECT_FALSE(h.state().canSearchSelection()) << "three lines are no search term";

  // The shortcut is used here, while the direct call further down covers the case that the
  // disabled command would not let through.
  QTest::keyClick(h.window, Qt::Key_R, Qt::ControlModifier);
  UiHarness::settle();
  const std::vector<RegionSelection>& regions = h.store().selections();
  ASSERT_EQ(regions.size(), 3u);
  // Three regions but one step: they share a group id, and the single undo below has to remove
  // them all.
  EXPECT_EQ(h.store().undoDepth(), 1);
  EXPECT_EQ(regions[0].groupID, regions[1].groupID);
  EXPECT_EQ(regions[1].groupID, regions[2].groupID);
  EXPECT_EQ(h.state().status(), "Added 3 region selections from the text selection.");
  // Taking the selection clears it on the canvas, and the flag in the state has to follow;
  // otherwise the command would stay enabled with nothing to act on.
  EXPECT_FALSE(h.pageView().currentSelection());
  EXPECT_FALSE(h.state().canRedactSelection());
  h.store().undo();
  EXPECT_TRUE(h.store().selections().empty());

  // Without a selection (the canvas's bar may still ask).
  h.workspace().redactSelectedText();
  EXPECT_EQ(h.state().status(),
            "Select text on the page first. Use Box for pages with no text layer.");
  EXPECT_TRUE(h.store().selections().empty());
  // With nothing selected, the search command also changes nothing but the status, and it names
  // its own limits there.
  h.workspace().searchSelectedText();
  EXPECT_EQ(h.state().status(), "Select a single word or phrase (one line, up to 40 characters).");
}

TEST(WorkspaceTest, SearchSelectedTextAddsTheWordAndClearsTheSelection) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"Hello world", "Second line"}})));
  // A width of 25 from x 72 ends at 97. In Helvetica 12 the "o" of "Hello" begins near 92.7 and
  // the space near 99.3, so the box meets the whole word and nothing after it.
  h.selectText(0, lineBox(0, 25));
  ASSERT_TRUE(h.state().canSearchSelection());
  QTest::keyClick(h.window, Qt::Key_F, Qt::ControlModifier);
  UiHarness::settle();
  ASSERT_EQ(h.state().searchTerms().size(), 1u);
  EXPECT_EQ(h.state().searchTerms().front().text, "Hello");
  EXPECT_EQ(h.state().status(), "Added \"Hello\" to search terms.");
  EXPECT_FALSE(h.pageView().currentSelection());
}

// Both windows share one state, but each has its own canvas, selection and current page. The
// command flags and the jump request belong to the serving window alone, and this test passes that
// role from one window to the other.
TEST(WorkspaceTest, WithTwoWindowsOnlyTheServingOneActsAndTheFlagsSettle) {
  WorkspaceHarness h;
  MainWindow* first = h.window;
  ASSERT_TRUE(h.open(h.document({{"First line here", "Second line here"}, {"Page two"}})));
  MainWindow* second = h.ui.app->newWindow();
  activate(*second);
  ASSERT_EQ(h.ui.app->servingWindow(), second);
  // The second canvas reads its pages on its own; a selection made before its characters are there
  // would find nothing.
  ASSERT_TRUE(settleUntil([&] { return pageViewOf(*second).visiblePagesReady(); }));

  // Each canvas holds a selection of its own; only the serving one has one that redacts.
  pageViewOf(*second).setCurrentSelection(pageViewOf(*second).selectionForRect(0, lineBox(1)));
  pageViewOf(*first).setCurrentSelection(std::nullopt);
  UiHarness::settle();
  EXPECT_TRUE(h.state().canRedactSelection());
  // If both windows wrote the flag, one would set it and the other clear it, each change causing
  // another refresh. Five idle rounds may cost at most four refreshes over both windows together.
  const std::int64_t before =
      workspaceOf(*first).refreshCount() + workspaceOf(*second).refreshCount();
  for (int i = 0; i < 5; ++i) {
    UiHarness::settle();
  }
  const std::int64_t after =
      workspaceOf(*first).refreshCount() + workspaceOf(*second).refreshCount();
  EXPECT_LE(after - before, 4) << "the flags flip between the windows";
  EXPECT_TRUE(h.state().canRedactSelection());

  // Both canvases hold a line now; the command takes the serving one's.
  pageViewOf(*first).setCurrentSelection(pageViewOf(*first).selectionForRect(0, lineBox(0)));
  UiHarness::settle();
  QTest::keyClick(second, Qt::Key_R, Qt::ControlModifier);
  UiHarness::settle();
  ASSERT_EQ(h.store().selections().size(), 1u) << "one window answered the command";
  EXPECT_EQ(h.store().undoDepth(), 1);
  // The region is the serving canvas's second line (y grows downward in the region).
  const Rect box = h.store().selections().front().boundingBox();
  // The second line's baseline is 660 and its box reaches about 669 on a page 792 high, so y is
  // near 0.155. The first line would be 20 / 792, about 0.025, away, which is more than the
  // tolerance.
  EXPECT_NEAR(box.y, 1 - 669.0 / 792, 0.01);

  // A jump moves only the serving window's canvas column.
  h.state().requestJump(1);
  // The first window must neither follow the jump nor keep the request alive; the serving window
  // takes it and clears it.
  UiHarness::settle();
  EXPECT_EQ(workspaceOf(*second).view().currentPage, 1);
  EXPECT_EQ(workspaceOf(*first).view().currentPage, 0);
  EXPECT_FALSE(h.state().jumpRequest());

  // The first window becomes serving: its canvas's selection now speaks for the commands.
  ASSERT_TRUE(pageViewOf(*first).currentSelection());
  EXPECT_FALSE(h.state().canRedactSelection()) << "a window that does not serve wrote the flag";
  // Becoming the serving window has to write the flags anew from the canvas's existing selection;
  // no selection changes at this moment.
  activate(*first);
  ASSERT_EQ(h.ui.app->servingWindow(), first);
  EXPECT_TRUE(h.state().canRedactSelection());

  // Leaving the screen: a window that does not serve leaves the flags alone.
  second->close();
  UiHarness::settle();
  EXPECT_TRUE(h.state().canRedactSelection());
  // Now the serving window itself is hidden, and it must take both flags with it, since no canvas
  // on screen answers the commands any more.
  first->hide();
  UiHarness::settle();
  EXPECT_FALSE(h.state().canRedactSelection());
  EXPECT_FALSE(h.state().canSearchSelection());
}

// The escape handler is there only during a preview, and canvasEscapeEnabled can hold it back. The
// test goes through both conditions with the same key press.
TEST(WorkspaceTest, EscapeLeavesAPreviewOnlyWhileTheCanvasMayHaveIt) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  h.addRegion(0);
  ASSERT_TRUE(h.preview());
  QWidget* canvas = h.pageView().viewport();
  EXPECT_TRUE(h.workspace().controller().hasEscapeHandler());
  // The key goes to the viewport, the widget inside the page view that receives its input.
  pressEscape(canvas);
  EXPECT_FALSE(h.state().regionPreviewURL());
  EXPECT_FALSE(h.workspace().controller().hasEscapeHandler());

  // A second preview is needed because the first Escape has already ended the one before it.
  ASSERT_TRUE(h.preview());
  h.state().canvasEscapeEnabled = false;
  UiHarness::settle();
  pressEscape(canvas);
  EXPECT_TRUE(h.state().regionPreviewURL()) << "the main view keeps Escape";
  // The preview is still showing, so only the flag changes here; the handler must be armed again
  // without a new preview.
  h.state().canvasEscapeEnabled = true;
  UiHarness::settle();
  pressEscape(canvas);
  EXPECT_FALSE(h.state().regionPreviewURL()) << "turning the flag back on re-arms Escape";
}

TEST(WorkspaceTest, ThePanelShowsCountsProgressAndTheWarning) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"alpha beta", "alpha"}})));
  h.state().addTerm("alpha");
  h.state().addTerm("beta");
  h.addRegion(0);
  RegionSelection excluded =
      RegionSelection::rectangle(0, {0.5, 0.5}, {0.7, 0.7}, {}, false, false);
  h.store().add({excluded});
  UiHarness::settle();
  SidePanel& panel = h.panel();
  EXPECT_EQ(panel.termCount()->text(), "2 of 2 terms enabled");
  // "alpha" is found twice and "beta" once, which with two regions makes 5. The excluded region is
  // left out of the selected, hence 4.
  EXPECT_EQ(panel.redactionCount()->text(), "Selected 4 / 5");
  EXPECT_FALSE(panel.exportBar()->warning()->isVisibleTo(h.window));
  EXPECT_FALSE(panel.progressBlock()->isVisibleTo(h.window));

  h.state().setAllTermsEnabled(false);
  UiHarness::settle();
  EXPECT_EQ(panel.termCount()->text(), "0 of 2 terms enabled");
  ASSERT_TRUE(panel.exportBar()->warning()->isVisibleTo(h.window));
  // With all terms off, the excluded region does not count either, so the text speaks of 1 region
  // although the list holds two.
  EXPECT_EQ(panel.exportBar()->warningText()->text(),
            "No search terms are on. Only 1 region will be exported.");

  // The running flag and the progress are set by hand, so no job has to be started and held to see
  // the panel in this state.
  h.state().isRunning = true;
  h.state().progressValue = 0.125;
  UiHarness::settle();
  ASSERT_TRUE(panel.progressBlock()->isVisibleTo(h.window));
  // No step name was set, so the general text stands in for it; 0.125 is shown as 13% and as 125
  // of the bar's 1000.
  EXPECT_EQ(panel.progressStep()->text(), "Running…");
  EXPECT_EQ(panel.progressPercent()->text(), "13%");
  EXPECT_EQ(panel.progressBar()->value(), 125);
  EXPECT_EQ(panel.progressBar()->maximum(), 1000);
  EXPECT_FALSE(panel.progressBar()->isTextVisible());
  EXPECT_EQ(panel.exportBar()->exportButton()->text(), "Running…");
  EXPECT_FALSE(panel.exportBar()->exportButton()->isEnabled());
  // The tool cannot be switched while a run is on.
  EXPECT_FALSE(h.toolbar().canvasToolPicker()->isEnabled());
}

TEST(WorkspaceTest, ATypedTermBecomesATermBeforeThePreviewPlanIsBuilt) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"alpha and more"}})));
  ExportBar& bar = *h.panel().exportBar();
  EXPECT_FALSE(bar.previewButton()->isEnabled());

  // Only spaces: nothing to export, and committing keeps them.
  h.workspace().view().newTermText = "   ";
  // Writing to the view's field does not refresh the widgets by itself, so the test asks for it.
  h.workspace().refresh();
  EXPECT_FALSE(bar.previewButton()->isEnabled());
  EXPECT_FALSE(bar.exportButton()->isEnabled());
  h.workspace().commitTypedTerm();
  // A text of spaces is no term, and committing must leave the field as the user typed it instead
  // of clearing it.
  EXPECT_EQ(h.workspace().view().newTermText, "   ");
  EXPECT_TRUE(h.state().searchTerms().empty());

  h.workspace().view().newTermText = " alpha ";
  h.workspace().refresh();
  // The buttons go by the typed text, before any term exists; otherwise the user could not start a
  // preview straight from the field.
  ASSERT_TRUE(bar.previewButton()->isEnabled());
  EXPECT_TRUE(bar.exportButton()->isEnabled());
  // The click first commits the field and then builds the plan. In the other order the plan would
  // have no hits, and isRunning below would be false.
  QTest::mouseClick(bar.previewButton(), Qt::LeftButton);
  UiHarness::settle();
  EXPECT_EQ(h.workspace().view().newTermText, "");
  ASSERT_EQ(h.state().searchTerms().size(), 1u);
  EXPECT_EQ(h.state().searchTerms().front().text, "alpha");
  ASSERT_TRUE(h.state().isRunning()) << "the plan held the new term's hits";
  h.ui.runner.releaseOne();
  ASSERT_TRUE(settleUntil([&] { return h.state().regionPreviewURL().has_value(); }));
  ASSERT_EQ(h.runs.calls.size(), 1u);
  // The run receives the trimmed "alpha" for page 0, which shows that the term reached the plan
  // and not just the list.
  EXPECT_EQ(h.runs.calls.front().termMap.at(0), std::vector<std::string>{"alpha"});
  EXPECT_EQ(bar.previewButton()->text(), "Exit preview");
  EXPECT_TRUE(h.panel().previewLabel()->isVisibleTo(h.window));
  EXPECT_EQ(h.panel().progressStep()->text().toStdString(),
            h.state().progressStep().empty() ? std::string("Done") : h.state().progressStep());

  // An existing text typed again: refused by the state, the field is cleared all the same.
  QTest::mouseClick(bar.previewButton(), Qt::LeftButton);
  UiHarness::settle();
  h.workspace().view().newTermText = "alpha";
  h.workspace().commitTypedTerm();
  EXPECT_EQ(h.workspace().view().newTermText, "");
  EXPECT_EQ(h.state().status(), "\"alpha\" is already a search term.");
}

TEST(WorkspaceTest, TheStyleBoxIsMadeAnewOnAnotherPage) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}, {"two"}})));
  // A QPointer turns null when its object is destroyed, which lets the test see that the old
  // widgets are gone without touching freed memory.
  QPointer<QWidget> box = h.panel().styleBox();
  QPointer<StylePickers> pickers = h.panel().stylePickers();
  ASSERT_TRUE(box);
  // A refresh without a change must keep the box; making it anew each time would throw away what
  // the user is doing in it.
  h.workspace().refresh();
  UiHarness::settle();
  EXPECT_EQ(h.panel().styleBox(), box.data()) << "the same page keeps its box";
  jumpTo(h, 1);
  EXPECT_FALSE(box) << "the old box is gone";
  EXPECT_FALSE(pickers);
  ASSERT_TRUE(h.panel().styleBox());
  EXPECT_TRUE(h.panel().styleBox()->isVisibleTo(h.window));
  // The pointer is set to the new box so that the next change can be watched in the same way. The
  // page stays 1 from here on and only its scanned flag changes.
  box = h.panel().styleBox();
  // The page turning scanned remakes it too.
  h.state().scannedPages = std::set<std::int64_t>{1};
  UiHarness::settle();
  EXPECT_FALSE(box);
}

// A hit is matched to its term when it gets the focus, and that term's row is opened. The second
// half checks that a hit whose term has been renamed opens nothing.
TEST(WorkspaceTest, AFocusedHitExpandsItsTermAndOneWithoutATermDoesNot) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"alpha", "alpha again"}})));
  h.state().addTerm("alpha");
  UiHarness::settle();
  ASSERT_EQ(h.state().termHits().size(), 2u);
  const UUID term = h.state().searchTerms().front().id;
  h.state().focusedHitID = h.state().termHits()[0].id;
  UiHarness::settle();
  EXPECT_TRUE(h.workspace().view().expandedTermIDs.contains(term));

  // The term's text changed (its rescan still waits): the hit matches no term any more.
  h.workspace().view().expandedTermIDs.clear();
  h.state().renameTerm(term, "beta");
  // The other hit is taken so that the focus really changes; setting the same id again might not
  // count as a change.
  h.state().focusedHitID = h.state().termHits()[1].id;
  UiHarness::settle();
  EXPECT_TRUE(h.workspace().view().expandedTermIDs.empty());
}

TEST(WorkspaceTest, ClickingAHitFocusesItAndMovesToItsPage) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}, {"alpha"}})));
  h.state().addTerm("alpha");
  UiHarness::settle();
  ASSERT_EQ(h.state().termHits().size(), 1u);
  // A copy, so that the later comparison holds even if the state's list of hits is replaced in
  // between.
  const TermHit hit = h.state().termHits().front();
  h.workspace().selectHit(hit);
  UiHarness::settle();
  EXPECT_EQ(h.state().focusedHitID(), hit.id);
  EXPECT_EQ(h.state().previewPage(), 1);
  // The hit lies on the second page, so the canvas has to move from 0 to 1, besides the focus and
  // the opened term row.
  EXPECT_EQ(h.workspace().view().currentPage, 1);
  EXPECT_TRUE(h.workspace().view().expandedTermIDs.contains(h.state().searchTerms()[0].id));
}

TEST(WorkspaceTest, TheHelpPopoverOpensBelowItsButtonAndClosingItClearsTheFlag) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  QToolButton* button = h.panel().helpButton();
  EXPECT_EQ(button->toolTip(), "How export and preview work");
  QTest::mouseClick(button, Qt::LeftButton);
  UiHarness::settle();
  // The view's flag and the visible popover must agree, both when the button opens it and when the
  // popover is closed.
  EXPECT_TRUE(h.workspace().view().showPanelHelp);
  PanelHelpPopover* popover = h.panel().helpPopover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->width(), 320);
  EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
  // Both are global coordinates, because the popover is a window of its own and not a child placed
  // inside the panel.
  EXPECT_GE(popover->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
  bool local = false;
  for (QLabel* label : popover->findChildren<QLabel*>()) {
    local |= label->text() == "Everything stays on this computer.";
  }
  EXPECT_TRUE(local);
  // Closed directly, without going through the button: the flag has to be reset then as well, or
  // it would claim a popover that is not there.
  popover->close();
  UiHarness::settle();
  EXPECT_FALSE(h.workspace().view().showPanelHelp);
}

// The view's pending id opens the alert, and each way of closing it must clear the id. The two
// ways that keep the region come first, since the last one removes it.
TEST(WorkspaceTest, TheDeleteAlertRemovesTheRegionOnlyOnDelete) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  h.addRegion(0);
  const UUID id = h.store().selections().front().id;
  struct Case {
    const char* button;  // none: closed with Escape
    bool removed;
  };
  for (const Case& c :
       {Case{"cancelButton", false}, Case{nullptr, false}, Case{"deleteButton", true}}) {
    SCOPED_TRACE(c.button ? c.button : "Escape");
    h.workspace().view().pendingDeleteSelectionID = id;
    // Setting the id in the view does not show the alert by itself; the scheduled refresh does
    // that during the settle.
    h.workspace().scheduleRefresh();
    UiHarness::settle();
    QMessageBox* alert = h.workspace().deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Delete this region?");
    EXPECT_EQ(alert->informativeText(),
              "The region will be removed from the list and from export.");
    auto* remove = alert->findChild<QPushButton*>("deleteButton");
    ASSERT_TRUE(remove);
    // The destructive role marks the button as the one that changes things, so Escape must not be
    // answered with it.
    EXPECT_EQ(alert->buttonRole(remove), QMessageBox::DestructiveRole);
    if (c.button) {
      alert->findChild<QPushButton*>(c.button)->click();
    } else {
      QTest::keyClick(alert, Qt::Key_Escape);
    }
    UiHarness::settle();
    // A leftover id would open the alert again at the next refresh.
    EXPECT_FALSE(h.workspace().view().pendingDeleteSelectionID);
    EXPECT_FALSE(h.workspace().deleteAlert());
    EXPECT_EQ(h.store().selections().empty(), c.removed);
  }
  // The cancelled and the escaped rounds must leave no step in the history, so three alerts end
  // with a depth of 2.
  EXPECT_EQ(h.store().undoDepth(), 2) << "the region's add and its removal";
}

}  // namespace
}  // namespace velkano::testing
