#pragma once

#include <filesystem>

#include "state/export_plan.h"
#include "state/export_worker_protocol.h"

namespace velkano {

// Runs one export in a child process of the export worker and waits for it on the calling
// thread (the background runner's, never the main queue's). The worker's progress reports
// go on to this thread's RunProgress reporter as they arrive.
struct ExportWorkerClient {
  // The run's result with its record read back from the record location. Throws the
  // description of the error the run threw, and std::runtime_error when the worker cannot
  // be started or its record cannot be read back. A worker that dies, or ends without
  // saying how the run went, gives a stopped result (PlanExecutionResult::stoppedCause)
  // once every file it said it placed at the output or record location, and that is still
  // there, has been removed, and with its record the output that record describes (placed
  // after the record, the worker may die before it can say so).
  static PlanExecutionResult run(const std::filesystem::path& worker, const WorkerRequest& request);
};

}  // namespace velkano
