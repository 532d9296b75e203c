/*
 * Tests the bar that appears at a text selection, the Escape key that dismisses it, clicks on
 * search hits and the change of documents. Each test puts a canvas on screen, changes the
 * selection or the view description, and reads the bar's geometry or the recorded callbacks.
 * Availability reports are queued, so the event loop has to run before the latest one can be read.
 * View coordinates grow downwards while page coordinates grow upwards, which decides whether minY
 * or maxY of a line is needed.
 */
#include "canvas/region_pdf_container_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "canvas_harness.h"

namespace velkano {
namespace {

using testing::CanvasHarness;
using testing::CanvasPage;

// Counts the Escape presses that get past every filter installed after it.
struct EscapeWitness : QObject {
  int seen = 0;
  // Qt asks the filter installed last first, so a witness has to be created before the canvas
  // whose filter it is to stand behind.
  EscapeWitness() { qApp->installEventFilter(this); }
  ~EscapeWitness() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only widgets count. A press that a widget ignores goes on to its parent and passes here
    // again, so one key may count several times; the tests therefore compare with "greater than"
    // and not with exact numbers.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWidget*>(watched) != nullptr &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      ++seen;
    }
    return false;
  }
};

void pressEscape(QWidget* receiver) {
  // Qt offers a key as ShortcutOverride before it sends the press, and the same order is kept
  // here.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(receiver, &override);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(receiver, &press);
}

CanvasPage textPage(std::string extra = "") {
  CanvasPage page;
  page.lines = {"Hello world", "Second line"};
  page.extraContent = std::move(extra);
  return page;
}

Rect firstLine() {
  // The baseline is at 700. With Helvetica's widths at 12 points the "o" runs from about x 92.7 to
  // 99.3, so a right edge at 97 meets it but not the space after it.
  return Rect{72, 698, 25, 8};  // "Hello"
}

TEST(SelectionBar, SitsBelowSelection) {
  CanvasHarness canvas({textPage()});
  canvas.selectText(0, firstLine());
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  const QRect bar = canvas.view->selectionBar->geometry();
  const double lineBottom =
      canvas.at(0, {0, canvas.pageView().currentSelection()->lines[0].bounds.minY()}).y();
  // The bar keeps 8 pixels from the line; the tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(bar.top(), lineBottom + 8, 1.5);
  EXPECT_TRUE(canvas.view->selectionBar->searchButton->isVisibleTo(canvas.view->selectionBar));
  EXPECT_EQ(canvas.view->currentSearchText(), "Hello");
}

TEST(SelectionBar, SitsAboveSelectionNearBottom) {
  // The baseline is 12 points above the page's lower edge and the window is only 790 high, so
  // there is no room for the bar below the text.
  CanvasHarness canvas({textPage("BT /F1 12 Tf 72 12 Td (Bottom words) Tj ET")}, {700, 790});
  canvas.selectText(0, Rect{72, 10, 60, 8});
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  const QRect bar = canvas.view->selectionBar->geometry();
  const double lineTop =
      canvas.at(0, {0, canvas.pageView().currentSelection()->lines[0].bounds.maxY()}).y();
  // QRect::bottom() is top + height - 1, so 1 is added to get the real lower edge.
  EXPECT_NEAR(bar.bottom() + 1, lineTop - 8, 1.5);
}

TEST(SelectionBar, HeldFourPointsInsideTheContainer) {
  CanvasHarness canvas({textPage("BT /F1 12 Tf 2 400 Td (Edge) Tj ET")}, {620, 900});
  canvas.selectText(0, Rect{2, 398, 20, 8});
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  // Text starting 2 points from the page's left edge would pull the bar to the border; it is held
  // at 4 instead.
  EXPECT_EQ(canvas.view->selectionBar->geometry().left(), 4);
}

TEST(SelectionBar, HiddenWhenScrolledOffAndBackWhenScrolledBack) {
  CanvasHarness canvas({textPage(), textPage(), textPage()});
  canvas.selectText(0, firstLine());
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  canvas.pageView().verticalScrollBar()->setValue(1200);
  // Scrolling away hides the bar but keeps the selection, so scrolling back is enough to show it
  // again.
  EXPECT_FALSE(canvas.view->selectionBar->isVisible());
  canvas.pageView().verticalScrollBar()->setValue(0);
  EXPECT_TRUE(canvas.view->selectionBar->isVisible());
}

TEST(SelectionBar, TwoLinesShowRedactAlone) {
  CanvasHarness canvas({textPage()});
  // The rectangle spans y 678 to 706 and so meets both baselines, 700 and 680. Search is offered
  // for one line only, hence false in the first flag of the report.
  canvas.selectText(0, Rect{72, 678, 40, 28});
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  EXPECT_FALSE(canvas.view->selectionBar->searchButton->isVisibleTo(canvas.view->selectionBar));
  testing::processEvents();
  ASSERT_FALSE(canvas.availability.empty());
  EXPECT_EQ(canvas.availability.back(), std::make_pair(false, true));
}

TEST(SelectionBar, NeverInBoxModeOrWithoutOverlaysButStillReported) {
  CanvasHarness canvas({textPage()});
  canvas.spec.showOverlays = false;
  canvas.update();
  canvas.selectText(0, firstLine());
  EXPECT_FALSE(canvas.view->selectionBar->isVisible());
  testing::processEvents();
  // Hiding the overlays hides the bar only; both actions are still reported as available.
  EXPECT_EQ(canvas.availability.back(), std::make_pair(true, true));
}

TEST(SelectionBar, ReportComesAfterTheCausingCall) {
  CanvasHarness canvas({textPage()});
  // Clears out the reports queued while the canvas was set up, so that the count below belongs to
  // the selection alone.
  testing::processEvents();
  const std::size_t before = canvas.availability.size();
  canvas.selectText(0, firstLine());
  // The count may grow only once the event loop runs, and then by exactly one report.
  EXPECT_EQ(canvas.availability.size(), before);
  testing::processEvents();
  ASSERT_EQ(canvas.availability.size(), before + 1);
  EXPECT_EQ(canvas.availability.back(), std::make_pair(true, true));
}

TEST(SelectionBar, SearchAndRedactReportFalseFalse) {
  CanvasHarness canvas({textPage()});
  canvas.selectText(0, firstLine());
  canvas.view->selectionBar->searchButton->click();
  ASSERT_EQ(canvas.searched.size(), 1u);
  EXPECT_EQ(canvas.searched[0], "Hello");
  EXPECT_FALSE(canvas.pageView().currentSelection());
  testing::processEvents();
  EXPECT_EQ(canvas.availability.back(), std::make_pair(false, false));
  // The search click has cleared the selection, so the text must be selected again before
  // redaction.
  canvas.selectText(0, firstLine());
  canvas.view->selectionBar->redactButton->click();
  EXPECT_EQ(canvas.redactions, 1);
  testing::processEvents();
  EXPECT_EQ(canvas.availability.back(), std::make_pair(false, false));
}

TEST(EscapeKey, TakenOnlyWhileBarShowsAndEnabled) {
  EscapeWitness witness;
  CanvasHarness canvas({textPage()});
  QWidget* focus = canvas.pageView().viewport();
  // Hidden bar: passes on.
  pressEscape(focus);
  EXPECT_GT(witness.seen, 0);
  // Shown: hidden and consumed.
  canvas.selectText(0, firstLine());
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  // The count is taken afresh, because the press on the hidden bar has already raised it.
  int seen = witness.seen;
  pressEscape(focus);
  EXPECT_EQ(witness.seen, seen);
  EXPECT_FALSE(canvas.view->selectionBar->isVisible());
  EXPECT_TRUE(canvas.view->suppressSelectionBar());
  // Disabled: passes on and the bar stays.
  canvas.pageView().setCurrentSelection(std::nullopt);
  // Escape left the bar suppressed. Clearing and then selecting the same text makes it a new
  // selection, and the bar comes back.
  canvas.selectText(0, firstLine());
  ASSERT_TRUE(canvas.view->selectionBar->isVisible());
  canvas.spec.escapeEnabled = false;
  canvas.update();
  seen = witness.seen;
  pressEscape(focus);
  EXPECT_GT(witness.seen, seen);
  EXPECT_TRUE(canvas.view->selectionBar->isVisible());
}

TEST(EscapeKey, NeverFromAnotherWindow) {
  EscapeWitness witness;
  CanvasHarness canvas({textPage()});
  QWidget other;
  other.show();
  canvas.selectText(0, firstLine());
  // The canvas's bar is showing, yet a press in a different window must neither be consumed nor
  // hide it.
  pressEscape(&other);
  EXPECT_GT(witness.seen, 0);
  EXPECT_TRUE(canvas.view->selectionBar->isVisible());
}

TEST(CanvasClick, OnHitWithoutSelectionSelectsIt) {
  CanvasHarness canvas({textPage()});
  // The box spans x 72 to 102 and y 697 to 709, so the click at (80, 702) falls inside.
  TermHit hit("Hello", 0, "", {Rect{72, 697, 30, 12}});
  canvas.spec.hits = {hit};
  canvas.update();
  testing::click(canvas.pageView().viewport(), canvas.at(0, {80, 702}));
  testing::processEvents();
  ASSERT_EQ(canvas.hitsSelected.size(), 1u);
  // Each hit made has its own id, so equal ids show that this very hit was passed on.
  EXPECT_EQ(canvas.hitsSelected[0].id, hit.id);
  // On blank page area nothing is selected and the bar stays away until a new selection.
  testing::click(canvas.pageView().viewport(), canvas.at(0, {300, 300}));
  testing::processEvents();
  EXPECT_EQ(canvas.hitsSelected.size(), 1u);
  EXPECT_TRUE(canvas.view->suppressSelectionBar());
}

TEST(CanvasDocument, UnreadableNewFileShowsNothing) {
  CanvasHarness canvas({textPage()});
  canvas.selectText(0, firstLine());
  const std::filesystem::path junk = canvas.dir.write("junk.pdf", "not a pdf");
  canvas.spec.documentURL = junk;
  canvas.update();
  // The old document must not stay on display under the new URL. The path is recorded as loaded
  // all the same, and the selection goes with the document.
  EXPECT_EQ(canvas.pageView().document(), nullptr);
  EXPECT_EQ(canvas.view->loadedURL(), junk);
  EXPECT_FALSE(canvas.pageView().currentSelection());
  testing::processEvents();
  EXPECT_EQ(canvas.availability.back(), std::make_pair(false, false));
  // A URL of none keeps the display; the same URL is not reloaded.
  canvas.spec.documentURL = canvas.dir.path() / "doc.pdf";
  canvas.update();
  ASSERT_NE(canvas.pageView().document(), nullptr);
  // The address serves as identity: it must survive both the reset of the URL and the return to
  // the same one.
  const ShownDocument* shown = canvas.pageView().document().get();
  canvas.spec.documentURL.reset();
  canvas.update();
  canvas.spec.documentURL = canvas.dir.path() / "doc.pdf";
  canvas.update();
  EXPECT_EQ(canvas.pageView().document().get(), shown);
}

}  // namespace
}  // namespace velkano
