#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/residue_check.h"
#include "model/notification_event.h"
#include "model/preflight_report.h"
#include "model/redaction_style.h"
#include "model/redaction_summary.h"
#include "model/region_selection.h"
#include "model/support.h"
#include "model/verification_record.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/output_verification.h"
#include "pipeline/pipeline_engines.h"
#include "pipeline/run_files.h"
#include "pipeline/unmarked_baseline.h"
#include "platform/geometry.h"
#include "platform/uuid.h"
#include "raster/ocr_pixel_plan.h"
#include "raster/strict_redactor.h"
#include "record/accepted_ocr_candidate.h"
#include "record/record_writer.h"
#include "record/term_hits.h"
#include "region/region_redaction_results.h"

namespace velkano {

// The growth check of a Precision output: growth = max(0, output - retained) - input; too
// large when the input has at least one byte, growth / input > 0.25 and growth > 65,536.
struct SizeGuard {
  static constexpr double maximumRatio = 0.25;
  static constexpr std::int64_t maximumGrowthBytes = 65536;

  std::int64_t inputBytes = 0;
  std::int64_t outputBytes = 0;
  std::int64_t retainedBytes = 0;
  std::int64_t growth = 0;  // may be negative
  double ratio = 0;         // growth / input; 0 for an empty input
  bool tooLarge = false;
  // Set only when too large: "size delta +31.0% (+70000 bytes)" for the support verdict,
  // "size delta +31.0%" for the Strict reason.
  std::string supportDetail;
  std::string strictDetail;
  friend bool operator==(const SizeGuard&, const SizeGuard&) = default;
};

// How a combined export ended. `outputURL` is set only when a proven output was released.
struct CombinedPipelineResult {
  VerificationRecord record;
  std::filesystem::path recordURL;
  std::optional<std::filesystem::path> outputURL;
  bool usedStrict = false;  // the released output or the uncertain outcome came from Strict
};

// The export run for search terms, with or without drawn regions, and its checks and
// figures. The checks and figures are stateless and never throw.
struct CombinedPipeline {
  using Diagnostics = std::map<std::string, std::string>;

  // The run. Nothing it writes has a name until it releases its files (RunFiles): a killed
  // run leaves nothing. Throws PipelineError::locationTaken when something is at `output`
  // or at its record location (unless `replaceRecord`, set only over a blocked record of
  // the same export), before the run or when it would release its files (then having
  // placed nothing), RedactionError::noTargetPages when nothing of the request lies on a page of
  // the document (nothing is written in either case), whatever the region-only run throws
  // when no term is left, and the error of a record write that even the refused record
  // could not survive.
  static CombinedPipelineResult run(const std::filesystem::path& input,
                                    const std::filesystem::path& output,
                                    const TermHits::TermMap& termMap,
                                    const std::vector<RegionSelection>& selections,
                                    TextRedactionStyle textStyle,
                                    BarTone barTone,
                                    ImageFillColor imageFill,
                                    bool keepAnnotationsAndForms,
                                    bool replaceRecord = false,
                                    const PipelineEngines& engines = PipelineEngines::standard());

  // The re-run of a blocked export with the accepted ink-search candidate of
  // `candidatePage` (`candidateBox` painted and checked in place of the failing hit boxes,
  // `hitBox` the box the pixel check measured; PDF points of that page). Replaces the
  // blocked export's record at the record location; gives way to `run` (replacing the
  // record too) when that page has no OCR-layer hit over an image. Throws as `run`.
  static CombinedPipelineResult runAcceptedCandidate(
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
      const PipelineEngines& engines = PipelineEngines::standard());

  // --- Preparation ---

  // The terms of the map in page order and list order, each once, empty texts skipped.
  static std::vector<std::string> distinctTerms(const TermHits::TermMap& termMap);
  // The map without empty texts and without pages left with no term.
  static TermHits::TermMap nonEmptyPageTerms(const TermHits::TermMap& termMap);
  // The selections' pages in selection order, duplicates kept.
  static std::vector<std::int64_t> selectionPages(const std::vector<RegionSelection>& selections);
  // The entries and selections on pages 0 <= page < the report's page count.
  static TermHits::TermMap pageTermsInRange(const TermHits::TermMap& termMap,
                                            const PreflightReport& report);
  static std::vector<RegionSelection> selectionsInRange(
      const std::vector<RegionSelection>& selections,
      const PreflightReport& report);
  // The selections that are included and usable, in their order.
  static std::vector<RegionSelection> usableSelections(
      const std::vector<RegionSelection>& selections);

  // --- The Strict step ---

  // What every Strict step of one run receives, built once per run.
  struct RunValues {
    std::filesystem::path input;
    RunFiles files;                  // output, record location, the staged output
    std::vector<std::string> terms;  // distinct
    TermHits::TermMap termMap;       // valid
    std::vector<std::int64_t> termPages;
    std::vector<RegionSelection> selections;  // valid
    std::vector<std::int64_t> targetPages;
    PreflightReport report;
    std::int64_t hitsBefore = 0;
    TermHits::CountMap termHits;
    std::int64_t charactersBefore = 0;
    std::map<UUID, std::int64_t> charactersBySelection;
    MarkedLosses markedLosses;  // what the marked pages may lose beside their hits
    std::vector<std::string> inputPageTexts;
    OutputProof::GlyphBoxes hitGlyphs;  // read with the page texts, for the pixel proof
    std::vector<PDFPageGeometry> inputGeometries;
    // What the pages no mark touches must read in an output, and the layers every output
    // loses; absent: the input page texts, and no layers named.
    std::optional<UnmarkedBaseline> unmarked;
    // Where our own decoding of the input places the terms on the pages whose two readings
    // part (InputReading), painted by every Strict step beside the hits; those pages are term
    // pages of the run. `readingDetail` says how they part ("" when they never do).
    StrictRedactor::QuadsByPage readingAreas;
    std::string readingDetail;
    TextRedactionStyle textStyle = TextRedactionStyle::remove;
    BarTone barTone = BarTone::black;
    ImageFillColor imageFill = ImageFillColor::black;

    // The texts the unmarked pages are compared with.
    const std::vector<std::string>& unmarkedTexts() const {
      return unmarked ? unmarked->texts : inputPageTexts;
    }
  };
  // A branch's own values.
  struct StrictBranch {
    Support support;  // the verdict a released output's record carries
    std::vector<NotificationEvent> notices;
    std::optional<std::string> reasonCode;  // a notification-catalog code
    std::optional<std::string> reasonDetail;
    Diagnostics diagnostics;                            // handed over; win over the step's own
    std::optional<StrictRedactor::BoxesByPage> runMap;  // OCR plan runs by page
    std::vector<OCRPixelPlan> plans;
    AcceptedOCRCandidates candidates;
  };
  struct StrictStep {
    RunValues run;
    StrictBranch branch;
    bool keepAnnotationsAndForms = false;
  };

  // Rasterization resolution of the Strict step.
  static constexpr double strictDpi = 200;

  // Rasterizes the target pages into a staged output (RunFiles::stageOutput), proves the
  // result with PDFium and the pixel checks, then releases it with its record; ends in the
  // uncertain outcome (no output) when a pixel check cannot prove removal and in strictFailure on
  // any other failure. Throws only when the refused record of a failure cannot be written, and
  // PipelineError::locationTaken when a location was taken meanwhile.
  static CombinedPipelineResult rasterizeAndVerify(
      const StrictStep& step,
      const PipelineEngines& engines = PipelineEngines::standard());

  // Ends a failed Strict step: drops the staged output and writes a refused record
  // ("strict_failed", `message`, `diagnostics` added). Throws when that record cannot be
  // written.
  static CombinedPipelineResult strictFailure(const RunValues& run,
                                              std::vector<NotificationEvent> notices,
                                              const std::string& message,
                                              const Diagnostics& diagnostics = {});

  // The plans with each accepted candidate in place of the failing boxes of its page: the
  // runs that hold no ink in the input's render give way to the candidate box, the others
  // stay. A page that cannot be rendered keeps every run beside the candidate.
  static std::vector<OCRPixelPlan> plansWithCandidate(const std::filesystem::path& input,
                                                      const std::vector<OCRPixelPlan>& plans,
                                                      const AcceptedOCRCandidates& candidates);

  // Page -> the page-space bounding boxes of the selections (degenerate ones and pages
  // beyond `geometries` dropped).
  static std::map<std::int64_t, std::vector<Rect>> selectionRectsByPage(
      const std::vector<RegionSelection>& selections,
      const std::vector<PDFPageGeometry>& geometries);

  // `diagnostics` with every pair set, the pair's value winning.
  static Diagnostics mergeDiagnostics(const Diagnostics& pairs, Diagnostics diagnostics);

  // Re-reads `output` with PDFium once (the text of every page, the character boxes of the
  // selections' pages only) and its page boxes with qpdf. `inputPageTexts` are the texts
  // the pages outside `targetPages` must keep (RunValues::unmarkedTexts: the input's as the
  // scrub leaves them) and `inputGeometries` PDFiumVerifier::pageGeometries of the input;
  // `termMap` and `selections` the run's valid ones; `targetPages` every page the run marks.
  // On every target page the output's text must be the input's with the hits of the page's
  // terms taken out (CharacterTally, white space aside), less what `markedLosses` allows the
  // page; what it lacks beyond that is `charactersLost`.
  static OutputVerification verifyOutput(const std::filesystem::path& output,
                                         const std::vector<std::string>& inputPageTexts,
                                         const std::vector<PDFPageGeometry>& inputGeometries,
                                         std::int64_t preflightPageCount,
                                         const TermHits::TermMap& termMap,
                                         const std::vector<RegionSelection>& selections,
                                         const std::vector<std::int64_t>& targetPages,
                                         const MarkedLosses& markedLosses = {});

  // The characters of `before` outside the occurrences of `terms` and outside what `loss`
  // holds that `after` lacks (white space aside, CharacterTally).
  static std::int64_t charactersLost(const std::string& before,
                                     const std::string& after,
                                     const std::vector<std::string>& terms,
                                     const MarkedLoss& loss);
  // What the marks may take from `input`'s marked pages beside the hits: the text of the
  // sequences whose properties spell a term (PDFiumTextParts::spellingTerms) and the
  // characters whose ink meets a selection (RegionVerification::textNearSelections).
  static MarkedLosses markedLosses(const std::filesystem::path& input,
                                   const TermHits::TermMap& termMap,
                                   const std::vector<RegionSelection>& selections);
  // `losses` with the invisible text of `input`'s pages in `clearedPages`
  // (PDFiumTextParts::invisible): the layers the pass cleared (RegionRedactionResult::
  // textLayerClearedPages). Reads nothing when there are none.
  static MarkedLosses withClearedLayers(MarkedLosses losses,
                                        const std::filesystem::path& input,
                                        const std::vector<std::int64_t>& clearedPages);

  // The file's size in bytes, links followed; 0 when it cannot be read.
  static std::int64_t fileSize(const std::filesystem::path& location);

  // The size guard of a Precision output (the region-only run uses it too).
  static SizeGuard sizeGuard(std::int64_t inputBytes,
                             std::int64_t outputBytes,
                             std::int64_t retainedImageBytes);

  // Places in the released file's containers (annotations, form fields, document
  // information) where one of `terms` still stands, whether or not the run kept them: a
  // place the scrub missed counts too. 0 for a file qpdf cannot open.
  static std::int64_t containerLeaks(const std::filesystem::path& output,
                                     const std::vector<std::string>& terms);

  // The residue check of an output, after the other checks: the places (object and kind,
  // never the term) where a term of `termMap` still stands, as one diagnostics text.
  static ResidueResult residueCheck(const std::filesystem::path& output,
                                    const TermHits::TermMap& termMap);
  static std::string residuePlaces(const ResidueResult& residue);

  // The figures of a combined run that become its record's diagnostics.
  struct RecordParameters {
    std::string pipeline;  // "precision-combined" or "strict-combined"
    std::vector<std::string> terms;
    std::vector<std::int64_t> termPages;  // 0-based
    std::vector<RegionSelection> selections;
    std::int64_t hitsBefore = 0;
    std::int64_t charactersBefore = 0;
    std::int64_t removedGlyphs = 0;
    std::int64_t imagesRedacted = 0;
    std::vector<std::string> unsupportedImages;
    std::int64_t retainedImageBytes = 0;
    std::vector<std::string> warnings;
    std::int64_t streamReplacements = 0;
    std::int64_t formReplacements = 0;
    std::int64_t documentWrites = 0;
    std::int64_t overlayBoxes = 0;
    std::int64_t hitsAfter = 0;
    std::int64_t charactersAfter = 0;
    TextRedactionStyle textStyle = TextRedactionStyle::remove;
    ImageFillColor imageFill = ImageFillColor::black;
  };
  // The 16 diagnostics keys of a combined run.
  static Diagnostics recordParameters(const RecordParameters& parameters);

  // One record per page of the term map or of the selections, ascending: the hits each term
  // had there in the input ("term-<n>" by its first position in `distinctTerms`), the region
  // rule ids of the page's selections, and `rasterized`. `inputPageTexts` are the input's
  // PDFium page texts.
  static std::vector<PageCheckRecord> pageChecks(const std::vector<std::string>& inputPageTexts,
                                                 const TermHits::TermMap& termMap,
                                                 const std::vector<RegionSelection>& selections,
                                                 bool rasterized,
                                                 const std::vector<std::string>& distinctTerms);
  // The same with the input's page texts read from `input`.
  static std::vector<PageCheckRecord> pageChecks(const std::filesystem::path& input,
                                                 const TermHits::TermMap& termMap,
                                                 const std::vector<RegionSelection>& selections,
                                                 bool rasterized,
                                                 const std::vector<std::string>& distinctTerms);

  // What a combined run knows once its Precision output passed verifyOutput and the size
  // guard.
  struct PrecisionRun {
    std::filesystem::path input;
    std::filesystem::path output;
    PreflightReport preflight;
    std::vector<std::string> terms;  // distinct, in the run's order
    std::vector<std::int64_t> termPages;
    TermHits::TermMap termMap;                // valid
    std::vector<RegionSelection> selections;  // valid
    std::vector<std::int64_t> targetPages;
    std::vector<std::string> inputPageTexts;
    std::int64_t hitsBefore = 0;        // search-term hits in the input
    std::int64_t charactersBefore = 0;  // characters inside the selections in the input
    TermHits::CountMap termHits;        // per term, in the input
    std::map<UUID, std::int64_t> charactersBySelection;
    CombinedRedactionResult pass;
    double elapsed = 0;  // seconds of the Precision pass
    SizeGuard size;
    OutputVerification verification;
    TextRedactionStyle textStyle = TextRedactionStyle::remove;
    BarTone barTone = BarTone::black;
    ImageFillColor imageFill = ImageFillColor::black;
    bool keepContainers = false;
    std::int64_t containerLeaks = 0;  // containerLeaks(output, terms)
    std::int64_t residueObjects = 0;  // objects the residue check searched
    Diagnostics pixelProof;           // the pixel proof's keys (OutputProof::diagnostics)
    UnmarkedBaseline unmarked;        // names the layers the output lost
  };
  struct PrecisionRecord {
    RedactionSummary summary;
    std::vector<PageCheckRecord> pageChecks;
    VerificationRecord record;
  };
  // The figures, page checks and record of a successful Precision run.
  static PrecisionRecord precisionRecord(
      const PrecisionRun& run,
      RecordWriter::Clock::time_point now = RecordWriter::Clock::now());
};

}  // namespace velkano
