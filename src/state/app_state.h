#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cleanup_inspector.h"
#include "analysis/document_audit.h"
#include "analysis/term_scanner.h"
#include "model/notification_event.h"
#include "model/preflight_report.h"
#include "model/redaction_style.h"
#include "model/selection_store.h"
#include "model/verification_record.h"
#include "platform/app_info.h"
#include "platform/run_progress.h"
#include "platform/scheduled_task.h"
#include "platform/uuid.h"
#include "state/app_services.h"
#include "state/canvas_tool.h"
#include "state/export_block.h"
#include "state/export_plan.h"
#include "state/file_stamp.h"
#include "state/hit_selection_key.h"
#include "state/plan_runners.h"
#include "state/published.h"
#include "state/region_tool.h"
#include "state/search_term.h"

namespace velkano {

// The application's one state object: the open document and what was learnt about it, the
// search terms with their hits and counts, the drawn regions, styles and tools, progress and
// status. The windows observe `willChange` and read and write the published members; every
// operation runs on the main queue. Construction restores the saved terms, counts and last
// input (analysing that file fully) before anything is shown.
class AppState {
 public:
  using Path = std::filesystem::path;

  static constexpr std::string_view searchTermsKey = "velkano.searchTerms.v1";
  static constexpr std::string_view matchCountsKey = "velkano.termMatchCounts.v1";
  static constexpr std::int64_t rescanDelayMilliseconds = 250;
  // The build's copyright notice (a build setting).
  static constexpr std::string_view copyrightNotice = build_info::copyrightNotice;

  explicit AppState(AppServices services);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // Cancels a rescan still waiting. A run still going is not waited for: its completion
  // finds the state gone and changes nothing (the object normally lives as long as the
  // process; the windows' Quit waits for a run first).
  ~AppState();

  // Fired before any published member below changes.
  ChangeSignal willChange;

  // Published members, in declaration order.
  Published<std::optional<Path>> inputURL{willChange, std::nullopt};
  Published<std::optional<Path>> outputURL{willChange, std::nullopt};
  Published<std::optional<Path>> recordURL{willChange, std::nullopt};
  Published<std::optional<PreflightReport>> preflight{willChange, std::nullopt};
  Published<std::optional<DocumentAudit>> audit{willChange, std::nullopt};
  Published<std::vector<NotificationEvent>> notifications{willChange, {}};
  Published<std::string> status{willChange, "Import a PDF to begin."};
  // Saved after every store.
  Published<std::vector<SearchTerm>> searchTerms{willChange, {}};
  Published<std::map<std::string, std::int64_t>> termMatchCounts{willChange, {}};
  Published<bool> resultsSheetPresented{willChange, false};
  Published<std::vector<TermHit>> termHits{willChange, {}};
  Published<std::set<UUID>> selectedHitIDs{willChange, {}};
  Published<std::optional<UUID>> focusedHitID{willChange, std::nullopt};
  Published<bool> canSearchSelection{willChange, false};
  Published<bool> canRedactSelection{willChange, false};
  Published<std::int64_t> searchSelectionRequest{willChange, 0};
  Published<std::int64_t> redactSelectionRequest{willChange, 0};
  Published<std::int64_t> previewPage{willChange, 0};
  Published<std::vector<std::int64_t>> pageTextCounts{willChange, {}};
  Published<std::set<std::int64_t>> scannedPages{willChange, {}};
  Published<std::optional<VerificationRecord>> lastRecord{willChange, std::nullopt};
  Published<std::optional<ExportBlock>> exportBlock{willChange, std::nullopt};
  Published<std::string> progressStep{willChange, ""};
  Published<double> progressValue{willChange, 0.0};
  // Where a run that walks pages is: "page <n> of <N>"; empty otherwise.
  Published<std::string> progressDetail{willChange, ""};
  Published<std::optional<std::int64_t>> jumpRequest{willChange, std::nullopt};
  Published<bool> isRunning{willChange, false};
  Published<CanvasTool> canvasTool{willChange, CanvasTool::text};
  Published<TextRedactionStyle> textStyle{willChange, TextRedactionStyle::remove};
  Published<ImageFillColor> imageFill{willChange, ImageFillColor::black};
  Published<BarTone> barTone{willChange, BarTone::black};
  // Created with the object and never replaced; it announces its own changes.
  SelectionStore selectionStore;
  Published<RegionTool> regionTool{willChange, RegionTool::rectangle};
  Published<bool> snapToText{willChange, true};
  Published<std::optional<Path>> regionPreviewURL{willChange, std::nullopt};
  Published<bool> canvasEscapeEnabled{willChange, true};
  Published<std::string> regionPreviewMode{willChange, ""};
  Published<std::int64_t> pageCount{willChange, 0};
  Published<std::map<std::string, std::string>> lastTermLabels{willChange, {}};
  // Why the last export writes elsewhere than the name chosen in the save panel (that name
  // or its record was taken); empty when it writes there. Set when an export starts.
  Published<std::string> outputNameNote{willChange, ""};

  // Plain fields, not observed.
  std::optional<Path> scopedURL;
  std::optional<Path> previewRecordURL;
  std::optional<Path> previewTempURL;
  std::optional<ScheduledTask> scanTask;
  bool didScanOnce = false;
  std::optional<Path> pendingOutputURL;
  std::optional<DocumentExportPlan> pendingPlan;
  bool pendingKeepAnnotationsAndForms = false;
  // The block finishExport made for the pending export, and its record file as it was then:
  // a candidate is accepted only for that block, over that record.
  std::optional<UUID> pendingBlockID;
  std::optional<FileStamp> pendingRecordStamp;
  // The export runs plans are executed with.
  PlanRunners runners = PlanRunners::standard();

  // Derived values.
  // Enabled, non-blank texts in list order, each once (SearchTerm::sameText); a text is kept
  // as typed, untrimmed.
  std::vector<std::string> activeTerms() const;
  std::int64_t activeTermCount() const;
  std::int64_t distinctTermCount() const;
  std::int64_t matchCount(std::string_view term) const;
  bool hasSelectedHits() const;
  bool isMostlyScanned() const;
  bool isScannedPage(std::int64_t page) const;
  // The build's version, "1.0.0" when it has none.
  static std::string appVersion();

  // Saving.
  void saveSearchTerms();
  void saveMatchCounts();
  // The numeric entries of a stored dictionary, reals truncated toward zero, booleans as 1
  // or 0; other entries are dropped.
  static std::map<std::string, std::int64_t> decodeMatchCounts(const nlohmann::json& stored);

  // Documents and scans.
  void openDocument();
  void rescan(bool preserveSelection = false, const std::optional<std::string>& newTerm = {});
  void scheduleRescan();
  void detectScannedPages(const Path& url);
  // "<text> <n> match(es)" per text, n counted in termHits.
  std::vector<std::string> termMatchLabels(const std::vector<std::string>& texts) const;
  void discardPreview();

  // Term editing and hit selection.
  void addTerm(std::string_view text);
  void renameTerm(const UUID& id, std::string text);
  void addBlankTerm();
  void removeTerm(const UUID& id);
  void setTermEnabled(const UUID& id, bool enabled);
  void setAllTermsEnabled(bool enabled);
  bool allTermsDisabled() const;
  bool allHitsSelected(std::string_view term, std::int64_t page) const;
  void setHitsSelected(std::string_view term, std::int64_t page, bool selected);
  void requestJump(std::int64_t page);
  void revealOutput();
  void revealRecord();

  // Export.
  struct ScopeConfirmation {
    bool confirmed = false;
    bool keepAnnotationsAndForms = false;
  };
  DocumentExportPlan buildExportPlan() const;
  // "The name you chose, <chosen>, was taken; <used> was used instead." (file names only).
  static std::string takenNameNote(const Path& chosen, const Path& used);
  // "term-<n>" -> term text, numbered by first appearance in the plan.
  static std::map<std::string, std::string> termLabels(const DocumentExportPlan& plan);
  // The Export action.
  void exportRedacted();
  ScopeConfirmation confirmExportScope(const DocumentExportPlan& plan,
                                       const ExportCleanupScope& scope);
  // Runs a plan; touches no application state and may run on any thread. Throws what the
  // run throws, and RedactionError::noTargetPages for a plan without pages.
  static PlanExecutionResult executePlan(const DocumentExportPlan& plan,
                                         const Path& input,
                                         const Path& output,
                                         const std::optional<PlanCandidate>& candidate,
                                         TextRedactionStyle textStyle,
                                         BarTone barTone,
                                         ImageFillColor imageFill,
                                         bool keepAnnotationsAndForms,
                                         const PlanRunners& runners = PlanRunners::standard());
  // The pages the diagnostics entry "text_layer_cleared_pages" lists.
  static std::set<std::int64_t> diagnosticClearedPages(const VerificationRecord& record);
  static std::vector<PageCheckRecord> planPageChecks(const DocumentExportPlan& plan,
                                                     const Path& input,
                                                     bool rasterized,
                                                     const std::set<std::int64_t>& clearedPages);

  // The end of an export or candidate run.
  void finishExport(const PlanExecutionResult& result);
  // The uncertain pixel checks of the record as block items; publishes them as a new block.
  std::vector<ExportBlockItem> exportBlockItems(const VerificationRecord& record);
  void switchToBoxTool(std::int64_t page);
  // Re-runs the pending export with the candidate area of one of its block items.
  void applyCandidate(std::int64_t page, const std::optional<Rect>& hitBox, const Rect& candidate);

  // Preview.
  void generatePreview();
  void exitPreview();

  // The record of the last export, taken away.
  void copyRecordSummary();
  void exportReceipt();

 private:
  // Starts the two-task run of a plan; `done` gets the result on the main queue, `failed`
  // the error's description.
  void startRun(DocumentExportPlan plan,
                Path input,
                Path output,
                std::optional<PlanCandidate> candidate,
                bool keepAnnotationsAndForms,
                std::optional<std::string> progressStepFirst,
                std::function<void(PlanExecutionResult)> done,
                std::function<void(std::string)> failed);
  // A report of the running export, on the main queue: its stage as the step, the page as
  // the detail, the value moved on within the stage's share (never back).
  void applyRunProgress(const RunProgress::Report& report);
  // For a file the preflight refuses: its one refusal notice and sentence in the status line,
  // and true (an export or preview then stops before any dialog).
  bool refuseAtOnce();
  // lastRecord, else the record file at recordURL decoded.
  std::optional<VerificationRecord> lookUpRecord() const;

  void restoreSavedState();
  // Page count, preflight, audit and scanned pages of the input.
  void analyse(const Path& url);
  void revealInFileManager(const std::optional<Path>& location);
  // Asks the file manager to show the file, on the background runner; when nothing opens the
  // status says so (after `statusBefore`, the sentence it then continues).
  void showInFileManager(const Path& file, std::string statusBefore);
  // Position of the first term with the id.
  std::optional<std::size_t> termIndex(const UUID& id) const;
  std::vector<UUID> groupIDs(std::string_view term, std::int64_t page) const;

  AppServices services_;
  // Shared, weakly, with the main-queue tasks of a run: a task that finds it expired belongs
  // to a state that is gone and does nothing.
  std::shared_ptr<const bool> liveness_ = std::make_shared<const bool>(true);
};

}  // namespace velkano
