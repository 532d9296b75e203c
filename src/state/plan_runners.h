#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "platform/geometry.h"
#include "state/export_plan.h"

namespace velkano {

// The area a re-check applies instead of a text-layer hit box, in PDF points of its page.
struct PlanCandidate {
  std::int64_t page = 0;  // 0-based
  Rect candidateBox;
  Rect hitBox;

  friend bool operator==(const PlanCandidate&, const PlanCandidate&) = default;
};

// A test seam of the export worker: it aborts itself at this point of its run, as a crash
// inside a library would end it: before the run, once the pass has written its output, or
// once the release has placed the record and not yet the output. Only a run made by
// PlanRunners::inWorker asks for it; no document can.
enum class WorkerTestAbort { none, atStart, afterPass, afterRecordPlaced };

// The two export runs a plan is executed with: the combined run (which hands a plan without
// terms to the region-only run) and the accepted-candidate run. Replaceable so that tests can
// hand back chosen results; `standard` gives the real runs, each in a worker process.
struct PlanRunners {
  using Path = std::filesystem::path;
  using TermMap = std::map<std::int64_t, std::vector<std::string>>;
  using Run = std::function<PlanExecutionResult(const Path& input,
                                                const Path& output,
                                                const TermMap& termMap,
                                                const std::vector<RegionSelection>& selections,
                                                TextRedactionStyle textStyle,
                                                BarTone barTone,
                                                ImageFillColor imageFill,
                                                bool keepAnnotationsAndForms)>;
  using RunAcceptedCandidate =
      std::function<PlanExecutionResult(const Path& input,
                                        const Path& output,
                                        const TermMap& termMap,
                                        const std::vector<RegionSelection>& selections,
                                        std::int64_t candidatePage,
                                        TextRedactionStyle textStyle,
                                        const Rect& candidateBox,
                                        const Rect& hitBox,
                                        BarTone barTone,
                                        ImageFillColor imageFill,
                                        bool keepAnnotationsAndForms)>;

  Run run;
  RunAcceptedCandidate runAcceptedCandidate;

  // The application's runs: inWorker with the worker beside the running executable.
  static PlanRunners standard();
  // Each run in a child process of the export worker `worker` (ExportWorkerClient): a crash
  // while it runs ends the child, never this process, and becomes a stopped run
  // (PlanExecutionResult::stoppedCause) with nothing left at the output or record location.
  static PlanRunners inWorker(std::filesystem::path worker,
                              WorkerTestAbort testAbort = WorkerTestAbort::none);
  // The runs in this process, as velkano-dev export makes them (the worker's own code path).
  static PlanRunners inProcess();
};

}  // namespace velkano
