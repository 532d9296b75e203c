// The side panel's sections on their own host, over the application state on the doubles.

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "state/state_runs.h"
#include "ui/side_panel_host.h"
#include "ui/term_row.h"

namespace velkano::testing {
namespace {

std::string str(const QString& text) {
  return text.toStdString();
}

// The event is sent straight to the widget and the pointer does not move, so a test decides the
// exact order of enter and leave between two widgets.
void enter(QWidget& widget) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

// The panel with the alpha document open: five hits of "Alpha" on page indexes 0, 2 and 3, and a
// scanned page without text at index 1. The window is shown because isVisible is false for every
// child of a hidden window.
struct AlphaPanel : SidePanelHost {
  AlphaPanel() {
    open(alphaDocument());
    window.show();
    UiHarness::settle();
  }

  // Types a term into the empty-state field and presses Return.
  void typeTerm(const QString& text) {
    // The keys are sent to the field itself, so this also works for a second term, when the field
    // is no longer visible.
    QLineEdit* field = terms->emptyField();
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    UiHarness::settle();
  }

  TermRow& row(const std::string& text) {
    // The text is turned into an id at the moment of the call, so a renamed term has to be asked
    // for by its new text. A TermRow reference taken earlier keeps pointing at the same row.
    TermRow* row = terms->termRow(StateHarness::idOf(state, text));
    EXPECT_NE(row, nullptr) << text;
    return *row;
  }

  void expand(const std::string& text) {
    // The count button is a toggle: a second call for the same term closes the row again.
    QTest::mouseClick(row(text).countButton(), Qt::LeftButton);
    UiHarness::settle();
  }

  std::vector<std::int64_t> planPages() const {
    std::vector<std::int64_t> pages;
    // Page indexes from 0, read from a newly built plan, so they show what an export would do now
    // and not only what the rows display.
    for (const ExportPagePlan& page : state.buildExportPlan().pages) {
      pages.push_back(page.page);
    }
    return pages;
  }

  // A preview made by the fake runs.
  void preview(FakeRuns& fake) {
    // Set before generatePreview so that the preview uses the fakes. The runner holds the jobs
    // back; the loop releases them one by one, with a settle after each for the work it queues.
    state.runners = fake.runners();
    state.generatePreview();
    UiHarness::settle();
    while (h.runner.releaseOne()) {
      UiHarness::settle();
    }
    ASSERT_TRUE(state.regionPreviewURL().has_value());
  }
};

TEST(SearchTermsSection, TypedTermGivesItsPageGroupsWithHitCounts) {
  AlphaPanel p;
  EXPECT_TRUE(p.terms->emptyField()->isVisible());
  p.typeTerm("Alpha");
  EXPECT_FALSE(p.terms->emptyField()->isVisible());
  // Return moves the typed text into the term list and empties the view state's copy, so the same
  // text cannot be added again by accident.
  EXPECT_TRUE(p.view.newTermText.empty());
  ASSERT_EQ(p.state.searchTerms().size(), 1u);
  TermRow& row = p.row("Alpha");
  EXPECT_EQ(str(row.countLabel()->text()), "5 matches");
  EXPECT_FALSE(row.details()->isVisible());
  p.expand("Alpha");
  EXPECT_TRUE(row.details()->isVisible());
  EXPECT_EQ(row.countButton()->accessibleName(), "Collapse Alpha");
  std::vector<std::pair<std::string, std::string>> groups;
  // The rows are keyed by page index from 0, while their labels count from 1: at(3) is the row
  // "P4". The first two labels of the page button are the page and the hit count.
  for (const auto& [page, group] : row.pageGroupRows()) {
    QList<QLabel*> labels = group->pageButton()->findChildren<QLabel*>();
    groups.emplace_back(str(labels[0]->text()), str(labels[1]->text()));
    EXPECT_TRUE(group->checkBox()->isChecked());
  }
  // There is no P2, because the scanned page has no text to match. The counts add up to the five
  // matches shown on the row.
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::string>>{
                        {"P1", "2 hits"}, {"P3", "1 hit"}, {"P4", "2 hits"}}));
  EXPECT_EQ(p.planPages(), (std::vector<std::int64_t>{0, 2, 3}));

  // Unticking P3 leaves page index 2 out of the export.
  TermPageGroupRow* p3 = row.pageGroupRows().at(2);
  p3->checkBox()->click();
  UiHarness::settle();
  EXPECT_FALSE(p3->checkBox()->isChecked());
  EXPECT_EQ(str(p3->checkBox()->toolTip()), "Excluded: every hit of this term on page 3 is kept");
  EXPECT_EQ(p.planPages(), (std::vector<std::int64_t>{0, 3}));
}

TEST(SearchTermsSection, PageGroupClickFocusesItsFirstHitAndMovesTheCanvas) {
  AlphaPanel p;
  p.typeTerm("Alpha");
  p.expand("Alpha");
  TermPageGroupRow* p4 = p.row("Alpha").pageGroupRows().at(3);
  // With both hits on the fourth page deselected, the click below shows that focusing does not
  // depend on the selection and does not change it: the box is still unticked at the end.
  p.state.setHitsSelected("Alpha", 3, false);  // the click does not care
  UiHarness::settle();
  QTest::mouseClick(p4->pageButton(), Qt::LeftButton);
  UiHarness::settle();
  const TermHit* first = nullptr;
  for (const TermHit& hit : p.state.termHits()) {
    // The page has two hits; the test on first keeps the earlier one, which is the hit the click
    // must focus.
    if (hit.pageIndex == 3 && !first) {
      first = &hit;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p.state.focusedHitID(), first->id);
  EXPECT_EQ(p.state.previewPage(), 3);
  EXPECT_EQ(p.view.currentPage, 3);
  EXPECT_EQ(p.pageView.currentPage(), 3);
  EXPECT_EQ(p4->fill(), PanelControls::tint(0.08));
  // An invalid colour stands for no fill, so only the focused group is tinted.
  EXPECT_FALSE(p.row("Alpha").pageGroupRows().at(0)->fill().isValid());
  EXPECT_FALSE(p4->checkBox()->isChecked());
}

TEST(SearchTermsSection, RescanWritesItsMessageAndSelectsEveryHitAgain) {
  AlphaPanel p;
  p.typeTerm("Alpha");
  // This drops the two hits of the first page and leaves three selected. The five at the end
  // therefore come from the rescan.
  p.state.setHitsSelected("Alpha", 0, false);
  UiHarness::settle();
  QTest::mouseClick(p.terms->rescanButton(), Qt::LeftButton);
  UiHarness::settle();
  // The same sentence must reach the application's status, the view state and the label in the
  // panel.
  const std::string message = "Last scan: 1 enabled term in alpha.pdf, 5 matches on 3 pages.";
  EXPECT_EQ(p.state.status(), message);
  EXPECT_EQ(p.view.rescanFeedback, message);
  EXPECT_EQ(str(p.terms->statusLine()->text()), message);
  EXPECT_EQ(p.state.selectedHitIDs().size(), 5u);
}

// Each case acts on a fresh panel, the loop settles it, and then the check reads the result. A new
// case needs no cleaning up, but a check that acts further has to settle by itself.
TEST(SearchTermsSection, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(AlphaPanel&)> act;
    std::function<void(AlphaPanel&)> check;
  };
  const std::vector<Case> cases{
      {"no term", [](AlphaPanel&) {},
       [](AlphaPanel& p) {
         EXPECT_TRUE(p.terms->emptyField()->isVisible());
         EXPECT_FALSE(p.terms->allButton()->isEnabled());
         EXPECT_FALSE(p.terms->noneButton()->isEnabled());
         EXPECT_FALSE(p.terms->rescanButton()->isEnabled());
         EXPECT_EQ(str(p.terms->rescanButton()->toolTip()),
                   "No search terms yet: add a term to scan.");
         EXPECT_EQ(str(p.terms->statusLine()->text()), "No search terms yet: add a term to scan.");
       }},
      {"only a blank term",
       [](AlphaPanel& p) { QTest::mouseClick(p.terms->addButton(), Qt::LeftButton); },
       [](AlphaPanel& p) {
         ASSERT_EQ(p.state.searchTerms().size(), 1u);
         EXPECT_TRUE(p.state.searchTerms()[0].text.empty());
         EXPECT_FALSE(p.terms->rescanButton()->isEnabled());
         // The blank term exists, so the message differs from the one for an empty list, yet it
         // does not count as a term to scan.
         EXPECT_EQ(str(p.terms->statusLine()->text()), "No term is on: turn one on to scan.");
         TermRow* row = p.terms->termRow(p.state.searchTerms()[0].id);
         ASSERT_NE(row, nullptr);
         EXPECT_FALSE(row->countButton()->isVisible());
         // A blank term has not been searched and failed, so it is neither dimmed nor given a
         // count.
         EXPECT_DOUBLE_EQ(PanelControls::opacity(*row), 1.0);
       }},
      {"Add term with typed spaces adds a blank row and keeps the spaces",
       [](AlphaPanel& p) {
         // No Return is pressed here. Trimmed, the two spaces are empty and make no term, so the
         // button adds a blank row and leaves the typed text alone.
         QTest::keyClicks(p.terms->emptyField(), "  ");
         QTest::mouseClick(p.terms->addButton(), Qt::LeftButton);
       },
       [](AlphaPanel& p) {
         ASSERT_EQ(p.state.searchTerms().size(), 1u);
         EXPECT_EQ(p.view.newTermText, "  ");
       }},
      {"one zero-match term", [](AlphaPanel& p) { p.typeTerm("Omega"); },
       [](AlphaPanel& p) {
         PanelButton* disclosure = p.terms->zeroMatchDisclosure();
         EXPECT_TRUE(disclosure->isVisible());
         EXPECT_EQ(str(disclosure->accessibleName()), "1 term with no matches");
         EXPECT_EQ(str(disclosure->accessibleDescription()), "Expands the list.");
         // Asked before the list is opened: a term without matches has no row among those with
         // matches. Its row is reached through termRow once the disclosure has been clicked.
         EXPECT_EQ(p.terms->rowFor(StateHarness::idOf(p.state, "Omega")), nullptr);
         QTest::mouseClick(disclosure, Qt::LeftButton);
         UiHarness::settle();
         EXPECT_TRUE(p.view.zeroMatchTermsExpanded);
         EXPECT_EQ(str(disclosure->accessibleDescription()), "Collapses the list.");
         TermRow& row = p.row("Omega");
         EXPECT_TRUE(row.isVisible());
         EXPECT_DOUBLE_EQ(PanelControls::opacity(row), 0.55);
         p.expand("Omega");
         EXPECT_EQ(str(row.detailsText()->text()), "No exact match for \"Omega\" in this file.");
       }},
      {"a switched-off term with matches",
       [](AlphaPanel& p) {
         p.typeTerm("Alpha");
         // The term is scanned first and switched off afterwards, so there is an earlier count to
         // keep.
         p.row("Alpha").enabledSwitch()->click();
         UiHarness::settle();
         p.expand("Alpha");
       },
       [](AlphaPanel& p) {
         TermRow& row = p.row("Alpha");
         EXPECT_EQ(str(row.countLabel()->text()), "5 matches \u00B7 off");
         EXPECT_DOUBLE_EQ(PanelControls::opacity(row), 0.55);
         EXPECT_TRUE(str(row.detailsText()->text())
                         .starts_with("Off: skipped by scans and exports. The last count (5 "
                                      "matches)"));
         // The count is remembered from the last scan, but a term that is off has no page groups
         // to tick.
         EXPECT_TRUE(row.pageGroupRows().empty());
         EXPECT_EQ(str(row.enabledSwitch()->toolTip()),
                   "Off: skipped by scans and exports; its last count is kept");
       }},
      {"a term that looks like markup", [](AlphaPanel& p) { p.typeTerm("<b>x</b>"); },
       [](AlphaPanel& p) {
         // The term has no match, so its row is in the closed list; that has to be opened before
         // the row can be clicked.
         QTest::mouseClick(p.terms->zeroMatchDisclosure(), Qt::LeftButton);
         UiHarness::settle();
         p.expand("<b>x</b>");
         QLabel* sentence = p.row("<b>x</b>").detailsText();
         // By default a QLabel guesses the format and would show the tags as bold type. Plain text
         // keeps the term readable exactly as it was typed.
         EXPECT_EQ(sentence->textFormat(), Qt::PlainText);
         EXPECT_EQ(str(sentence->text()), "No exact match for \"<b>x</b>\" in this file.");
       }},
      {"the scanned page note follows the current page",
       [](AlphaPanel& p) {
         // Index 1 is the scanned page and index 2 has text. The field is set directly, past the
         // usual page change, so the sections are refreshed by hand.
         p.view.currentPage = 1;
         p.refreshAll();
       },
       [](AlphaPanel& p) {
         EXPECT_TRUE(p.terms->scannedNote()->isVisible());
         p.view.currentPage = 2;
         p.refreshAll();
         EXPECT_FALSE(p.terms->scannedNote()->isVisible());
       }},
      {"while an export runs",
       [](AlphaPanel& p) {
         p.typeTerm("Alpha");
         p.expand("Alpha");
         // Only the flag is set and no export runs, so the panel stays in this state for as long
         // as the check needs.
         p.state.isRunning = true;
       },
       [](AlphaPanel& p) {
         EXPECT_FALSE(p.terms->addButton()->isEnabled());
         EXPECT_FALSE(p.terms->allButton()->isEnabled());
         EXPECT_FALSE(p.terms->noneButton()->isEnabled());
         EXPECT_FALSE(p.row("Alpha").removeButton()->isEnabled());
         EXPECT_FALSE(p.terms->rescanButton()->isEnabled());
         EXPECT_EQ(str(p.terms->rescanButton()->toolTip()), "Processing\u2026 please wait.");
         // Adding, removing and rescanning are held back during an export, while switching a term
         // and editing its text stay possible.
         EXPECT_TRUE(p.row("Alpha").enabledSwitch()->isEnabled());
         EXPECT_TRUE(p.row("Alpha").field()->isEnabled());
       }},
      {"remove from the expanded row",
       [](AlphaPanel& p) {
         p.typeTerm("Alpha");
         p.expand("Alpha");
         QTest::mouseClick(p.row("Alpha").removeButton(), Qt::LeftButton);
       },
       [](AlphaPanel& p) {
         EXPECT_TRUE(p.state.searchTerms().empty());
         // Removing the last term brings the empty state back, even though the row was expanded
         // when it went.
         EXPECT_TRUE(p.terms->emptyField()->isVisible());
       }},
      {"hover over a count button",
       [](AlphaPanel& p) {
         p.typeTerm("Alpha");
         p.typeTerm("Alpha");  // refused: the field is cleared all the same
         // "four" occurs once, on the fourth page, so its row is among the terms with matches and
         // its count button can be hovered.
         p.state.addTerm("four");
         UiHarness::settle();
       },
       [](AlphaPanel& p) {
         EXPECT_TRUE(p.view.newTermText.empty());
         PanelButton* alpha = p.row("Alpha").countButton();
         PanelButton* four = p.row("four").countButton();
         enter(*alpha);
         UiHarness::settle();
         EXPECT_EQ(p.view.hoveredTermID, StateHarness::idOf(p.state, "Alpha"));
         EXPECT_EQ(alpha->fill(), PanelControls::tint(0.07));
         // The second button is entered before the first is left. The late leave may clear the
         // hover only if it still belongs to its own term, or the highlight on "four" would
         // vanish.
         enter(*four);
         leave(*alpha);  // the hover has already moved on
         UiHarness::settle();
         EXPECT_EQ(p.view.hoveredTermID, StateHarness::idOf(p.state, "four"));
         EXPECT_FALSE(alpha->fill().isValid());
         leave(*four);
         UiHarness::settle();
         EXPECT_FALSE(p.view.hoveredTermID);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlphaPanel p;
    c.act(p);
    UiHarness::settle();
    c.check(p);
  }
}

TEST(SearchTermsSection, RetypedTermKeepsFocusAndPlaceUntilTheFieldIsLeft) {
  AlphaPanel p;
  p.typeTerm("Beta");  // no match: the zero-match list
  p.typeTerm("Alpha");
  p.state.addTerm("three");
  UiHarness::settle();
  // A widget reports the focus only in the active window, so without this wait the focus checks
  // below could fail for a reason outside the panel.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
  TermRow& alpha = p.row("Alpha");
  QLineEdit* field = alpha.field();
  field->setFocus();
  // The cursor goes to the end with nothing selected, so the three letters extend "Alpha" to
  // "Alphabet" instead of replacing it.
  field->end(false);
  UiHarness::settle();
  ASSERT_TRUE(field->hasFocus());
  // The letters come one at a time with a settle after each, because every edit refreshes the
  // list. Comparing the address shows that the row was updated in place; a rebuilt row would lose
  // the focus and the cursor.
  for (const char* key : {"b", "e", "t"}) {
    QTest::keyClicks(field, key);
    UiHarness::settle();
    EXPECT_TRUE(field->hasFocus()) << key;
    EXPECT_EQ(QApplication::focusWidget(), field) << key;
    EXPECT_EQ(p.terms->termRow(alpha.id()), &alpha) << key;
    EXPECT_TRUE(alpha.isVisible()) << key;
  }
  EXPECT_EQ(p.state.searchTerms()[1].text, "Alphabet");
  // Still first in the list, above "three", though "Alphabet" has no count yet.
  EXPECT_LT(alpha.y(), p.row("three").y());

  const std::size_t timers = p.h.clock.pendingTimers();
  // Three edits leave one timer, so each keystroke replaces the wait of the one before and only
  // the final text is scanned.
  EXPECT_EQ(timers, 1u);
  EXPECT_FALSE(p.state.termMatchCounts().contains("Alphabet"));
  // The harness clock moves only when told to, so the 250 milliseconds pass at once and the scan
  // runs in the settle that follows.
  p.h.clock.advance(250);
  UiHarness::settle();
  EXPECT_EQ(p.h.clock.pendingTimers(), 0u);
  EXPECT_EQ(p.state.matchCount("Alphabet"), 0);
  // Without this check a count of 0 would be ambiguous: before the scan "Alphabet" has no entry,
  // and afterwards it has an entry of 0.
  EXPECT_TRUE(p.state.termMatchCounts().contains("Alphabet"));
  // The scan has now shown that nothing matches, yet the row stays where it is as long as its
  // field has the focus.
  EXPECT_TRUE(field->hasFocus());
  EXPECT_TRUE(alpha.isVisible());
  EXPECT_LT(alpha.y(), p.row("three").y());

  // Leaving the field regroups it among the terms without a match (closed).
  p.terms->emptyField()->parentWidget()->setFocus();
  field->clearFocus();
  UiHarness::settle();
  EXPECT_FALSE(alpha.isVisible());
  // "Beta" was there from the start and "Alphabet" has joined it.
  EXPECT_EQ(str(p.terms->zeroMatchDisclosure()->accessibleName()), "2 terms with no matches");
}

TEST(SearchTermsSection, ReturnInATermFieldRegroupsAtOnce) {
  AlphaPanel p;
  p.typeTerm("Alpha");
  p.state.addTerm("three");
  UiHarness::settle();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
  TermRow& three = p.row("three");
  three.field()->setFocus();
  three.field()->end(false);
  // "threex" matches nothing in the document, so the row belongs in the closed list as soon as it
  // is counted.
  QTest::keyClicks(three.field(), "x");
  UiHarness::settle();
  EXPECT_TRUE(three.isVisible());
  QTest::keyClick(three.field(), Qt::Key_Return);
  UiHarness::settle();
  EXPECT_EQ(p.h.clock.pendingTimers(), 1u);  // the rename's scan still waits; Return scanned
  // The clock has not been advanced, so this entry can only come from the scan that Return
  // started.
  EXPECT_TRUE(p.state.termMatchCounts().contains("threex"));
  EXPECT_FALSE(three.isVisible());
}

TEST(SidePanelPreview, DisablesWhatWouldChangeTheMarksButNotThePageButtons) {
  AlphaPanel p;
  p.typeTerm("Alpha");
  p.expand("Alpha");
  // A region on the first page gives the list one row, whose controls are checked beside those of
  // the term.
  p.state.selectionStore.add(
      {RegionSelection::rectangle(0, {0.1, 0.1}, {0.4, 0.3}, std::nullopt, true, false)});
  UiHarness::settle();
  FakeRuns fake;
  p.preview(fake);
  UiHarness::settle();

  TermRow& row = p.row("Alpha");
  ASSERT_EQ(p.regions->rows().size(), 1u);
  RegionRow* region = p.regions->rows()[0];
  TermPageGroupRow* p4 = row.pageGroupRows().at(3);
  // The same list is checked during the preview and after it. It holds on to the region and page
  // rows found before the preview, so it relies on the refreshes keeping those rows.
  auto controls = [&] {
    return std::vector<QWidget*>{
        p.styles->textPicker(), p.styles->fillPicker(),  region->trashButton(), region->checkBox(),
        p4->checkBox(),         p.terms->rescanButton(), row.enabledSwitch(),   row.field(),
        p.terms->addButton(),   p.terms->allButton(),    row.removeButton()};
  };
  for (QWidget* control : controls()) {
    EXPECT_FALSE(control->isEnabled()) << str(control->metaObject()->className());
  }
  // Moving between pages changes no marks, so these two stay usable while the preview is shown.
  EXPECT_TRUE(p4->pageButton()->isEnabled());
  EXPECT_TRUE(region->body()->isEnabled());
  QTest::mouseClick(p4->pageButton(), Qt::LeftButton);
  UiHarness::settle();
  EXPECT_EQ(p.pageView.currentPage(), 3);
  // The term's click has just moved the canvas to index 3, so arriving at 0 shows that the
  // region's click moves it too.
  QTest::mouseClick(region->body(), Qt::LeftButton);
  UiHarness::settle();
  EXPECT_EQ(p.view.currentPage, 0);
  EXPECT_EQ(p.pageView.currentPage(), 0);

  p.state.exitPreview();
  UiHarness::settle();
  for (QWidget* control : controls()) {
    EXPECT_TRUE(control->isEnabled()) << str(control->metaObject()->className());
  }
}

RegionSelection regionWithID(const std::string& id, std::int64_t page, Point a, Point b) {
  RegionSelection r = RegionSelection::rectangle(page, a, b, std::nullopt, true, false);
  // The id is replaced by a fixed one so that a test knows how the rows will be sorted; the string
  // has to be a valid UUID, as the parse result is used unchecked.
  r.id = *UUID::parse(id);
  return r;
}

TEST(RegionsList, RowsByPageAndIdWithCountsAndCoordinates) {
  AlphaPanel p;
  EXPECT_EQ(str(p.regions->countLabel()->text()), "0 on 0 pages");
  EXPECT_TRUE(p.regions->emptyNote()->isVisible());
  // The ids are chosen so that their order differs from the order of adding: on the fifth page
  // F0... is added before 10... but must be listed after it. The region with 80... comes first in
  // the list because its page does.
  const std::string a = "F0000000-0000-0000-0000-000000000001";
  const std::string b = "10000000-0000-0000-0000-000000000002";
  const std::string c = "80000000-0000-0000-0000-000000000003";
  p.state.selectionStore.add(
      {regionWithID(a, 4, {0.1, 0.25}, {0.6, 0.3}), regionWithID(c, 0, {0.2, 0.2}, {0.3, 0.3})});
  RegionSelection polygon(*UUID::parse(b), 4, RegionSelection::Shape::polygon,
                          {{0.5, 0.2}, {0.9, 0.6}, {0.3, 0.7}}, std::nullopt, true, false);
  p.state.selectionStore.add({polygon});
  UiHarness::settle();
  EXPECT_EQ(str(p.regions->countLabel()->text()), "3 on 2 pages");
  EXPECT_FALSE(p.regions->emptyNote()->isVisible());
  std::vector<std::string> pages, shapes, coordinates;
  for (RegionRow* row : p.regions->rows()) {
    pages.push_back(str(row->pageLabel()->text()));
    shapes.push_back(str(row->shapeName()->text()));
    coordinates.push_back(str(row->coordinates()->text()));
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"P1", "P5", "P5"}));
  EXPECT_EQ(shapes, (std::vector<std::string>{"Rectangle", "Polygon", "Rectangle"}));
  // From the corners (0.1, 0.25) and (0.6, 0.3): the width is 0.6 - 0.1 = 50% and the height 0.3 -
  // 0.25 = 5%. A no-break space ties each letter to its number, so a line can break only between
  // the pairs.
  EXPECT_EQ(coordinates[2], "x\u00a010.0%  y\u00a025.0%  w\u00a050.0%  h\u00a05.0%");
  // A polygon shows its bounding box: x runs from 0.3 to 0.9 and y from 0.2 to 0.7, which gives
  // 60% by 50%.
  EXPECT_EQ(coordinates[1], "x\u00a030.0%  y\u00a020.0%  w\u00a060.0%  h\u00a050.0%");
  EXPECT_EQ(str(p.regions->rows()[1]->shapeIcon()->property("symbol").toString()), "pentagon");
  EXPECT_EQ(str(p.regions->rows()[1]->body()->toolTip()), "Show page 5");
}

TEST(RegionsList, UntickDimsWithOneUndoStepAndTrashAsksForTheDelete) {
  AlphaPanel p;
  p.state.selectionStore.add(
      {RegionSelection::rectangle(2, {0.1, 0.1}, {0.5, 0.5}, std::nullopt, true, false)});
  UiHarness::settle();
  RegionRow* row = p.regions->rows().at(0);
  const UUID id = p.state.selectionStore.selections()[0].id;
  // Read after the region was added, which may itself be an undo step, so the comparison below
  // measures the click alone.
  const std::int64_t depth = p.state.selectionStore.undoDepth();
  row->checkBox()->click();
  UiHarness::settle();
  EXPECT_FALSE(p.state.selectionStore.selections()[0].included);
  EXPECT_EQ(p.state.selectionStore.undoDepth(), depth + 1);
  EXPECT_EQ(p.regions->rows().at(0), row);  // the same row, changed in place
  EXPECT_DOUBLE_EQ(PanelControls::opacity(*row), 0.55);
  // Undo changes the store and not the row, so the ticked box and the full opacity show that the
  // row follows the store.
  p.state.selectionStore.undo();
  UiHarness::settle();
  EXPECT_TRUE(row->checkBox()->isChecked());
  EXPECT_DOUBLE_EQ(PanelControls::opacity(*row), 1.0);

  QTest::mouseClick(row->trashButton(), Qt::LeftButton);
  UiHarness::settle();
  // The button only records which region is to be deleted. This host has nothing that confirms the
  // request, so the region stays in the store.
  EXPECT_EQ(p.view.pendingDeleteSelectionID, id);
  EXPECT_EQ(p.state.selectionStore.selections().size(), 1u);  // nothing removed yet

  // Body click: focus, page and canvas; the row is tinted.
  QTest::mouseClick(row->body(), Qt::LeftButton);
  UiHarness::settle();
  EXPECT_EQ(p.view.focusedSelectionID, id);
  EXPECT_EQ(p.view.currentPage, 2);
  EXPECT_EQ(p.pageView.currentPage(), 2);
  EXPECT_EQ(row->fill(), PanelControls::tint(0.08));
}

TEST(RegionsList, HoverIsClearedOnlyByTheRowThatHoldsIt) {
  AlphaPanel p;
  p.state.selectionStore.add(
      {RegionSelection::rectangle(0, {0.1, 0.1}, {0.5, 0.5}, std::nullopt, true, false),
       RegionSelection::rectangle(1, {0.1, 0.1}, {0.5, 0.5}, std::nullopt, true, false)});
  UiHarness::settle();
  RegionRow* first = p.regions->rows().at(0);
  RegionRow* second = p.regions->rows().at(1);
  enter(*first);
  UiHarness::settle();
  EXPECT_EQ(str(first->trashButton()->property("symbol").toString()), "trash.fill");
  // As with the count buttons, the second row is entered before the first is left, so the late
  // leave must not clear the new hover.
  enter(*second);
  leave(*first);
  UiHarness::settle();
  // The regions were added in page order, so index 1 in the store is also the second row.
  EXPECT_EQ(p.view.hoveredSelectionID, p.state.selectionStore.selections()[1].id);
  EXPECT_EQ(str(first->trashButton()->property("symbol").toString()), "trash");
  leave(*second);
  UiHarness::settle();
  EXPECT_FALSE(p.view.hoveredSelectionID);
}

TEST(StylePickers, EdgeCases) {
  AlphaPanel p;
  StylePickers& s = *p.styles;
  // Options in order with their labels.
  std::vector<std::string> options;
  for (int i = 0; i < s.textPicker()->count(); ++i) {
    options.push_back(str(s.textPicker()->itemText(i)));
  }
  EXPECT_EQ(options, (std::vector<std::string>{"Remove", "Black bar", "Outlined blank"}));
  EXPECT_EQ(str(s.tonePicker()->itemText(2)), "Gray");
  EXPECT_EQ(str(s.fillPicker()->accessibleName()), "Fill color");
  EXPECT_FALSE(s.toneRow()->isVisible());
  // Black bar shows the tone row at once with the current tone.
  p.state.barTone = BarTone::darkGray;
  s.textPicker()->setCurrentIndex(1);
  // QComboBox emits activated only for a choice made by the user, and setCurrentIndex does not
  // count as one; the test emits it so that the section's handler runs.
  emit s.textPicker()->activated(1);
  UiHarness::settle();
  EXPECT_EQ(p.state.textStyle(), TextRedactionStyle::blackBar);
  EXPECT_TRUE(s.toneRow()->isVisible());
  EXPECT_EQ(s.tonePicker()->currentIndex(), 1);
  emit s.fillPicker()->activated(1);
  EXPECT_EQ(p.state.imageFill(), ImageFillColor::darkGray);
  // This time the style changes in the state and not through the picker, and the tone row has to
  // follow that as well.
  p.state.textStyle = TextRedactionStyle::outlinedBlank;
  UiHarness::settle();
  EXPECT_FALSE(s.toneRow()->isVisible());

  // A scanned page: the note instead of the text rows, heading dimmed, image fill kept.
  p.view.currentPage = 1;
  p.refreshAll();
  EXPECT_TRUE(s.scannedNote()->isVisible());
  EXPECT_FALSE(s.textRow()->isVisible());
  // A scanned page has no text to style but is still an image, so the fill remains available.
  EXPECT_TRUE(s.fillRow()->isVisible());
  EXPECT_DOUBLE_EQ(PanelControls::opacity(*s.heading()), 0.5);
  // Going back to a page with text must undo the switch, so the note and the text rows depend on
  // the current page alone.
  p.view.currentPage = 0;
  p.refreshAll();
  EXPECT_TRUE(s.textRow()->isVisible());
  EXPECT_FALSE(s.scannedNote()->isVisible());
}

}  // namespace
}  // namespace velkano::testing
