// The end of a run (record read-back, blocked exports), the candidate re-check, the preview
// and the record's summary and receipt.

#include <fstream>
#include <memory>
#include <sstream>

#include "model/output_naming.h"
#include "model/verification_record_coding.h"
#include "platform/number_text.h"
#include "platform/temp_file.h"
#include "record/receipt_writer.h"
#include "record/record_writer.h"
#include "state/app_state.h"
#include "state/record_file.h"
#include "state/refusal_text.h"

namespace velkano {

namespace {

// Takes a finished run's result and turns it into observable state: status text, progress, record
// and, for an uncertain outcome, a block the user can act on. A blocked export leaves its output
// path, plan, block id and record stamp in the pending members, and applyCandidate runs again only
// while these still match. Export and preview share exportBlockItems, which publishes the block,
// so its id tells whose block is showing. A preview works on temporary files that the state adopts
// on success. The record summary and the receipt both start from lookUpRecord, which prefers the
// record in memory to the one on disk.
constexpr std::string_view kTargetGone =
    "The original export target is no longer available. Run the export again.";

std::optional<VerificationRecord> readRecord(const std::filesystem::path& location) {
  return RecordFile::read(location);
}

// The four numbers are passed to Rect in stored order, so RecordBox and Rect must agree on what
// each position means. An absent box stays absent instead of becoming a zero-sized one.
std::optional<Rect> rectOf(const std::optional<RecordBox>& box) {
  if (!box) {
    return std::nullopt;
  }
  return Rect{(*box)[0], (*box)[1], (*box)[2], (*box)[3]};
}

// Maps the detail text of an uncertain check to the cause shown to the user. The strings are
// compared exactly, so a detail renamed where it is written falls through to the last line, which
// keeps the raw text as the cause.
ExportBlockCause causeOf(const PixelCheckRecord& check) {
  using Kind = ExportBlockCause::Kind;
  const std::string& detail = check.detail;
  if (detail == "render_failed") {
    return ExportBlockCause(Kind::pageRenderFailed);
  }
  if (detail == "no_hit_geometry" || detail == "hit_box_outside_page") {
    return ExportBlockCause(Kind::geometryUnusable);
  }
  if (detail == "pixels_unchanged") {
    return ExportBlockCause(Kind::rasterNotReached);
  }
  // Ink left inside the measured box, or running on past its edge: the same causes.
  if (detail == "ink_remains" || detail == "ink_beside_box") {
    // candidate_accepted is tested before box_source, so a check with an accepted candidate and
    // box_source "user_region" gives appliedAreaTooSmall, not userRegionTooSmall. An absent
    // candidate_accepted compares unequal to true and goes on to the box source.
    if (check.candidate_accepted == true) {
      return ExportBlockCause(Kind::appliedAreaTooSmall);
    }
    if (check.box_source == "user_region") {
      return ExportBlockCause(Kind::userRegionTooSmall);
    }
    return ExportBlockCause(Kind::textLayerMisaligned);
  }
  if (detail == "no_ink_in_hit_box") {
    return ExportBlockCause(Kind::textLayerMisaligned);
  }
  return ExportBlockCause::other(detail);
}

// Pages are stored from zero and shown from one: items on pages 0 and 2 give "1, 3". The order is
// that of the items, and an empty list gives an empty string, which is why finishExport and
// generatePreview word that case without a page.
std::string pageList(const std::vector<ExportBlockItem>& items) {
  std::string pages;
  for (const ExportBlockItem& item : items) {
    if (!pages.empty()) {
      pages += ", ";
    }
    pages += NumberText::integer(item.page + 1);
  }
  return pages;
}

// Only the first item's cause is told, even when several pages are blocked. An uncertain run may
// have no uncertain pixel check at all, and then the general sentence is used, since front() on an
// empty vector is undefined.
std::string causeText(const std::vector<ExportBlockItem>& items) {
  return items.empty() ? std::string("pixel removal could not be proven")
                       : items.front().cause.reasonText();
}

bool anyCause(const std::vector<ExportBlockItem>& items, ExportBlockCause::Kind kind) {
  for (const ExportBlockItem& item : items) {
    if (item.cause.kind() == kind) {
      return true;
    }
  }
  return false;
}

// A note joined to the sentence before it; nothing for none.
std::string noteAfter(const std::string& note) {
  return note.empty() ? std::string() : " " + note;
}

// One item with a region that was too small is enough to ask for a larger one; otherwise the user
// is asked to draw a region at all.
std::string regionAdvice(const std::vector<ExportBlockItem>& items) {
  return anyCause(items, ExportBlockCause::Kind::userRegionTooSmall)
             ? "Draw a larger region over the visible content."
             : "Draw a region over the visible content.";
}

// A preview's two files in the temporary folder, removed unless the state takes them over: a
// preview whose run fails, or ends after its state is gone, leaves nothing behind.
struct PreviewFiles {
  std::filesystem::path pdf;
  bool adopted = false;

  explicit PreviewFiles(std::filesystem::path file) : pdf(std::move(file)) {}
  PreviewFiles(const PreviewFiles&) = delete;
  PreviewFiles& operator=(const PreviewFiles&) = delete;
  // Runs when the last holder of the shared pointer lets go, which covers a failed run as well as
  // callbacks dropped without being called. The record's path is derived from the PDF's path, so
  // both removals need only pdf. The error_code overloads keep the destructor from throwing, and a
  // file that was never written is no error.
  ~PreviewFiles() {
    if (!adopted) {
      std::error_code ignored;
      std::filesystem::remove(RecordWriter::recordURL(pdf), ignored);
      std::filesystem::remove(pdf, ignored);
    }
  }
};

}  // namespace

// Ends an export and also the re-run begun by applyCandidate. There are three ways out: a stopped
// run clears everything, a settled outcome clears the pending members, and an uncertain one keeps
// pendingOutputURL and pendingPlan so that a candidate can be tried on the same target.
void AppState::finishExport(const PlanExecutionResult& result) {
  if (result.stoppedCause) {
    // Nothing of the run is left: no output, and no record to read back or show.
    services_.logger.log("Velkano export stopped: " + *result.stoppedCause);
    outputURL = std::nullopt;
    recordURL = std::nullopt;
    lastRecord = std::nullopt;
    exportBlock = std::nullopt;
    discardPreview();
    progressStep = "";
    progressValue = 0.0;
    pendingOutputURL.reset();
    pendingPlan.reset();
    pendingBlockID.reset();
    pendingRecordStamp.reset();
    status = std::string(PlanExecutionResult::stoppedMessage);
    return;
  }
  progressStep = "Write verification record";
  progressValue = 0.8;
  outputURL = result.outputURL;
  recordURL = result.recordURL;
  // The record is read back from disk, so what is shown is what was written. If it can't be read,
  // lastRecord stays empty and the notifications come from the result in memory; the outcome below
  // is taken from the result in either case.
  lastRecord = readRecord(result.recordURL);
  notifications = lastRecord() ? lastRecord()->notifications : result.record.notifications;
  discardPreview();
  progressStep = "";
  progressValue = 0.0;

  const Outcome outcome = result.record.outcome;
  if (outcome != Outcome::uncertain) {
    resultsSheetPresented = true;
    // A settled outcome ends the chance to apply a candidate. With pendingOutputURL and
    // pendingPlan gone, applyCandidate answers with kTargetGone.
    exportBlock = std::nullopt;
    pendingOutputURL.reset();
    pendingPlan.reset();
    pendingBlockID.reset();
    pendingRecordStamp.reset();
    // A settled outcome without an output file is a refusal: the record exists, but there is no
    // PDF to name in the status.
    if (!result.outputURL) {
      status =
          "Refused: " + RefusalText::headline(result.record.support, result.record.notifications) +
          " The verification record was written." + noteAfter(outputNameNote());
      return;
    }
    std::string text = "Complete: " + result.outputURL->filename().string() + " — outcome " +
                       std::string(rawValue(outcome)) + ".";
    if (result.pageCheckWarning) {
      text +=
          " Warning: the page checks could not be added to the record: " + *result.pageCheckWarning;
    }
    status = text + noteAfter(outputNameNote());
    return;
  }

  std::vector<ExportBlockItem> items = exportBlockItems(result.record);
  // exportBlockItems has just published exportBlock, so it can be dereferenced here even when
  // items is empty. Its id marks this block as the export's own, and the record's stamp lets
  // applyCandidate notice a record changed since. Taking either before the call above would catch
  // an older block or none.
  pendingBlockID = exportBlock()->id;
  pendingRecordStamp = FileStamp::of(result.recordURL);
  bool anyCandidate = false;
  // An item whose candidate was already accepted carries none, so after a failed re-run the advice
  // turns to drawing a region unless another item still offers a candidate.
  for (const ExportBlockItem& item : items) {
    anyCandidate = anyCandidate || item.candidate.has_value();
  }
  std::string advice = anyCandidate
                           ? std::string(
                                 "Review the nearby candidate or draw a region over the visible "
                                 "content.")
                           : regionAdvice(items);
  if (items.empty()) {
    status = "Blocked: " + causeText(items) + ". " + advice + " No output was written." +
             noteAfter(outputNameNote());
  } else {
    status = "Blocked on page " + pageList(items) + ": " + causeText(items) + ". " + advice +
             " No output was written." + noteAfter(outputNameNote());
  }
}

// Builds one item for each pixel check with status "uncertain" and publishes them under a fresh
// block id. The block is published even when no check qualifies, so a caller must not take a
// present block to mean that it has items.
std::vector<ExportBlockItem> AppState::exportBlockItems(const VerificationRecord& record) {
  std::vector<ExportBlockItem> items;
  if (record.pixel_checks) {
    for (const PixelCheckRecord& check : *record.pixel_checks) {
      if (check.status != "uncertain") {
        continue;
      }
      ExportBlockItem item;
      item.id = services_.uuids.next();
      item.page = check.page;
      item.detail = check.detail;
      item.cause = causeOf(check);
      item.path = check.path;
      item.inkFraction = check.ink_fraction;
      item.changedFraction = check.changed_fraction;
      // A candidate that was accepted and still left the check uncertain is not offered again.
      // Both false and an absent value let the box through.
      if (check.candidate_accepted != true) {
        item.candidate = rectOf(check.candidate_box);
      }
      // hitBox is the box before a candidate or other change was applied, and appliedBox the one
      // after it; either may be missing. A check without a box source counts as coming from the
      // text layer.
      item.hitBox = rectOf(check.hit_box_before);
      item.appliedBox = rectOf(check.hit_box_after);
      item.boxSource = check.box_source.value_or("text_layer");
      items.push_back(std::move(item));
    }
  }
  exportBlock = ExportBlock{services_.uuids.next(), items};
  return items;
}

void AppState::switchToBoxTool(std::int64_t page) {
  canvasTool = CanvasTool::box;
  discardPreview();
  // The page is held between 0 and the last page. The inner max keeps the upper bound at 0 when
  // pageCount is 0, because clamp needs a lower bound no greater than the upper: with 5 pages,
  // page 9 becomes 4.
  jumpRequest = std::clamp<std::int64_t>(page, 0, std::max<std::int64_t>(pageCount() - 1, 0));
  status = "Draw a box over the content on page " + NumberText::integer(page + 1) +
           ". Region redaction rewrites image pixels and blocks if verification fails.";
}

// Repeats the blocked export with one candidate area on one page. Each condition is checked before
// any state changes, so a refusal alters only the status and leaves the block on display.
void AppState::applyCandidate(std::int64_t page,
                              const std::optional<Rect>& hitBox,
                              const Rect& candidate) {
  if (!inputURL() || !pendingOutputURL || !pendingPlan || isRunning()) {
    status = std::string(kTargetGone);
    return;
  }
  // Only the block of the pending export, with this very candidate, may be accepted: a
  // preview publishes blocks of its own.
  bool offered = false;
  if (exportBlock() && pendingBlockID && exportBlock()->id == *pendingBlockID) {
    for (const ExportBlockItem& item : exportBlock()->items) {
      // The rectangle must equal the offered one exactly, and on the same page; a box that was
      // adjusted or rounded on its way here is refused.
      offered = offered || (item.page == page && item.candidate && *item.candidate == candidate);
    }
  }
  // The re-run writes the pending location and replaces the blocked run's record there:
  // both must still be as the blocked run left them.
  const Path output = *pendingOutputURL;
  const bool outputFree = !OutputNaming::fileExists(output);
  std::optional<FileStamp> record = FileStamp::of(RecordWriter::recordURL(output));
  // Both stamps must be present and equal. A record that is missing now, or had no stamp when the
  // run was blocked, counts as not our own.
  const bool recordOwn = record && pendingRecordStamp && *record == *pendingRecordStamp;
  if (!offered || !outputFree || !recordOwn) {
    status = std::string(kTargetGone);
    return;
  }
  bool textPage = false;
  for (const ExportPagePlan& entry : pendingPlan->pages) {
    // A candidate corrects a text hit, so the page needs a plan entry with at least one term; a
    // page with regions alone does not qualify.
    textPage = textPage || (entry.page == page && !entry.terms.empty());
  }
  if (!textPage) {
    status = "This page is no longer part of the text export. Run the export again.";
    return;
  }

  isRunning = true;
  progressStep = "Apply candidate area and re-check pixels";
  progressValue = 0.35;
  status = "Applying the candidate area on page " + NumberText::integer(page + 1) +
           " and re-checking pixels…";
  exportBlock = std::nullopt;
  // The plan is passed as a copy and the pending members stay set, so if finishExport finds the
  // re-run uncertain too, it renews the block id and stamp and another candidate can follow.
  // Without a measured hit box the candidate stands in for it.
  startRun(
      *pendingPlan, *inputURL(), output, PlanCandidate{page, candidate, hitBox.value_or(candidate)},
      pendingKeepAnnotationsAndForms, std::nullopt,
      [this](PlanExecutionResult result) { finishExport(result); },
      [this](std::string description) {
        progressStep = "Failed";
        progressValue = 1.0;
        status = "Error: " + description;
      });
}

void AppState::generatePreview() {
  DocumentExportPlan plan = buildExportPlan();
  // Nothing to preview, or a run in progress, returns without a word. These checks come before
  // discardPreview, so a request turned away leaves the current preview in place.
  if (!inputURL() || isRunning() || plan.pages.empty()) {
    return;
  }
  if (refuseAtOnce()) {
    return;
  }
  lastTermLabels = termLabels(plan);
  discardPreview();
  isRunning = true;
  progressStep = "Generate redaction preview";
  progressValue = 0.0;
  status = "Generating redaction preview…";

  std::error_code ignored;
  const Path preview = std::filesystem::temp_directory_path(ignored) /
                       ("velkano_preview_" + services_.uuids.next().uuidString() + ".pdf");
  // Shared with the callback below, which keeps the guard alive until the run has reported. The
  // UUID in the name keeps one preview's files apart from another's.
  auto files = std::make_shared<PreviewFiles>(preview);
  startRun(
      std::move(plan), *inputURL(), preview, std::nullopt, false, std::nullopt,
      [this, preview, files](PlanExecutionResult result) {
        if (result.stoppedCause) {
          // The preview's files are removed with `files`.
          services_.logger.log("Velkano preview stopped: " + *result.stoppedCause);
          exportBlock = std::nullopt;
          progressStep = "Preview failed";
          progressValue = 1.0;
          status = "Preview failed: " + std::string(PlanExecutionResult::stoppedMessage);
          return;
        }
        // From here the state owns the files, also when the run was blocked or refused: the record
        // may still be there, and previewRecordURL points to it.
        files->adopted = true;
        notifications = result.record.notifications;
        previewRecordURL = RecordWriter::recordURL(preview);
        if (!result.outputURL && result.record.outcome == Outcome::uncertain) {
          // This block gets a new id that differs from pendingBlockID, so its candidates can't be
          // applied to the pending export. The advice therefore speaks of regions only.
          std::vector<ExportBlockItem> items = exportBlockItems(result.record);
          std::string reason = causeText(items) + ". " + regionAdvice(items);
          status = items.empty() ? "Preview blocked: " + reason
                                 : "Preview blocked on page " + pageList(items) + ": " + reason;
        } else if (!result.outputURL) {
          exportBlock = std::nullopt;
          status = "Preview failed: " +
                   RefusalText::headline(result.record.support, result.record.notifications);
        } else {
          exportBlock = std::nullopt;
          regionPreviewURL = *result.outputURL;
          previewTempURL = *result.outputURL;
          regionPreviewMode = result.usedStrict ? "Strict (full-page rasterization)" : "Precision";
          status = "Preview: " + regionPreviewMode() + ". Selected text and regions are redacted.";
        }
        progressStep = "Preview complete";
        progressValue = 1.0;
      },
      [this](std::string description) {
        progressStep = "Preview failed";
        progressValue = 1.0;
        status = "Preview failed: " + description;
      });
}

// Resets only what is on view. previewTempURL and previewRecordURL keep their values, unlike
// regionPreviewURL.
void AppState::exitPreview() {
  regionPreviewURL = std::nullopt;
  regionPreviewMode = "";
  progressStep = "";
  progressValue = 0.0;
  status = "Back to the original; you can keep editing selections.";
}

// The record in memory wins. Otherwise the file is read anew on each call and the result is not
// kept, since the method is const; an unreadable file gives nothing, just like no record.
std::optional<VerificationRecord> AppState::lookUpRecord() const {
  if (lastRecord()) {
    return lastRecord();
  }
  if (recordURL()) {
    return readRecord(*recordURL());
  }
  return std::nullopt;
}

void AppState::copyRecordSummary() {
  std::optional<VerificationRecord> record = lookUpRecord();
  if (!record) {
    status = "No verification record to copy.";
    return;
  }
  const std::string summary = ReceiptWriter::summaryText(*record);
  constexpr std::string_view copied = "Verification record summary copied to the clipboard.";
  constexpr std::string_view notCopied =
      "The record summary could not be copied: no clipboard took it.";
  Clipboard& clipboard = services_.clipboard;
  // A clipboard bound to the main thread must be called right here, which makes its answer
  // available at once.
  if (clipboard.mainThreadOnly()) {
    status = std::string(clipboard.setText(summary) ? copied : notCopied);
    return;
  }
  // A clipboard helper program may take its time: it runs away from the main queue.
  auto taken = std::make_shared<bool>(false);
  services_.runner.start(
      [&clipboard, summary, taken] { *taken = clipboard.setText(summary); },
      [this, taken, copied, notCopied] { status = std::string(*taken ? copied : notCopied); });
}

void AppState::exportReceipt() {
  std::optional<VerificationRecord> record = lookUpRecord();
  if (!record) {
    status = "No verification record to export.";
    return;
  }
  // The suggested place follows the input, then the output, then the name in the record. That name
  // may be a bare file name, so it is made absolute below to give the dialog a folder to open in.
  Path base = inputURL() ? *inputURL() : outputURL() ? *outputURL() : Path(record->input.name);
  if (base.is_relative() && !inputURL() && !outputURL()) {
    std::error_code ignored;
    base = std::filesystem::absolute(base, ignored);
  }
  Path suggested = OutputNaming::outputURL(base, "redacted.receipt", "pdf", services_.clock.now());
  std::optional<Path> chosen =
      services_.dialogs.savePDF(suggested.parent_path(), suggested.filename().string());
  // A cancelled dialog is no failure, so the status stays as it was.
  if (!chosen || chosen->empty()) {
    return;
  }

  // The receipt is written beside its place and moved there only while the name is free; a
  // name taken meanwhile gives way to the next free one.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The free name is worked out anew on each attempt, and the temporary file with it. Between
    // this check and the commit another program can still take the name, and only the commit
    // settles that.
    const Path destination = OutputNaming::uniqueURL(*chosen, services_.clock.now());
    TempFile temp = TempFile::beside(destination);
    if (!temp.valid()) {
      status = "Failed to export receipt: Unable to create the PDF receipt.";
      return;
    }
    std::error_code error;
    try {
      temp.close(error);
      ReceiptWriter::writePDF(*record, temp.path());
    } catch (const std::exception& e) {
      status = std::string("Failed to export receipt: ") + e.what();
      return;
    }
    // The new name appears only once the PDF is complete, so a writer that throws leaves no
    // half-written receipt there.
    if (temp.commitNewTo(destination, error)) {
      status = "Verification receipt exported: " + destination.filename().string();
      // The success text goes along because a failed reveal overwrites the status; with it the
      // user still reads that the receipt was exported.
      showInFileManager(destination, status() + ".");
      return;
    }
    // Only a taken name is worth another attempt. Any other error, such as a denied write, would
    // most likely come back, so it ends the export.
    if (error != std::errc::file_exists) {
      status = "Failed to export receipt: Unable to create the PDF receipt.";
      return;
    }
  }
  status = "Failed to export receipt: Unable to create the PDF receipt.";
}

}  // namespace velkano
