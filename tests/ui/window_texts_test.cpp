// The main window's texts get the room they need: wrapping labels as high as their lines,
// limited ones ending in "…", the side panel's header counts never cut off, long terms
// shortened in hints. Read back from the widgets' geometry (offscreen).

#include <string>

#include <QLabel>

#include <gtest/gtest.h>

#include "support/scanned_pages.h"
#include "ui/line_elided_label.h"
#include "ui/search_terms_values.h"
#include "ui/term_row.h"
#include "ui/text_fit.h"
#include "ui/workspace_harness.h"
#include "ui/wrap_row_layout.h"

namespace velkano::testing {
namespace {

std::string str(const QString& text) {
  return text.toStdString();
}

TEST(WindowTexts, TheEmptyStateSentenceHasTheLinesItNeeds) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  window->show();
  UiHarness::settle();
  // A sentence that is not showing gives a null widget, and the cast passes the null on to the
  // assertion.
  auto* blurb = qobject_cast<QLabel*>(TextFit::showing(
      *window,
      "Velkano shows what is inside the file, removes the content you select, and verifies the "
      "result."));
  ASSERT_NE(blurb, nullptr);
  // This bound alone would also hold for a text on a single line; the next one asks for more than
  // one line's height and so proves that the sentence wrapped.
  EXPECT_GE(blurb->height(), blurb->heightForWidth(blurb->width()));
  EXPECT_GT(blurb->height(), blurb->fontMetrics().height()) << "two lines at 460";
  EXPECT_EQ(TextFit::describe(TextFit::problems(*window)), "");
}

TEST(WindowTexts, TheCanvasScannedPageNoticeShowsItsWholeSentence) {
  WorkspaceHarness w;
  std::filesystem::path file = w.ui.dir.write(
      "scan.pdf", scannedDocument({ScannedPage{{"Invoice 2041"}, 100}, ScannedPage{{"Two"}, 100}}));
  ASSERT_TRUE(w.open(file));
  QWidget* notice = w.toolbar().scannedNotice();
  ASSERT_TRUE(notice->isVisible());
  auto* text = notice->findChild<LineElidedLabel*>("text");
  ASSERT_NE(text, nullptr);
  const QString sentence =
      "This looks like a scanned page. Words may not line up — draw a box over what you want to "
      "hide.";
  // fullText is the sentence as it was set, while text is what the label shows, with its line
  // break and, when cut, its ellipsis.
  EXPECT_EQ(text->fullText(), sentence);
  // At the default size the sentence fits in its two lines, every word of it shown.
  QString shown = text->text();
  // The line break stands where a space was, so putting the space back must give the sentence
  // exactly.
  shown.replace('\n', ' ');
  EXPECT_EQ(shown, sentence);
  EXPECT_EQ(TextFit::describe(TextFit::problems(*notice)), "");

  // Narrower than two lines can hold: the second line ends in "…", still inside the label.
  w.window->resize(820, 560);
  // A panel of 520 in a window of 820 leaves the canvas, and the notice on it, 300 at most. The
  // refresh and the settle carry the new width to the widgets before they are read.
  w.workspace().view().panelWidth = 520;
  w.workspace().refresh();
  UiHarness::settle();
  // One line break at most means two lines at most.
  EXPECT_LE(text->text().count('\n'), 1);
  // A text that differs from the sentence and has no break was shortened on its first line, with
  // the second left unused.
  if (text->text() != sentence && !text->text().contains('\n')) {
    ADD_FAILURE() << "cut without an ellipsis: " << str(text->text());
  }
  // The ellipsis is asked for only when words are missing, since the font in use decides whether
  // the sentence still fits.
  if (text->text().replace('\n', ' ') != sentence) {
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << str(text->text());
  }
  EXPECT_EQ(TextFit::describe(TextFit::problems(*notice)), "");
}

TEST(WindowTexts, ThePanelHeaderCountsMoveBelowTheTitleWhenThePanelIsNarrow) {
  WorkspaceHarness w;
  ASSERT_TRUE(w.open(w.document({{"alpha beta"}, {"alpha"}})));
  // Two terms over two pages give both counts in the header something to show.
  w.state().addTerm("alpha");
  w.state().addTerm("beta");
  UiHarness::settle();
  SidePanel& panel = w.panel();
  QWidget* header = panel.findChild<QWidget*>("panelHeader");
  auto* lines = dynamic_cast<WrapRowLayout*>(header->layout());
  ASSERT_NE(lines, nullptr);

  // The default width: one line, the counts inside the scroll area's viewport.
  EXPECT_TRUE(lines->oneLine(header->width()));
  // The counts are measured against the viewport and not the header, because the scroll area cuts
  // off whatever reaches past its viewport.
  QWidget* viewport = panel.scrollArea()->viewport();
  for (QLabel* count : {panel.termCount(), panel.redactionCount()}) {
    const QRect box = TextFit::inRoot(*count, *viewport);
    // QRect::right is the last column inside the rectangle: in a viewport 300 wide, a box may end
    // at 299.
    EXPECT_LE(box.right(), viewport->width() - 1) << str(count->text());
  }

  // The narrowest panel: the counts go to a line of their own, still whole and visible.
  w.workspace().view().panelWidth = WorkspaceFigures::minimumPanelWidth;
  w.workspace().refresh();
  UiHarness::settle();
  // The layout is asked about the header's present width, so the panel must be refreshed and
  // settled first.
  EXPECT_FALSE(lines->oneLine(header->width()));
  const QRect title = TextFit::inRoot(*panel.findChild<QLabel*>("panelTitle"), *viewport);
  for (QLabel* count : {panel.termCount(), panel.redactionCount()}) {
    const QRect box = TextFit::inRoot(*count, *viewport);
    EXPECT_LE(box.right(), viewport->width() - 1) << str(count->text());
    // A label at least as wide as its text's advance shows the count uncut.
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
    EXPECT_GE(box.top(), title.bottom()) << "below the title";
  }
  EXPECT_EQ(TextFit::describe(TextFit::problems(*panel.scrollArea())), "");
}

TEST(WindowTexts, ALongTermIsShortenedInItsNoMatchHint) {
  WorkspaceHarness w;
  ASSERT_TRUE(w.open(w.document({{"alpha"}})));
  const std::string longTerm(10000, 'q');
  w.state().addTerm(longTerm);
  UiHarness::settle();
  const SearchTerm& term = w.state().searchTerms().front();
  // The term matches nothing in "alpha", so its row stands among the zero-match terms. Both that
  // group and the row's own details are opened, since the hint is part of the details.
  w.workspace().view().expandedTermIDs.insert(term.id);
  w.workspace().view().zeroMatchTermsExpanded = true;
  w.workspace().refresh();
  UiHarness::settle();
  TermRow* row = w.panel().searchTerms()->termRow(term.id);
  ASSERT_NE(row, nullptr);
  const std::string hint = str(row->detailsText()->text());
  // Of 10000 characters the first 32 stay, followed by the ellipsis inside the quotes.
  EXPECT_EQ(hint, "No exact match for \"" + std::string(32, 'q') + "…\" in this file.");
  EXPECT_EQ(TextFit::describe(TextFit::problems(*w.panel().scrollArea())), "");
  // A short term is named whole; the cut counts user-perceived characters.
  EXPECT_EQ(SearchTermsValues::noMatchText("Omega"), "No exact match for \"Omega\" in this file.");
  // Each accented letter is two code points and three bytes in UTF-8. The 40 letters must be cut
  // after 32 of them, which is 64 code points; counting code points instead would leave only 16
  // letters.
  std::string accents;
  for (int i = 0; i < 40; ++i) {
    accents += "e\u0301";  // e and a combining acute: one character each
  }
  std::string cut;
  for (int i = 0; i < 32; ++i) {
    cut += "e\u0301";
  }
  EXPECT_EQ(SearchTermsValues::shownTerm(accents), cut + "…");
}

TEST(WindowTexts, TheRegionRowShowsItsFourFigures) {
  WorkspaceHarness w;
  ASSERT_TRUE(w.open(w.document({{"alpha"}})));
  // The corners are fractions of the page, and the row shows position and size in percent: the
  // width is 0.33 - 0.13 = 20.0% and the height 0.4 - 0.241 = 15.9%.
  w.store().add(
      {RegionSelection::rectangle(0, {0.13, 0.241}, {0.33, 0.4}, std::nullopt, true, false)});
  UiHarness::settle();
  QWidget* row = w.panel().regionsList()->findChild<QWidget*>("regionRow");
  ASSERT_NE(row, nullptr);
  // A no-break space ties each letter to its figure, so a line can break only at the ordinary
  // spaces between the pairs.
  QWidget* figures = TextFit::showing(
      *row, QString::fromUtf8("x\u00a013.0%  y\u00a024.1%  w\u00a020.0%  h\u00a015.9%"));
  ASSERT_NE(figures, nullptr);
  EXPECT_EQ(TextFit::describe(TextFit::problems(*w.panel().scrollArea())), "");
}

}  // namespace
}  // namespace velkano::testing

namespace velkano::testing {
namespace {

TEST(WindowTexts, TheScanNoticeCountsInPlurals) {
  struct Case {
    std::vector<ScannedPage> pages;
    const char* detail;
  };
  // The noun, the verb and "that page" or "those pages" all change with the number, so one page
  // and two pages are compared as whole sentences.
  const std::vector<Case> cases{
      {{ScannedPage{{"One"}, 100}},
       "1 of 1 page looks like a page-sized image. Search matches on that page may not line up; "
       "regions still go through the same pixel check."},
      {{ScannedPage{{"One"}, 100}, ScannedPage{{"Two"}, 100}},
       "2 of 2 pages look like page-sized images. Search matches on those pages may not line "
       "up; regions still go through the same pixel check."},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so no document or notice is left over from the one before.
    UiHarness h;
    h.start();
    MainWindow* window = h.app->newWindow();
    window->show();
    h.open(h.dir.write("scan.pdf", scannedDocument(c.pages)));
    auto* detail = window->findChild<QLabel*>("scanNoticeDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text().toStdString(), c.detail);
  }
}

}  // namespace
}  // namespace velkano::testing
