// The side panel's sections inside the working area of a main window.

#include <string>
#include <vector>

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/side_panel.h"
#include "ui/side_panel_host.h"
#include "ui/term_row.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

// The window on the document with "Alpha" on pages 1, 3 and 4, the term typed into the
// panel's field and its page groups open.
struct AlphaWindow : WorkspaceHarness {
  // The order matters: the document is open before the term is typed, Return commits the term, and
  // its row must exist before the count button can be clicked. EXPECT is used because the ASSERT
  // macros return from the function on failure, which a constructor does not allow.
  AlphaWindow() {
    EXPECT_TRUE(open(alphaDocument(ui.dir)));
    QLineEdit* field = terms().emptyField();
    QTest::keyClicks(field, "Alpha");
    QTest::keyClick(field, Qt::Key_Return);
    UiHarness::settle();
    EXPECT_EQ(state().searchTerms().size(), 1u);
    QTest::mouseClick(alpha().countButton(), Qt::LeftButton);
    UiHarness::settle();
  }

  SearchTermsSection& terms() const { return *panel().searchTerms(); }
  // Looks the row up by the term's id at each call instead of keeping a pointer, so it needs the
  // term "Alpha" to be in the state.
  TermRow& alpha() { return *terms().termRow(StateHarness::idOf(state(), "Alpha")); }
  RegionsList& regions() const { return *panel().regionsList(); }
};

TEST(SidePanelWindowTest, CtrlZReversesAnUntick) {
  AlphaWindow h;
  h.addRegion(2);
  RegionRow* row = h.regions().rows().at(0);
  row->checkBox()->click();
  UiHarness::settle();
  EXPECT_FALSE(h.store().selections()[0].included);
  EXPECT_DOUBLE_EQ(PanelControls::opacity(*row), 0.55);
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier);
  UiHarness::settle();
  EXPECT_TRUE(h.store().selections()[0].included);
  // Compares addresses: the undo must update the existing row rather than build a new one. The two
  // checks that follow read through the old pointer and depend on this.
  EXPECT_EQ(h.regions().rows().at(0), row);
  EXPECT_TRUE(row->checkBox()->isChecked());
  EXPECT_DOUBLE_EQ(PanelControls::opacity(*row), 1.0);
}

TEST(SidePanelWindowTest, TrashBringsUpTheDeleteAlert) {
  AlphaWindow h;
  h.addRegion(0);
  QTest::mouseClick(h.regions().rows().at(0)->trashButton(), Qt::LeftButton);
  UiHarness::settle();
  QMessageBox* alert = h.workspace().deleteAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), "Delete this region?");
  // The click on the trash button has deleted nothing yet; it records which region awaits the
  // answer. This has to be compared before the alert's button is clicked, since the store is empty
  // afterwards.
  EXPECT_EQ(h.workspace().view().pendingDeleteSelectionID, h.store().selections()[0].id);
  alert->findChild<QPushButton*>("deleteButton")->click();
  UiHarness::settle();
  EXPECT_TRUE(h.store().selections().empty());
  EXPECT_TRUE(h.regions().rows().empty());
}

TEST(SidePanelWindowTest, APageGroupClickFocusesItsHitAndMovesTheCanvas) {
  AlphaWindow h;
  TermPageGroupRow* p4 = h.alpha().pageGroupRows().at(3);
  QTest::mouseClick(p4->pageButton(), Qt::LeftButton);
  UiHarness::settle();
  // The canvas may need several turns of the event loop to arrive, so the test waits for it before
  // checking that the workspace view and the state agree on the page.
  ASSERT_TRUE(settleUntil([&] { return h.pageView().currentPage() == 3; }));
  EXPECT_EQ(h.workspace().view().currentPage, 3);
  EXPECT_EQ(h.state().previewPage(), 3);
  ASSERT_TRUE(h.state().focusedHitID());
  for (const TermHit& hit : h.state().termHits()) {
    if (hit.id == *h.state().focusedHitID()) {
      EXPECT_EQ(hit.pageIndex, 3);
    }
  }
  EXPECT_EQ(p4->fill(), PanelControls::tint(0.08));
  // Going to a page must not fold the term's details away.
  EXPECT_TRUE(h.alpha().details()->isVisible());
}

TEST(SidePanelWindowTest, APreviewDisablesWhatWouldChangeTheMarks) {
  AlphaWindow h;
  h.addRegion(0);
  ASSERT_TRUE(h.preview());
  UiHarness::settle();
  RegionRow* region = h.regions().rows().at(0);
  TermPageGroupRow* p4 = h.alpha().pageGroupRows().at(3);
  StylePickers* styles = h.panel().stylePickers();
  // Captures by reference, so the second call sees the value given to styles after the preview
  // ends. A list built once would keep the earlier pickers.
  auto controls = [&] {
    return std::vector<QWidget*>{styles->textPicker(),  styles->fillPicker(),
                                 region->trashButton(), region->checkBox(),
                                 p4->checkBox(),        h.terms().rescanButton()};
  };
  for (QWidget* control : controls()) {
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  }
  // Navigation stays usable during a preview. Going to page index 3 first makes the later return
  // to 0 a real move, which a canvas that ignored the region click would fail.
  QTest::mouseClick(p4->pageButton(), Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return h.pageView().currentPage() == 3; }));
  QTest::mouseClick(region->body(), Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return h.pageView().currentPage() == 0; }));

  QPushButton* exit = h.panel().exportBar()->previewButton();
  EXPECT_EQ(exit->text(), "Exit preview");
  exit->click();
  UiHarness::settle();
  // The preview counts as ended once the state holds no preview URL; the same controls must then
  // be enabled again.
  EXPECT_FALSE(h.state().regionPreviewURL());
  styles = h.panel().stylePickers();  // the style box may be made anew
  for (QWidget* control : controls()) {
    EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
  }
}

}  // namespace
}  // namespace velkano::testing
