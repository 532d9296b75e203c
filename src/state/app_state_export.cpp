// Export: the plan, the cleanup confirmation, the output name and the background run.

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "model/output_naming.h"
#include "pdf/pdfium_verifier.h"
#include "platform/number_text.h"
#include "raster/redaction_result.h"
#include "record/record_writer.h"
#include "record/term_hits.h"
#include "state/app_state.h"
#include "state/refusal_text.h"

namespace velkano {

namespace {

// A name is taken when the PDF or the record that would be written beside it exists.
bool outputTaken(const std::filesystem::path& pdf) {
  return OutputNaming::fileExists(pdf) || OutputNaming::fileExists(RecordWriter::recordURL(pdf));
}

// Pages with only drawn regions get no entry, so a lookup in this map also tells whether the plan
// has terms for a page; executePlan relies on that for candidates.
TermHits::TermMap pageTerms(const DocumentExportPlan& plan) {
  TermHits::TermMap map;
  for (const ExportPagePlan& page : plan.pages) {
    if (!page.terms.empty()) {
      map[page.page] = page.terms;
    }
  }
  return map;
}

std::vector<RegionSelection> planSelections(const DocumentExportPlan& plan) {
  std::vector<RegionSelection> selections;
  for (const ExportPagePlan& page : plan.pages) {
    selections.insert(selections.end(), page.selections.begin(), page.selections.end());
  }
  return selections;
}

// Carries a run's progress reports from its thread to the main queue: the latest report is
// kept, and one task at a time is posted to apply it (a run reporting every page never floods
// the queue).
class ProgressSink {
 public:
  ProgressSink(MainQueue& queue, std::function<void(const RunProgress::Report&)> apply)
      : queue_(queue), apply_(std::move(apply)) {}

  // Static and given the shared pointer so that the posted task can hold a reference of its own:
  // the sink then lives until that task has run, even if the run has ended.
  static void note(const std::shared_ptr<ProgressSink>& sink, const RunProgress::Report& report) {
    {
      std::lock_guard<std::mutex> guard(sink->mutex_);
      sink->latest_ = report;
      // A task already waiting will read the value just stored. If pages 1, 2 and 3 are reported
      // before the main queue gets to it, one task runs and applies page 3.
      if (sink->posted_) {
        return;
      }
      sink->posted_ = true;
    }
    // Posted without the lock held: the queue takes a lock of its own.
    sink->queue_.post([sink] {
      std::optional<RunProgress::Report> latest;
      {
        // The report is read and the flag cleared under one lock. A report arriving later finds
        // the flag clear and posts a new task, so the latest one is not lost. The callback runs
        // after the lock is released, so it does not hold up the reporting thread.
        std::lock_guard<std::mutex> taken(sink->mutex_);
        latest = sink->latest_;
        sink->posted_ = false;
      }
      if (latest) {
        sink->apply_(*latest);
      }
    });
  }

 private:
  MainQueue& queue_;
  std::function<void(const RunProgress::Report&)> apply_;
  // Guards latest_ and posted_, which the run's thread and the main queue both touch.
  std::mutex mutex_;
  std::optional<RunProgress::Report> latest_;
  bool posted_ = false;
};

// The step text of each stage and the share of the bar it moves through.
struct StageLook {
  RunProgress::Stage stage;
  const char* step;
  double from;
  double to;
};
// The shares join end to end, so the bar does not jump between stages. They begin at 0.35, the
// value startRun sets when it is given a first step; a changed bound must be matched in its
// neighbour.
constexpr StageLook kStages[] = {
    {RunProgress::Stage::precisionPass, "Precision pass", 0.35, 0.55},
    {RunProgress::Stage::outputChecks, "Checking the output", 0.55, 0.65},
    {RunProgress::Stage::strict, "Strict: rasterizing pages", 0.65, 0.75},
    {RunProgress::Stage::pixelChecks, "Pixel checks", 0.75, 0.8},
};

// The pointer must not be null, since rethrowing a null one is undefined. startRun calls this only
// when the run left no result, which means its catch stored an error.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

}  // namespace

// Joins the selected hits and the active regions into one entry per page. The page set is ordered,
// so entries come out ascending, which planPageChecks needs for its region numbers. A term
// selected on pages 4 and 1 plus a region on page 1 gives page 1 with both, then page 4 with the
// term alone.
DocumentExportPlan AppState::buildExportPlan() const {
  std::map<std::int64_t, std::set<std::string>> termsByPage;
  for (const TermHit& hit : termHits()) {
    if (selectedHitIDs().contains(hit.id)) {
      termsByPage[hit.pageIndex].insert(SearchTerm::textKey(hit.term));
    }
  }
  std::map<std::int64_t, std::vector<RegionSelection>> selectionsByPage;
  for (const RegionSelection& selection : selectionStore.activeSelections()) {
    selectionsByPage[selection.pageIndex].push_back(selection);
  }
  std::set<std::int64_t> pages;
  for (const auto& [page, terms] : termsByPage) {
    pages.insert(page);
  }
  for (const auto& [page, selections] : selectionsByPage) {
    pages.insert(page);
  }
  const std::vector<std::string> active = activeTerms();
  DocumentExportPlan plan;
  for (std::int64_t page : pages) {
    ExportPagePlan entry;
    entry.page = page;
    auto terms = termsByPage.find(page);
    // Terms follow the order and spelling of the active list. Matching by key finds them even when
    // the hits were listed under another spelling.
    for (const std::string& term : active) {
      if (terms != termsByPage.end() && terms->second.contains(SearchTerm::textKey(term))) {
        entry.terms.push_back(term);
      }
    }
    auto selections = selectionsByPage.find(page);
    if (selections != selectionsByPage.end()) {
      entry.selections = selections->second;
    }
    plan.pages.push_back(std::move(entry));
  }
  return plan;
}

// Without a preflight result there is nothing to refuse, and the answer is false.
bool AppState::refuseAtOnce() {
  if (!preflight() || !RefusalText::refused(*preflight())) {
    return false;
  }
  notifications = RefusalText::shownNotices(*preflight());
  // The same sentence the file showed when it was opened.
  status = "Refused: " + RefusalText::headline(*preflight());
  return true;
}

std::string AppState::takenNameNote(const Path& chosen, const Path& used) {
  return "The name you chose, " + chosen.filename().string() + ", was taken; " +
         used.filename().string() + " was used instead.";
}

std::map<std::string, std::string> AppState::termLabels(const DocumentExportPlan& plan) {
  std::map<std::string, std::string> labels;
  std::set<std::string> labelled;
  for (const ExportPagePlan& page : plan.pages) {
    for (const std::string& term : page.terms) {
      // The number passed is the count of labels so far, so the first distinct term gets 0.
      // planPageChecks numbers terms the same way; the two must stay in step for the labels to
      // match the ids in the record.
      if (labelled.insert(SearchTerm::textKey(term)).second) {
        labels[RecordWriter::termId(labels.size())] = term;
      }
    }
  }
  return labels;
}

AppState::ScopeConfirmation AppState::confirmExportScope(const DocumentExportPlan& /*plan*/,
                                                         const ExportCleanupScope& scope) {
  // With nothing to clean up no question is asked: the export counts as confirmed, and annotations
  // and forms are not kept.
  if (scope.isEmpty()) {
    return {true, false};
  }
  ExportScopeAlertAssistant assistant(scope);
  bool confirmed = services_.scopeConfirmer.confirm(assistant);
  // Read only after confirm has returned, because the assistant carries the user's choice out of
  // the dialog.
  return {confirmed, assistant.keepAnnotationsAndForms()};
}

// Goes from refusal check to plan, cleanup confirmation and output name, and only then changes the
// run state. Cancelling either dialog leaves the previous result, its record and any preview in
// place. An export cannot begin while another is running.
void AppState::exportRedacted() {
  if (!inputURL() || isRunning()) {
    return;
  }
  // A file the run would refuse is refused now, before any dialog.
  if (refuseAtOnce()) {
    return;
  }
  DocumentExportPlan plan = buildExportPlan();
  if (plan.pages.empty()) {
    status = "Select at least one text match or draw at least one region first.";
    return;
  }
  lastTermLabels = termLabels(plan);
  const Path input = *inputURL();

  std::set<std::int64_t> involved;
  bool anySelection = false;
  bool anyTerms = false;
  for (const ExportPagePlan& page : plan.pages) {
    involved.insert(page.page);
    anySelection = anySelection || !page.selections.empty();
    anyTerms = anyTerms || !page.terms.empty();
  }
  ExportCleanupScope scope = CleanupInspector::scope(input, involved, activeTerms());
  ScopeConfirmation confirmation = confirmExportScope(plan, scope);
  if (!confirmation.confirmed) {
    return;
  }
  pendingKeepAnnotationsAndForms = confirmation.keepAnnotationsAndForms;

  // The region suffix is used only when the plan has regions and no terms; a mix of both gets the
  // plain one.
  const std::string suffix = anySelection && !anyTerms ? "region_redacted" : "redacted";
  Path suggested =
      OutputNaming::outputURL(input, suffix, "pdf", services_.clock.now(), outputTaken);
  std::optional<Path> chosen =
      services_.dialogs.savePDF(suggested.parent_path(), suggested.filename().string());
  if (!chosen || chosen->empty()) {
    return;
  }
  // Checked again because the user may have typed another name than the suggested one. A name also
  // counts as taken when only its record exists, so an earlier record is not overwritten.
  Path output = OutputNaming::uniqueURL(*chosen, services_.clock.now(), outputTaken);
  outputNameNote = output == *chosen ? std::string() : takenNameNote(*chosen, output);

  // Has to come before the progress lines below, since it blanks the step and value.
  discardPreview();
  // Set before the run is posted, so that a second export or opening another file is already
  // turned away while the task waits in the queue.
  isRunning = true;
  progressStep = "Preflight and match location";
  progressValue = 0.1;
  status = "Running redaction and verification…";
  // Output and plan are kept so that the export can be run again with a candidate area. The plan
  // is copied here because startRun takes the original by move.
  pendingOutputURL = output;
  pendingPlan = plan;
  pendingBlockID.reset();
  pendingRecordStamp.reset();
  outputURL = std::nullopt;
  recordURL = std::nullopt;
  lastRecord = std::nullopt;
  exportBlock = std::nullopt;

  startRun(
      std::move(plan), input, output, std::nullopt, confirmation.keepAnnotationsAndForms,
      "Redact content and verify", [this](PlanExecutionResult result) { finishExport(result); },
      [this](std::string description) {
        progressStep = "Failed";
        progressValue = 1.0;
        status = "Error: " + description;
      });
}

// Runs a plan in three steps: a main-queue task sets the first progress, the runner executes the
// plan in the background, and a completion hands over the result or the error. The background step
// works on copies and does not touch the state. The caller must have set isRunning; the completion
// clears it.
void AppState::startRun(DocumentExportPlan plan,
                        Path input,
                        Path output,
                        std::optional<PlanCandidate> candidate,
                        bool keepAnnotationsAndForms,
                        std::optional<std::string> progressStepFirst,
                        std::function<void(PlanExecutionResult)> done,
                        std::function<void(std::string)> failed) {
  // Everything the run reads is copied now; later edits do not reach it.
  const TextRedactionStyle text = textStyle();
  const BarTone tone = barTone();
  const ImageFillColor fill = imageFill();
  PlanRunners runnersCopy = runners;
  // Both main-queue steps hold only a weak view of the state: the state may be destroyed
  // while the run goes on (a restart), and its end must then land nowhere.
  std::weak_ptr<const bool> alive = liveness_;
  services_.mainQueue.post([this, alive, plan = std::move(plan), input = std::move(input),
                            output = std::move(output), candidate, keepAnnotationsAndForms,
                            progressStepFirst = std::move(progressStepFirst),
                            done = std::move(done), failed = std::move(failed), text, tone, fill,
                            runnersCopy = std::move(runnersCopy)]() mutable {
    // Must precede any use of this, which the lambda holds as a plain pointer. The weak token is
    // the only sign that the object still exists.
    if (alive.expired()) {
      return;
    }
    if (progressStepFirst) {
      progressStep = *progressStepFirst;
      progressValue = 0.35;
    }
    struct RunOutcome {
      std::optional<PlanExecutionResult> result;
      std::exception_ptr error;
    };
    // Shared by the work and the completion: the first fills in either the result or the error,
    // the second reads whichever is set.
    auto outcome = std::make_shared<RunOutcome>();
    // Reports land nowhere once the state is gone, like the run's end.
    auto sink = std::make_shared<ProgressSink>(services_.mainQueue,
                                               [this, alive](const RunProgress::Report& report) {
                                                 // The isRunning test drops a report whose task comes
                                                 // up after the completion; it would otherwise
                                                 // overwrite the final step and progress.
                                                 if (!alive.expired() && isRunning()) {
                                                   applyRunProgress(report);
                                                 }
                                               });
    services_.runner.start(
        [outcome, sink, plan = std::move(plan), input = std::move(input),
         output = std::move(output), candidate, keepAnnotationsAndForms, text, tone, fill,
         runnersCopy = std::move(runnersCopy)] {
          // The run's stages and pages reach the state through the main queue.
          RunProgress::Scope progress(
              [sink](const RunProgress::Report& report) { ProgressSink::note(sink, report); });
          // Catches everything, so no exception leaves the background work; it travels as a
          // pointer and becomes text in the completion.
          try {
            outcome->result = executePlan(plan, input, output, candidate, text, tone, fill,
                                          keepAnnotationsAndForms, runnersCopy);
          } catch (...) {
            outcome->error = std::current_exception();
          }
        },
        [this, alive, outcome, done = std::move(done), failed = std::move(failed)] {
          if (alive.expired()) {
            return;
          }
          progressDetail = "";
          if (outcome->result) {
            done(std::move(*outcome->result));
          } else {
            failed(describe(outcome->error));
          }
          // Cleared last, so done and failed still see the run as active while they publish its
          // outcome.
          isRunning = false;
        });
  });
}

// Maps a stage and page to the bar. Page 3 of 10 in the output checks gives 0.55 + 0.10 * 0.3 =
// 0.58. A stage missing from kStages changes nothing.
void AppState::applyRunProgress(const RunProgress::Report& report) {
  for (const StageLook& look : kStages) {
    if (look.stage != report.stage) {
      continue;
    }
    progressStep = look.step;
    // With no page count the share is 0, so the bar moves to the stage's start and the detail is
    // empty; the test also avoids dividing by zero.
    const double share =
        report.pageCount > 0
            ? std::clamp(static_cast<double>(report.page) / static_cast<double>(report.pageCount),
                         0.0, 1.0)
            : 0.0;
    progressValue = std::max(progressValue(), look.from + (look.to - look.from) * share);
    progressDetail = report.pageCount > 0 ? "page " + NumberText::integer(report.page) + " of " +
                                                NumberText::integer(report.pageCount)
                                          : std::string();
  }
}

// Runs the plan through the given runners, then adds page checks to the record if the run produced
// an output but no checks of its own. It uses only its arguments, which is what lets it run off
// the main queue.
PlanExecutionResult AppState::executePlan(const DocumentExportPlan& plan,
                                          const Path& input,
                                          const Path& output,
                                          const std::optional<PlanCandidate>& candidate,
                                          TextRedactionStyle textStyle,
                                          BarTone barTone,
                                          ImageFillColor imageFill,
                                          bool keepAnnotationsAndForms,
                                          const PlanRunners& runners) {
  if (plan.pages.empty()) {
    throw RedactionError::noTargetPages();
  }
  const TermHits::TermMap termMap = pageTerms(plan);
  const std::vector<RegionSelection> selections = planSelections(plan);

  PlanExecutionResult result;
  // A candidate is used only if the plan has terms on its page. For a page with regions alone, the
  // plan runs as an ordinary export and the candidate is ignored.
  if (candidate && termMap.contains(candidate->page)) {
    result = runners.runAcceptedCandidate(input, output, termMap, selections, candidate->page,
                                          textStyle, candidate->candidateBox, candidate->hitBox,
                                          barTone, imageFill, keepAnnotationsAndForms);
  } else {
    result = runners.run(input, output, termMap, selections, textStyle, barTone, imageFill,
                         keepAnnotationsAndForms);
  }

  if (!result.outputURL || result.record.page_checks) {
    return result;
  }
  // Edited as a copy: if the write below fails, the result keeps the record the run returned,
  // without page checks, and carries the warning beside it.
  VerificationRecord updated = result.record;
  updated.page_checks =
      planPageChecks(plan, input, result.usedStrict, diagnosticClearedPages(result.record));
  try {
    // The run's own record, re-written in place.
    RecordWriter::write(updated, result.recordURL, true);
  } catch (const std::exception& e) {
    // The verified output and its first record are already in place: report them as they
    // are, with the failure, rather than as an error that would hide the output.
    result.pageCheckWarning = e.what();
    return result;
  }
  result.record = std::move(updated);
  return result;
}

// Reads a comma-separated list and skips what is not a whole number: "3,,x7,12" gives 3 and 12. A
// missing entry gives an empty set.
std::set<std::int64_t> AppState::diagnosticClearedPages(const VerificationRecord& record) {
  std::set<std::int64_t> pages;
  if (!record.diagnostics) {
    return pages;
  }
  auto entry = record.diagnostics->find("text_layer_cleared_pages");
  if (entry == record.diagnostics->end()) {
    return pages;
  }
  const std::string& text = entry->second;
  std::size_t start = 0;
  // The bound includes the text's size, so after a trailing comma start may equal it; the piece is
  // then empty and the loop ends at the missing comma.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::size_t end = comma == std::string::npos ? text.size() : comma;
    std::string_view piece(text.data() + start, end - start);
    std::int64_t page = 0;
    if (!piece.empty()) {
      auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), page);
      // Both tests are needed: the error code rejects non-numbers and values too large for int64,
      // and the end pointer rejects trailing characters such as "12a".
      if (ec == std::errc() && ptr == piece.data() + piece.size()) {
        pages.insert(page);
      }
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return pages;
}

// Builds one check per plan page. Hits are counted in the text of the input, so they tell how
// often a term stood there before redaction, not what is left in the output.
std::vector<PageCheckRecord> AppState::planPageChecks(const DocumentExportPlan& plan,
                                                      const Path& input,
                                                      bool rasterized,
                                                      const std::set<std::int64_t>& clearedPages) {
  const TermHits::TermMap termMap = pageTerms(plan);
  const std::map<std::int64_t, TermHits::CountMap> counts =
      TermHits::countsByPage(termMap, PDFiumVerifier::pageTexts(input));

  std::map<std::string, std::string> termIds;
  for (const ExportPagePlan& page : plan.pages) {
    for (const std::string& term : page.terms) {
      const std::string key = SearchTerm::textKey(term);
      if (!termIds.contains(key)) {
        // The right side is evaluated before the index inserts the key, so the size does not yet
        // include the new entry and the first term gets 0.
        termIds[key] = RecordWriter::termId(termIds.size());
      }
    }
  }

  // The plan lists pages ascending, so a selection's number is its position in plan order.
  std::map<std::int64_t, std::vector<std::string>> regionIds;
  // Runs on across pages rather than restarting: two regions on page 0 and one on page 4 become
  // region-0-0, region-0-1 and region-4-2. Reordering the plan's pages would change these ids.
  std::size_t position = 0;
  for (const ExportPagePlan& page : plan.pages) {
    for (const RegionSelection& selection : page.selections) {
      regionIds[selection.pageIndex].push_back(
          "region-" + NumberText::integer(selection.pageIndex) + "-" +
          NumberText::integer(static_cast<std::int64_t>(position++)));
    }
  }

  std::vector<PageCheckRecord> checks;
  for (const ExportPagePlan& page : plan.pages) {
    PageCheckRecord check;
    check.page = page.page;
    auto pageCounts = counts.find(page.page);
    for (const std::string& term : page.terms) {
      std::int64_t hits = 0;
      // A page or term without an entry in the counts is recorded with 0 hits rather than left
      // out.
      if (pageCounts != counts.end()) {
        auto found = pageCounts->second.find(term);
        hits = found == pageCounts->second.end() ? 0 : found->second;
      }
      auto id = termIds.find(SearchTerm::textKey(term));
      check.terms.push_back(PageTermRecord{id == termIds.end() ? term : id->second, hits});
    }
    auto ids = regionIds.find(page.page);
    if (ids != regionIds.end()) {
      check.region_ids = ids->second;
    }
    // One flag for the whole run, so every page check carries the same value, unlike the cleared
    // text layer, which is marked page by page.
    check.rasterized = rasterized;
    if (clearedPages.contains(page.page)) {
      check.text_layer_cleared = true;
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace velkano
