/*
 * Checks the values AppState starts with, the answers it derives from them, and the rule that
 * published members announce a change before it takes place. No document is opened here: the tests
 * assign members directly, so that a derived answer rests on known input. A published member is
 * read by calling it and changed by assignment or through modify, and both ways notify the
 * observers of willChange. Storing the term list also saves it to the settings. The small value
 * types used by the state and the removal of preview files are covered as well.
 */
#include "state/app_state.h"

#include <gtest/gtest.h>

#include "platform/app_info.h"
#include "state/state_harness.h"

namespace velkano {
namespace {

using testing::StateHarness;

TEST(AppState, FreshObjectHasTheInitialValues) {
  StateHarness h;
  auto s = h.make();
  EXPECT_EQ(s->status(), "Import a PDF to begin.");
  EXPECT_FALSE(s->inputURL());
  EXPECT_TRUE(s->searchTerms().empty());
  EXPECT_TRUE(s->termMatchCounts().empty());
  EXPECT_EQ(s->canvasTool(), CanvasTool::text);
  EXPECT_EQ(s->textStyle(), TextRedactionStyle::remove);
  EXPECT_EQ(s->imageFill(), ImageFillColor::black);
  EXPECT_EQ(s->barTone(), BarTone::black);
  EXPECT_EQ(s->regionTool(), RegionTool::rectangle);
  EXPECT_TRUE(s->snapToText());
  EXPECT_TRUE(s->canvasEscapeEnabled());
  EXPECT_EQ(s->pageCount(), 0);
  EXPECT_TRUE(s->selectionStore.selections().empty());
  EXPECT_EQ(s->selectionStore.undoDepth(), 0);
  EXPECT_EQ(s->progressStep(), "");
  EXPECT_EQ(s->progressValue(), 0.0);
  EXPECT_FALSE(s->isRunning());
  EXPECT_FALSE(s->jumpRequest());
  EXPECT_FALSE(s->didScanOnce);
  EXPECT_FALSE(s->pendingKeepAnnotationsAndForms);
  // Nothing saved, nothing written.
  EXPECT_EQ(h.settings.writes, 0u);
}

TEST(AppState, ActiveAndDistinctTerms) {
  StateHarness h;
  auto s = h.make();
  // Assigned directly, so the trimming done by addTerm does not apply and " c" stays apart from
  // "c". Active terms leave out the empty text, b, which is off, and the second a, which makes 3.
  // Distinct terms include b as well, which makes 4.
  s->searchTerms = {{h.uuids.next(), "a", true},  {h.uuids.next(), "", true},
                    {h.uuids.next(), "b", false}, {h.uuids.next(), "a", true},
                    {h.uuids.next(), "c", true},  {h.uuids.next(), " c", true}};
  EXPECT_EQ(s->activeTerms(), (std::vector<std::string>{"a", "c", " c"}));
  EXPECT_EQ(s->activeTermCount(), 3);
  EXPECT_EQ(s->distinctTermCount(), 4);
}

TEST(AppState, MatchCountOfTheEmptyTextIsZero) {
  StateHarness h;
  auto s = h.make();
  // The entry for the empty text is planted to show that matchCount answers 0 for it whatever is
  // stored. A text without an entry gives 0 too.
  s->termMatchCounts = {{"", 5}, {"a", 2}};
  EXPECT_EQ(s->matchCount(""), 0);
  EXPECT_EQ(s->matchCount("a"), 2);
  EXPECT_EQ(s->matchCount("b"), 0);
}

TEST(AppState, MostlyScanned) {
  struct Case {
    std::set<std::int64_t> scanned;
    std::int64_t pages;
    bool expected;
  };
  // Half the pages is enough: 1 of 2 passes and 1 of 3 does not. With no scanned pages the answer
  // is false even for a page count of 0, where a bare comparison of 0 with 0 would pass. One
  // scanned page passes against a count of 0.
  for (const Case& c : std::vector<Case>{
           {{0}, 2, true}, {{0}, 3, false}, {{0}, 0, true}, {{}, 0, false}, {{}, 4, false}}) {
    StateHarness h;
    auto s = h.make();
    s->scannedPages = c.scanned;
    s->pageCount = c.pages;
    EXPECT_EQ(s->isMostlyScanned(), c.expected) << c.scanned.size() << " of " << c.pages;
  }
}

TEST(AppState, SelectedHitsCountOnlyCurrentHits) {
  StateHarness h;
  auto s = h.make();
  TermHit hit("a", 0, "a", {});
  s->termHits = {hit};
  // A selected id that belongs to no listed hit, as one from an earlier scan would, must not count
  // as a selection.
  s->selectedHitIDs = {UUID::random()};
  EXPECT_FALSE(s->hasSelectedHits());
  s->selectedHitIDs = {hit.id};
  EXPECT_TRUE(s->hasSelectedHits());
}

TEST(AppState, VersionAndNotice) {
  // The fallback rule is repeated here so that the test holds in a build that carries a version
  // and in one that does not.
  EXPECT_EQ(AppState::appVersion(),
            build_info::version.empty() ? "1.0.0" : std::string(build_info::version));
  EXPECT_FALSE(AppState::appVersion().empty());
  // The notice has to stay on one line.
  EXPECT_EQ(std::string(AppState::copyrightNotice).find('\n'), std::string::npos);
}

TEST(StateValues, BlockCauseReasonAndEquality) {
  using Kind = ExportBlockCause::Kind;
  // Underscores turn into spaces, while capitals and the dot are left alone.
  EXPECT_EQ(ExportBlockCause::other("Ink_Remains_2.5").reasonText(), "Ink Remains 2.5");
  EXPECT_EQ(ExportBlockCause(Kind::rasterNotReached).reasonText(),
            "the removal never reached the page pixels");
  EXPECT_EQ(ExportBlockCause::other("x_y"), ExportBlockCause::other("x_y"));
  // The text is part of the comparison, so two causes of the same kind can still differ.
  EXPECT_NE(ExportBlockCause::other("x_y"), ExportBlockCause::other("x_z"));
  // An empty text does not make a cause equal to one of another kind; the kind is compared too.
  EXPECT_NE(ExportBlockCause::other(""), ExportBlockCause(Kind::geometryUnusable));
}

TEST(StateValues, ToolsFromRawValues) {
  EXPECT_EQ(fromRawValue<CanvasTool>("box"), CanvasTool::box);
  EXPECT_EQ(fromRawValue<CanvasTool>("text"), CanvasTool::text);
  // Raw values are matched by case: "box" is the raw value, while "Box" is only the title.
  EXPECT_FALSE(fromRawValue<CanvasTool>("Box"));
  EXPECT_EQ(title(CanvasTool::box), "Box");
  EXPECT_EQ(fromRawValue<RegionTool>("polygon"), RegionTool::polygon);
  EXPECT_EQ(allCases<RegionTool>().front(), RegionTool::rectangle);
}

// Every assignment (an equal value too) and in-place edit announces itself once, while the
// old value is still in place.
template <class T>
void expectAnnouncedBefore(AppState& s, Published<T>& member, T next, const char* name) {
  // The observer refers to this variable and holds no copy, so storing a new value in it later
  // changes what the observer expects to see.
  T old = member();
  int fired = 0;
  bool sawOld = true;
  auto token = s.willChange.addObserver([&] {
    ++fired;
    sawOld = sawOld && member() == old;
  });
  // The new value has to differ from the current one. With equal values the observer could not
  // tell an announcement made before the store from one made after it.
  member = next;
  EXPECT_EQ(fired, 1) << name;
  EXPECT_TRUE(sawOld) << name;
  EXPECT_TRUE(member() == next) << name;
  // The value just stored is now the old one. Without this line the next two announcements would
  // be compared with the first value and sawOld would turn false.
  old = member();
  member = member();
  EXPECT_EQ(fired, 2) << name << " (equal value)";
  // The edit does nothing, yet it must announce: modify does not look at whether the value
  // changed.
  member.modify([](T&) {});
  EXPECT_EQ(fired, 3) << name << " (in place)";
  EXPECT_TRUE(sawOld) << name;
  // The observer holds references to locals of this function, so it must not outlive the call.
  s.willChange.removeObserver(token);
}

TEST(AppState, ObserversSeeTheOldValueOfEveryPublishedMember) {
  StateHarness h;
  auto s = h.make();
  using P = std::filesystem::path;
  // T is deduced from both the member and the new value, so the two types must match exactly. That
  // is why the calls spell out std::optional, std::string and std::int64_t instead of passing
  // plain literals.
  expectAnnouncedBefore(*s, s->inputURL, std::optional<P>("/x.pdf"), "inputURL");
  expectAnnouncedBefore(*s, s->outputURL, std::optional<P>("/o.pdf"), "outputURL");
  expectAnnouncedBefore(*s, s->recordURL, std::optional<P>("/o.record.json"), "recordURL");
  PreflightReport report;
  report.pageCount = 3;
  expectAnnouncedBefore(*s, s->preflight, std::optional<PreflightReport>(report), "preflight");
  DocumentAudit audit;
  audit.annotations = 2;
  expectAnnouncedBefore(*s, s->audit, std::optional<DocumentAudit>(audit), "audit");
  expectAnnouncedBefore(*s, s->notifications,
                        std::vector<NotificationEvent>{{"c", "m", "proceed", "en", {}}},
                        "notifications");
  expectAnnouncedBefore(*s, s->status, std::string("x"), "status");
  // Storing this list also saves it, and the save must not add a second announcement.
  expectAnnouncedBefore(*s, s->searchTerms, std::vector<SearchTerm>{{UUID{}, "t", true}},
                        "searchTerms");
  expectAnnouncedBefore(*s, s->termMatchCounts, std::map<std::string, std::int64_t>{{"t", 1}},
                        "termMatchCounts");
  expectAnnouncedBefore(*s, s->resultsSheetPresented, true, "resultsSheetPresented");
  expectAnnouncedBefore(*s, s->termHits, std::vector<TermHit>{TermHit("t", 0, "t", {})},
                        "termHits");
  expectAnnouncedBefore(*s, s->selectedHitIDs, std::set<UUID>{UUID::random()}, "selectedHitIDs");
  expectAnnouncedBefore(*s, s->focusedHitID, std::optional<UUID>(UUID::random()), "focusedHitID");
  expectAnnouncedBefore(*s, s->canSearchSelection, true, "canSearchSelection");
  expectAnnouncedBefore(*s, s->canRedactSelection, true, "canRedactSelection");
  expectAnnouncedBefore(*s, s->searchSelectionRequest, std::int64_t{1}, "searchSelectionRequest");
  expectAnnouncedBefore(*s, s->redactSelectionRequest, std::int64_t{1}, "redactSelectionRequest");
  expectAnnouncedBefore(*s, s->previewPage, std::int64_t{2}, "previewPage");
  expectAnnouncedBefore(*s, s->pageTextCounts, std::vector<std::int64_t>{4}, "pageTextCounts");
  expectAnnouncedBefore(*s, s->scannedPages, std::set<std::int64_t>{1}, "scannedPages");
  VerificationRecord record;
  record.created_at = "now";
  expectAnnouncedBefore(*s, s->lastRecord, std::optional<VerificationRecord>(record), "lastRecord");
  ExportBlock block{UUID::random(), {}};
  expectAnnouncedBefore(*s, s->exportBlock, std::optional<ExportBlock>(block), "exportBlock");
  expectAnnouncedBefore(*s, s->progressStep, std::string("step"), "progressStep");
  expectAnnouncedBefore(*s, s->progressValue, 0.5, "progressValue");
  expectAnnouncedBefore(*s, s->jumpRequest, std::optional<std::int64_t>(3), "jumpRequest");
  expectAnnouncedBefore(*s, s->isRunning, true, "isRunning");
  // The values from here on are chosen to differ from the starting ones, such as box against text
  // and false against true for snapToText.
  expectAnnouncedBefore(*s, s->canvasTool, CanvasTool::box, "canvasTool");
  expectAnnouncedBefore(*s, s->textStyle, TextRedactionStyle::blackBar, "textStyle");
  expectAnnouncedBefore(*s, s->imageFill, ImageFillColor::darkGray, "imageFill");
  expectAnnouncedBefore(*s, s->barTone, BarTone::mediumGray, "barTone");
  expectAnnouncedBefore(*s, s->regionTool, RegionTool::polygon, "regionTool");
  expectAnnouncedBefore(*s, s->snapToText, false, "snapToText");
  expectAnnouncedBefore(*s, s->regionPreviewURL, std::optional<P>("/p.pdf"), "regionPreviewURL");
  expectAnnouncedBefore(*s, s->canvasEscapeEnabled, false, "canvasEscapeEnabled");
  expectAnnouncedBefore(*s, s->regionPreviewMode, std::string("Precision"), "regionPreviewMode");
  expectAnnouncedBefore(*s, s->pageCount, std::int64_t{7}, "pageCount");
  expectAnnouncedBefore(*s, s->lastTermLabels, std::map<std::string, std::string>{{"term-1", "t"}},
                        "lastTermLabels");
}

TEST(AppState, TermListIsSavedAfterEveryStore) {
  StateHarness h;
  auto s = h.make();
  std::vector<SearchTerm> terms{{h.uuids.next(), "a", true}};
  s->searchTerms = terms;
  // Taken after the first store, so the one further write belongs to the equal value.
  std::size_t writes = h.settings.writes;
  s->searchTerms = terms;  // equal value: saved again
  EXPECT_EQ(h.settings.writes, writes + 1);
  // An edit in place has to reach the settings too, or the switched-off term would come back on
  // after a restart.
  s->searchTerms.modify([](std::vector<SearchTerm>& list) { list[0].enabled = false; });
  std::optional<std::string> saved = h.settings.data(AppState::searchTermsKey);
  ASSERT_TRUE(saved);
  EXPECT_EQ(SearchTerm::decodeList(*saved), s->searchTerms());
}

TEST(AppState, DiscardPreviewRemovesItsFilesAndResetsProgress) {
  StateHarness h;
  auto s = h.make();
  // Both files exist on disk, so their absence afterwards shows a real deletion.
  std::filesystem::path pdf = h.dir.write("velkano_preview_1.pdf", "x");
  std::filesystem::path record = h.dir.write("velkano_preview_1.record.json", "{}");
  s->previewTempURL = pdf;
  s->previewRecordURL = record;
  s->regionPreviewURL = pdf;
  s->regionPreviewMode = "Strict";
  s->progressStep = "Rendering";
  s->progressValue = 0.5;
  // A marker: discarding resets the step and the progress value but must leave the status line
  // alone.
  s->status = "kept";
  s->discardPreview();
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(record));
  // The three URLs are cleared together, so none of them goes on naming a deleted file.
  EXPECT_FALSE(s->previewTempURL || s->previewRecordURL || s->regionPreviewURL());
  EXPECT_EQ(s->regionPreviewMode(), "");
  EXPECT_EQ(s->progressStep(), "");
  EXPECT_EQ(s->progressValue(), 0.0);
  EXPECT_EQ(s->status(), "kept");
  // Again with nothing to remove: nothing fails.
  s->discardPreview();
}

}  // namespace
}  // namespace velkano
