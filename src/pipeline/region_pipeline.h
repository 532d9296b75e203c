#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/notification_event.h"
#include "model/preflight_report.h"
#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "model/verification_record.h"
#include "pipeline/pipeline_engines.h"
#include "pipeline/run_files.h"
#include "pipeline/unmarked_baseline.h"
#include "platform/uuid.h"
#include "region/region_redaction_results.h"

namespace velkano {

// How a region-only export ended. `outputURL` is set only when a proven output was released.
struct RegionPipelineResult {
  VerificationRecord record;
  std::filesystem::path recordURL;
  std::optional<std::filesystem::path> outputURL;
  bool usedStrict = false;  // the released output came from the Strict step
};

// The export run for drawn regions without search terms: the Precision region pass, its
// proof with PDFium and the size guard, and Strict rasterization of the selected pages
// wherever Precision cannot be proven. Every run that gets past its first checks leaves a
// verification record beside the output: a region record for a released output, a refused
// record otherwise.
struct RegionPipeline {
  // What a failed Precision attempt hands to the Strict step.
  struct StrictRequest {
    std::string reasonCode;                 // the record's "strict_reason"
    std::optional<std::string> noticeCode;  // a notification-catalog code
    std::string message;                    // support detail and notice detail
    std::map<std::string, std::string> diagnostics;

    friend bool operator==(const StrictRequest&, const StrictRequest&) = default;
  };

  // The values of one run that its steps share.
  struct RunValues {
    std::filesystem::path input;
    RunFiles files;                           // output, record location, staged output
    std::vector<RegionSelection> selections;  // the usable ones, in their order
    std::vector<std::int64_t> selectedPages;  // their distinct pages, ascending
    PreflightReport report;
    std::int64_t charactersBefore = 0;  // characters inside the selections in the input
    std::map<UUID, std::int64_t> charactersBySelection;
    TextRedactionStyle textStyle = TextRedactionStyle::remove;
    BarTone barTone = BarTone::black;
    ImageFillColor imageFill = ImageFillColor::black;
    bool keepAnnotationsAndForms = false;
    // What the pages without a selection must read in an output, and the layers every
    // output loses; absent: read from the input when a check needs it, no layers named.
    std::optional<UnmarkedBaseline> unmarked;
  };

  // Everything the Strict step needs.
  struct StrictStep {
    RunValues run;
    StrictRequest request;
  };

  // Rasterization resolution of the Strict step.
  static constexpr double strictDpi = 200;

  // The run (nothing it writes has a name until it releases its files, RunFiles). Throws
  // PipelineError::locationTaken when something is at `output` or at its record location
  // (unless `replaceRecord`, which only the candidate run sets over its blocked record),
  // before the run or when it would release its files, RegionRedactorError::emptySelection when no
  // selection is usable, RedactionError::noTargetPages when no usable selection lies on a page of
  // the document (in all three cases nothing is written), and the error of a record write that even
  // the refused record could not survive.
  static RegionPipelineResult run(const std::filesystem::path& input,
                                  const std::filesystem::path& output,
                                  const std::vector<RegionSelection>& selections,
                                  TextRedactionStyle textStyle,
                                  BarTone barTone,
                                  ImageFillColor imageFill,
                                  bool keepAnnotationsAndForms,
                                  bool replaceRecord = false,
                                  const PipelineEngines& engines = PipelineEngines::standard());

  // The Strict step: rasterizes the selected pages into a staged output
  // (RunFiles::stageOutput), proves the result and releases it with its region record; ends
  // in strictFailure when any of that fails. Throws only when the refused record of its
  // failure cannot be written, and PipelineError::locationTaken when a location was taken
  // meanwhile.
  static RegionPipelineResult rasterizeAndVerify(
      StrictStep step,
      const PipelineEngines& engines = PipelineEngines::standard());

  // Ends a failed Strict step: drops the staged output and writes a refused record
  // ("strict_failed", `message`, `diagnostics` added). Throws when that record cannot be
  // written.
  static RegionPipelineResult strictFailure(
      const RunValues& run,
      std::vector<NotificationEvent> notices,
      const std::string& message,
      const std::map<std::string, std::string>& diagnostics = {});

  // Whether every page without a selection kept its PDFium text (as the scrub's strip of
  // optional content leaves the input, UnmarkedBaseline) and the output has the expected
  // number of pages.
  static bool unmarkedPagesPreserved(const std::filesystem::path& input,
                                     const std::filesystem::path& output,
                                     const std::vector<std::int64_t>& selectedPages,
                                     std::int64_t expectedPageCount,
                                     const PipelineEngines& engines = PipelineEngines::standard());
  // The same against given texts of the input, one per page (UnmarkedBaseline::texts).
  static bool unmarkedPagesPreserved(const std::vector<std::string>& baseline,
                                     const std::filesystem::path& output,
                                     const std::vector<std::int64_t>& selectedPages,
                                     std::int64_t expectedPageCount,
                                     const PipelineEngines& engines = PipelineEngines::standard());

  // The characters of the selected pages' `inputTexts` (one per page, as the scrub leaves
  // them: UnmarkedBaseline::texts) that `outputTexts` lack beyond what the selections took,
  // and on `clearedPages` the invisible text layer (CombinedPipeline::charactersLost).
  static std::int64_t charactersLost(const RunValues& run,
                                     const std::vector<std::string>& inputTexts,
                                     const std::vector<std::string>& outputTexts,
                                     const std::vector<std::int64_t>& clearedPages);

  // The given selections without the unusable ones (`included` is not consulted).
  static std::vector<RegionSelection> usableSelections(
      const std::vector<RegionSelection>& selections);
  // The distinct pages of the selections, ascending.
  static std::vector<std::int64_t> selectedPages(const std::vector<RegionSelection>& selections);

  // The requests of the Precision attempt.
  static StrictRequest passRequest(const RunValues& run, const RegionRedactionResult& pass);
  static StrictRequest residualRequest(const RunValues& run, const RegionRedactionResult& pass);
  // An output whose selected pages lost text outside the selections.
  static StrictRequest textLostRequest(const RunValues& run, const RegionRedactionResult& pass);
  // An output whose page boxes or rotation changed (`geometry`), or whose pages without a
  // selection changed their text.
  static StrictRequest changedPagesRequest(const RunValues& run,
                                           const RegionRedactionResult& pass,
                                           bool geometry);
  static StrictRequest sizeLimitRequest(const RunValues& run,
                                        const RegionRedactionResult& pass,
                                        const std::string& message);
  static StrictRequest precisionFailedRequest(const RunValues& run, const std::string& description);

  // The record diagnostics of a Precision success.
  static std::map<std::string, std::string> precisionDiagnostics(const RunValues& run,
                                                                 const RegionRedactionResult& pass,
                                                                 std::int64_t survivingChars);
  // The record diagnostics of a Strict success.
  static std::map<std::string, std::string> strictDiagnostics(const RunValues& run,
                                                              const StrictRequest& request);
};

}  // namespace velkano
