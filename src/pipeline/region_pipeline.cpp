/*
 * Redacts selected page regions of one document and ends in a verification record. The run claims
 * its output files, gathers facts about the input into a RunValues and tries Precision first. When
 * that pass asks for Strict, fails a check or throws anything but a PipelineError, the same
 * RunValues goes on to rasterizeAndVerify with a StrictRequest that states the cause. Both paths
 * write to a staged output, check it, build the record from it and only then release it. Strict
 * has no further fallback, so a failure there gives a refusal record and no output path.
 */
#include "pipeline/region_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "analysis/preflight.h"
#include "model/notification_catalog.h"
#include "model/redaction_summary.h"
#include "pdf/engine_names.h"
#include "pdf/pdfium_library.h"
#include "pdf/qpdf_document.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/pipeline_error.h"
#include "pipeline/strict_causes.h"
#include "platform/number_text.h"
#include "platform/run_progress.h"
#include "raster/strict_redactor.h"
#include "record/record_writer.h"

namespace velkano {

namespace {

using Clock = std::chrono::steady_clock;
using Diagnostics = std::map<std::string, std::string>;

// The steady clock does not follow changes to the system time, so an elapsed value cannot turn
// negative in the middle of a pass. Fractions are kept: 1500 ms gives 1.5.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string decimal(std::int64_t value) {
  return NumberText::integer(value);
}

// The pages {0, 2, 5} become "0,2,5" and an empty container becomes an empty string. Looking at
// the text so far is enough to place the commas, because a number adds at least one character.
template <class Container>
std::string joinedDecimals(const Container& values) {
  std::string text;
  for (std::int64_t value : values) {
    text += (text.empty() ? "" : ",") + decimal(value);
  }
  return text;
}

// Goes by index, unlike joinedDecimals, because an element may itself be empty: {"", "a"} gives
// ",a", while a test for empty text so far would drop the comma.
std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    text += (i == 0 ? "" : ",") + texts[i];
  }
  return text;
}

// The three style keys every request and every success carries.
void addStyles(Diagnostics& diagnostics, const RegionPipeline::RunValues& run) {
  // Assignment overwrites keys that are already there, so calling this twice on one map is
  // harmless. The image style is the same for every region run; only the text style and the fill
  // colour come from the caller.
  diagnostics["text_style"] = std::string(rawValue(run.textStyle));
  diagnostics["image_style"] = std::string(rawValue(ImageRedactionStyle::solidFill));
  diagnostics["image_fill"] = std::string(rawValue(run.imageFill));
}

// The summary both successful paths hand to the record builder.
RedactionSummary summaryOf(const RegionPipeline::RunValues& run,
                           SupportMode mode,
                           std::int64_t hitsAfter,
                           double elapsed,
                           std::int64_t inputBytes,
                           std::int64_t outputBytes,
                           std::int64_t sizeCreditBytes,
                           bool geometryPreserved,
                           Diagnostics diagnostics) {
  RedactionSummary summary;
  summary.mode = mode;
  summary.pageCount = run.report.pageCount;
  // In a region run the hits are characters inside the selections, not matches of a search term.
  summary.hitsBefore = run.charactersBefore;
  summary.hitsAfter = hitsAfter;
  summary.elapsed = elapsed;
  summary.inputBytes = inputBytes;
  summary.outputBytes = outputBytes;
  summary.sizeCreditBytes = sizeCreditBytes;
  // Both paths release an output only after its unmarked pages proved unchanged.
  summary.unmarkedPagesPreserved = true;
  summary.geometryPreserved = geometryPreserved;
  summary.diagnostics = std::move(diagnostics);
  summary.setStyles(run.textStyle, run.barTone, run.imageFill);
  return summary;
}

// The record of the staged output.
VerificationRecord regionRecordOf(const RegionPipeline::RunValues& run,
                                  const RedactionSummary& summary,
                                  const Support& support,
                                  const std::vector<NotificationEvent>& notices) {
  // The record has to be built while the output is still staged, because release takes the
  // finished record as its argument. The empty list given to containerLeaks stands for the search
  // terms a region run does not have.
  const std::filesystem::path output = run.files.stagedOutput();
  return RecordWriter::regionRecord(run.input, output, run.report, summary, run.selections,
                                    run.charactersBySelection, run.selectedPages, support, notices,
                                    run.keepAnnotationsAndForms,
                                    CombinedPipeline::containerLeaks(output, {}));
}

// What the pixel proof of the run's output checks: every selected page of the document.
OutputProof::Request proofRequest(const RegionPipeline::RunValues& run,
                                  PixelProof::Marking marking) {
  OutputProof::Request request;
  request.input = run.input;
  request.output = run.files.stagedOutput();
  request.marks.selections = run.selections;
  // A selection may name a page past the end, since a run goes on as long as one selected page
  // exists. With three pages, {1, 7} becomes {1}. The selections themselves are handed over
  // unfiltered.
  std::copy_if(run.selectedPages.begin(), run.selectedPages.end(),
               std::back_inserter(request.marks.pages),
               [&](std::int64_t page) { return page >= 0 && page < run.report.pageCount; });
  request.marking = marking;
  request.textStyle = run.textStyle;
  request.barTone = run.barTone;
  request.imageFill = run.imageFill;
  return request;
}

// Prefers the baseline texts kept in the run, so the input need not be read again; without them it
// takes the overload that reads the input first.
bool unmarkedKept(const RegionPipeline::RunValues& run, const PipelineEngines& engines) {
  const std::filesystem::path output = run.files.stagedOutput();
  return run.unmarked
             ? RegionPipeline::unmarkedPagesPreserved(
                   run.unmarked->texts, output, run.selectedPages, run.report.pageCount, engines)
             : RegionPipeline::unmarkedPagesPreserved(run.input, output, run.selectedPages,
                                                      run.report.pageCount, engines);
}

// Ends a run before any pass has started. Nothing is staged yet, so the record is written by
// itself and not through release. An empty support adds no reason beyond the one in the preflight
// report. The closing false in the result means that no Strict output was produced; only a
// successful rasterizeAndVerify returns true there.
RegionPipelineResult refused(const RegionPipeline::RunValues& run,
                             const std::optional<Support>& support) {
  VerificationRecord record =
      RecordWriter::refusedRecord(run.input, run.report, support, run.report.notifications);
  run.files.writeRecord(record);
  return {record, run.files.record, std::nullopt, false};
}

// The Precision pass, its checks (characters left, geometry and unmarked pages, size, residue)
// and their fallbacks to Strict; every error it throws is the caller's to turn into Strict.
RegionPipelineResult precisionAttempt(RegionPipeline::RunValues& run,
                                      const PipelineEngines& engines) {
  const Clock::time_point start = Clock::now();
  RunProgress::stage(RunProgress::Stage::precisionPass);
  // stageOutput has to be called before stagedOutput is read below: the first opens the place to
  // write, the second names what was written there.
  const RegionRedactionResult pass =
      engines.regionPass(run.input, run.files.stageOutput(), run.selections, run.textStyle,
                         run.barTone, run.imageFill, run.keepAnnotationsAndForms);
  // The pass can itself decide that it is not enough. This is settled before the output is looked
  // at, so an unfinished result is never measured.
  if (pass.requiresStrict) {
    return RegionPipeline::rasterizeAndVerify({run, RegionPipeline::passRequest(run, pass)},
                                              engines);
  }
  // The pass's output, without a name until it is released.
  const std::filesystem::path output = run.files.stagedOutput();
  // Taken before the checks, so the recorded time covers the redaction pass alone.
  const double elapsed = secondsSince(start);

  RunProgress::stage(RunProgress::Stage::outputChecks);
  const RegionVerificationResult check =
      engines.regionCheck(run.input, output, run.selections, run.report.pageCount);
  // A count of zero from a file that did not open proves nothing, so a failed open is treated like
  // surviving text.
  if (!check.opened || check.survivingChars > 0) {
    return RegionPipeline::rasterizeAndVerify({run, RegionPipeline::residualRequest(run, pass)},
                                              engines);
  }
  // Geometry comes first and cuts the test short, so the page texts are compared only when it
  // held. If both changed, the request names geometry as the cause.
  if (!check.geometryPreserved || !unmarkedKept(run, engines)) {
    return RegionPipeline::rasterizeAndVerify(
        {run, RegionPipeline::changedPagesRequest(run, pass, !check.geometryPreserved)}, engines);
  }
  // The check above skips pages that carry a mark; this one covers them, looking for text lost
  // outside the marks. Pages whose text layer the pass cleared on purpose are passed in so that
  // their loss can be accounted for.
  if (RegionPipeline::charactersLost(
          run, run.unmarked ? run.unmarked->texts : engines.pageTexts(run.input),
          engines.pageTexts(output), pass.textLayerClearedPages) > 0) {
    return RegionPipeline::rasterizeAndVerify({run, RegionPipeline::textLostRequest(run, pass)},
                                              engines);
  }

  // The bytes the pass reports as retained for images go in as a credit, and the same number is
  // recorded later as sizeCreditBytes.
  const SizeGuard size =
      CombinedPipeline::sizeGuard(CombinedPipeline::fileSize(run.input),
                                  CombinedPipeline::fileSize(output), pass.imageRetainedBytes);
  if (size.tooLarge) {
    return RegionPipeline::rasterizeAndVerify(
        {run, RegionPipeline::sizeLimitRequest(run, pass, size.supportDetail)}, engines);
  }

  // A region run has no search term; the check keeps its place after the others so that
  // both runs prove their outputs the same way.
  if (!engines.residueCheck(output, {}).clean()) {
    return RegionPipeline::rasterizeAndVerify({run, RegionPipeline::residualRequest(run, pass)},
                                              engines);
  }

  // The regions must show nothing of the text they held, their fills in its place.
  const OutputProof::Outcome proof =
      engines.pixelProof(proofRequest(run, PixelProof::Marking::removed));
  const Diagnostics proofKeys = OutputProof::diagnostics("precision_pixel_proof", proof);
  if (!proof.passed()) {
    // Keeps the residual reason code but replaces its message, which speaks of text while the
    // finding here is ink. The proof's keys travel along under the prefix "precision_pixel_proof",
    // so they stay apart from the "pixel_proof" keys that Strict adds for its own output.
    RegionPipeline::StrictRequest request = RegionPipeline::residualRequest(run, pass);
    request.message =
        "Precision output still shows ink its marks do not cover on " + proof.failures() + ".";
    request.diagnostics.insert(proofKeys.begin(), proofKeys.end());
    return RegionPipeline::rasterizeAndVerify({run, request}, engines);
  }

  Diagnostics diagnostics = RegionPipeline::precisionDiagnostics(run, pass, check.survivingChars);
  diagnostics.insert(proofKeys.begin(), proofKeys.end());
  RedactionSummary summary = summaryOf(run, SupportMode::precision, check.survivingChars, elapsed,
                                       size.inputBytes, size.outputBytes, pass.imageRetainedBytes,
                                       check.geometryPreserved, std::move(diagnostics));
  summary.pdfEngine = EngineNames::precisionPass();
  summary.subsetEngine = EngineNames::subsetEngine();
  VerificationRecord record =
      regionRecordOf(run, summary, run.report.support, run.report.notifications);
  // Braced values are evaluated from left to right, so the release happens first. If it throws, no
  // result is built: a PipelineError ends the run and any other exception leads to Strict.
  return {run.files.release(record), run.files.record, run.files.output, false};
}

}  // namespace

// Keeps the order of the selections that remain. The run counts, redacts and checks with this
// filtered list, not with the caller's.
std::vector<RegionSelection> RegionPipeline::usableSelections(
    const std::vector<RegionSelection>& selections) {
  std::vector<RegionSelection> usable;
  std::copy_if(selections.begin(), selections.end(), std::back_inserter(usable),
               [](const RegionSelection& selection) { return !selection.isUnusable(); });
  return usable;
}

// The set removes duplicates and sorts: selections on pages 3, 1 and 3 give {1, 3}. Indexes start
// at zero and are not compared with the page count here.
std::vector<std::int64_t> RegionPipeline::selectedPages(
    const std::vector<RegionSelection>& selections) {
  std::set<std::int64_t> pages;
  for (const RegionSelection& selection : selections) {
    pages.insert(selection.pageIndex);
  }
  return {pages.begin(), pages.end()};
}

RegionPipelineResult RegionPipeline::run(const std::filesystem::path& input,
                                         const std::filesystem::path& output,
                                         const std::vector<RegionSelection>& selections,
                                         TextRedactionStyle textStyle,
                                         BarTone barTone,
                                         ImageFillColor imageFill,
                                         bool keepAnnotationsAndForms,
                                         bool replaceRecord,
                                         const PipelineEngines& engines) {
  // Every step below reads the same input and output: each file is parsed, and each page's
  // text loaded, once.
  const PDFiumReadScope reads;
  // Both scopes are named locals of run, so they also last through a fallback to Strict, which
  // reads the same input again.
  const QPDFReadScope documents;
  RunValues run;
  run.input = input;
  // Everything from here to the try block throws straight to the caller. Only errors from the
  // Precision attempt are turned into Strict.
  run.files = RunFiles::claim(output, replaceRecord, engines.fileMoment);
  run.selections = usableSelections(selections);
  // With nothing selected, the count of surviving characters would be zero from the start and the
  // text check would pass without anything having been removed.
  if (run.selections.empty()) {
    throw RegionRedactorError::emptySelection();
  }
  run.selectedPages = selectedPages(run.selections);
  run.textStyle = textStyle;
  run.barTone = barTone;
  run.imageFill = imageFill;
  run.keepAnnotationsAndForms = keepAnnotationsAndForms;

  run.report = Preflight::run(input, run.selectedPages, {});
  // Has to be measured on the untouched input, since it becomes the "before" figure of whichever
  // pass succeeds.
  RegionVerification::SurvivingCount before = engines.survivingCharacters(input, run.selections);
  run.charactersBefore = before.total;
  run.charactersBySelection = std::move(before.bySelection);
  if (run.report.support.mode == SupportMode::refuse) {
    return refused(run, std::nullopt);
  }
  // Without PDFium every check would read empty results and prove nothing.
  if (std::string error = engines.libraryError(); !error.empty()) {
    // The preflight report has not refused at this point, so the refusal needs a support of its
    // own that carries the library's error text.
    return refused(run, Support{SupportMode::refuse, "verifier_unavailable", error});
  }
  // Selections on pages the document does not have would leave every page as it is.
  if (std::none_of(run.selectedPages.begin(), run.selectedPages.end(),
                   [&](std::int64_t page) { return page < run.report.pageCount; })) {
    // Reached only when no selected page lies below the page count. In a three-page document {7,
    // 9} ends here, while {1, 7} goes on and the proof and the loss count leave page 7 out.
    throw RedactionError::noTargetPages();
  }
  // Read once, before either pass, so that Precision and Strict are held to the same texts.
  run.unmarked = UnmarkedBaseline::read(input, engines.pageTexts(input), output.parent_path(),
                                        engines.pageTexts);

  // The order of the handlers matters: PipelineError derives from std::runtime_error, so a
  // std::exception handler placed first would catch it and start a Strict pass for a location that
  // is already taken.
  try {
    return precisionAttempt(run, engines);
  } catch (const PipelineError&) {
    throw;  // a location taken meanwhile: the run ends, having placed nothing
  } catch (const std::exception& error) {
    return rasterizeAndVerify({run, precisionFailedRequest(run, error.what())}, engines);
  }
}

// Rebuilds the selected pages as images and checks the result. It serves as the fallback for a
// Precision pass that gave up, failed a check or threw. A failed check here returns through
// strictFailure, so the caller gets a refusal record and not an exception.
RegionPipelineResult RegionPipeline::rasterizeAndVerify(StrictStep step,
                                                        const PipelineEngines& engines) {
  RunValues& run = step.run;
  const StrictRequest& request = step.request;
  // A copy, so the notice added for Strict stays out of the preflight report.
  std::vector<NotificationEvent> notices = run.report.notifications;
  // The code is optional, and one that preflight already raised is not repeated. The message still
  // reaches the record in that case, through the support built next.
  if (request.noticeCode && !hasNotice(notices, *request.noticeCode)) {
    notices.push_back(NotificationCatalog::event(*request.noticeCode, request.message));
  }
  const Support support{SupportMode::strictOnly, request.reasonCode, request.message};

  // The Strict output, without a name until it is released (the Precision pass's output is
  // dropped with it).
  std::filesystem::path output;
  const Clock::time_point start = Clock::now();
  try {
    output = run.files.stageOutput();
    RunProgress::stage(RunProgress::Stage::strict);
    engines.strictRegions(run.input, output, run.selections, run.textStyle, run.barTone,
                          run.keepAnnotationsAndForms, strictDpi);
  } catch (const std::exception& error) {
    return strictFailure(run, notices, std::string("Strict processing failed: ") + error.what());
  }
  const double elapsed = secondsSince(start);

  RunProgress::stage(RunProgress::Stage::outputChecks);
  const RegionVerificationResult check =
      engines.regionCheck(run.input, output, run.selections, run.report.pageCount);
  if (!check.opened || check.survivingChars > 0) {
    return strictFailure(run, notices, "Strict output still has text in a selected region.");
  }
  // Text lost on marked pages is not counted here as it is for Precision: a rebuilt page holds no
  // text, so any words outside the marks would count as lost. The size is not limited either, only
  // recorded.
  if (!check.geometryPreserved || !unmarkedKept(run, engines)) {
    return strictFailure(run, notices, "Strict output changed pages outside the marks.");
  }
  // The rebuilt pages hold no text to re-check: their pixels must show every region.
  const OutputProof::Outcome proof =
      engines.pixelProof(proofRequest(run, PixelProof::Marking::painted));
  const Diagnostics proofKeys = OutputProof::diagnostics("pixel_proof", proof);
  if (!proof.passed()) {
    return strictFailure(
        run, notices, "Strict output shows ink its marks do not cover on " + proof.failures() + ".",
        proofKeys);
  }

  Diagnostics diagnostics = strictDiagnostics(run, request);
  diagnostics.insert(proofKeys.begin(), proofKeys.end());
  // The zero for characters left is already proved, because any survivor returned above. The size
  // credit is zero because there is no Precision image figure to apply to this output.
  RedactionSummary summary = summaryOf(
      run, SupportMode::strictOnly, 0, elapsed, CombinedPipeline::fileSize(run.input),
      CombinedPipeline::fileSize(output), 0, check.geometryPreserved, std::move(diagnostics));
  summary.pdfEngine = EngineNames::strictPass();
  VerificationRecord record = regionRecordOf(run, summary, support, notices);
  try {
    // The record handed back by release replaces the one passed in, so the caller gets the
    // released version.
    record = run.files.release(record);
  } catch (const PipelineError&) {
    throw;  // a location taken meanwhile: the run ends, having placed nothing
  } catch (const std::exception& error) {
    return strictFailure(run, notices, std::string("Strict processing failed: ") + error.what());
  }
  return {record, run.files.record, run.files.output, true};
}

// Leaves the wording and writing of the refusal to the run's files and returns no output path. The
// last value is false although Strict ran, because it produced nothing to release.
RegionPipelineResult RegionPipeline::strictFailure(const RunValues& run,
                                                   std::vector<NotificationEvent> notices,
                                                   const std::string& message,
                                                   const Diagnostics& diagnostics) {
  VerificationRecord record = run.files.refuseFailedStrictStep(
      run.input, run.report, std::move(notices), message, diagnostics);
  return {record, run.files.record, std::nullopt, false};
}

// Builds the baseline from the input and hands over to the overload below, which does the
// comparison.
bool RegionPipeline::unmarkedPagesPreserved(const std::filesystem::path& input,
                                            const std::filesystem::path& output,
                                            const std::vector<std::int64_t>& selectedPages,
                                            std::int64_t expectedPageCount,
                                            const PipelineEngines& engines) {
  const UnmarkedBaseline baseline = UnmarkedBaseline::read(input, engines.pageTexts(input),
                                                           output.parent_path(), engines.pageTexts);
  return unmarkedPagesPreserved(baseline.texts, output, selectedPages, expectedPageCount, engines);
}

// Compares extracted text page by page and ignores the selected pages. With before {"a", "b", "c"}
// and after {"a", "", "c"}, selecting page 1 gives true; selecting page 0 gives false, because
// page 1 then counts as unmarked and has changed.
bool RegionPipeline::unmarkedPagesPreserved(const std::vector<std::string>& before,
                                            const std::filesystem::path& output,
                                            const std::vector<std::int64_t>& selectedPages,
                                            std::int64_t expectedPageCount,
                                            const PipelineEngines& engines) {
  const std::vector<std::string> after = engines.pageTexts(output);
  // Must come before the loop, which indexes both lists with the same number.
  if (before.size() != after.size()) {
    return false;
  }
  const std::set<std::int64_t> marked(selectedPages.begin(), selectedPages.end());
  for (std::size_t page = 0; page < before.size(); ++page) {
    if (marked.count(static_cast<std::int64_t>(page)) == 0 && before[page] != after[page]) {
      return false;
    }
  }
  // Two empty lists match each other, so equality alone is not enough. If three pages are expected
  // and no texts could be read, this returns false.
  return static_cast<std::int64_t>(before.size()) == expectedPageCount;
}

// Turns the pass's findings into one cause. Pages with an image overlap outrank font warnings:
// these are considered only when there are no such pages.
RegionPipeline::StrictRequest RegionPipeline::passRequest(const RunValues& run,
                                                          const RegionRedactionResult& pass) {
  const auto warned = [&](const char* code) {
    return std::find(pass.warnings.begin(), pass.warnings.end(), code) != pass.warnings.end();
  };
  StrictRequest request;
  // A lone fontSubsetRebuild warning gives the font rebuild cause. If unreliableFont is present as
  // well, or neither warning is, the next branch reports "unreliable_font", which is therefore the
  // default when no image is involved.
  if (pass.imageOverlapPages.empty() && warned(RegionWarning::fontSubsetRebuild) &&
      !warned(RegionWarning::unreliableFont)) {
    request = {StrictCauses::fontRebuild,
               StrictCauses::fontRebuildNotice,
               StrictCauses::fontRebuildDetail,
               {}};
  } else if (pass.imageOverlapPages.empty()) {
    request = {"unreliable_font",
               "strict_unsupported_font",
               "A selected region uses a font Precision cannot safely verify.",
               {}};
  } else if (StrictCauses::onlyVectorContent(pass.imageUnsupported)) {
    request = {StrictCauses::vectorContent,
               StrictCauses::vectorContentNotice,
               StrictCauses::vectorContentDetail,
               {}};
  } else {
    request = {"image_region",
               "strict_region_rasterized",
               "A selected image region could not be redacted safely at pixel level.",
               {}};
  }
  // Has to follow the choice above, since each branch assigns a whole request with empty
  // diagnostics and would wipe out entries made earlier.
  request.diagnostics = {
      {"precision_removed_glyphs", decimal(pass.removedGlyphs)},
      {"expanded_forms", decimal(pass.expandedForms)},
      {"image_redacted", decimal(pass.imageRedacted)},
      {"image_unsupported", joined(pass.imageUnsupported)},
  };
  addStyles(request.diagnostics, run);
  return request;
}

// Shared by the text check, the residue check and the pixel proof; the proof replaces the message
// with its own.
RegionPipeline::StrictRequest RegionPipeline::residualRequest(const RunValues& run,
                                                              const RegionRedactionResult& pass) {
  StrictRequest request{"region_residual",
                        "strict_region_rasterized",
                        "Precision output still has text in a selected region.",
                        {{"precision_removed_glyphs", decimal(pass.removedGlyphs)}}};
  addStyles(request.diagnostics, run);
  return request;
}

RegionPipeline::StrictRequest RegionPipeline::changedPagesRequest(const RunValues& run,
                                                                  const RegionRedactionResult& pass,
                                                                  bool geometry) {
  StrictRequest request{
      geometry ? StrictCauses::geometryChanged : StrictCauses::unmarkedChanged,
      StrictCauses::outputChangedNotice,
      geometry ? StrictCauses::geometryChangedDetail : StrictCauses::unmarkedChangedDetail,
      {{"precision_removed_glyphs", decimal(pass.removedGlyphs)}}};
  addStyles(request.diagnostics, run);
  return request;
}

// Adds up, over the selected pages, the characters that vanished without being accounted for by a
// mark or a cleared text layer. The caller accepts only zero.
std::int64_t RegionPipeline::charactersLost(const RunValues& run,
                                            const std::vector<std::string>& inputTexts,
                                            const std::vector<std::string>& outputTexts,
                                            const std::vector<std::int64_t>& clearedPages) {
  const MarkedLosses losses = CombinedPipeline::withClearedLayers(
      CombinedPipeline::markedLosses(run.input, {}, run.selections), run.input, clearedPages);
  std::int64_t lost = 0;
  for (std::int64_t page : run.selectedPages) {
    const auto at = static_cast<std::size_t>(page);
    // Skips pages the input does not have, before the index is used. A negative page is ruled out
    // by its own test, as the cast would have turned it into a huge number.
    if (page < 0 || at >= inputTexts.size()) {
      continue;
    }
    const auto loss = losses.find(page);
    // A page missing from the output is compared as empty text, so it cannot pass unnoticed. A
    // page without an entry gets a default MarkedLoss.
    lost += CombinedPipeline::charactersLost(
        inputTexts[at], at < outputTexts.size() ? outputTexts[at] : std::string(), {},
        loss == losses.end() ? MarkedLoss{} : loss->second);
  }
  return lost;
}

RegionPipeline::StrictRequest RegionPipeline::textLostRequest(const RunValues& run,
                                                              const RegionRedactionResult& pass) {
  StrictRequest request{StrictCauses::textLost,
                        StrictCauses::outputChangedNotice,
                        StrictCauses::textLostDetail,
                        {{"precision_removed_glyphs", decimal(pass.removedGlyphs)}}};
  addStyles(request.diagnostics, run);
  return request;
}

RegionPipeline::StrictRequest RegionPipeline::sizeLimitRequest(const RunValues& run,
                                                               const RegionRedactionResult& pass,
                                                               const std::string& message) {
  StrictRequest request{"size_limit",
                        "strict_size_limit",
                        message,
                        {{"precision_removed_glyphs", decimal(pass.removedGlyphs)},
                         {"image_retained_bytes", decimal(pass.imageRetainedBytes)}}};
  addStyles(request.diagnostics, run);
  return request;
}

// The exception text becomes part of the message and so reaches the record's support, and the
// notice if one is added. There are no glyph counts, because the pass may have thrown before it
// returned any.
RegionPipeline::StrictRequest RegionPipeline::precisionFailedRequest(
    const RunValues& run,
    const std::string& description) {
  StrictRequest request{"region_precision_failed",
                        "strict_region_rasterized",
                        "Region Precision failed: " + description,
                        {}};
  addStyles(request.diagnostics, run);
  return request;
}

// Describes a Precision output that has passed its checks, so the surviving count given by the
// caller is zero and region_check reads "chars_in_selection=0".
std::map<std::string, std::string> RegionPipeline::precisionDiagnostics(
    const RunValues& run,
    const RegionRedactionResult& pass,
    std::int64_t survivingChars) {
  Diagnostics diagnostics{
      {"pipeline", "precision-region"},
      {"selected_pages", joinedDecimals(run.selectedPages)},
      {"removed_glyphs", decimal(pass.removedGlyphs)},
      {"matched_fonts", decimal(static_cast<std::int64_t>(pass.matchedFonts.size()))},
      {"expanded_forms", decimal(pass.expandedForms)},
      {"image_redacted", decimal(pass.imageRedacted)},
      {"image_unsupported", joined(pass.imageUnsupported)},
      {"image_retained_bytes", decimal(pass.imageRetainedBytes)},
      {"warnings", joined(pass.warnings)},
      {"region_check", "chars_in_selection=" + decimal(survivingChars)},
  };
  addStyles(diagnostics, run);
  // The key appears only when a text layer was cleared, so its absence means that none was.
  if (!pass.textLayerClearedPages.empty()) {
    diagnostics["text_layer_cleared_pages"] = joinedDecimals(pass.textLayerClearedPages);
  }
  if (run.unmarked) {
    run.unmarked->addTo(diagnostics);
  }
  return diagnostics;
}

std::map<std::string, std::string> RegionPipeline::strictDiagnostics(const RunValues& run,
                                                                     const StrictRequest& request) {
  // Starting from the request's entries keeps what is known of the abandoned Precision pass, such
  // as precision_removed_glyphs, beside the Strict values. Keys set below win over entries of the
  // same name.
  Diagnostics diagnostics = request.diagnostics;
  diagnostics["pipeline"] = "strict-region-raster";
  diagnostics["strict_reason"] = request.reasonCode;
  diagnostics["selected_pages"] = joinedDecimals(run.selectedPages);
  // A fixed text is enough, because rasterizeAndVerify gets here only after its own check found no
  // characters left.
  diagnostics["region_check"] = "chars_in_selection=0";
  addStyles(diagnostics, run);
  // image_fill still shows the colour that was asked for; this key tells the reader that the
  // raster output did not keep it.
  diagnostics["image_fill_effective"] = "erased_by_strict_raster";
  if (run.unmarked) {
    run.unmarked->addTo(diagnostics);
  }
  return diagnostics;
}

}  // namespace velkano
