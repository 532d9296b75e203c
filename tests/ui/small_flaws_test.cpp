// Small things a user trips over: a preview stays on the page shown, a click on a page group
// leaves the side panel where it is, and drawing a region from the blocked-export sheet puts
// the page in sight.

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/search_terms_section.h"
#include "ui/term_row.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

TEST(SmallFlaws, APreviewAndItsEndStayOnThePageShown) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.open(h.document({{"one"}, {"two"}, {"three"}, {"four"}})));
  h.addRegion(2);
  h.workspace().showPage(2);
  UiHarness::settle();
  ASSERT_EQ(h.workspace().view().currentPage, 2);
  ASSERT_TRUE(h.preview());
  UiHarness::settle();
  EXPECT_EQ(h.workspace().view().currentPage, 2);
  EXPECT_EQ(h.pageView().currentPage(), 2);
  EXPECT_EQ(h.toolbar().pageLabel()->text().toStdString(), "3/4");
  h.state().exitPreview();
  UiHarness::settle();
  EXPECT_EQ(h.workspace().view().currentPage, 2);
  EXPECT_EQ(h.pageView().currentPage(), 2);
  // Another file still starts on its first page.
  ASSERT_TRUE(h.open(h.ui.document("other.pdf", {{"a"}, {"b"}})));
  EXPECT_EQ(h.workspace().view().currentPage, 0);
}

TEST(SmallFlaws, AClickOnAPageGroupLeavesThePanelWhereItIs) {
  WorkspaceHarness h;
  // Many terms with hits on many pages: the panel scrolls.
  std::vector<std::vector<std::string>> pages;
  for (int i = 0; i < 12; ++i) {
    pages.push_back({"alpha beta gamma delta"});
  }
  ASSERT_TRUE(h.open(h.document(pages)));
  for (const char* term : {"alpha", "beta", "gamma", "delta"}) {
    h.state().addTerm(term);
  }
  UiHarness::settle();
  SearchTermsSection& terms = *h.panel().searchTerms();
  for (const SearchTerm& term : h.state().searchTerms()) {
    h.workspace().view().expandedTermIDs.insert(term.id);
  }
  h.workspace().refresh();
  UiHarness::settle();
  QScrollBar* bar = h.panel().scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the panel needs to scroll";
  TermRow* row = terms.termRow(StateHarness::idOf(h.state(), "delta"));
  ASSERT_NE(row, nullptr);
  ASSERT_FALSE(row->pageGroupRows().empty());
  TermPageGroupRow* group = row->pageGroupRows().rbegin()->second;
  h.panel().scrollArea()->ensureWidgetVisible(group);
  UiHarness::settle();
  const int scrolled = bar->value();
  const QPoint before = group->mapTo(h.panel().scrollArea()->viewport(), QPoint(0, 0));
  QTest::mouseClick(group->pageButton(), Qt::LeftButton);
  UiHarness::settle();
  ASSERT_TRUE(h.state().focusedHitID());
  EXPECT_EQ(bar->value(), scrolled) << "the panel did not move";
  EXPECT_EQ(group->mapTo(h.panel().scrollArea()->viewport(), QPoint(0, 0)), before);
  // A hit clicked on the canvas still brings its term's row into view.
  bar->setValue(0);
  const TermHit* other = nullptr;
  for (const TermHit& hit : h.state().termHits()) {
    if (hit.term == "delta" && hit.pageIndex == 0) {
      other = &hit;
    }
  }
  ASSERT_NE(other, nullptr);
  h.workspace().selectHit(*other);
  UiHarness::settle();
  EXPECT_GT(bar->value(), 0);
}

}  // namespace
}  // namespace velkano::testing
