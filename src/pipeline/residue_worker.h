#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

#include "pipeline/pipeline_engines.h"

namespace velkano {

// The residue check of one output, run on a thread of its own from the moment it is made, so
// that its time passes while the run's thread does the PDFium-bound checks. The check reads
// the file with qpdf and the project's own decoding only (its documents in the worker's own
// read scope) and reports no progress. Its answer is taken where the run would have made the
// check itself: result() waits for it and throws what the check threw; a run that goes
// another way drops it with discard(). The thread is always joined, at the latest when the
// worker goes, also while an exception passes.
class ResidueWorker {
 public:
  // `search`, `output` and `termMap` must outlive the worker.
  ResidueWorker(const PipelineEngines::ResidueSearch& search,
                const std::filesystem::path& output,
                const TermHits::TermMap& termMap);
  ~ResidueWorker();
  ResidueWorker(const ResidueWorker&) = delete;
  ResidueWorker& operator=(const ResidueWorker&) = delete;

  // The check's answer; rethrows what it threw. Where no thread could be started, the check
  // runs here, on the caller's thread.
  ResidueResult result();
  // Waits for the check and forgets its answer (or what it threw).
  void discard();

 private:
  void run() noexcept;
  void join();

  const PipelineEngines::ResidueSearch& search_;
  const std::filesystem::path& output_;
  const TermHits::TermMap& termMap_;
  std::thread thread_;
  bool started_ = false;
  std::optional<ResidueResult> result_;
  std::exception_ptr error_;
};

}  // namespace velkano
