/*
 * Runs the strict pass of a combined run: rebuilds the marked pages without text into a staged
 * file, then releases that file only after a chain of checks on it. The checks run from text hits
 * and selected regions through unmarked pages and residue to the pixels, and the first that fails
 * ends the step with a record but no output. An uncertain pixel check ends it differently, with a
 * record that lists the pages in doubt. The run values are shared by all these paths, so summaries
 * and diagnostics agree on what was asked, whichever way the step ends.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "model/notification_catalog.h"
#include "model/page_geometry.h"
#include "pdf/engine_names.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/pipeline_error.h"
#include "platform/number_text.h"
#include "platform/run_progress.h"
#include "raster/pixel_guard.h"
#include "record/pixel_check_records.h"
#include "region/drawn_term_areas.h"

namespace velkano {

namespace {

using Clock = std::chrono::steady_clock;
using Diagnostics = CombinedPipeline::Diagnostics;

std::string decimal(std::int64_t value) {
  return NumberText::integer(value);
}

// Reads the numbers as two opposite corners in either order and returns x, y, width and height:
// {612, 792, 0, 0} becomes {0, 0, 612, 792}. With fewer than four numbers the box is empty, so no
// element past the end is read.
Rect boxOf(const std::vector<double>& numbers) {
  if (numbers.size() < 4) {
    return Rect{0, 0, 0, 0};
  }
  return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
              std::abs(numbers[2] - numbers[0]), std::abs(numbers[3] - numbers[1])};
}

// What the pixel proof of the rebuilt `file` checks: every target page, with the boxes
// painted in place of a page's term search.
OutputProof::Request proofRequest(const CombinedPipeline::RunValues& run,
                                  const std::filesystem::path& file,
                                  const std::optional<StrictRedactor::BoxesByPage>& painted) {
  OutputProof::Request request;
  request.input = run.input;
  request.output = file;
  request.marks = {run.termMap,
                   run.selections,
                   painted,
                   run.inputPageTexts,
                   run.targetPages,
                   run.hitGlyphs,
                   DrawnTermAreas::ofFile(run.input, run.termMap)};
  // Where our own decoding places terms PDFium's text does not hold: painted, so proven.
  for (const auto& [page, areas] : run.readingAreas) {
    // Appends to the areas already found for the page instead of replacing them, and starts an
    // empty list for a page that had none.
    std::vector<Quad>& drawn = request.marks.drawnAreas[page];
    drawn.insert(drawn.end(), areas.begin(), areas.end());
  }
  request.marking = PixelProof::Marking::painted;
  request.textStyle = run.textStyle;
  request.barTone = run.barTone;
  request.imageFill = run.imageFill;
  return request;
}

// Holds what the uncertain and the released record have in common. The count of document writes is
// left alone here, because only the released path sets it to 1.
CombinedPipeline::RecordParameters strictParameters(const CombinedPipeline::RunValues& run) {
  CombinedPipeline::RecordParameters parameters;
  parameters.pipeline = "strict-combined";
  parameters.terms = run.terms;
  parameters.termPages = run.termPages;
  parameters.selections = run.selections;
  parameters.hitsBefore = run.hitsBefore;
  parameters.charactersBefore = run.charactersBefore;
  parameters.textStyle = run.textStyle;
  parameters.imageFill = run.imageFill;
  return parameters;
}

// Joins page and path as "p0:x,p3:y", with the page index as the record holds it, without the +1
// used in texts that say "page".
std::string pixelPaths(const std::vector<PixelCheckRecord>& records) {
  std::string text;
  for (const PixelCheckRecord& record : records) {
    text += (text.empty() ? "p" : ",p") + decimal(record.page) + ":" + record.path;
  }
  return text;
}

// Serves both the uncertain and the released ending, so whatever differs between them comes in as
// a parameter.
RedactionSummary strictSummary(const CombinedPipeline::RunValues& run,
                               double elapsed,
                               std::int64_t outputBytes,
                               bool unmarkedPagesPreserved,
                               bool geometryPreserved,
                               Diagnostics diagnostics,
                               std::vector<PixelCheckRecord> records) {
  RedactionSummary summary;
  summary.mode = SupportMode::strictOnly;
  summary.pageCount = run.report.pageCount;
  // Term hits and characters in selections are added into one figure here, while the diagnostics
  // carry them separately.
  summary.hitsBefore = run.hitsBefore + run.charactersBefore;
  // Zero is a precondition, not a measurement: both callers are reached only after the hit count
  // of the rebuilt file came back as 0. A new caller must have made that check first.
  summary.hitsAfter = 0;
  summary.termHits = run.termHits;
  summary.elapsed = elapsed;
  summary.inputBytes = CombinedPipeline::fileSize(run.input);
  summary.outputBytes = outputBytes;
  summary.sizeCreditBytes = 0;
  summary.unmarkedPagesPreserved = unmarkedPagesPreserved;
  summary.geometryPreserved = geometryPreserved;
  summary.pdfEngine = EngineNames::strictPass();
  summary.diagnostics = std::move(diagnostics);
  summary.setStyles(run.textStyle, run.barTone, run.imageFill);
  summary.pixelChecks = std::move(records);
  return summary;
}

// Whether every page that is not a target page kept its input text (as the scrub leaves it).
bool unmarkedPagesKept(const CombinedPipeline::RunValues& run,
                       const std::vector<std::string>& outputTexts) {
  const std::vector<std::string>& kept = run.unmarkedTexts();
  // A different page count fails at once; it also keeps the loop below from indexing past the end
  // of either list.
  if (outputTexts.size() != kept.size()) {
    return false;
  }
  // Target pages lose their text by design and must be left out of the comparison. With three
  // pages and target 1, only pages 0 and 2 are compared.
  const std::set<std::int64_t> targets(run.targetPages.begin(), run.targetPages.end());
  for (std::size_t page = 0; page < outputTexts.size(); ++page) {
    if (targets.count(static_cast<std::int64_t>(page)) == 0 && outputTexts[page] != kept[page]) {
      return false;
    }
  }
  return true;
}

// Ends the step without an output when the pixel check could not decide. The record is still
// written, and it names the pages in doubt in three forms: for index 2 the notice says "p2:", the
// support detail "page 3:" and the blocked list "2".
CombinedPipelineResult uncertainOutcome(const CombinedPipeline::StrictStep& step,
                                        std::vector<NotificationEvent> notices,
                                        const std::vector<PixelCheckRecord>& records,
                                        double elapsed,
                                        bool geometryPreserved) {
  const CombinedPipeline::RunValues& run = step.run;
  // The branch may already have raised this notice as its reason; a second one would repeat it.
  // The detail here covers every record, not just the uncertain ones.
  if (!hasNotice(notices, "pixel_verification_uncertain")) {
    std::string detail;
    for (const PixelCheckRecord& record : records) {
      detail += (detail.empty() ? "p" : ", p") + decimal(record.page) + ":" + record.detail;
    }
    notices.push_back(NotificationCatalog::event("pixel_verification_uncertain", detail));
  }
  std::string supportDetail;
  std::string blocked;
  for (const PixelCheckRecord& record : records) {
    // Only uncertain records count as blocked. When the caller came here because a check was
    // missing, there may be none, and then both texts stay empty.
    if (record.status == "uncertain") {
      supportDetail += (supportDetail.empty() ? "page " : "; page ") + decimal(record.page + 1) +
                       ": " + record.detail;
      blocked += (blocked.empty() ? "" : ",") + decimal(record.page);
    }
  }
  const Support support{SupportMode::strictOnly, "ocr_pixel_uncertain", supportDetail};
  const Diagnostics diagnostics =
      CombinedPipeline::mergeDiagnostics({{"pixel_path", pixelPaths(records)},
                                          {"pixel_fill", "white"},
                                          {"pixel_check", "uncertain"},
                                          {"blocked_pages", blocked}},
                                         CombinedPipeline::recordParameters(strictParameters(run)));
  // The output size is 0 because the staged file is not released on this path.
  RedactionSummary summary =
      strictSummary(run, elapsed, 0, true, geometryPreserved, diagnostics, records);
  const VerificationRecord record = RecordWriter::strictRecord(
      run.input, run.report, summary, run.terms, run.targetPages, support,
      TermHits::pagesContaining(run.termMap, run.inputPageTexts), notices, run.selections,
      run.charactersBySelection);
  run.files.writeRecord(record);
  // No output path is returned, yet the last value is true, which sets this ending apart from
  // strictFailure, where it is false.
  return {record, run.files.record, std::nullopt, true};
}

// Builds the diagnostics in layers, and the order decides which value wins: the run's parameters
// first, then the raster facts, then the branch's own entries, and the pixel results last.
Diagnostics releasedDiagnostics(const CombinedPipeline::StrictStep& step,
                                const std::vector<PixelCheckRecord>& records) {
  const CombinedPipeline::RunValues& run = step.run;
  CombinedPipeline::RecordParameters parameters = strictParameters(run);
  parameters.documentWrites = 1;
  Diagnostics diagnostics = CombinedPipeline::recordParameters(parameters);
  std::string targets;
  for (std::int64_t page : run.targetPages) {
    // Pages are counted from 1 here, so targets 0 and 2 give "1,3"; the ink and candidate lists
    // below keep the index counted from 0.
    targets += (targets.empty() ? "" : ",") + decimal(page + 1);
  }
  diagnostics["rasterized_pages"] = targets;
  diagnostics["target_pages"] = targets;
  diagnostics["rasterization_passes_per_page"] = "1";
  diagnostics["text_searchable_after"] = "none_on_rasterized_pages";
  diagnostics["image_fill_effective"] = "erased_by_strict_raster";
  if (run.unmarked) {
    run.unmarked->addTo(diagnostics);
  }
  // The first argument wins, so an entry the branch set replaces one of the same key from above.
  diagnostics = CombinedPipeline::mergeDiagnostics(step.branch.diagnostics, diagnostics);
  // Without records no pixel check ran, so the keys below, among them the "pass", must not appear.
  if (records.empty()) {
    return diagnostics;
  }
  std::string ink;
  std::string accepted;
  for (const PixelCheckRecord& record : records) {
    ink += (ink.empty() ? "p" : ",p") + decimal(record.page) + ":" +
           NumberText::fixed(record.ink_fraction, 4);
    // An acceptance that was never recorded counts as not accepted.
    if (record.candidate_accepted.value_or(false)) {
      accepted += (accepted.empty() ? "" : ",") + decimal(record.page);
    }
  }
  diagnostics["pixel_path"] = pixelPaths(records);
  diagnostics["pixel_fill"] = "white";
  diagnostics["pixel_check"] = "pass";
  diagnostics["pixel_ink_fraction"] = ink;
  if (!accepted.empty()) {
    diagnostics["candidate_found"] = accepted;
    diagnostics["candidate_accepted"] = accepted;
    diagnostics["candidate_source"] = "ink_search";
  }
  return diagnostics;
}

}  // namespace

CombinedPipelineResult CombinedPipeline::rasterizeAndVerify(const StrictStep& step,
                                                            const PipelineEngines& engines) {
  const RunValues& run = step.run;
  const StrictBranch& branch = step.branch;
  // A copy, since the reason and later notices are added for this run while the branch stays as it
  // was.
  std::vector<NotificationEvent> notices = branch.notices;
  if (branch.reasonCode && !hasNotice(notices, *branch.reasonCode)) {
    notices.push_back(
        NotificationCatalog::event(*branch.reasonCode, branch.reasonDetail.value_or("")));
  }

  // Both are working copies. The candidates change them together, so that a box painted on a page
  // is also a box the pixel check looks at.
  std::optional<StrictRedactor::BoxesByPage> runMap = branch.runMap;
  std::vector<OCRPixelPlan> plans = branch.plans;
  if (!branch.candidates.empty()) {
    plans = plansWithCandidate(run.input, plans, branch.candidates);
    if (!runMap) {
      runMap.emplace();
    }
    // The candidate is painted beside every run of its page.
    for (const auto& [page, candidate] : branch.candidates) {
      (*runMap)[page].push_back(candidate.candidateBox);
    }
  }
  // Turns an empty map into no map, so that the strict pass and the pixel proof, which both
  // receive it, see a single form of "no boxes".
  if (runMap && runMap->empty()) {
    runMap.reset();
  }

  try {
    // The Strict output, without a name until it is released (the Precision pass's output
    // is dropped with it); a blocked or failed step leaves nothing of it.
    const std::filesystem::path file = run.files.stageOutput();
    // The time taken covers the strict pass alone; the checks that follow are not part of the
    // reported figure.
    const Clock::time_point start = Clock::now();
    RunProgress::stage(RunProgress::Stage::strict);
    engines.strictCombined(run.input, file, run.termMap, run.selections, run.textStyle, run.barTone,
                           step.keepAnnotationsAndForms, strictDpi, runMap, run.readingAreas);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    RunProgress::stage(RunProgress::Stage::outputChecks);
    // Read once from the staged file and used twice: for the remaining term hits and for the
    // comparison of unmarked pages.
    const std::vector<std::string> strictTexts = engines.pageTexts(file);
    const std::int64_t hitsAfter = TermHits::count(run.termMap, strictTexts).total;
    const RegionVerificationResult check =
        engines.regionCheck(run.input, file, run.selections, run.report.pageCount);
    // Must come before the other fields of the check are used, because they tell nothing about a
    // file that did not open.
    if (!check.opened) {
      return strictFailure(run, notices, "Strict output could not be verified with PDFium.");
    }
    if (hitsAfter > 0) {
      return strictFailure(
          run, notices, "Strict output still contains " + decimal(hitsAfter) + " target hit(s).");
    }
    if (check.survivingChars > 0) {
      return strictFailure(run, notices, "Strict output still has text in a selected region.");
    }
    // Without input geometries there is nothing to compare against, so the answer of the region
    // check is not asked for.
    const bool geometryPreserved = run.inputGeometries.empty() || check.geometryPreserved;
    if (!geometryPreserved || !unmarkedPagesKept(run, strictTexts)) {
      return strictFailure(run, notices, "Strict output changed pages outside the marks.");
    }
    // Rasterized pages hold no text, but what the run keeps around them (annotations, forms,
    // other pages' resources) still must not hold a term.
    ResidueResult residue = engines.residueCheck(file, run.termMap);
    // Annotations and forms the user keeps may still hold a term, and would otherwise fail every
    // such run; residue anywhere else still does.
    if (step.keepAnnotationsAndForms) {
      residue = residue.withoutKeptContainers();
    }
    if (!residue.clean()) {
      return strictFailure(
          run, notices, "Strict output still holds target text at " + residuePlaces(residue) + ".");
    }

    std::vector<PixelCheckRecord> records;
    if (!plans.empty()) {
      RunProgress::stage(RunProgress::Stage::pixelChecks);
      const std::vector<PixelCheck> checks = engines.checkPixels(
          run.input, file, plans, run.textStyle,
          selectionRectsByPage(run.selections, run.inputGeometries), PixelGuard::defaultScale);
      // Made before the verdict, since the uncertain ending reports from these records too.
      records = Pipeline::pixelCheckRecords(checks, plans, branch.candidates);
      // A missing check counts as doubt as well: three plans with two checks end as uncertain even
      // if both passed.
      if (std::any_of(checks.begin(), checks.end(),
                      [](const PixelCheck& pixel) { return pixel.status == "uncertain"; }) ||
          checks.size() != plans.size()) {
        return uncertainOutcome(step, notices, records, elapsed, geometryPreserved);
      }
    }
    // The rebuilt pages hold no text to re-check: their pixels must show every mark. (After
    // the pixel checks, whose uncertain hits end in a candidate for the user to accept.)
    const OutputProof::Outcome proof = engines.pixelProof(proofRequest(run, file, runMap));
    // Taken before the verdict so that a failure record carries the proof's findings too.
    const Diagnostics proofKeys = OutputProof::diagnostics("pixel_proof", proof);
    if (!proof.passed()) {
      return strictFailure(
          run, notices,
          "Strict output shows ink its marks do not cover on " + proof.failures() + ".", proofKeys);
    }

    // The true stands for the unmarked pages, whose comparison above has already passed. Size and
    // record are taken from the staged file, so both must be done before the release below.
    RedactionSummary summary =
        strictSummary(run, elapsed, fileSize(file), true, geometryPreserved,
                      mergeDiagnostics(proofKeys, releasedDiagnostics(step, records)), records);
    const std::vector<PageCheckRecord> pageChecks = CombinedPipeline::pageChecks(
        run.inputPageTexts, run.termMap, run.selections, true, run.terms);
    const VerificationRecord record = RecordWriter::combinedRecord(
        run.input, file, run.report, summary, run.terms, run.termPages, run.selections,
        run.charactersBySelection, run.targetPages, branch.support, notices, pageChecks,
        step.keepAnnotationsAndForms, containerLeaks(file, run.terms));
    // Braced values are evaluated from left to right, so the release happens before the paths are
    // read.
    return {run.files.release(record), run.files.record, run.files.output, true};
  } catch (const PipelineError&) {
    throw;  // a location taken meanwhile: the run ends, having placed nothing
  } catch (const std::exception& error) {
    // Any other exception becomes a recorded failure with its message, so the caller gets a result
    // and not a throw.
    return strictFailure(run, notices, std::string("Strict processing failed: ") + error.what());
  }
}

// Common exit for each failed check: the record is made by the run's files, and the result carries
// no output and a false last value.
CombinedPipelineResult CombinedPipeline::strictFailure(const RunValues& run,
                                                       std::vector<NotificationEvent> notices,
                                                       const std::string& message,
                                                       const Diagnostics& diagnostics) {
  VerificationRecord record = run.files.refuseFailedStrictStep(
      run.input, run.report, std::move(notices), message, diagnostics);
  return {record, run.files.record, std::nullopt, false};
}

// Replaces the empty runs of a page by the accepted candidate. If run 0 has ink, runs 1 and 2 are
// empty and the candidate meets run 2, the plan ends with run 0 and the candidate, which takes the
// line of run 2. Pages without a candidate pass through unchanged, and a candidate on a page
// without a plan adds none.
std::vector<OCRPixelPlan> CombinedPipeline::plansWithCandidate(
    const std::filesystem::path& input,
    const std::vector<OCRPixelPlan>& plans,
    const AcceptedOCRCandidates& candidates) {
  std::vector<OCRPixelPlan> result;
  for (const OCRPixelPlan& plan : plans) {
    const auto candidate = candidates.find(plan.pageIndex);
    if (candidate == candidates.end()) {
      result.push_back(plan);
      continue;
    }
    OCRPixelPlan replaced = plan;
    // Runs and lines are parallel lists: each push to one below needs its push to the other.
    replaced.runs.clear();
    replaced.lines.clear();
    const std::optional<PixelGuard::Raster> raster =
        PixelGuard::renderPage(input, plan.pageIndex, PixelGuard::defaultScale);
    const Rect& candidateBox = candidate->second.candidateBox;
    std::optional<RunLine> candidateLine;
    for (std::size_t k = 0; k < plan.runs.size(); ++k) {
      const Rect& run = plan.runs[k];
      // The candidate lies on the line of the first run it meets.
      if (!candidateLine && !run.intersection(candidateBox).isNull()) {
        candidateLine = plan.lineOf(k);
      }
      std::optional<PixelGuard::Crop> crop;
      if (raster) {
        crop = PixelGuard::crop(*raster, run, PixelGuard::defaultScale);
      }
      // A run with ink of its own stays checked; only the empty ones give way.
      if (!raster || (crop && PixelGuard::inkFraction(*crop) >= PixelGuard::minimumInk)) {
        replaced.runs.push_back(run);
        replaced.lines.push_back(plan.lineOf(k));
      }
    }
    replaced.runs.push_back(candidateBox);
    // A candidate that meets no run gets a default line.
    replaced.lines.push_back(candidateLine.value_or(RunLine{}));
    result.push_back(std::move(replaced));
  }
  return result;
}

// Maps each selection to an upright box around its points on the page, grouped by page. Pages
// without a usable selection have no entry.
std::map<std::int64_t, std::vector<Rect>> CombinedPipeline::selectionRectsByPage(
    const std::vector<RegionSelection>& selections,
    const std::vector<PDFPageGeometry>& geometries) {
  std::map<std::int64_t, std::vector<Rect>> boxes;
  for (const RegionSelection& selection : selections) {
    // The negative test comes first because the index is cast to an unsigned type below. With no
    // geometries every selection is skipped.
    if (selection.pageIndex < 0 ||
        selection.pageIndex >= static_cast<std::int64_t>(geometries.size())) {
      continue;
    }
    const PDFPageGeometry& g = geometries[static_cast<std::size_t>(selection.pageIndex)];
    const std::vector<Point> points =
        PageGeometry(boxOf(g.media), boxOf(g.crop), g.rotate).pagePoints(selection);
    const Rect around = Rect::around(points);
    // A box without width or height covers no pixels and is left out.
    if (around.width > 0 && around.height > 0) {
      boxes[selection.pageIndex].push_back(around);
    }
  }
  return boxes;
}

// Lays the pairs over the diagnostics, with the pairs winning: {a: 1} over {a: 2, b: 3} gives {a:
// 1, b: 3}. Swapping the arguments would change which value is recorded.
CombinedPipeline::Diagnostics CombinedPipeline::mergeDiagnostics(const Diagnostics& pairs,
                                                                 Diagnostics diagnostics) {
  for (const auto& [key, value] : pairs) {
    diagnostics[key] = value;
  }
  return diagnostics;
}

}  // namespace velkano
