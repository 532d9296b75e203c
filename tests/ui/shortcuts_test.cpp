// The keys of Linux PDF tools in the main window: Ctrl+O imports, Ctrl+plus, Ctrl+minus and
// Ctrl+0 zoom, Home and End go to the first and last page, the page field takes a typed
// number, Ctrl+Y redoes; the zoom label shows the percentage; "Add term" puts the typing
// into the new term's field.

#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/search_terms_section.h"
#include "ui/term_row.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

std::string str(const QString& text) {
  return text.toStdString();
}

// A window with a five-page document open. The constructor uses EXPECT because a fatal ASSERT
// returns from its function, which a constructor does not allow.
struct Pages {
  WorkspaceHarness h;
  Pages() { EXPECT_TRUE(h.open(h.document({{"one"}, {"two"}, {"three"}, {"four"}, {"five"}}))); }
  std::int64_t page() const { return h.workspace().view().currentPage; }
  double scale() const { return h.pageView().scaleFactor(); }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to the window, not to a chosen widget, so it works as a shortcut. Settling
    // afterwards lets the view and the toolbar catch up before a test reads them.
    QTest::keyClick(h.window, static_cast<Qt::Key>(key), modifiers);
    UiHarness::settle();
  }
};

TEST(Shortcuts, CtrlOOpensTheImportPanelFromTheFileMenu) {
  WorkspaceHarness h;
  QAction* import = h.window->findChild<QAction*>("importPDF");
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(str(import->text()), "Import PDF…");
  EXPECT_EQ(import->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  // value(0) gives a null pointer for an empty list where at(0) would stop the program, so a
  // missing menu fails the check below.
  QMenu* file = h.window->menuBar()->findChildren<QMenu*>().value(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->actions().value(0), import) << "first in the File menu";
  QTest::keyClick(h.window, Qt::Key_O, Qt::ControlModifier);
  UiHarness::settle();
  ASSERT_EQ(h.ui.dialogs.shown.size(), 1u);
  EXPECT_EQ(h.ui.dialogs.shown.back().panel, "openPDF");
}

TEST(Shortcuts, CtrlPlusMinusAndZeroZoomAndTheLabelShowsThePercentage) {
  Pages p;
  WorkspaceToolbar& bar = p.h.toolbar();
  // The scale the document opens with; Ctrl+0 has to come back to it at the end.
  const double fitted = p.scale();
  EXPECT_EQ(str(bar.zoomLabel()->text()), WorkspaceFigures::percentText(fitted));
  p.key(Qt::Key_Plus, Qt::ControlModifier);
  const double larger = p.scale();
  EXPECT_GT(larger, fitted);
  EXPECT_EQ(str(bar.zoomLabel()->text()), WorkspaceFigures::percentText(larger));
  EXPECT_NE(str(bar.zoomLabel()->text()), "Fit");
  p.key(Qt::Key_Equal, Qt::ControlModifier);  // the plus key without Shift
  EXPECT_GT(p.scale(), larger);
  p.key(Qt::Key_Minus, Qt::ControlModifier);
  // Two steps in and one step out must land on the scale after the first step, so the steps undo
  // each other; the tolerance is for rounding only.
  EXPECT_NEAR(p.scale(), larger, 1e-9);
  p.key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_NEAR(p.scale(), fitted, 1e-6);
  EXPECT_EQ(str(bar.zoomLabel()->text()), WorkspaceFigures::percentText(fitted));
}

TEST(Shortcuts, HomeAndEndGoToTheFirstAndLastPage) {
  Pages p;
  p.key(Qt::Key_End);
  // currentPage counts from 0 and the label from 1, so the last of five pages is 4 here and "5/5"
  // there.
  EXPECT_EQ(p.page(), 4);
  EXPECT_EQ(str(p.h.toolbar().pageLabel()->text()), "5/5");
  p.key(Qt::Key_Home);
  EXPECT_EQ(p.page(), 0);
  EXPECT_EQ(str(p.h.toolbar().pageLabel()->text()), "1/5");
  // In a text field Home and End move the cursor, not the canvas.
  QLineEdit* field = p.h.panel().searchTerms()->emptyField();
  field->setFocus();
  QTest::keyClicks(field, "abc");
  QTest::keyClick(field, Qt::Key_Home);
  UiHarness::settle();
  EXPECT_EQ(field->cursorPosition(), 0);
  QTest::keyClick(field, Qt::Key_End);
  UiHarness::settle();
  EXPECT_EQ(field->cursorPosition(), 3);
  // The canvas was on the first page before End was pressed in the field; had the key reached the
  // window, this would be 4.
  EXPECT_EQ(p.page(), 0);
}

TEST(Shortcuts, ThePageFieldTakesATypedNumber) {
  Pages p;
  QLineEdit* field = p.h.toolbar().pageLabel();
  field->setFocus();
  // The field holds "1/5", so the text is selected for the typing to replace it; otherwise the 4
  // would be added to what is there.
  field->selectAll();
  QTest::keyClicks(field, "4");
  QTest::keyClick(field, Qt::Key_Return);
  UiHarness::settle();
  // The typed 4 counts from 1 and becomes index 3. Return also rewrites the field as "4/5" and
  // gives up the focus, which is why each later entry sets the focus again.
  EXPECT_EQ(p.page(), 3);
  EXPECT_EQ(str(field->text()), "4/5");
  EXPECT_FALSE(field->hasFocus());
  // Out of range is clamped; what is not a number changes nothing.
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "99");
  QTest::keyClick(field, Qt::Key_Return);
  UiHarness::settle();
  EXPECT_EQ(p.page(), 4);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "x");
  QTest::keyClick(field, Qt::Key_Return);
  UiHarness::settle();
  EXPECT_EQ(p.page(), 4);
  // The rejected text does not stay in the field: the label of the current page comes back.
  EXPECT_EQ(str(field->text()), "5/5");
}

TEST(Shortcuts, CtrlYRedoesLikeCtrlShiftZ) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  h.addRegion(0);
  QTest::keyClick(h.window, Qt::Key_Z, Qt::ControlModifier);
  UiHarness::settle();
  // The undo must have emptied the list, or the single selection found after Ctrl+Y would prove
  // nothing.
  ASSERT_TRUE(h.store().selections().empty());
  QTest::keyClick(h.window, Qt::Key_Y, Qt::ControlModifier);
  UiHarness::settle();
  EXPECT_EQ(h.store().selections().size(), 1u);
  EXPECT_TRUE(h.toolbar().redoAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
}

TEST(Shortcuts, AddTermPutsTheTypingIntoTheNewTermsField) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"alpha beta"}})));
  // With a term already in the list, the button has to add a second row, and the new term is the
  // last one.
  h.state().addTerm("alpha");
  UiHarness::settle();
  SearchTermsSection& terms = *h.panel().searchTerms();
  QTest::mouseClick(terms.addButton(), Qt::LeftButton);
  UiHarness::settle();
  ASSERT_EQ(h.state().searchTerms().size(), 2u);
  TermRow* row = terms.termRow(h.state().searchTerms().back().id);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->field()->hasFocus());
  // The keys go to whichever widget has the focus, not to the row's field by name, so the text
  // arrives in the new term only if the button really moved the focus there.
  QTest::keyClicks(QApplication::focusWidget(), "beta");
  UiHarness::settle();
  EXPECT_EQ(h.state().searchTerms().back().text, "beta");
}

TEST(Shortcuts, ThePolygonToolSaysHowToFinishAShape) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}})));
  QLabel* hint = h.toolbar().polygonHint();
  EXPECT_FALSE(hint->isVisible());
  // The hint needs both settings: the box tool on the canvas and the polygon as its shape. Going
  // back to the rectangle alone hides it again.
  h.state().canvasTool = CanvasTool::box;
  h.state().regionTool = RegionTool::polygon;
  UiHarness::settle();
  EXPECT_TRUE(hint->isVisible());
  EXPECT_NE(str(hint->text()).find("press Return to finish"), std::string::npos);
  h.state().regionTool = RegionTool::rectangle;
  UiHarness::settle();
  EXPECT_FALSE(hint->isVisible());
}

}  // namespace
}  // namespace velkano::testing
