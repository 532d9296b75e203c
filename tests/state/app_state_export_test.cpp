/*
 * Drives AppState through exports, previews, candidate re-checks and receipts, and checks the
 * status line, the pending state and the files on disk after each stage. Real work is replaced by
 * fake runners: a test sets what the fake will report, queues an answer for the save panel, starts
 * an action, then alternates between draining the main queue and releasing held background jobs
 * until nothing is left. That split lets a test stop midway to look at progress or destroy the
 * state. A blocked run leaves its plan and target pending, and the re-check tests build on that
 * leftover state. The alert tests at the start need no state and check wording and button roles
 * directly.
 */
#include <gtest/gtest.h>

#include "model/output_naming.h"
#include "model/verification_record_coding.h"
#include "raster/redaction_result.h"
#include "record/receipt_writer.h"
#include "state/app_state.h"
#include "state/state_harness.h"
#include "state/state_runs.h"

namespace velkano {
namespace {

using testing::FakeRuns;
using testing::StateHarness;
using testing::uncertainCheck;

// The harness with fake runs and an open two-page document holding "secret" on both pages.
struct ExportFixture {
  // Must stay declared before the state: the initializer of s calls h.make(), and members are
  // destroyed in reverse order, so the state goes before the harness that made it.
  StateHarness h;
  FakeRuns fake;
  std::unique_ptr<AppState> s = h.make();
  std::filesystem::path input;

  // The runners are replaced before a test can start anything, so an export or preview from this
  // state lands in the fake. The term is known before the document opens, and its hits start out
  // selected, which is why tests that want no text redaction deselect them.
  explicit ExportFixture(std::vector<std::vector<std::string>> pages = {{"a secret line"},
                                                                        {"more secret"}}) {
    s->runners = fake.runners();
    s->addTerm("secret");
    input = h.document("doc.pdf", pages);
    h.open(*s, input);
  }

  std::filesystem::path out(const std::string& name) const { return h.dir.path() / name; }

  // Export with the save panel answering `answer`, the run finished.
  void exportTo(const std::filesystem::path& answer) {
    // The answer has to be queued first, because the save panel is asked inside exportRedacted()
    // itself and not in a later queue step.
    h.dialogs.answers.push_back(answer);
    s->exportRedacted();
    runAll();
  }
  // The first drain is needed because starting an action merely queues the step that hands work to
  // the runner. After that, one held job is released at a time and the queue drained again, so a
  // job's completion lands before the next job runs. The loop ends when no job is held.
  void runAll() {
    h.queue.drain();
    while (h.runner.releaseOne()) {
      h.queue.drain();
    }
  }
  // Pages count from zero. Repeated calls add the same rectangle again, and the copies stay
  // separate regions with their own ids.
  void addRegion(std::int64_t page) {
    s->selectionStore.add({RegionSelection::rectangle(page, Point{0.1, 0.1}, Point{0.4, 0.3},
                                                      std::nullopt, true, false)});
  }
};

// The counts are fixed and the number of leaks is the one thing that varies, so differences
// between alerts built from this come from the leaks alone.
ExportCleanupScope leakScope(std::size_t leaks) {
  ExportCleanupScope scope;
  scope.annotations = 3;
  scope.widgetAnnotations = 1;
  scope.formFields = 2;
  scope.hasInfo = true;
  for (std::size_t i = 0; i < leaks; ++i) {
    scope.leaks.push_back(CleanupLeak{"annotation /Contents", "secret", "a secret note"});
  }
  return scope;
}

// Eleven leaks give ten lines: the heading, eight leaks, and a last line for the remaining 11 - 8
// = 3.
TEST(ExportScopeAlert, ElevenLeaksShowEightLinesAndTheRest) {
  ExportScopeAlertAssistant assistant(leakScope(11));
  std::vector<std::string> lines = assistant.warningLines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "If kept, these containers would export text you selected for redaction:");
  EXPECT_EQ(lines[1], "• “secret” in annotation /Contents: “a secret note”");
  EXPECT_EQ(lines[9], "• …and 3 more");
  // The widget is counted within the three annotations and not on top of them, hence "3 page
  // annotations (1 form widget)". The paragraphs are separated by blank lines, with the leak
  // warning last.
  EXPECT_EQ(assistant.informativeText(),
            "This export removes 3 page annotations (1 form widget), 2 form fields and "
            "document metadata (/Info) as cleanup, not redaction. None are on untouched pages."
            "\n\nTurn on the option below to keep those containers for this export. The default "
            "keeps the existing cleanup behavior.\n\nWarning: some of these containers contain "
            "text selected for redaction. Keeping them would export that text.");
}

// Keeping containers that hold target text is the dangerous choice, so ticking the option must
// take the return key off the first button. A reflexive return then cancels instead of exporting
// the text.
TEST(ExportScopeAlert, TickingWithLeaksMovesReturnToCancel) {
  using A = ExportScopeAlertAssistant;
  A assistant(leakScope(1));
  EXPECT_EQ(assistant.appearance(),
            (A::Appearance{"Confirm cleanup before export", A::Style::warning, "Continue export",
                           "Cancel", A::Button::first, A::Button::second}));
  // Ticking with a leak present changes the message, style and first button's title, and moves the
  // key roles from first and second to second and none.
  assistant.toggle(true);
  EXPECT_TRUE(assistant.keepAnnotationsAndForms());
  EXPECT_EQ(
      assistant.appearance(),
      (A::Appearance{"Keeping these containers would export target text", A::Style::critical,
                     "Keep and export anyway", "Cancel", A::Button::second, A::Button::none}));
  // Unticking must bring back the original message and key, so the appearance follows the current
  // tick and does not stay critical once it has been.
  assistant.toggle(false);
  EXPECT_EQ(assistant.appearance().messageText, "Confirm cleanup before export");
  EXPECT_EQ(assistant.appearance().returnKey, A::Button::first);

  // With no leaks nothing sensitive would be kept: ticking renames the button, but the style stays
  // at warning and there are no warning lines.
  A noLeaks(leakScope(0));
  noLeaks.toggle(true);
  EXPECT_EQ(noLeaks.appearance().firstButtonTitle, "Keep and export");
  EXPECT_EQ(noLeaks.appearance().style, A::Style::warning);
  EXPECT_TRUE(noLeaks.warningLines().empty());
}

// Covers singular and plural forms, leaving out kinds with a zero count, and the closing sentence
// about untouched pages.
TEST(ExportScopeAlert, RemovalParagraphs) {
  struct Case {
    ExportCleanupScope scope;
    std::string paragraph;
  };
  ExportCleanupScope annotationsOnly;
  annotationsOnly.annotations = 4;
  ExportCleanupScope untouched;
  untouched.formFields = 1;
  // The two numbers overlap: of the 2 annotations on untouched pages, 1 is a widget, so the text
  // says "2 annotations (1 of them a form widget)" and not three items.
  untouched.uninvolvedAnnotations = 2;
  untouched.uninvolvedWidgets = 1;
  ExportCleanupScope info;
  info.hasInfo = true;
  info.annotations = 1;
  for (const Case& c : std::vector<Case>{
           {annotationsOnly,
            "This export removes 4 page annotations as cleanup, not redaction. None are on "
            "untouched pages."},
           {untouched,
            "This export removes 1 form field as cleanup, not redaction. On untouched pages: "
            "2 annotations (1 of them a form widget)."},
           {info,
            "This export removes 1 page annotation and document metadata (/Info) as cleanup, "
            "not redaction. None are on untouched pages."},
       }) {
    EXPECT_EQ(ExportScopeAlertAssistant(c.scope).removalParagraph(), c.paragraph);
  }
}

// Page terms follow the term list and not the reading order: the first page reads "zeta alpha
// zeta", yet its terms are alpha, zeta, with the repeated zeta listed once. The term "secret" has
// no hit and is absent from the plan.
TEST(AppStateExport, PlanKeepsTermListOrderAndLabelsByFirstAppearance) {
  ExportFixture f({{"zeta alpha zeta"}, {"alpha"}});
  f.s->addTerm("alpha");  // list order: secret, alpha, zeta
  f.s->addTerm("zeta");
  f.h.advance(1000);
  f.s->rescan();
  DocumentExportPlan plan = f.s->buildExportPlan();
  ASSERT_EQ(plan.pages.size(), 2u);
  EXPECT_EQ(plan.pages[0].terms, (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(plan.pages[1].terms, (std::vector<std::string>{"alpha"}));
  // Label numbers are given in the order terms turn up in the plan, not by position in the term
  // list. Otherwise alpha, second in the list after the unused "secret", would not be term-1.
  EXPECT_EQ(AppState::termLabels(plan),
            (std::map<std::string, std::string>{{"term-1", "alpha"}, {"term-2", "zeta"}}));
}

// The cleared pages arrive as one comma-separated string. Pieces that are not plain numbers are
// skipped one by one, so "0,2,x,,5" still yields 0, 2 and 5, and a record without diagnostics
// yields an empty set.
TEST(AppStateExport, ClearedPagesFromDiagnostics) {
  VerificationRecord record;
  EXPECT_TRUE(AppState::diagnosticClearedPages(record).empty());
  record.diagnostics = std::map<std::string, std::string>{{"text_layer_cleared_pages", "0,2,x,,5"}};
  EXPECT_EQ(AppState::diagnosticClearedPages(record), (std::set<std::int64_t>{0, 2, 5}));
  // A leading blank is enough to disqualify a piece: " 3" is dropped while the 4 after it is kept.
  record.diagnostics = std::map<std::string, std::string>{{"text_layer_cleared_pages", " 3,4"}};
  EXPECT_EQ(AppState::diagnosticClearedPages(record), (std::set<std::int64_t>{4}));
}

// None of the four pages contains the fixture's term, so the plan consists of regions alone. This
// shows in the suggested file name and in the empty term map handed to the run.
TEST(AppStateExport, RegionsOnlyRunGetsPageChecks) {
  ExportFixture f({{"one"}, {"two"}, {"three"}, {"four"}});
  f.addRegion(0);
  f.addRegion(0);
  f.addRegion(3);
  // Names page index 3 alone, so the check for page 0 must report its text layer as not cleared
  // and the check for page 3 as cleared.
  f.fake.record.diagnostics = std::map<std::string, std::string>{{"text_layer_cleared_pages", "3"}};
  f.fake.usedStrict = true;
  f.exportTo(f.out("regions.pdf"));

  ASSERT_EQ(f.h.dialogs.shown.back().name, "doc_region_redacted.pdf");
  EXPECT_EQ(f.s->status(), "Complete: regions.pdf — outcome pass.");
  ASSERT_TRUE(f.s->lastRecord());
  ASSERT_TRUE(f.s->lastRecord()->page_checks);
  const std::vector<PageCheckRecord>& checks = *f.s->lastRecord()->page_checks;
  // Four pages but two checks: pages without a region get none.
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].page, 0);
  // A region id joins the page index and the region's position among all regions of the document.
  // The two on page 0 are 0 and 1, so the one on page 3 becomes region-3-2 and not region-3-0.
  EXPECT_EQ(checks[0].region_ids, (std::vector<std::string>{"region-0-0", "region-0-1"}));
  EXPECT_TRUE(checks[0].rasterized);
  EXPECT_FALSE(checks[0].text_layer_cleared);
  EXPECT_EQ(checks[1].region_ids, (std::vector<std::string>{"region-3-2"}));
  EXPECT_EQ(checks[1].text_layer_cleared, true);
  EXPECT_TRUE(checks[1].terms.empty());
  EXPECT_TRUE(f.fake.calls[0].termMap.empty());
}

// Adding page checks to the record happens after the output is written, so a failure there must
// not turn a finished export into an error. The deselected hits leave the region as the sole
// selection.
TEST(AppStateExport, FailedPageCheckRewriteStillCompletes) {
  ExportFixture f;
  f.addRegion(0);
  f.s->setHitsSelected("secret", 0, false);
  f.s->setHitsSelected("secret", 1, false);
  std::filesystem::path folder = f.out("sub");
  std::filesystem::create_directory(folder);
  // The output goes elsewhere, but the record location's folder is gone before the re-write.
  f.fake.afterWrite = [&](const std::filesystem::path&) { std::filesystem::remove_all(folder); };
  // The fake writes neither file, since the replacement runner below writes the output itself and
  // points the record at a folder that has been removed.
  f.fake.writeOutput = false;
  f.fake.writeRecord = false;
  std::filesystem::path output = f.out("kept.pdf");
  FakeRuns& fake = f.fake;
  // Ignores the output path it is given and reports a different one, so the assertions also prove
  // that the state takes its URLs from the result and not from the save panel. The captured
  // references stay valid because exportTo() finishes the run before this test returns.
  f.s->runners.run = [&](const auto& input, const auto&, const auto& termMap,
                         const auto& selections, TextRedactionStyle text, BarTone tone,
                         ImageFillColor fill, bool keep) {
    PlanExecutionResult result = fake.finish(
        FakeRuns::Call{false, input, output, termMap, selections, text, tone, fill, keep});
    testing::writeFile(output, testing::textDocument({"redacted"}));
    result.outputURL = output;
    result.recordURL = folder / "kept.record.json";
    return result;
  };
  f.exportTo(folder / "x.pdf");
  EXPECT_EQ(f.s->outputURL(), output);
  // Just the beginning is compared; the error detail that follows the colon is left open.
  EXPECT_TRUE(f.s->status().starts_with(
      "Complete: kept.pdf — outcome pass. Warning: the page checks could not be added to the "
      "record: "))
      << f.s->status();
  EXPECT_TRUE(f.s->resultsSheetPresented());
  // The warning does not make the export unfinished: the pending plan is dropped as after any
  // complete run.
  EXPECT_FALSE(f.s->pendingPlan);
}

// An output and its record are treated as a pair. X.pdf itself is free, but writing it would
// overwrite X.record.json, so the export moves to a name starting with "X_" and leaves the
// existing record byte for byte as it was.
TEST(AppStateExport, RecordBesideAFreeNameMakesItTaken) {
  ExportFixture f;
  std::filesystem::path chosen = f.out("X.pdf");
  std::filesystem::path record = f.out("X.record.json");
  testing::writeFile(record, "{\"mine\": true}\n");
  // The suggestion avoids a name whose record exists too.
  testing::writeFile(f.out("doc_redacted.record.json"), "{}");
  f.exportTo(chosen);
  // The same rule applies earlier, to the name offered in the panel: a lone
  // doc_redacted.record.json is enough to rule out doc_redacted.pdf.
  EXPECT_NE(f.h.dialogs.shown.back().name, "doc_redacted.pdf");
  EXPECT_TRUE(f.h.dialogs.shown.back().name.starts_with("doc_redacted_"));
  ASSERT_EQ(f.fake.calls.size(), 1u);
  EXPECT_NE(f.fake.calls[0].output, chosen);
  EXPECT_TRUE(f.fake.calls[0].output.filename().string().starts_with("X_"));
  EXPECT_EQ(testing::readFile(record), "{\"mine\": true}\n");
  EXPECT_FALSE(std::filesystem::exists(chosen));
}

TEST(AppStateExport, KeepChoiceReachesTheRunAndStatusShowsRecordOutcome) {
  ExportFixture f({{"a secret line"}});
  // An annotation on the page makes the scope non-empty, so the alert is shown.
  testing::PdfBuilder b;
  // The note's text contains the selected term, so the scope holds a leak as well as an
  // annotation. That is why the ticked alert below reads "Keep and export anyway" and not the
  // milder title.
  std::string pdf = testing::buildSimpleDocument(
      b, {testing::SimplePage{"BT /F1 12 Tf 72 700 Td (a secret line) Tj ET", "", "[0 0 612 792]",
                              "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                              "/Contents (secret note) >>]"}});
  std::filesystem::path annotated = f.h.dir.write("annotated.pdf", pdf);
  f.h.open(*f.s, annotated);
  // The first value is the keep tick and the second is whether the user went on with the export.
  f.h.confirmer.answer = {true, true};
  // The run still finishes and writes its output, so the status says "Complete" and carries the
  // record's outcome, here fail. Completion and verdict are separate.
  f.fake.record.outcome = Outcome::fail;
  f.exportTo(f.out("kept.pdf"));
  ASSERT_EQ(f.h.confirmer.shown.size(), 1u);
  EXPECT_EQ(f.h.confirmer.shown[0].appearance.firstButtonTitle, "Keep and export anyway");
  EXPECT_TRUE(f.h.confirmer.shown[0].informativeText.starts_with(
      "This export removes 1 page annotation as cleanup, not redaction."));
  ASSERT_EQ(f.fake.calls.size(), 1u);
  EXPECT_TRUE(f.fake.calls[0].keep);
  EXPECT_TRUE(f.s->pendingKeepAnnotationsAndForms);
  EXPECT_EQ(f.s->status(), "Complete: kept.pdf — outcome fail.");

  // Ticked, then cancelled: nothing runs, no save panel.
  f.h.confirmer.answer = {true, false};
  f.h.dialogs.shown.clear();
  f.exportTo(f.out("again.pdf"));
  EXPECT_EQ(f.fake.calls.size(), 1u);
  EXPECT_TRUE(f.h.dialogs.shown.empty());
}

// A run that throws ends the running state and reports the message but keeps the pending plan,
// unlike a complete run, which clears it.
TEST(AppStateExport, ThrownRunSaysErrorAndKeepsPending) {
  ExportFixture f;
  f.fake.throwError = true;
  f.exportTo(f.out("e.pdf"));
  EXPECT_EQ(f.s->status(), "Error: the run failed");
  EXPECT_EQ(f.s->progressStep(), "Failed");
  EXPECT_FALSE(f.s->isRunning());
  EXPECT_TRUE(f.s->pendingPlan);
  EXPECT_FALSE(f.s->outputURL());

  // A plan without pages is rejected by executePlan() itself with a RedactionError, independent of
  // any AppState object.
  EXPECT_THROW(AppState::executePlan(DocumentExportPlan{}, f.input, f.out("n.pdf"), std::nullopt,
                                     TextRedactionStyle::remove, BarTone::black,
                                     ImageFillColor::black, false, f.fake.runners()),
               RedactionError);
}

// Follows the progress through its stages. The first step and the running flag are set inside
// exportRedacted(), before the queue is touched; the next step appears once the drain has handed
// the job to the runner.
TEST(AppStateExport, ProgressWhileRunning) {
  ExportFixture f;
  f.h.dialogs.answers.push_back(f.out("p.pdf"));
  f.s->exportRedacted();
  EXPECT_TRUE(f.s->isRunning());
  EXPECT_EQ(f.s->progressStep(), "Preflight and match location");
  EXPECT_EQ(f.s->status(), "Running redaction and verification…");
  f.h.queue.drain();
  EXPECT_EQ(f.s->progressStep(), "Redact content and verify");
  EXPECT_DOUBLE_EQ(f.s->progressValue(), 0.35);
  f.s->exportRedacted();  // refused silently while running
  f.s->generatePreview();
  // Still the one job from the first export; neither refused call handed over another.
  EXPECT_EQ(f.h.runner.held(), 1u);
  f.runAll();
  EXPECT_FALSE(f.s->isRunning());
  EXPECT_EQ(f.s->progressStep(), "");
}

TEST(AppStateExport, RunOutlivingItsStateLandsNowhere) {
  // The state goes (a restart) before the run's first main-queue step, or while the run is
  // going; a new state on the same services must see nothing of that run.
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "gone while running" : "gone before the run started");
    ExportFixture f;
    f.h.dialogs.answers.push_back(f.out("gone.pdf"));
    f.s->exportRedacted();
    if (started) {
      f.h.queue.drain();
      ASSERT_EQ(f.h.runner.held(), 1u);
    }
    // Destroys the state while its queued step or its held job still exists. Both must cope with
    // the state being gone and must not reach the new one made on the same queue and runner.
    f.s.reset();
    std::unique_ptr<AppState> restarted = f.h.make();
    restarted->runners = f.fake.runners();
    f.runAll();
    // The message from the restart must survive; a late completion would have replaced it with the
    // export's own status.
    EXPECT_EQ(restarted->status(), "Restored the last file from its saved file reference.");
    EXPECT_FALSE(restarted->isRunning());
    EXPECT_FALSE(restarted->lastRecord());
    EXPECT_FALSE(restarted->outputURL());
    EXPECT_FALSE(restarted->resultsSheetPresented());
    EXPECT_EQ(restarted->progressStep(), "");
    // A job already handed to the runner still executes, so the fake sees one call. If the state
    // went before the first queue step, that step must not start the run at all.
    EXPECT_EQ(f.fake.calls.size(), started ? 1u : 0u);
  }
}

// A preview's files belong to the state that asked for them. When that state is gone by the time
// the run ends, nobody is left to delete them later, so the completion has to remove both the
// output and its record.
TEST(AppStatePreview, PreviewOutlivingItsStateLeavesNoFiles) {
  ExportFixture f;
  f.s->generatePreview();
  f.h.queue.drain();
  ASSERT_EQ(f.h.runner.held(), 1u);
  f.s.reset();
  std::unique_ptr<AppState> restarted = f.h.make();
  f.runAll();
  ASSERT_EQ(f.fake.calls.size(), 1u);
  // The path is taken from the fake's call because no state ever published it.
  const std::filesystem::path preview = f.fake.calls[0].output;
  EXPECT_FALSE(std::filesystem::exists(preview)) << preview;
  EXPECT_FALSE(std::filesystem::exists(RecordWriter::recordURL(preview)));
  EXPECT_FALSE(restarted->regionPreviewURL());
  EXPECT_EQ(restarted->status(), "Restored the last file from its saved file reference.");
}

// Blocked runs.

VerificationRecord blockedRecord(std::vector<PixelCheckRecord> checks) {
  // Starts from a passing record and changes just the outcome and the pixel checks. Together with
  // writeOutput set to false this is what the state reports as blocked; a refuse outcome is
  // reported as a failure instead.
  VerificationRecord record = FakeRuns::passRecord();
  record.outcome = Outcome::uncertain;
  record.pixel_checks = std::move(checks);
  return record;
}

// Pages in the message count from one, so checks on indices 1 and 4 give "page 2, 5". An unknown
// reason is shown with its underscores turned into blanks, and a record without checks falls back
// to a general sentence without a page.
TEST(AppStateBlocked, BlockedExportStatuses) {
  struct Case {
    std::vector<PixelCheckRecord> checks;
    std::string status;
  };
  for (const Case& c : std::vector<Case>{
           {{uncertainCheck(1, "no_ink_in_hit_box", RecordBox{1, 2, 3, 4}),
             uncertainCheck(4, "ink_remains")},
            "Blocked on page 2, 5: the hidden text layer and the visible image do not line up. "
            "Review the nearby candidate or draw a region over the visible content. No output "
            "was written."},
           {{uncertainCheck(0, "ink_remains", std::nullopt, "user_region")},
            "Blocked on page 1: the drawn region did not cover all of the visible content. Draw "
            "a larger region over the visible content. No output was written."},
           {{uncertainCheck(0, "odd_new_reason")},
            "Blocked on page 1: odd new reason. Draw a region over the visible content. No "
            "output was written."},
           {{},
            "Blocked: pixel removal could not be proven. Draw a region over the visible "
            "content. No output was written."},
       }) {
    ExportFixture f;
    f.fake.writeOutput = false;
    f.fake.record = blockedRecord(c.checks);
    f.exportTo(f.out("b.pdf"));
    EXPECT_EQ(f.s->status(), c.status);
    ASSERT_TRUE(f.s->exportBlock());
    EXPECT_EQ(f.s->exportBlock()->items.size(), c.checks.size());
    EXPECT_FALSE(f.s->resultsSheetPresented());
    // The plan and target stay pending after a block, because applying a candidate later re-runs
    // that same export.
    EXPECT_TRUE(f.s->pendingPlan);
    EXPECT_TRUE(f.s->pendingOutputURL);
  }
}

// Checks that passed produce no item, so two checks give one.
TEST(AppStateBlocked, BlockItemsMapTheirChecks) {
  ExportFixture f;
  PixelCheckRecord accepted = uncertainCheck(2, "ink_remains", RecordBox{1, 2, 3, 4});
  // An accepted candidate means that area was already applied and ink still remained. The cause
  // becomes the applied area being too small, and the same box is not offered a second time.
  accepted.candidate_accepted = true;
  accepted.hit_box_after = RecordBox{5, 6, 7, 8};
  PixelCheckRecord passed = uncertainCheck(3, "ok");
  passed.status = "pass";
  std::vector<ExportBlockItem> items = f.s->exportBlockItems(blockedRecord({accepted, passed}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].cause, ExportBlockCause(ExportBlockCause::Kind::appliedAreaTooSmall));
  EXPECT_FALSE(items[0].candidate);
  // The original box comes from the check's box before the change and the applied box from the one
  // after it, so the two can be shown side by side.
  EXPECT_EQ(items[0].hitBox, (Rect{10, 20, 30, 40}));
  EXPECT_EQ(items[0].appliedBox, (Rect{5, 6, 7, 8}));
  EXPECT_EQ(items[0].boxSource, "text_layer");
  // The call does more than return the items: it also publishes them as the state's current block.
  EXPECT_EQ(f.s->exportBlock()->items, items);
}

// Ink running on past a box: the layer's box, the user's region or the applied candidate too
// small, as for ink left inside it; the blocked status says so.
TEST(AppStateBlocked, InkBesideTheBoxMapsLikeInkLeftInIt) {
  using Kind = ExportBlockCause::Kind;
  ExportFixture f;
  PixelCheckRecord layer = uncertainCheck(0, "ink_beside_box", RecordBox{73.2, 765.9, 40.3, 16.1});
  // The source "user_region" is what moves the blame from the text layer to the drawn region; the
  // reason is the same in the three checks.
  PixelCheckRecord region = uncertainCheck(1, "ink_beside_box", std::nullopt, "user_region");
  PixelCheckRecord applied = uncertainCheck(2, "ink_beside_box", RecordBox{1, 2, 3, 4});
  applied.candidate_accepted = true;
  const std::vector<ExportBlockItem> items =
      f.s->exportBlockItems(blockedRecord({layer, region, applied}));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].cause, ExportBlockCause(Kind::textLayerMisaligned));
  // The raw reason is kept as the detail, so it can still be told apart from "ink_remains", which
  // maps to the same cause.
  EXPECT_EQ(items[0].detail, "ink_beside_box");
  EXPECT_EQ(items[0].candidate, (Rect{73.2, 765.9, 40.3, 16.1}));
  EXPECT_EQ(items[0].hitBox, (Rect{10, 20, 30, 40}));
  EXPECT_EQ(items[1].cause, ExportBlockCause(Kind::userRegionTooSmall));
  EXPECT_EQ(items[2].cause, ExportBlockCause(Kind::appliedAreaTooSmall));
  EXPECT_FALSE(items[2].candidate);

  f.fake.writeOutput = false;
  f.fake.record = blockedRecord({layer});
  f.exportTo(f.out("beside.pdf"));
  EXPECT_EQ(f.s->status(),
            "Blocked on page 1: the hidden text layer and the visible image do not line up. "
            "Review the nearby candidate or draw a region over the visible content. No output "
            "was written.");
}

TEST(AppStateBlocked, SwitchToBoxToolClampsTheJump) {
  ExportFixture f({{"a"}, {"b"}, {"c"}});
  // Index 7 lies beyond the three pages, so the jump is clamped to the last index, 2. The message
  // still names the requested page, 7 + 1 = 8.
  f.s->switchToBoxTool(7);
  EXPECT_EQ(f.s->canvasTool(), CanvasTool::box);
  EXPECT_EQ(f.s->jumpRequest(), 2);
  EXPECT_EQ(f.s->status(),
            "Draw a box over the content on page 8. Region redaction rewrites image pixels and "
            "blocks if verification fails.");
}

// A blocked export of page 0 with a candidate, ready for a re-check.
struct BlockedFixture : ExportFixture {
  // Has to equal the box in the blocked record below, since a candidate that was not offered is
  // refused.
  Rect candidate{1, 2, 3, 4};
  std::filesystem::path output = out("blocked.pdf");

  BlockedFixture() {
    // The order matters: the fake is set to block, the export runs to its end, and then the fake
    // is switched back so that the re-check passes. The constructor leaves one recorded call, so
    // the re-check is call index 1.
    fake.writeOutput = false;
    fake.record = blockedRecord({uncertainCheck(0, "no_ink_in_hit_box", RecordBox{1, 2, 3, 4})});
    exportTo(output);
    fake.writeOutput = true;
    fake.record = FakeRuns::passRecord();
  }
};

TEST(AppStateCandidate, ReCheckWithoutHitBoxUsesTheCandidateTwice) {
  BlockedFixture f;
  ASSERT_TRUE(f.s->exportBlock());
  // Set after the blocked export, to show that the re-check carries the style in force when the
  // candidate is applied.
  f.s->textStyle = TextRedactionStyle::blackBar;
  f.s->applyCandidate(0, std::nullopt, f.candidate);
  EXPECT_EQ(f.s->status(), "Applying the candidate area on page 1 and re-checking pixels…");
  // The old block is withdrawn as soon as the re-check starts, before any result is known.
  EXPECT_FALSE(f.s->exportBlock());
  f.runAll();
  ASSERT_EQ(f.fake.calls.size(), 2u);
  const FakeRuns::Call& call = f.fake.calls[1];
  EXPECT_TRUE(call.candidateRun);
  // The re-check writes to the target chosen for the blocked export, without a new answer from the
  // save panel.
  EXPECT_EQ(call.output, f.output);
  EXPECT_EQ(call.candidatePage, 0);
  EXPECT_EQ(call.candidateBox, f.candidate);
  // With no hit box given, the candidate stands in for it, so the run receives the same rectangle
  // in both places.
  EXPECT_EQ(call.hitBox, f.candidate);
  EXPECT_EQ(call.textStyle, TextRedactionStyle::blackBar);
  EXPECT_EQ(f.s->status(), "Complete: blocked.pdf — outcome pass.");
  EXPECT_FALSE(f.s->pendingPlan);

  // After a complete end nothing is pending any more.
  f.s->applyCandidate(0, std::nullopt, f.candidate);
  EXPECT_EQ(f.s->status(),
            "The original export target is no longer available. Run the export again.");
}

// A re-check writes to a path chosen earlier, so it must be refused once that target or the block
// behind it has changed. Each case alters one thing after the block and expects the same message
// with no new run.
TEST(AppStateCandidate, RefusedWhenTheTargetChanged) {
  const std::string gone =
      "The original export target is no longer available. Run the export again.";
  struct Case {
    std::string name;
    std::function<void(BlockedFixture&)> change;
  };
  for (const Case& c : std::vector<Case>{
           {"file planted at the output",
            [](BlockedFixture& f) { testing::writeFile(f.output, "planted"); }},
           {"record replaced",
            [](BlockedFixture& f) {
              // The path is the same but the file is another one, which is enough to count as
              // changed.
              std::filesystem::path record = RecordWriter::recordURL(f.output);
              std::filesystem::remove(record);
              testing::writeFile(record, "{}");
            }},
           {"blocked preview published its own block",
            [](BlockedFixture& f) {
              // The preview's block offers the same page and box as the export's, so the refusal
              // must come from the block now belonging to the preview and not from a mismatch in
              // the candidate.
              f.fake.writeOutput = false;
              f.fake.record =
                  blockedRecord({uncertainCheck(0, "no_ink_in_hit_box", RecordBox{1, 2, 3, 4})});
              f.s->generatePreview();
              f.runAll();
              ASSERT_TRUE(f.s->status().starts_with("Preview blocked on page 1: "));
            }},
           {"candidate not offered",
            [](BlockedFixture& f) {
              f.candidate = Rect{9, 9, 9, 9};
            }},
       }) {
    BlockedFixture f;
    c.change(f);
    f.s->applyCandidate(0, Rect{10, 20, 30, 40}, f.candidate);
    EXPECT_EQ(f.s->status(), gone) << c.name;
    // The preview case made a second call of its own, hence 2 there and 1 elsewhere. The count is
    // tied to the case's name, so renaming that case means changing this line too.
    EXPECT_EQ(f.fake.calls.size(), c.name.starts_with("blocked preview") ? 2u : 1u) << c.name;
    EXPECT_FALSE(f.s->isRunning()) << c.name;
  }
}

// Page 0 keeps its selected hit, so the export is still a text export, but page 1 contributes a
// region alone. The candidate there is genuinely offered by the block, yet there is no text on
// that page to re-check, which gets its own message.
TEST(AppStateCandidate, PageWithRegionsOnlyIsNoLongerPartOfTheTextExport) {
  ExportFixture f;
  f.addRegion(1);
  f.s->setHitsSelected("secret", 1, false);
  f.fake.writeOutput = false;
  f.fake.record = blockedRecord({uncertainCheck(1, "no_ink_in_hit_box", RecordBox{1, 2, 3, 4})});
  f.exportTo(f.out("r.pdf"));
  f.s->applyCandidate(1, std::nullopt, Rect{1, 2, 3, 4});
  EXPECT_EQ(f.s->status(), "This page is no longer part of the text export. Run the export again.");
}

// Preview.

TEST(AppStatePreview, ReleasedBlockedAndFailedPreviews) {
  // Runs several previews on one state, so each stage also proves that the result of the one
  // before does not linger.
  ExportFixture f;
  f.fake.usedStrict = true;
  f.s->generatePreview();
  EXPECT_EQ(f.s->status(), "Generating redaction preview…");
  f.runAll();
  EXPECT_EQ(f.s->status(),
            "Preview: Strict (full-page rasterization). Selected text and regions are redacted.");
  ASSERT_TRUE(f.s->regionPreviewURL());
  std::filesystem::path first = *f.s->regionPreviewURL();
  EXPECT_EQ(first.parent_path(), std::filesystem::temp_directory_path());
  EXPECT_TRUE(first.filename().string().starts_with("velkano_preview_"));
  EXPECT_FALSE(f.fake.calls[0].keep);
  EXPECT_FALSE(f.s->outputURL());
  // Leaving the preview keeps its file; the file is deleted when the next preview starts, even
  // before the queue is drained.
  f.s->exitPreview();
  EXPECT_EQ(f.s->status(), "Back to the original; you can keep editing selections.");
  EXPECT_TRUE(std::filesystem::exists(first));

  f.fake.writeOutput = false;
  // Two causes in one record: the message lists both pages, 3 and 5, but gives the sentence for
  // the drawn region.
  f.fake.record = blockedRecord({uncertainCheck(2, "ink_remains", std::nullopt, "user_region"),
                                 uncertainCheck(4, "ink_remains")});
  f.s->generatePreview();
  EXPECT_FALSE(std::filesystem::exists(first));  // the earlier preview's files went
  f.runAll();
  EXPECT_EQ(f.s->status(),
            "Preview blocked on page 3, 5: the drawn region did not cover all of the visible "
            "content. Draw a larger region over the visible content.");
  // A blocked preview counts as a finished one in the progress step; just a thrown run ends below
  // as "Preview failed".
  EXPECT_EQ(f.s->progressStep(), "Preview complete");
  EXPECT_TRUE(f.s->exportBlock());

  f.fake.record = blockedRecord({});
  f.s->generatePreview();
  f.runAll();
  EXPECT_EQ(f.s->status(),
            "Preview blocked: pixel removal could not be proven. Draw a region over the visible "
            "content.");

  f.fake.record = FakeRuns::passRecord();
  // A refusal is not a block: the status reads as a failure and no block is published, so no
  // candidate is on offer.
  f.fake.record.outcome = Outcome::refuse;
  f.fake.record.support.reason_code = "user_password";
  f.s->generatePreview();
  f.runAll();
  // No refusal notice and no detail: a sentence that names no code.
  EXPECT_EQ(f.s->status(),
            "Preview failed: Velkano cannot process this file safely; no output was created.");
  EXPECT_FALSE(f.s->exportBlock());

  f.fake.throwError = true;
  f.s->generatePreview();
  f.runAll();
  EXPECT_EQ(f.s->status(), "Preview failed: the run failed");
  EXPECT_EQ(f.s->progressStep(), "Preview failed");
  f.s->discardPreview();
}

// Summary and receipt.

TEST(AppStateReceipt, CopySummaryNeedsARecord) {
  ExportFixture f;
  f.s->copyRecordSummary();
  EXPECT_EQ(f.s->status(), "No verification record to copy.");
  f.s->exportReceipt();
  EXPECT_EQ(f.s->status(), "No verification record to export.");
  // A file that exists but cannot be parsed is treated like no record, and nothing reaches the
  // clipboard.
  testing::writeFile(f.out("bad.record.json"), "not a record");
  f.s->recordURL = f.out("bad.record.json");
  f.s->copyRecordSummary();
  EXPECT_EQ(f.s->status(), "No verification record to copy.");
  EXPECT_TRUE(f.h.clipboard.texts.empty());

  f.exportTo(f.out("done.pdf"));
  // With the file gone, the summary can come from nowhere but the record held in memory.
  std::filesystem::remove(f.out("done.record.json"));
  f.s->status = "";
  f.s->copyRecordSummary();
  // A clipboard that may wait (a helper program) is set away from the main queue.
  EXPECT_TRUE(f.h.clipboard.texts.empty());
  f.runAll();
  EXPECT_EQ(f.s->status(), "Verification record summary copied to the clipboard.");
  ASSERT_EQ(f.h.clipboard.texts.size(), 1u);
  EXPECT_EQ(f.h.clipboard.texts[0], ReceiptWriter::summaryText(*f.s->lastRecord()));

  // No clipboard took it: the status line says so.
  f.h.clipboard.takes = false;
  f.s->copyRecordSummary();
  f.runAll();
  EXPECT_EQ(f.s->status(), "The record summary could not be copied: no clipboard took it.");
}

TEST(AppStateReceipt, RecordWithAMalformedBoxIsReadBackWithoutThatBox) {
  ExportFixture f;
  PixelCheckRecord check = uncertainCheck(0, "ink_pixels_changed", RecordBox{1, 2, 3, 4});
  check.status = "pass";
  check.candidate_found = true;
  f.fake.record.pixel_checks = std::vector<PixelCheckRecord>{check};
  f.fake.record.page_checks = std::vector<PageCheckRecord>{};  // the record stays as written
  // Damages the record between the run's write and the state's reading of it, by giving the
  // candidate box three numbers instead of four.
  f.fake.afterWrite = [](const std::filesystem::path& output) {
    const std::filesystem::path record = RecordWriter::recordURL(output);
    nlohmann::json j = nlohmann::json::parse(testing::readFile(record));
    j["pixel_checks"][0]["candidate_box"] = {1, 2, 3};
    testing::writeFile(record, j.dump());
  };
  f.exportTo(f.out("box.pdf"));
  ASSERT_TRUE(f.s->lastRecord());
  const PixelCheckRecord& read = f.s->lastRecord()->pixel_checks->at(0);
  // The damage costs that one box and nothing else: the rest of the check, including its other
  // box, is read as written.
  EXPECT_FALSE(read.candidate_box);
  EXPECT_EQ(read.hit_box_before, (RecordBox{10, 20, 30, 40}));

  f.s->lastRecord = std::nullopt;  // read from the file again
  f.s->copyRecordSummary();
  f.runAll();  // the clipboard is set away from the main queue
  EXPECT_EQ(f.s->status(), "Verification record summary copied to the clipboard.");
  ASSERT_EQ(f.h.clipboard.texts.size(), 1u);
  // The check still counts as having found a candidate although its box was dropped. Page index 0
  // is printed as page 1.
  EXPECT_NE(f.h.clipboard.texts[0].find(
                "Pixel check page 1: text_layer+pixel pass ink=0.0000 changed=0.0000 "
                "ink_pixels_changed candidate=ink_search accepted=no\n"),
            std::string::npos)
      << f.h.clipboard.texts[0];
  f.h.dialogs.answers.push_back(f.out("box.receipt.pdf"));
  f.s->exportReceipt();
  EXPECT_EQ(f.s->status(), "Verification receipt exported: box.receipt.pdf");
}

// The receipt must not overwrite the file the user picked, so it goes to a name derived from that
// choice and the clock.
TEST(AppStateReceipt, ExistingChoiceGetsAStampedNameAndStaysUntouched) {
  ExportFixture f;
  f.exportTo(f.out("done.pdf"));
  std::filesystem::path chosen = f.out("receipt.pdf");
  testing::writeFile(chosen, "keep me");
  f.h.dialogs.answers.push_back(chosen);
  f.s->exportReceipt();
  EXPECT_EQ(f.h.dialogs.shown.back().name, "doc_redacted.receipt.pdf");
  EXPECT_EQ(testing::readFile(chosen), "keep me");
  // Rebuilds the expected name with the harness clock. The predicate reports just the chosen path
  // as taken, because the receipt is on disk by now and a real existence check would move on to
  // yet another name.
  std::filesystem::path written =
      OutputNaming::uniqueURL(chosen, f.h.clock.now(), [&](const auto& p) { return p == chosen; });
  EXPECT_EQ(f.s->status(), "Verification receipt exported: " + written.filename().string());
  EXPECT_TRUE(testing::readFile(written).starts_with("%PDF"));
  // Showing the written file goes through the queue, after the status is already set.
  f.runAll();
  ASSERT_FALSE(f.h.browser.shown.empty());
  EXPECT_EQ(f.h.browser.shown.back(), written);
  // No temporary file is left beside it.
  std::size_t hidden = 0;
  for (const auto& entry : std::filesystem::directory_iterator(f.h.dir.path())) {
    hidden += entry.path().filename().string().starts_with(".");
  }
  EXPECT_EQ(hidden, 0u);
}

}  // namespace
}  // namespace velkano
