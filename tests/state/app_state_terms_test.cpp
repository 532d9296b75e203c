/*
 * Checks how edits to the term list carry over to hits, selection, counts and the saved list.
 * Adding a term or switching one takes effect at once, while renaming and removing wait 250 ms for
 * a rescan, which the tests bring about by advancing the harness's clock. Texts are compared by
 * canonical equivalence but kept as typed, so two rows can share one text and are then searched as
 * one. Several tests compare settings writes and pending timers to show that an edit without
 * effect neither saves nor schedules a scan. The last test covers page jumps and showing finished
 * files in the file manager.
 */
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "state/state_harness.h"

namespace velkano {
namespace {

using testing::StateHarness;

TEST(AppStateTerms, DeselectedGroupSurvivesAddingATerm) {
  StateHarness h;
  auto s = h.make();
  s->addTerm("alpha");
  // alpha occurs once, twice and once on the three pages; beta occurs on pages 0 and 2.
  h.open(*s, h.document("three.pdf", {{"alpha beta"}, {"alpha alpha"}, {"alpha beta"}}));
  ASSERT_EQ(StateHarness::hitsIn(*s, "alpha", 1), 2u);
  // The selection is switched by group, meaning one term on one page, so the alpha hits on pages 0
  // and 2 stay selected.
  s->setHitsSelected("alpha", 1, false);
  EXPECT_FALSE(s->allHitsSelected("alpha", 1));
  EXPECT_TRUE(s->allHitsSelected("alpha", 0));

  // Adding rescans, and a rescan gives hits new ids. The deselected group therefore has to be
  // carried over by term and page: alpha on page 1 stays at 0 of 2, while the hits of the new term
  // start out selected.
  s->addTerm("beta");
  EXPECT_EQ(s->status(), "Added \"beta\" to search terms.");
  EXPECT_EQ(StateHarness::selectedIn(*s, "alpha", 0), 1u);
  EXPECT_EQ(StateHarness::selectedIn(*s, "alpha", 1), 0u);
  EXPECT_EQ(StateHarness::hitsIn(*s, "alpha", 1), 2u);
  EXPECT_EQ(StateHarness::selectedIn(*s, "alpha", 2), 1u);
  EXPECT_EQ(StateHarness::selectedIn(*s, "beta", 0), 1u);
  EXPECT_EQ(StateHarness::selectedIn(*s, "beta", 2), 1u);
  // There is no page 5. A group without hits does not count as fully selected.
  EXPECT_FALSE(s->allHitsSelected("alpha", 5));
}

TEST(AppStateTerms, TwoQuickRenamesRescanOnce) {
  StateHarness h;
  auto s = h.make();
  s->addTerm("alpha");
  h.open(*s, h.document("a.pdf", {{"alpha gamma delta"}}));
  UUID id = StateHarness::idOf(*s, "alpha");
  // Deselected so that the end of the test can tell whether a renamed term takes over the old
  // choice. It does not: delta comes up selected.
  s->setHitsSelected("alpha", 0, false);

  s->renameTerm(id, "gamma");
  // The edits fall at 0 and 100 ms. The first timer would run at 250 ms, but the second edit
  // replaces it with one for 350 ms.
  h.advance(100);
  s->renameTerm(id, "delta");
  // The row shows its new text at once; only the hits wait for the timer.
  EXPECT_EQ(s->searchTerms()[0].text, "delta");
  std::vector<TermHit> before = s->termHits();
  h.advance(149);  // 250 ms after the first edit: cancelled
  h.advance(100);  // 249 ms after the second
  EXPECT_EQ(s->termHits(), before);

  // Counts announcements, not scans, and one scan may make several. The check below therefore asks
  // only for more than none in the step from 349 to 350 ms.
  int rescans = 0;
  auto token = s->willChange.addObserver([&] { ++rescans; });
  h.advance(1);
  // The observer refers to the local counter, so it is removed as soon as the watched step is
  // over.
  s->willChange.removeObserver(token);
  ASSERT_EQ(s->termHits().size(), 1u);
  EXPECT_EQ(s->termHits()[0].term, "delta");
  EXPECT_TRUE(s->allHitsSelected("delta", 0));
  EXPECT_GT(rescans, 0);
  EXPECT_EQ(h.clock.pendingTimers(), 0u);
  std::vector<TermHit> after = s->termHits();
  h.advance(1000);
  EXPECT_EQ(s->termHits(), after);  // no second rescan
  EXPECT_EQ(s->status(), "Ready: 1 page. Re-scanned on the new file: alpha 1 match.");
}

TEST(AppStateTerms, OffSentenceCountsTheMatchesKept) {
  struct Case {
    int occurrences;
    std::string expected;
  };
  // Seven, one and none: only 1 takes the singular "match", and 0 goes with the plural.
  for (const Case& c : std::vector<Case>{
           {7, "\"alpha\" is off: 7 matches kept in the list; it is skipped by scans and exports."},
           {1, "\"alpha\" is off: 1 match kept in the list; it is skipped by scans and exports."},
           {0,
            "\"alpha\" is off: 0 matches kept in the list; it is skipped by scans and exports."}}) {
    StateHarness h;
    auto s = h.make();
    std::string line = "text";
    for (int i = 0; i < c.occurrences; ++i) {
      line += " alpha";
    }
    h.open(*s, h.document("a.pdf", {{line}}));
    s->addTerm("alpha");
    EXPECT_EQ(s->termHits().size(), static_cast<std::size_t>(c.occurrences));
    s->setTermEnabled(StateHarness::idOf(*s, "alpha"), false);
    EXPECT_EQ(s->status(), c.expected);
    // The hits leave the list, but the count keeps the number from the last scan, which is what
    // the sentence reports.
    EXPECT_TRUE(s->termHits().empty());
    EXPECT_EQ(s->matchCount("alpha"), c.occurrences);
    EXPECT_TRUE(s->allTermsDisabled());
    // The saved list has the term switched off.
    std::optional<std::vector<SearchTerm>> saved =
        SearchTerm::decodeList(*h.settings.data(AppState::searchTermsKey));
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->at(0).enabled);
  }
}

TEST(AppStateTerms, AddTrimsAndRefusesDuplicates) {
  StateHarness h;
  auto s = h.make();
  h.open(*s, h.document("a.pdf", {{"alpha Alpha caf\xc3\xa9"}}));
  s->addTerm("  alpha \n");
  ASSERT_EQ(s->searchTerms().size(), 1u);
  EXPECT_EQ(s->searchTerms()[0].text, "alpha");
  // The harness hands out ids in sequence, and this term took the first.
  EXPECT_EQ(s->searchTerms()[0].id, UUID::parse("00000000-0000-0000-0000-000000000001"));

  s->addTerm("Alpha");  // no case folding
  EXPECT_EQ(s->searchTerms().size(), 2u);

  s->setTermEnabled(StateHarness::idOf(*s, "alpha"), false);
  s->addTerm("alpha");
  EXPECT_EQ(s->status(), "\"alpha\" is already a search term.");
  // A refused duplicate does not switch the existing term back on.
  EXPECT_FALSE(s->searchTerms()[0].enabled);

  s->addTerm("caf\xc3\xa9");   // precomposed
  s->addTerm("cafe\xcc\x81");  // decomposed: the same text
  // The message repeats the spelling just typed, not the one already in the list.
  EXPECT_EQ(s->status(), "\"cafe\xcc\x81\" is already a search term.");
  EXPECT_EQ(s->searchTerms().size(), 3u);

  // Input that trims to nothing is dropped without a message, so the previous status has to
  // remain.
  std::string before = s->status();
  s->addTerm(" \t\n ");
  EXPECT_EQ(s->status(), before);
  EXPECT_EQ(s->searchTerms().size(), 3u);
}

TEST(AppStateTerms, SwitchingAllOffThenOnSelectsEverything) {
  StateHarness h;
  auto s = h.make();
  s->addTerm("alpha");
  s->addTerm("beta");
  h.open(*s, h.document("a.pdf", {{"alpha beta"}, {"alpha"}}));
  s->setHitsSelected("alpha", 1, false);
  s->setAllTermsEnabled(false);
  EXPECT_EQ(s->status(), "All search terms are off: only regions will be exported.");
  EXPECT_TRUE(s->termHits().empty());
  s->setAllTermsEnabled(true);
  EXPECT_EQ(s->status(), "All search terms are on.");
  // Two alpha hits and one beta hit. The group deselected above is selected again, because hits of
  // terms that come back on start out selected.
  EXPECT_EQ(s->selectedHitIDs().size(), 3u);

  // A marker text: any message from the next call would replace it. With all terms already on,
  // that call must neither report nor save.
  s->status = "unchanged";
  std::size_t writes = h.settings.writes;
  s->setAllTermsEnabled(true);
  EXPECT_EQ(s->status(), "unchanged");
  EXPECT_EQ(h.settings.writes, writes);
}

TEST(AppStateTerms, SharedTextIsScannedOnceAndListedWhileOneTermIsOn) {
  StateHarness h;
  auto s = h.make();
  s->addTerm("alpha");
  // addTerm refuses a text that is already listed, so the second "alpha" has to come from renaming
  // an empty row.
  s->addBlankTerm();
  UUID second = s->searchTerms()[1].id;
  s->renameTerm(second, "alpha");
  // Lets the rescan scheduled by the rename run before the file is opened.
  h.advance(250);
  h.open(*s, h.document("a.pdf", {{"alpha"}}));
  EXPECT_EQ(s->termHits().size(), 1u);
  s->setTermEnabled(second, false);
  // The first row is still on, and one enabled row is enough to keep the shared hit.
  EXPECT_EQ(s->termHits().size(), 1u);
  EXPECT_EQ(s->distinctTermCount(), 1);
}

TEST(AppStateTerms, RemovingTheLastTermEmptiesHitsAndCounts) {
  StateHarness h;
  auto s = h.make();
  s->addTerm("alpha");
  h.open(*s, h.document("a.pdf", {{"alpha"}}));
  // Text counts depend on the pages and not on the terms, so they must come through the removal
  // unchanged.
  std::vector<std::int64_t> pageCounts = s->pageTextCounts();
  s->removeTerm(StateHarness::idOf(*s, "alpha"));
  EXPECT_TRUE(s->searchTerms().empty());
  EXPECT_EQ(s->termHits().size(), 1u);  // until the debounced rescan
  h.advance(250);
  EXPECT_TRUE(s->termHits().empty());
  EXPECT_TRUE(s->selectedHitIDs().empty());
  EXPECT_TRUE(s->termMatchCounts().empty());
  // The emptied counts are saved as well; otherwise the old number for alpha would return at the
  // next start.
  EXPECT_EQ(h.settings.dictionary(AppState::matchCountsKey), nlohmann::json::object());
  EXPECT_EQ(s->pageTextCounts(), pageCounts);
}

TEST(AppStateTerms, BlankTermAndUnknownIds) {
  StateHarness h;
  auto s = h.make();
  s->addBlankTerm();
  ASSERT_EQ(s->searchTerms().size(), 1u);
  EXPECT_EQ(s->searchTerms()[0].text, "");
  EXPECT_TRUE(s->searchTerms()[0].enabled);
  EXPECT_EQ(h.clock.pendingTimers(), 0u);  // no rescan

  std::size_t writes = h.settings.writes;
  // No row has these ids. Renaming and switching stop before saving, whereas removing, further
  // down, saves and schedules in any case.
  s->renameTerm(UUID::random(), "x");
  s->setTermEnabled(UUID::random(), false);
  EXPECT_EQ(h.settings.writes, writes);
  s->removeTerm(UUID::random());  // saved again, rescan scheduled
  EXPECT_EQ(h.settings.writes, writes + 1);
  EXPECT_EQ(h.clock.pendingTimers(), 1u);
}

// "café" with a precomposed é, and the same word with "e" and a combining acute accent.
const std::string kComposed = "caf\xC3\xA9";
const std::string kDecomposed = "cafe\xCC\x81";

TEST(AppStateTerms, CanonicallyEquivalentSpellingsAreOneText) {
  StateHarness h;
  auto s = h.make();
  // The page holds "café" twice (WinAnsi 0xE9).
  h.open(*s, h.document("cafe.pdf", {{"caf\xE9 menu", "le caf\xE9"}}));
  s->addTerm(kComposed);
  s->addBlankTerm();
  const UUID second = s->searchTerms()[1].id;
  s->renameTerm(second, kDecomposed);
  h.advance(250);
  ASSERT_EQ(s->searchTerms().size(), 2u);
  EXPECT_EQ(s->searchTerms()[1].text, kDecomposed);  // kept as typed

  // Both rows share one entry, stored under the first spelling. A lookup with the other spelling
  // finds the same number.
  EXPECT_EQ(s->termMatchCounts(), (std::map<std::string, std::int64_t>{{kComposed, 2}}));
  EXPECT_EQ(s->matchCount(kDecomposed), 2);
  EXPECT_EQ(s->activeTerms(), std::vector<std::string>{kComposed});
  EXPECT_EQ(s->activeTermCount(), 1);
  EXPECT_EQ(s->distinctTermCount(), 1);
  EXPECT_EQ(s->termHits().size(), 2u);
  // The label takes the spelling it was asked for, although the count is stored under the other
  // one.
  EXPECT_EQ(s->termMatchLabels({kDecomposed}),
            std::vector<std::string>{kDecomposed + " 2 matches"});
  // Two rows with one text must reach the plan, its labels and its page checks as a single term,
  // or the same text would be handled twice.
  DocumentExportPlan plan = s->buildExportPlan();
  ASSERT_EQ(plan.pages.size(), 1u);
  EXPECT_EQ(plan.pages[0].terms, std::vector<std::string>{kComposed});
  EXPECT_EQ(AppState::termLabels(plan).size(), 1u);
  EXPECT_EQ(AppState::planPageChecks(plan, h.dir.path() / "cafe.pdf", false, {})[0].terms.size(),
            1u);

  // Renaming to an equivalent spelling changes nothing and schedules nothing.
  std::size_t writes = h.settings.writes;
  s->renameTerm(s->searchTerms()[0].id, kDecomposed);
  EXPECT_EQ(s->searchTerms()[0].text, kComposed);
  EXPECT_EQ(h.settings.writes, writes);
  EXPECT_EQ(h.clock.pendingTimers(), 0u);

  // Switching on the other spelling selects the whole group again, as a new term's hits.
  s->setTermEnabled(second, false);
  s->setHitsSelected(kComposed, 0, false);
  // The first row is still on, so the hits are still listed; false here comes from the deselection
  // alone.
  EXPECT_FALSE(s->hasSelectedHits());
  s->setTermEnabled(second, true);
  EXPECT_TRUE(s->allHitsSelected(kDecomposed, 0));
}

TEST(AppStateTerms, WhiteSpaceIsNeverATerm) {
  StateHarness h;
  auto s = h.make();
  // Both pages are full of single spaces, so a search for white space would find matches.
  h.open(*s, h.document("spaced.pdf", {{"a b c d e f", "g h i j k l"}}));
  s->addTerm("  \t ");
  EXPECT_TRUE(s->searchTerms().empty());
  s->addTerm("alpha");
  s->addTerm("beta");
  s->addBlankTerm();
  const UUID blank = s->searchTerms()[2].id;
  std::size_t writes = h.settings.writes;
  // These texts all trim to nothing, and the row is already empty. The rename changes nothing, so
  // no save or timer may follow.
  for (const char* text : {"   ", "\t", " \n "}) {
    s->renameTerm(blank, text);
    EXPECT_EQ(s->searchTerms()[2].text, "") << text;
  }
  EXPECT_EQ(h.settings.writes, writes);
  EXPECT_EQ(h.clock.pendingTimers(), 0u);
  // A term renamed to white space becomes an empty row.
  s->renameTerm(StateHarness::idOf(*s, "beta"), "  ");
  EXPECT_EQ(s->searchTerms()[1].text, "");
  // This rename did change the text, from "beta" to empty, so it schedules one rescan.
  EXPECT_EQ(h.clock.pendingTimers(), 1u);
  h.advance(250);

  // The blank row is never searched, counted or saved.
  EXPECT_EQ(s->termMatchCounts(), (std::map<std::string, std::int64_t>{{"alpha", 0}}));
  // alpha is on neither page. It keeps an entry of 0 in the counts but yields no hits, and so the
  // plan below has no pages.
  EXPECT_TRUE(s->termHits().empty());
  EXPECT_EQ(s->activeTerms(), std::vector<std::string>{"alpha"});
  EXPECT_EQ(s->distinctTermCount(), 1);
  EXPECT_EQ(s->matchCount(" "), 0);
  EXPECT_TRUE(s->buildExportPlan().pages.empty());
  std::optional<std::vector<SearchTerm>> saved =
      SearchTerm::decodeList(*h.settings.data(AppState::searchTermsKey));
  ASSERT_TRUE(saved);
  // Three rows are on screen, but the two empty ones are left out of the saved list.
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ((*saved)[0].text, "alpha");

  // A saved list that holds a white-space term (an older file) restores without it.
  h.settings.setData(
      AppState::searchTermsKey,
      R"([{"id":"00000000-0000-0000-0000-00000000000A","text":"   ","enabled":true},)"
      R"({"id":"00000000-0000-0000-0000-00000000000B","text":"beta","enabled":true}])");
  auto restarted = h.make();
  // Only the white-space element is dropped and its neighbour survives, unlike a list with an
  // incomplete element, which is rejected as a whole.
  ASSERT_EQ(restarted->searchTerms().size(), 1u);
  EXPECT_EQ(restarted->searchTerms()[0].text, "beta");
  EXPECT_FALSE(restarted->termMatchCounts().contains("   "));
}

TEST(AppStateTerms, JumpAndReveal) {
  StateHarness h;
  auto s = h.make();
  // The request is stored as given, with no check against the page count, which is 0 here.
  s->requestJump(99);
  EXPECT_EQ(s->jumpRequest(), 99);
  s->revealOutput();
  s->revealRecord();
  EXPECT_TRUE(h.browser.shown.empty());
  s->outputURL = h.dir.path() / "out.pdf";
  s->recordURL = h.dir.path() / "out.record.json";
  s->status = "Complete.";
  s->revealOutput();
  s->revealRecord();
  // The file manager is asked away from the main queue.
  EXPECT_TRUE(h.browser.shown.empty());
  // Runs the waiting jobs one at a time and drains the main queue after each, so that whatever a
  // job posts back is handled before the checks.
  while (h.runner.releaseOne()) {
    h.queue.drain();
  }
  // Exactly two paths in the order of the calls, so the earlier calls without a URL left no job
  // behind.
  EXPECT_EQ(h.browser.shown, (std::vector<std::filesystem::path>{
                                 h.dir.path() / "out.pdf", h.dir.path() / "out.record.json"}));
  EXPECT_EQ(s->status(), "Complete.") << "nothing to say when it opened";

  // Nothing opened: the status line says so, and where the file is.
  h.browser.opens = false;
  s->revealOutput();
  while (h.runner.releaseOne()) {
    h.queue.drain();
  }
  EXPECT_EQ(s->status(),
            "No file manager opened to show out.pdf; it is in " + h.dir.path().string() + ".");
}

}  // namespace
}  // namespace velkano
