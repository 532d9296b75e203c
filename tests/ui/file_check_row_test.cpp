/*
 * Drives the file check row and its popover inside a window with an open PDF. Tests change the
 * shared state or the view's diagnostics flag, or send clicks, keys and accessibility actions, let
 * the event loop settle, and then read what the row and popover show. The popover and the view's
 * showDiagnostics flag have to agree whichever side changes first. The later tests feed in markup,
 * as a refusal detail and as a file name, and expect it to appear as literal text.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/content_view.h"
#include "ui/file_check_row.h"
#include "ui/inventory_badges.h"
#include "ui/ui_harness.h"

namespace velkano::testing {
namespace {

// A window showing an open two-page document.
struct RowFixture {
  UiHarness h;
  MainWindow* window = nullptr;
  FileCheckRow* row = nullptr;

  RowFixture() {
    h.start();
    window = h.app->newWindow();
    h.open(h.document("two.pdf", {{"alpha"}, {"beta"}}));
    row = window->content().fileCheckRow();
    // The tests map points to global coordinates and click through the native window, so the
    // window has to be on screen first.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  ContentView& view() const { return window->content(); }
};

TEST(FileCheckRowTest, OneAccessibleButtonNamedBySummaryAndBadge) {
  RowFixture f;
  ASSERT_TRUE(f.row->isVisible());
  // Six is the number of cleanup categories; a document with no finding in any of them reports
  // them all as clear.
  EXPECT_EQ(f.row->summary(), "Precise redaction possible · Nothing to strip · 6 checks clear");
  EXPECT_FALSE(f.row->badge());
  EXPECT_EQ(f.row->rowColor(), UiColor::green);
  // This interface is kept and asked for its name again after the export is blocked, so the name
  // has to follow the row's current state and not be fixed when the interface is created.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(f.row);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::Button);
  // The labels inside the row are not exposed as children, so a screen reader meets one button
  // with one name.
  EXPECT_EQ(element->childCount(), 0);
  EXPECT_EQ(element->text(QAccessible::Name),
            "Precise redaction possible · Nothing to strip · 6 checks clear. Show file check "
            "details");
  EXPECT_EQ(element->text(QAccessible::Description),
            "Expands the file inventory and cleanup checks.");

  // A block turns it red with its badge; clearing the block makes it green again.
  f.h.state().exportBlock = ExportBlock{UUID::random(), {}};
  UiHarness::settle();
  EXPECT_EQ(f.row->badge(), "Export blocked");
  EXPECT_EQ(f.row->rowColor(), UiColor::red);
  EXPECT_TRUE(f.row->needsAttention());
  EXPECT_TRUE(
      element->text(QAccessible::Name).endsWith(". Export blocked. Show file check details"));
  EXPECT_TRUE(f.view().exportBanner()->isVisible());
  f.h.state().exportBlock = std::nullopt;
  UiHarness::settle();
  EXPECT_EQ(f.row->rowColor(), UiColor::green);
  EXPECT_FALSE(f.view().exportBanner()->isVisible());

  // The accessibility default action opens the popover.
  QAccessibleActionInterface* actions = element->actionInterface();
  ASSERT_NE(actions, nullptr);
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The press is animated: the click follows a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.view().showDiagnostics(); }));
  UiHarness::settle();
  EXPECT_TRUE(f.row->popover()->isVisible());
}

TEST(FileCheckRowTest, ClickOpensThePopoverUnderTheRowAndAClickOutsideClosesIt) {
  RowFixture f;
  FileInventoryPopover* popover = f.row->popover();
  EXPECT_FALSE(popover->isVisible());
  QTest::mouseClick(f.row, Qt::LeftButton, {}, QPoint(20, f.row->height() / 2));
  UiHarness::settle();
  EXPECT_TRUE(f.view().showDiagnostics());
  ASSERT_TRUE(popover->isVisible());
  EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
  EXPECT_EQ(QApplication::activePopupWidget(), popover);
  EXPECT_EQ(popover->width(), 640);
  EXPECT_LE(popover->height(), 520);
  // Right under the row and centred on it (the platform may add a thin window frame).
  const QPoint bottom = f.row->mapToGlobal(QPoint(f.row->width() / 2, f.row->height()));
  // The top edge may lie 0 to 4 pixels below the row: with the row's bottom at 100, tops from 100
  // to 104 pass. The centres may differ by 4 pixels either way.
  EXPECT_GE(popover->geometry().top(), bottom.y());
  EXPECT_LE(popover->geometry().top(), bottom.y() + 4);
  EXPECT_LE(std::abs(popover->geometry().center().x() - bottom.x()), 4);

  // A press outside the popup, as the window system delivers it.
  QWindow* handle = popover->windowHandle();
  ASSERT_NE(handle, nullptr);
  // The point is relative to the popover's top left corner, so the negative offsets land above and
  // to the left of it.
  QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(-30, -30));
  UiHarness::settle();
  EXPECT_FALSE(popover->isVisible());
  // Qt hides a popup by itself on an outside press, so the flag is checked separately: it has to
  // drop along with the popover.
  EXPECT_FALSE(f.view().showDiagnostics());

  // Escape closes it as well.
  QTest::mouseClick(f.row, Qt::LeftButton, {}, QPoint(20, f.row->height() / 2));
  UiHarness::settle();
  ASSERT_TRUE(popover->isVisible());
  QTest::keyClick(popover, Qt::Key_Escape);
  UiHarness::settle();
  EXPECT_FALSE(popover->isVisible());
  EXPECT_FALSE(f.view().showDiagnostics());

  // The view's flag opens and closes it too.
  f.view().setShowDiagnostics(true);
  UiHarness::settle();
  EXPECT_TRUE(popover->isVisible());
  f.view().setShowDiagnostics(false);
  UiHarness::settle();
  EXPECT_FALSE(popover->isVisible());
}

TEST(FileCheckRowTest, HoverFollowsThePointer) {
  RowFixture f;
  // The event is built by hand with its local, scene and global positions, so the real pointer
  // does not matter. sendEvent delivers it at once, which is why no settling is needed before the
  // check.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), f.row->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(f.row, &enter);
  EXPECT_TRUE(f.view().hoverDetails());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(f.row, &leave);
  EXPECT_FALSE(f.view().hoverDetails());
}

TEST(FileCheckRowTest, PopoverShowsTheBoxAndTheCleanupGroupInAdaptiveGrids) {
  RowFixture f;
  f.view().setShowDiagnostics(true);
  UiHarness::settle();
  FileInventoryPopover* popover = f.row->popover();
  ASSERT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->findChild<QLabel*>("fileInventoryPages")->text(), "2 pages");
  EXPECT_EQ(popover->findChild<QLabel*>("fileInventoryVerdict")->text(),
            "Precise redaction possible");
  QList<RiskBadge*> badges = popover->findChildren<RiskBadge*>();
  // Seven inventory facts and the closing "Risk" badge, which is present because this document has
  // no finding.
  ASSERT_EQ(badges.size(), 8);
  EXPECT_EQ(badges.back()->fact().title, "Risk");
  ASSERT_NE(popover->findChild<QWidget*>("cleanupItemsGroup"), nullptr);
  QList<CleanupChip*> chips = popover->findChildren<CleanupChip*>();
  ASSERT_EQ(chips.size(), 6);

  // Within 640 less the paddings, badges of at least 128 take four columns, chips of at
  // least 158 three.
  auto rowsOf = [](const auto& widgets) {
    // Collects each widget's top edge relative to its window; equal values mean the same grid row.
    // The order is that of findChildren, so the indexes below follow the order of the badges and
    // chips.
    std::vector<int> tops;
    for (QWidget* w : widgets) {
      tops.push_back(w->mapTo(w->window(), QPoint(0, 0)).y());
    }
    return tops;
  };
  std::vector<int> badgeTops = rowsOf(badges);
  // Eight badges in four columns fill two rows, indexes 0 to 3 and 4 to 7.
  EXPECT_EQ(badgeTops[0], badgeTops[3]);
  EXPECT_LT(badgeTops[3], badgeTops[4]);
  EXPECT_EQ(badgeTops[4], badgeTops[7]);
  EXPECT_GE(badges[0]->width(), 128);
  std::vector<int> chipTops = rowsOf(chips);
  // Six chips in three columns put indexes 0 to 2 in the first row, so index 3 has to start lower.
  EXPECT_EQ(chipTops[0], chipTops[2]);
  EXPECT_LT(chipTops[2], chipTops[3]);
  EXPECT_GE(chips[0]->width(), 158);
}

TEST(FileCheckRowTest, WithoutInventoryOnlyTheBoxAndRecordValuesStayPlainText) {
  RowFixture f;
  // The audit is removed and the report replaced before the popover opens, so it is first shown
  // with the crafted values.
  f.h.state().audit = std::nullopt;
  PreflightReport crafted = *f.h.state().preflight();
  // The third value is the reason's detail, the part that reaches the summary and the last badge
  // as free text.
  crafted.support = Support{SupportMode::refuse, "limit", "<b>x</b><img src=y.png>"};
  f.h.state().preflight = crafted;
  f.view().setShowDiagnostics(true);
  UiHarness::settle();
  FileInventoryPopover* popover = f.row->popover();
  EXPECT_EQ(popover->findChild<QWidget*>("cleanupItemsGroup"), nullptr);
  EXPECT_EQ(f.row->summary(), "Will be refused · <b>x</b><img src=y.png>");
  QList<RiskBadge*> badges = popover->findChildren<RiskBadge*>();
  // Still eight without an audit: the seven facts stay, and the refusal's outcome takes the place
  // of "Risk".
  ASSERT_EQ(badges.size(), 8);
  auto* value = badges.back()->findChild<MiddleElidedLabel*>("riskBadgeValue");
  EXPECT_EQ(value->fullText(), "Refused · <b>x</b><img src=y.png>");
  for (QLabel* label : popover->findChildren<QLabel*>()) {
    // A QLabel's default format guesses whether its text is markup and would render these tags;
    // plain text shows them as written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  for (QWidget* widget : popover->findChildren<QWidget*>()) {
    EXPECT_FALSE(widget->toolTip().contains("<b>"));
  }
}

// A file name is a value from the file system: the document section shows it literally and
// puts it into no tooltip (a tooltip would read it as markup).
TEST(FileCheckRowTest, CraftedFileNameGoesIntoNoTooltip) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  // ("/" cannot be part of a file name.)
  h.open(h.document("<b>x<img src=y.png>.pdf", {{"alpha"}}));
  auto* name = window->findChild<MiddleElidedLabel*>("fileName");
  // The full text is compared because the label may shorten what it paints.
  EXPECT_EQ(name->fullText(), "<b>x<img src=y.png>.pdf");
  EXPECT_TRUE(name->toolTip().isEmpty());
}

}  // namespace
}  // namespace velkano::testing
