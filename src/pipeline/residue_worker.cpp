#include "pipeline/residue_worker.h"

#include <system_error>
#include <utility>

#include "pdf/qpdf_document.h"

namespace velkano {

ResidueWorker::ResidueWorker(const PipelineEngines::ResidueSearch& search,
                             const std::filesystem::path& output,
                             const TermHits::TermMap& termMap)
    : search_(search), output_(output), termMap_(termMap) {
  try {
    thread_ = std::thread([this] { run(); });
    started_ = true;
  } catch (const std::system_error&) {
    started_ = false;  // result() makes the check itself
  }
}

ResidueWorker::~ResidueWorker() {
  join();
}

void ResidueWorker::run() noexcept {
  try {
    // The read scopes are the thread's own: the documents the run's thread holds are not
    // shared with this one.
    const QPDFReadScope documents;
    result_ = search_(output_, termMap_);
  } catch (...) {
    error_ = std::current_exception();
  }
}

void ResidueWorker::join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

ResidueResult ResidueWorker::result() {
  if (!started_) {
    started_ = true;
    return search_(output_, termMap_);
  }
  join();
  if (error_) {
    std::exception_ptr error = std::exchange(error_, nullptr);
    std::rethrow_exception(error);
  }
  return std::move(result_).value();
}

void ResidueWorker::discard() {
  join();
  result_.reset();
  error_ = nullptr;
}

}  // namespace velkano
