/*
 * Builds the pairs of callables that carry out export runs, either in a worker process or in this
 * one. The worker pair packs its arguments into a WorkerRequest for ExportWorkerClient, while the
 * in-process pair calls CombinedPipeline and converts what it returns. Both give a
 * PlanExecutionResult, so a caller can hold either without knowing which it has.
 */
#include "state/plan_runners.h"

#include "pipeline/combined_pipeline.h"
#include "state/export_worker.h"
#include "state/export_worker_client.h"

namespace velkano {

namespace {

// Takes the result by value so that its record and paths can be moved out. Fields not assigned
// here keep their defaults, and an exception from the pipeline passes to the caller before this
// runs.
PlanExecutionResult planResult(CombinedPipelineResult result) {
  PlanExecutionResult plan;
  plan.record = std::move(result.record);
  plan.recordURL = std::move(result.recordURL);
  plan.outputURL = std::move(result.outputURL);
  plan.usedStrict = result.usedStrict;
  return plan;
}

}  // namespace

// The worker's path is worked out once, when this is called, and not again for each run.
PlanRunners PlanRunners::standard() {
  return inWorker(ExportWorker::besideExecutable());
}

PlanRunners PlanRunners::inWorker(std::filesystem::path worker, WorkerTestAbort testAbort) {
  PlanRunners runners;
  // The path and abort point are captured by value because the callable outlives this call;
  // references to the parameters would dangle.
  runners.run = [worker, testAbort](const Path& input, const Path& output, const TermMap& termMap,
                                    const std::vector<RegionSelection>& selections,
                                    TextRedactionStyle textStyle, BarTone barTone,
                                    ImageFillColor imageFill, bool keepAnnotationsAndForms) {
    // The request is filled by position, so the arguments must follow the field order of
    // WorkerRequest. Input and output share a type, and swapping them would still compile. The
    // nullopt marks the combined run.
    return ExportWorkerClient::run(
        worker, WorkerRequest{input, output, termMap, selections, textStyle, barTone, imageFill,
                              keepAnnotationsAndForms, std::nullopt, testAbort});
  };
  runners.runAcceptedCandidate = [worker, testAbort](
                                     const Path& input, const Path& output, const TermMap& termMap,
                                     const std::vector<RegionSelection>& selections,
                                     std::int64_t candidatePage, TextRedactionStyle textStyle,
                                     const Rect& candidateBox, const Rect& hitBox, BarTone barTone,
                                     ImageFillColor imageFill, bool keepAnnotationsAndForms) {
    // The page and the two boxes, separate parameters here, travel together as one PlanCandidate,
    // whose presence selects the accepted-candidate run.
    return ExportWorkerClient::run(
        worker, WorkerRequest{input, output, termMap, selections, textStyle, barTone, imageFill,
                              keepAnnotationsAndForms,
                              PlanCandidate{candidatePage, candidateBox, hitBox}, testAbort});
  };
  return runners;
}

PlanRunners PlanRunners::inProcess() {
  PlanRunners runners;
  // Nothing is captured and nothing is copied into a request: the arguments go to the pipeline by
  // reference, on the calling thread.
  runners.run = [](const Path& input, const Path& output, const TermMap& termMap,
                   const std::vector<RegionSelection>& selections, TextRedactionStyle textStyle,
                   BarTone barTone, ImageFillColor imageFill, bool keepAnnotationsAndForms) {
    return planResult(CombinedPipeline::run(input, output, termMap, selections, textStyle, barTone,
                                            imageFill, keepAnnotationsAndForms));
  };
  runners.runAcceptedCandidate = [](const Path& input, const Path& output, const TermMap& termMap,
                                    const std::vector<RegionSelection>& selections,
                                    std::int64_t candidatePage, TextRedactionStyle textStyle,
                                    const Rect& candidateBox, const Rect& hitBox, BarTone barTone,
                                    ImageFillColor imageFill, bool keepAnnotationsAndForms) {
    return planResult(CombinedPipeline::runAcceptedCandidate(
        input, output, termMap, selections, candidatePage, textStyle, candidateBox, hitBox, barTone,
        imageFill, keepAnnotationsAndForms));
  };
  return runners;
}

}  // namespace velkano
