/*
 * Drives AppState through opening a document and checks what the open publishes, saves, refuses or
 * resets. A test builds its own harness, sets up the state, opens a file through the panel, and
 * then reads the published members next to the recorded panels, log lines and settings writes.
 * Opening also scans the document for the listed terms, so hits, counts and the status sentence
 * are checked together. The refused and cancelled cases are judged by what they leave untouched.
 * The rescan tests at the end call the same scan with no document, with too many matches and with
 * a focused hit.
 */
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "state/state_harness.h"
#include "support/external_tools.h"

namespace velkano {
namespace {

using testing::StateHarness;

TEST(AppStateOpen, ThreePagesWithOneTerm) {
  StateHarness h;
  auto s = h.make();
  // Added before a document is open, so the status can only confirm the term; its matches come
  // from the scan that opening runs.
  s->addTerm("alpha");
  EXPECT_EQ(s->status(), "Added \"alpha\" to search terms.");
  std::filesystem::path file =
      h.document("three.pdf", {{"alpha and more"}, {"nothing here"}, {"the alpha end"}});
  h.open(*s, file);
  ASSERT_EQ(h.dialogs.shown.size(), 1u);
  EXPECT_EQ(h.dialogs.shown[0].panel, "openPDF");
  EXPECT_EQ(s->inputURL(), file);
  EXPECT_EQ(s->pageCount(), 3);
  EXPECT_EQ(s->status(), "Ready: 3 pages. Re-scanned on the new file: alpha 2 matches.");
  // One hit on page 0 and one on page 2. Page 1 has none, yet pageTextCounts below still has an
  // entry for it.
  ASSERT_EQ(s->termHits().size(), 2u);
  EXPECT_EQ(s->selectedHitIDs().size(), 2u);
  EXPECT_EQ(s->termMatchCounts(), (std::map<std::string, std::int64_t>{{"alpha", 2}}));
  EXPECT_EQ(s->pageTextCounts().size(), 3u);
  EXPECT_TRUE(s->didScanOnce);
  ASSERT_TRUE(s->preflight());
  EXPECT_EQ(s->notifications(), s->preflight()->notifications);
  EXPECT_EQ(s->scopedURL, file);
  // The counts and the bookmark are saved.
  EXPECT_EQ(h.settings.dictionary(AppState::matchCountsKey), nlohmann::json({{"alpha", 2}}));
  EXPECT_TRUE(h.settings.data("velkano.lastInputBookmark"));
}

TEST(AppStateOpen, RefusedWhileARunIsGoing) {
  StateHarness h;
  auto s = h.make();
  std::filesystem::path first = h.document("first.pdf", {{"alpha"}});
  s->addTerm("alpha");
  h.open(*s, first);
  // Only the flag is set and no export runs, so the refusal is tested by itself.
  s->isRunning = true;
  s->pendingOutputURL = h.dir.path() / "out.pdf";
  s->progressStep = "Redact content and verify";
  std::vector<TermHit> hits = s->termHits();
  // Counted after the first open, so the comparison at the end covers the refused one alone.
  std::size_t writes = h.settings.writes;

  // An answer is queued although the panel must stay closed: if the guard let the call through,
  // second.pdf would become the input and the checks below would fail.
  h.dialogs.answers.push_back(h.document("second.pdf", {{"beta"}}));
  s->openDocument();
  EXPECT_EQ(h.dialogs.shown.size(), 1u);  // only the first Open showed the panel
  EXPECT_EQ(s->status(), "Wait for the running export to finish before opening another file.");
  EXPECT_EQ(s->inputURL(), first);
  EXPECT_EQ(s->termHits(), hits);
  EXPECT_EQ(s->pendingOutputURL, h.dir.path() / "out.pdf");
  EXPECT_EQ(s->progressStep(), "Redact content and verify");
  EXPECT_TRUE(s->isRunning());
  EXPECT_EQ(h.settings.writes, writes);
}

TEST(AppStateOpen, RefusedWhileAPreviewIsShown) {
  StateHarness h;
  auto s = h.make();
  // Nothing is written at this path; a value in the member is enough to block opening.
  s->regionPreviewURL = h.dir.path() / "preview.pdf";
  h.dialogs.answers.push_back(h.document("a.pdf", {{"alpha"}}));
  s->openDocument();
  EXPECT_TRUE(h.dialogs.shown.empty());
  EXPECT_EQ(s->status(), "Exit preview to open another file.");
  EXPECT_FALSE(s->inputURL());
}

TEST(AppStateOpen, CancelledPanelChangesNothing) {
  StateHarness h;
  auto s = h.make();
  // An empty answer stands for a panel closed without a choice.
  h.dialogs.answers.push_back(std::nullopt);
  s->openDocument();
  EXPECT_EQ(h.dialogs.shown.size(), 1u);
  EXPECT_EQ(s->status(), "Import a PDF to begin.");
  EXPECT_FALSE(s->inputURL());
  EXPECT_EQ(h.settings.writes, 0u);
}

TEST(AppStateOpen, ResetsTheResultsOfThePreviousFile) {
  StateHarness h;
  auto s = h.make();
  // A real file, because opening has to delete the old preview from disk as well as forget its
  // URL.
  std::filesystem::path preview = h.dir.write("velkano_preview_x.pdf", "x");
  s->previewTempURL = preview;
  s->outputURL = h.dir.path() / "o.pdf";
  s->lastRecord = VerificationRecord{};
  s->focusedHitID = UUID::random();
  s->previewPage = 4;
  s->pendingKeepAnnotationsAndForms = true;
  s->selectionStore.add(
      {RegionSelection::rectangle(0, {0.1, 0.1}, {0.5, 0.5}, std::nullopt, true, false)});
  s->textStyle = TextRedactionStyle::blackBar;
  s->jumpRequest = 2;
  h.open(*s, h.document("a.pdf", {{"alpha"}}));
  EXPECT_FALSE(std::filesystem::exists(preview));
  EXPECT_FALSE(s->outputURL() || s->lastRecord() || s->focusedHitID());
  EXPECT_EQ(s->previewPage(), 0);
  EXPECT_FALSE(s->pendingKeepAnnotationsAndForms);
  EXPECT_TRUE(s->selectionStore.selections().empty());
  // Styles and the jump request keep their values.
  EXPECT_EQ(s->textStyle(), TextRedactionStyle::blackBar);
  EXPECT_EQ(s->jumpRequest(), 2);
  EXPECT_EQ(s->status(), "Ready: 1 page. Re-scanned on the new file: no search terms.");
}

TEST(AppStateOpen, PasswordProtectedFile) {
  if (!testing::haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  StateHarness h;
  auto s = h.make();
  std::filesystem::path plain = h.document("plain.pdf", {{"alpha"}});
  std::filesystem::path locked = h.dir.path() / "locked.pdf";
  // In qpdf's syntax "user" is the password for opening, "owner" the one for permissions, 256 the
  // key length, and the bare "--" ends the encryption options.
  testing::runCommand("qpdf --encrypt user owner 256 -- " + testing::shellQuoted(plain.string()) +
                      " " + testing::shellQuoted(locked.string()));
  // The result of runCommand is not looked at, so the output file is the evidence that qpdf
  // worked.
  ASSERT_TRUE(std::filesystem::exists(locked));
  h.open(*s, locked);
  EXPECT_EQ(s->status(), "Refused: This PDF requires an open password (user password).");
  EXPECT_FALSE(s->audit()) << "nothing is known of what it holds";
  EXPECT_EQ(s->pageCount(), 0);
  // A refused file still becomes the current input, although its page count stays 0.
  EXPECT_EQ(s->inputURL(), locked);
}

TEST(AppStateOpen, MissingFileKeepsThePreviousBookmarkAndLogsNoPath) {
  StateHarness h;
  auto s = h.make();
  std::filesystem::path first = h.document("secret-first.pdf", {{"alpha"}});
  s->addTerm("classified");
  h.open(*s, first);
  std::optional<std::string> bookmark = h.settings.data("velkano.lastInputBookmark");
  // This path was never created, so no bookmark can be made for it and the one stored by the first
  // open must survive.
  h.open(*s, h.dir.path() / "gone.pdf");
  EXPECT_EQ(h.settings.data("velkano.lastInputBookmark"), bookmark);
  ASSERT_EQ(h.logger.lines.size(), 1u);
  // The whole line is compared, so a file name or the search term slipping into the log would fail
  // here.
  EXPECT_EQ(h.logger.lines[0], "Velkano bookmark creation failed: No such file or directory");
  EXPECT_EQ(s->status(), "Refused: This PDF could not be safely parsed.");
  EXPECT_TRUE(s->pageTextCounts().empty());
}

TEST(AppStateRescan, WithoutADocumentLeavesTheCounts) {
  StateHarness h;
  auto s = h.make();
  s->termMatchCounts = {{"a", 3}};
  s->termHits = {TermHit("a", 0, "a", {})};
  std::size_t writes = h.settings.writes;
  s->rescan();
  // The hits go, while the counts stay and are not saved again.
  EXPECT_TRUE(s->termHits().empty());
  EXPECT_EQ(s->termMatchCounts().at("a"), 3);
  EXPECT_EQ(h.settings.writes, writes);
}

TEST(AppStateRescan, FortyHitsAtMostPerPage) {
  StateHarness h;
  auto s = h.make();
  std::string line;
  // Fifty occurrences on one page, ten above the limit, so the count and the hit list both stop at
  // 40.
  for (int i = 0; i < 50; ++i) {
    line += "ab ";
  }
  h.open(*s, h.document("many.pdf", {{line}}));
  s->addTerm("ab");
  EXPECT_EQ(s->matchCount("ab"), 40);
  EXPECT_EQ(s->termHits().size(), 40u);
}

TEST(AppStateRescan, FocusIsClearedBecauseHitsGetNewIds) {
  StateHarness h;
  auto s = h.make();
  s->addTerm("alpha");
  h.open(*s, h.document("a.pdf", {{"alpha"}}));
  // The focus is held by id. The rescan finds the same word again but gives its hit another id, so
  // the old one would point at nothing.
  s->focusedHitID = s->termHits().at(0).id;
  s->rescan();
  EXPECT_FALSE(s->focusedHitID());
}

}  // namespace
}  // namespace velkano
