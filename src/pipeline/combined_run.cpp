/*
 * Runs an export by search terms, with or without drawn regions, and decides which branch may
 * release the output. prepare claims the locations, runs the preflight and fills the RunValues
 * that every later step shares. The run then goes to the region pipeline when no term is left, to
 * Strict when the preflight, the two readings of the input or an OCR plan demand it, and otherwise
 * to the Precision pass. There the checks follow one another, and nearly every failure fills
 * step.branch with its reason before rasterizeAndVerify takes over; a term left outside the drawn
 * content ends in a refusal instead. The accepted-candidate run shares the preparation and goes
 * straight to Strict.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "analysis/preflight.h"
#include "model/notification_catalog.h"
#include "pdf/pdfium_library.h"
#include "pdf/qpdf_document.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/pipeline_error.h"
#include "pipeline/region_pipeline.h"
#include "pipeline/residue_worker.h"
#include "pipeline/strict_causes.h"
#include "platform/number_text.h"
#include "platform/run_progress.h"
#include "region/region_redactor.h"

namespace velkano {

namespace {

using Clock = std::chrono::steady_clock;

// Filled by position, so the order must follow the members of CombinedPipelineResult.
CombinedPipelineResult fromRegionRun(const RegionPipelineResult& result) {
  return {result.record, result.recordURL, result.outputURL, result.usedStrict};
}

std::string decimal(std::int64_t value) {
  return NumberText::integer(value);
}

// Steps shared by the plain run and the candidate run, up to the reads of the input.
struct Prepared {
  CombinedPipeline::RunValues run;
  // The request's usable selections before the page range is known; run.selections holds those
  // that lie in the document.
  std::vector<RegionSelection> usable;
  // When set, prepare stopped early and `run` is only partly filled: return this result and read
  // nothing else.
  std::optional<CombinedPipelineResult> ended;  // refused: the record is written
  // When set, run.selections is valid, but texts, counts and plans were not read.
  bool regionsOnly = false;                     // no term page is left in the document
  // Pages with a text-layer hit over an image. One plan is enough to rule out Precision for the
  // whole run.
  std::vector<OCRPixelPlan> plans;
};

// `support` is nullopt when the preflight itself refused, since the report then holds the verdict;
// other causes pass their own. The record is written at once, and the result names no output.
CombinedPipelineResult refused(const CombinedPipeline::RunValues& run,
                               const std::optional<Support>& support) {
  VerificationRecord record =
      RecordWriter::refusedRecord(run.input, run.report, support, run.report.notifications);
  run.files.writeRecord(record);
  return {record, run.files.record, std::nullopt, false};
}

// An output holding a term outside every page's drawn content is not released.
CombinedPipelineResult residueRefusal(const CombinedPipeline::RunValues& run,
                                      const ResidueResult& residue) {
  // Dropped before the record is written, so that a record write that throws cannot leave the
  // refused output staged.
  run.files.discardOutput();
  const std::string detail = "The output still holds target text outside the page content.";
  VerificationRecord record = RecordWriter::refusedRecord(
      run.input, run.report, Support{SupportMode::refuse, "residue", detail},
      run.report.notifications);
  // The diagnostics are optional, and dereferencing an empty optional is undefined.
  if (!record.diagnostics) {
    record.diagnostics.emplace();
  }
  (*record.diagnostics)["residue_places"] = CombinedPipeline::residuePlaces(residue);
  run.files.writeRecord(record);
  return {record, run.files.record, std::nullopt, false};
}

// Our own reading of the input beside PDFium's: a page where the fonts spell a term PDFium's
// text does not, or a term page whose readings disagree, becomes a term page that only Strict
// may release, with the areas where our decoding places the terms.
// Answers whether a page became a term page.
bool readInput(CombinedPipeline::RunValues& run, const PipelineEngines& engines) {
  // Compares against the PDFium page texts, so these must already be in `run`.
  const InputReading::Result reading =
      engines.inputReading(run.input, run.inputPageTexts, run.termMap, run.terms);
  // The list holds pointers to pages, so the reading stays in a local that outlives the loop.
  const std::vector<const InputReading::Page*> parted = reading.needingStrict();
  if (parted.empty()) {
    return false;
  }
  bool added = false;
  std::set<std::int64_t> targets(run.targetPages.begin(), run.targetPages.end());
  for (const InputReading::Page* page : parted) {
    // A page that already has terms keeps its own list. With term pages {1} and parted pages {1,
    // 4}, only page 4 is added and the answer is true; with {1} alone it is false, though the run
    // still goes to Strict.
    if (!run.termMap.contains(page->index)) {
      run.termMap.emplace(page->index, page->terms);
      added = true;
    }
    targets.insert(page->index);
    if (!page->areas.empty()) {
      run.readingAreas.emplace(page->index, page->areas);
    }
  }
  // Rebuilt from the map, so that the list stays ascending and equal to the map's keys after pages
  // were added.
  run.termPages.clear();
  for (const auto& [page, pageTerms] : run.termMap) {
    run.termPages.push_back(page);
  }
  run.targetPages.assign(targets.begin(), targets.end());
  // Also the signal to the branch choice: run() keeps Precision out whenever this text is not
  // empty.
  run.readingDetail = InputReading::describe(parted);
  // The notice is added only once, even when the preflight has already raised it.
  if (!hasNotice(run.report.notifications, StrictCauses::readingNotice)) {
    run.report.notifications.push_back(
        NotificationCatalog::event(StrictCauses::readingNotice, run.readingDetail));
  }
  return added;
}

// Everything before the run chooses its branch: the preflight of the pages the marks touch (a
// refusal, or a missing PDFium, ends the run with a refused record), the terms and selections
// kept to the document's pages, and the reads of the input that the checks compare against.
Prepared prepare(const std::filesystem::path& input,
                 const std::filesystem::path& output,
                 const TermHits::TermMap& cleaned,
                 std::vector<std::string> terms,
                 std::vector<RegionSelection> usable,
                 TextRedactionStyle textStyle,
                 BarTone barTone,
                 ImageFillColor imageFill,
                 bool replaceRecord,
                 const PipelineEngines& engines) {
  Prepared prepared;
  CombinedPipeline::RunValues& run = prepared.run;
  run.input = input;
  // Claimed before any reading: a taken location ends the run early, and the refused records below
  // need run.files to know where to go.
  run.files = RunFiles::claim(output, replaceRecord, engines.fileMoment);
  run.terms = std::move(terms);
  run.textStyle = textStyle;
  run.barTone = barTone;
  run.imageFill = imageFill;
  prepared.usable = std::move(usable);

  // Not yet limited to the document, because the page count comes only with the report. The set
  // gives each page once, in ascending order, even when it has both terms and selections.
  std::set<std::int64_t> preflightPages;
  for (const auto& [page, pageTerms] : cleaned) {
    preflightPages.insert(page);
  }
  for (std::int64_t page : CombinedPipeline::selectionPages(prepared.usable)) {
    preflightPages.insert(page);
  }
  run.report = Preflight::run(
      input, std::vector<std::int64_t>(preflightPages.begin(), preflightPages.end()), run.terms);
  if (run.report.support.mode == SupportMode::refuse) {
    prepared.ended = refused(run, std::nullopt);
    return prepared;
  }
  // Without PDFium every check would read empty results and prove nothing.
  if (std::string error = engines.libraryError(); !error.empty()) {
    prepared.ended = refused(run, Support{SupportMode::refuse, "verifier_unavailable", error});
    return prepared;
  }

  // In a document of 5 pages, page 4 stays and page 5 is dropped. All later steps use these lists
  // instead of the request's.
  run.termMap = CombinedPipeline::pageTermsInRange(cleaned, run.report);
  run.selections = CombinedPipeline::selectionsInRange(prepared.usable, run.report);
  std::set<std::int64_t> targets;
  for (const auto& [page, pageTerms] : run.termMap) {
    run.termPages.push_back(page);
    targets.insert(page);
  }
  for (const RegionSelection& selection : run.selections) {
    targets.insert(selection.pageIndex);
  }
  // Ascending and without duplicates: term page 2 with selections on pages 2 and 0 gives {0, 2}.
  run.targetPages.assign(targets.begin(), targets.end());
  // Reached when every requested page lies outside the document. It comes before the region-only
  // test, so that a region-only run has at least one selection.
  if (run.targetPages.empty()) {
    throw RedactionError::noTargetPages();
  }
  // Returns before any page text is read, since the region pipeline takes over from here.
  if (run.termPages.empty()) {
    prepared.regionsOnly = true;
    return prepared;
  }

  // Texts and glyph boxes come from one read made with the term map as it stands; pages added to
  // the map later have no boxes in it.
  OutputProof::InputRead read = engines.inputRead(input, run.termMap);
  run.inputPageTexts = std::move(read.pageTexts);
  run.hitGlyphs = std::move(read.hitGlyphs);
  // May extend termMap, termPages and targetPages. The counts, marked losses and plans below
  // depend on them and must stay after this call.
  if (readInput(run, engines)) {
    // Pages our reading made term pages: their hits' glyph boxes too.
    run.hitGlyphs = engines.inputRead(input, run.termMap).hitGlyphs;
  }
  run.unmarked =
      UnmarkedBaseline::read(input, run.inputPageTexts, output.parent_path(), engines.pageTexts);
  run.inputGeometries = PDFiumVerifier::pageGeometries(input);
  // Counted in PDFium's texts, so a page that became a term page only through our own decoding can
  // add 0 hits.
  const TermHits::Count count = TermHits::count(run.termMap, run.inputPageTexts);
  run.hitsBefore = count.total;
  run.termHits = count.perTerm;
  RegionVerification::SurvivingCount before = engines.survivingCharacters(input, run.selections);
  run.charactersBefore = before.total;
  run.charactersBySelection = std::move(before.bySelection);
  // Worked out once from the input; the Precision checks widen it by the text layers the pass
  // cleared.
  run.markedLosses = CombinedPipeline::markedLosses(input, run.termMap, run.selections);
  prepared.plans = engines.ocrPlans(input, run.termMap);
  return prepared;
}

// Callers set the branch's runMap and plans from the same list, so that the boxes painted and the
// plans checked agree.
StrictRedactor::BoxesByPage runMapOf(const std::vector<OCRPixelPlan>& plans) {
  StrictRedactor::BoxesByPage runs;
  for (const OCRPixelPlan& plan : plans) {
    runs.emplace(plan.pageIndex, plan.runs);  // a page named twice keeps its first plan
  }
  return runs;
}

// Copies the report's notices, including one that readInput added. Diagnostics, run map, plans and
// candidates stay empty; a caller that needs them sets them afterwards.
CombinedPipeline::StrictBranch branchOf(const CombinedPipeline::RunValues& run,
                                        Support support,
                                        std::optional<std::string> reasonCode,
                                        std::optional<std::string> reasonDetail) {
  CombinedPipeline::StrictBranch branch;
  branch.support = std::move(support);
  branch.notices = run.report.notifications;
  branch.reasonCode = std::move(reasonCode);
  branch.reasonDetail = std::move(reasonDetail);
  return branch;
}

// Takes two code and detail pairs: the first goes into the support verdict, the second is the
// catalog code for the notice. A size fallback, for example, pairs "size_limit" with
// "strict_size_limit".
CombinedPipeline::StrictBranch fallbackBranch(const CombinedPipeline::RunValues& run,
                                              const std::string& reasonCode,
                                              const std::string& detail,
                                              const std::string& strictCode,
                                              const std::string& strictDetail) {
  return branchOf(run, Support{SupportMode::strictOnly, reasonCode, detail}, strictCode,
                  strictDetail);
}

// Compares the text, not the pointer, as std::string stands on one side.
bool hasWarning(const CombinedRedactionResult& pass, const char* code) {
  return std::find(pass.warnings.begin(), pass.warnings.end(), code) != pass.warnings.end();
}

// Names one cause for a pass that asked for Strict. The order of the tests is the ranking: a pass
// with both image overlap and pattern text is reported as an image region.
CombinedPipeline::StrictBranch passBranch(const CombinedPipeline::RunValues& run,
                                          const CombinedRedactionResult& pass) {
  CombinedPipeline::StrictBranch branch;
  if (!pass.imageOverlapPages.empty() && StrictCauses::onlyVectorContent(pass.imageUnsupported)) {
    branch = fallbackBranch(run, StrictCauses::vectorContent, StrictCauses::vectorContentDetail,
                            StrictCauses::vectorContentNotice, StrictCauses::vectorContentDetail);
  } else if (!pass.imageOverlapPages.empty()) {
    const std::string detail =
        "A selected image region could not be redacted safely at pixel level.";
    branch = fallbackBranch(run, "image_region", detail, "strict_region_rasterized", detail);
  } else if (std::any_of(pass.warnings.begin(), pass.warnings.end(), [](const std::string& code) {
               return code == RegionWarning::patternText ||
                      code == RegionWarning::type3ProcedureText;
             })) {
    const std::string detail =
        "Target text is drawn by a tiling pattern or a Type 3 glyph procedure.";
    branch = fallbackBranch(run, "combined_residual", detail, "strict_unsupported_font", detail);
  } else if (pass.warnings == std::vector<std::string>{"text_style_requires_strict"}) {
    // Given only when this is the sole warning. Together with another one the list is not equal,
    // and the font tests below choose the reason.
    const std::string detail = "Text style geometry required rasterization.";
    branch = fallbackBranch(run, "strict_requested", detail, "strict_requested", detail);
  } else if (hasWarning(pass, RegionWarning::fontSubsetRebuild) &&
             !hasWarning(pass, RegionWarning::unreliableFont)) {
    // Needs the rebuild warning without the unreliable-font warning; when both are present, the
    // last branch names the font.
    branch = fallbackBranch(run, StrictCauses::fontRebuild, StrictCauses::fontRebuildDetail,
                            StrictCauses::fontRebuildNotice, StrictCauses::fontRebuildDetail);
  } else {
    // The remaining case, also reached when the pass gave no warning at all.
    const std::string detail =
        "A selected region or target text uses a font Precision cannot safely verify.";
    branch = fallbackBranch(run, "unreliable_font", detail, "strict_unsupported_font", detail);
  }
  std::string unsupported;
  for (const std::string& image : pass.imageUnsupported) {
    unsupported += (unsupported.empty() ? "" : ",") + image;
  }
  // Set after the choice, since each fallbackBranch call replaces the branch whole. The figures
  // describe the Precision pass that is given up, and they win over the Strict step's own keys.
  branch.diagnostics = {
      {"precision_removed_glyphs", decimal(pass.removedGlyphs)},
      {"expanded_forms", decimal(pass.expandedForms)},
      {"image_redacted", decimal(pass.imageRedacted)},
      {"image_unsupported", unsupported},
      {"stream_replacements", decimal(pass.streamReplacements)},
      {"form_replacements", decimal(pass.formReplacements)},
      {"document_writes", decimal(pass.documentWrites)},
  };
  return branch;
}

// What the pixel proof of a Precision output checks: every page the pass edited.
OutputProof::Request precisionProofRequest(const CombinedPipeline::RunValues& run) {
  OutputProof::Request request;
  request.input = run.input;
  // The proof reads the staged file, because nothing stands at the output location before release.
  request.output = run.files.stagedOutput();
  // Filled by position: moving or adding a member in that type would silently change what these
  // values mean.
  request.marks = {
      run.termMap, run.selections, std::nullopt, run.inputPageTexts, run.targetPages, run.hitGlyphs,
      {}};
  request.marking = PixelProof::Marking::removed;
  request.textStyle = run.textStyle;
  request.barTone = run.barTone;
  request.imageFill = run.imageFill;
  return request;
}

// The Precision pass with its checks and fallbacks; every error it throws is the caller's to
// turn into Strict.
CombinedPipelineResult precisionSection(CombinedPipeline::StrictStep& step,
                                        const PipelineEngines& engines) {
  // `step` is not const because a fallback writes its reason into step.branch before Strict reads
  // it.
  CombinedPipeline::RunValues& run = step.run;
  const Clock::time_point start = Clock::now();
  RunProgress::stage(RunProgress::Stage::precisionPass);
  const CombinedRedactionResult pass =
      engines.combinedPass(run.input, run.files.stageOutput(), run.termMap, run.selections,
                           run.textStyle, run.barTone, run.imageFill, step.keepAnnotationsAndForms);
  // A pass that asks for Strict is not verified; the Strict step stages an output of its own.
  if (pass.requiresStrict) {
    step.branch = passBranch(run, pass);
    return CombinedPipeline::rasterizeAndVerify(step, engines);
  }
  // The pass's output, without a name until it is released.
  const std::filesystem::path output = run.files.stagedOutput();
  // Taken here so that the recorded time covers the pass alone and not the checks that follow.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  RunProgress::stage(RunProgress::Stage::outputChecks);
  // Pages without marks are compared with unmarkedTexts(), marked pages with the input's text less
  // the allowed losses. Without withClearedLayers, invisible text that the pass cleared could
  // count as lost and force Strict.
  const OutputVerification verification = engines.verifyOutput(
      output, run.unmarkedTexts(), run.inputGeometries, run.report.pageCount, run.termMap,
      run.selections, run.targetPages,
      CombinedPipeline::withClearedLayers(run.markedLosses, run.input, pass.textLayerClearedPages));
  if (!verification.proven()) {
    // With a library error or a different page count the figures prove nothing. A result of 0 hits
    // is then treated like text left behind.
    const bool read = verification.libraryError.empty() && verification.pageCountMatches;
    if (!read || verification.hitsAfter > 0) {
      // Target text left, or a page count that differs.
      const std::string detail = "Precision output still contains target text.";
      step.branch =
          fallbackBranch(run, "combined_residual", detail, "strict_unsupported_font", detail);
    } else if (verification.charactersAfter > 0) {
      // Reached only with 0 term hits left, so the reason names the region and not the terms.
      const std::string detail = "Precision output still has text in a selected region.";
      step.branch =
          fallbackBranch(run, "region_residual", detail, "strict_region_rasterized", detail);
    } else if (!verification.geometryPreserved) {
      // This case and the two after it share one notice code; only the support code and the detail
      // tell them apart.
      step.branch =
          fallbackBranch(run, StrictCauses::geometryChanged, StrictCauses::geometryChangedDetail,
                         StrictCauses::outputChangedNotice, StrictCauses::geometryChangedDetail);
    } else if (!verification.unmarkedPagesPreserved) {
      step.branch =
          fallbackBranch(run, StrictCauses::unmarkedChanged, StrictCauses::unmarkedChangedDetail,
                         StrictCauses::outputChangedNotice, StrictCauses::unmarkedChangedDetail);
    } else {
      // A marked page lost text its marks did not take: an emptied page or an edit astray.
      step.branch = fallbackBranch(run, StrictCauses::textLost, StrictCauses::textLostDetail,
                                   StrictCauses::outputChangedNotice, StrictCauses::textLostDetail);
    }
    return CombinedPipeline::rasterizeAndVerify(step, engines);
  }

  // For an input of 200,000 bytes, an output of 300,000 and 20,000 retained, growth is 80,000 and
  // the ratio 0.4: too large. The same growth on an input of 1,000,000 gives 0.08 and passes, as
  // both limits must be exceeded.
  const SizeGuard size =
      CombinedPipeline::sizeGuard(CombinedPipeline::fileSize(run.input),
                                  CombinedPipeline::fileSize(output), pass.imageRetainedBytes);
  if (size.tooLarge) {
    // The guard fills these two texts only when the output is too large, so they are read only
    // here.
    step.branch = fallbackBranch(run, "size_limit", size.supportDetail, "strict_size_limit",
                                 size.strictDetail);
    step.branch.diagnostics = {{"precision_removed_glyphs", decimal(pass.removedGlyphs)},
                               {"image_retained_bytes", decimal(pass.imageRetainedBytes)}};
    return CombinedPipeline::rasterizeAndVerify(step, engines);
  }

  // The residue check (below) reads the output with qpdf and our own decoding only: it runs
  // on its own thread while the pixel proof draws the pages through PDFium, and its answer
  // counts only where the proof passes.
  ResidueWorker residueWork(engines.residueCheck, output, run.termMap);

  // The pages the pass edited must show every hit's glyphs gone, its bar or blank in place.
  const OutputProof::Outcome proof = engines.pixelProof(precisionProofRequest(run));
  // Kept for both ends: the Strict branch carries these keys when the proof fails, the Precision
  // record when it passes.
  const CombinedPipeline::Diagnostics proofKeys =
      OutputProof::diagnostics("precision_pixel_proof", proof);
  if (!proof.passed()) {
    // Its answer is no longer needed, and Strict stages another output than the one the worker was
    // given.
    residueWork.discard();
    const std::string detail =
        "Precision output still shows ink its marks do not cover on " + proof.failures() + ".";
    step.branch =
        fallbackBranch(run, "combined_residual", detail, "strict_unsupported_font", detail);
    step.branch.diagnostics = proofKeys;
    return CombinedPipeline::rasterizeAndVerify(step, engines);
  }

  // Last: every place of the file where a term can hide. Drawn content that still spells a
  // term goes to Strict with its pages; anything else cannot be proven by rasterizing pages.
  // With the keep option, what the kept containers hold was accepted by the user; the record
  // counts it as container leaks and says "fail".
  ResidueResult residue = residueWork.result();
  // Filtered before clean() is asked; otherwise a term in a container the user chose to keep would
  // refuse the output.
  if (step.keepAnnotationsAndForms) {
    residue = residue.withoutKeptContainers();
  }
  if (!residue.clean()) {
    // Strict is tried only when the file opened and the hits lie in drawn content alone. One hit
    // elsewhere, even beside drawn ones, or a file that did not open leads to the refusal below.
    if (residue.opened && !residue.hasDocumentHit()) {
      const std::string detail = "Precision output still spells target text in drawn content.";
      step.branch =
          fallbackBranch(run, "combined_residual", detail, "strict_unsupported_font", detail);
      step.branch.diagnostics = {{"residue_places", CombinedPipeline::residuePlaces(residue)}};
      return CombinedPipeline::rasterizeAndVerify(step, engines);
    }
    return residueRefusal(run, residue);
  }

  // The figures are copied, not moved: if a step from here on throws, run() still rasterizes with
  // these same run values.
  CombinedPipeline::PrecisionRun figures;
  figures.input = run.input;
  figures.output = output;
  figures.preflight = run.report;
  figures.terms = run.terms;
  figures.termPages = run.termPages;
  figures.termMap = run.termMap;
  figures.selections = run.selections;
  figures.targetPages = run.targetPages;
  figures.inputPageTexts = run.inputPageTexts;
  figures.hitsBefore = run.hitsBefore;
  figures.charactersBefore = run.charactersBefore;
  figures.termHits = run.termHits;
  figures.charactersBySelection = run.charactersBySelection;
  figures.pass = pass;
  figures.elapsed = elapsed;
  figures.size = size;
  figures.verification = verification;
  figures.textStyle = run.textStyle;
  figures.barTone = run.barTone;
  figures.imageFill = run.imageFill;
  figures.keepContainers = step.keepAnnotationsAndForms;
  // Counted with or without the keep option, and read from the staged file before it is released.
  figures.containerLeaks = CombinedPipeline::containerLeaks(output, run.terms);
  figures.residueObjects = residue.objectsSearched;
  figures.pixelProof = proofKeys;
  // Without a baseline an empty one stands in, which names no lost layers.
  figures.unmarked = run.unmarked.value_or(UnmarkedBaseline{});
  const CombinedPipeline::PrecisionRecord record = CombinedPipeline::precisionRecord(figures);
  // Braces evaluate from left to right, so the release happens before the paths are named in the
  // result. If the release throws, no result is returned.
  return {run.files.release(record.record), run.files.record, run.files.output, false};
}

// Page numbers from 1, for messages: plans for pages 0 and 3 give "1, 4".
std::string pageList(const std::vector<OCRPixelPlan>& plans) {
  std::string pages;
  for (const OCRPixelPlan& plan : plans) {
    pages += (pages.empty() ? "" : ", ") + decimal(plan.pageIndex + 1);
  }
  return pages;
}

}  // namespace

// {0: a, b; 2: b, c} gives a, b, c. The position in this list becomes the term's id in the page
// checks, so the order must not depend on anything but the map.
std::vector<std::string> CombinedPipeline::distinctTerms(const TermHits::TermMap& termMap) {
  std::vector<std::string> terms;
  std::set<std::string> seen;
  for (const auto& [page, pageTerms] : termMap) {
    for (const std::string& term : pageTerms) {
      if (!term.empty() && seen.insert(term).second) {
        terms.push_back(term);
      }
    }
  }
  return terms;
}

// Duplicates within a page stay. {0: "", a; 1: ""} becomes {0: a}, so an empty result means that
// no term was asked for.
TermHits::TermMap CombinedPipeline::nonEmptyPageTerms(const TermHits::TermMap& termMap) {
  TermHits::TermMap cleaned;
  for (const auto& [page, pageTerms] : termMap) {
    std::vector<std::string> kept;
    std::copy_if(pageTerms.begin(), pageTerms.end(), std::back_inserter(kept),
                 [](const std::string& term) { return !term.empty(); });
    if (!kept.empty()) {
      cleaned.emplace(page, std::move(kept));
    }
  }
  return cleaned;
}

// The caller puts the pages into a set, so repeated pages do no harm.
std::vector<std::int64_t> CombinedPipeline::selectionPages(
    const std::vector<RegionSelection>& selections) {
  std::vector<std::int64_t> pages;
  for (const RegionSelection& selection : selections) {
    pages.push_back(selection.pageIndex);
  }
  return pages;
}

TermHits::TermMap CombinedPipeline::pageTermsInRange(const TermHits::TermMap& termMap,
                                                     const PreflightReport& report) {
  TermHits::TermMap inRange;
  for (const auto& [page, pageTerms] : termMap) {
    // Pages count from 0: with 3 pages, 0 to 2 pass while -1 and 3 are dropped.
    if (page >= 0 && page < report.pageCount) {
      inRange.emplace(page, pageTerms);
    }
  }
  return inRange;
}

std::vector<RegionSelection> CombinedPipeline::selectionsInRange(
    const std::vector<RegionSelection>& selections,
    const PreflightReport& report) {
  std::vector<RegionSelection> inRange;
  std::copy_if(selections.begin(), selections.end(), std::back_inserter(inRange),
               [&](const RegionSelection& selection) {
                 // Uses the same bounds as pageTermsInRange, so that terms and selections agree on
                 // which pages exist.
                 return selection.pageIndex >= 0 && selection.pageIndex < report.pageCount;
               });
  return inRange;
}

std::vector<RegionSelection> CombinedPipeline::usableSelections(
    const std::vector<RegionSelection>& selections) {
  std::vector<RegionSelection> usable;
  std::copy_if(selections.begin(), selections.end(), std::back_inserter(usable),
               [](const RegionSelection& selection) {
                 // Both conditions must hold. When none is left, the run treats the request as
                 // having no regions.
                 return selection.included && !selection.isUnusable();
               });
  return usable;
}

CombinedPipelineResult CombinedPipeline::run(const std::filesystem::path& input,
                                             const std::filesystem::path& output,
                                             const TermHits::TermMap& termMap,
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
  // Both scopes last until the return, so they also span a region run or a Strict step called from
  // here.
  const QPDFReadScope documents;
  std::vector<RegionSelection> usable = usableSelections(selections);
  const TermHits::TermMap cleaned = nonEmptyPageTerms(termMap);
  std::vector<std::string> terms = distinctTerms(cleaned);
  // Decided before prepare, so the region pipeline gets the untouched locations and claims them
  // itself. With neither terms nor regions it throws before anything is claimed.
  if (terms.empty()) {
    if (usable.empty()) {
      throw RedactionError::noTargetPages();
    }
    return fromRegionRun(RegionPipeline::run(input, output, usable, textStyle, barTone, imageFill,
                                             keepAnnotationsAndForms, replaceRecord, engines));
  }

  Prepared prepared = prepare(input, output, cleaned, std::move(terms), std::move(usable),
                              textStyle, barTone, imageFill, replaceRecord, engines);
  if (prepared.ended) {
    return *prepared.ended;
  }
  // The terms lay outside the document. The selections passed on are the ones in range, and at
  // least one exists, or prepare would have thrown.
  if (prepared.regionsOnly) {
    return fromRegionRun(RegionPipeline::run(input, output, prepared.run.selections, textStyle,
                                             barTone, imageFill, keepAnnotationsAndForms,
                                             replaceRecord, engines));
  }

  // Empties prepared.run; from here on only step.run may be read. prepared.plans is not moved and
  // stays valid.
  StrictStep step{std::move(prepared.run), {}, keepAnnotationsAndForms};
  const RunValues& run = step.run;
  const std::vector<OCRPixelPlan>& plans = prepared.plans;
  // Tested first, so that the preflight's own verdict stays in the record even when an OCR plan or
  // the readings ask for Strict too.
  if (run.report.support.mode == SupportMode::strictOnly) {
    if (plans.empty()) {
      // No reason code is added, since the preflight's verdict and notices already give the cause.
      step.branch = branchOf(run, run.report.support, std::nullopt, std::nullopt);
    } else {
      step.branch = branchOf(run, run.report.support, "strict_ocr_layer",
                             "Invisible text layer hit over image content on " +
                                 decimal(static_cast<std::int64_t>(plans.size())) + " page(s).");
      step.branch.runMap = runMapOf(plans);
      step.branch.plans = plans;
    }
    return rasterizeAndVerify(step, engines);
  }
  // Only without plans: with them, Strict also needs their runs, which the next branch hands over.
  // The reading notice is then still among the report's notices.
  if (!run.readingDetail.empty() && plans.empty()) {
    step.branch = fallbackBranch(run, StrictCauses::reading, run.readingDetail,
                                 StrictCauses::readingNotice, run.readingDetail);
    return rasterizeAndVerify(step, engines);
  }
  // The words of such a hit can also stand in the picture, where removing text alone would leave
  // them visible, so the page's pixels must be painted and checked.
  if (!plans.empty()) {
    const std::string pages = pageList(plans);
    step.branch = branchOf(run,
                           Support{SupportMode::strictOnly, "ocr_pixel_removal",
                                   "OCR text hit over image content on page(s) " + pages +
                                       "; rasterized and verified pixels."},
                           "strict_ocr_layer",
                           "Invisible text layer hit over image content on page(s) " + pages + ".");
    step.branch.runMap = runMapOf(plans);
    step.branch.plans = plans;
    return rasterizeAndVerify(step, engines);
  }

  // Only Precision is guarded: its failure still leaves Strict to try. The PipelineError handler
  // comes first, because rasterizing would not free a taken location.
  try {
    return precisionSection(step, engines);
  } catch (const PipelineError&) {
    throw;  // a location taken meanwhile: the run ends, having placed nothing
  } catch (const std::exception& error) {
    // Replaces whatever branch precisionSection had set before it threw, so no reason or
    // diagnostics of a half-finished fallback remain.
    step.branch = branchOf(run,
                           Support{SupportMode::strictOnly, "combined_precision_failed",
                                   std::string("Combined Precision failed: ") + error.what()},
                           "strict_region_rasterized",
                           "Combined Precision failed; rasterized the affected pages.");
    return rasterizeAndVerify(step, engines);
  }
}

CombinedPipelineResult CombinedPipeline::runAcceptedCandidate(
    const std::filesystem::path& input,
    const std::filesystem::path& output,
    const TermHits::TermMap& termMap,
    const std::vector<RegionSelection>& selections,
    std::int64_t candidatePage,
    TextRedactionStyle textStyle,
    const Rect& candidateBox,
    const Rect& hitBox,
    BarTone barTone,
    ImageFillColor imageFill,
    bool keepAnnotationsAndForms,
    const PipelineEngines& engines) {
  // Every step below reads the same input and output: each file is parsed, and each page's
  // text loaded, once.
  const PDFiumReadScope reads;
  const QPDFReadScope documents;
  std::vector<RegionSelection> usable = usableSelections(selections);
  const TermHits::TermMap cleaned = nonEmptyPageTerms(termMap);
  // Only a request with nothing at all ends here. One with regions alone goes through prepare and
  // comes back as regionsOnly.
  if (cleaned.empty() && usable.empty()) {
    throw RedactionError::noTargetPages();
  }
  // `true` because the blocked export's record still stands at the record location, and the claim
  // would otherwise count it as taken.
  Prepared prepared = prepare(input, output, cleaned, distinctTerms(cleaned), std::move(usable),
                              textStyle, barTone, imageFill, true, engines);
  if (prepared.ended) {
    return *prepared.ended;
  }
  // Takes the first plan of the page, the same one runMapOf keeps.
  const auto plan =
      std::find_if(prepared.plans.begin(), prepared.plans.end(),
                   [&](const OCRPixelPlan& p) { return p.pageIndex == candidatePage; });
  // Without a plan for the page the candidate has nothing to replace. The full run then gets the
  // terms and selections already limited to the document; with no term among them it ends in the
  // region pipeline.
  if (prepared.regionsOnly || plan == prepared.plans.end()) {
    return run(input, output, prepared.run.termMap, prepared.run.selections, textStyle, barTone,
               imageFill, keepAnnotationsAndForms, true, engines);
  }

  StrictStep step{std::move(prepared.run), {}, keepAnnotationsAndForms};
  const std::string page = decimal(candidatePage + 1);
  // The verdict names the accepted candidate even when the preflight itself asked for Strict; the
  // preflight's notices are still carried along.
  step.branch = branchOf(
      step.run,
      Support{SupportMode::strictOnly, "ocr_pixel_removal",
              "Accepted ink-search candidate on page " + page + "; pixels re-verified."},
      "strict_ocr_layer",
      "Invisible text layer hit over image content; candidate area applied on page " + page + ".");
  // Every plan goes along, not just the candidate page's, so the other pages keep their own runs.
  // The candidate travels beside the plans and leaves them unchanged.
  step.branch.runMap = runMapOf(prepared.plans);
  step.branch.plans = prepared.plans;
  // The measured box comes first, then the box to paint. Both are Rect, so swapping them would
  // compile and paint the wrong area.
  step.branch.candidates = {
      {candidatePage, AcceptedOCRCandidate{hitBox, candidateBox, "ink_search"}}};
  return rasterizeAndVerify(step, engines);
}

}  // namespace velkano
