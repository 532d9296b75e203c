/*
 * Keeps the reporter and stage in thread-local variables that a Scope saves and restores. Nested
 * scopes must therefore end in reverse order, on the thread that made them.
 */
#include "platform/run_progress.h"

#include <utility>

namespace velkano {

namespace {

// The reporter of this thread's run, and the stage it reached.
thread_local const RunProgress::Reporter* current = nullptr;
thread_local bool started = false;
thread_local RunProgress::Stage currentStage = RunProgress::Stage::precisionPass;

}  // namespace

RunProgress::Scope::Scope(Reporter reporter)
    : reporter_(std::move(reporter)),
      previous_(current),
      previousStarted_(started),
      previousStage_(currentStage) {
  // An empty reporter is stored as null, which also silences an outer scope's reporter for the
  // time being.
  current = reporter_ ? &reporter_ : nullptr;
  // Holds back page reports until the new run names its first stage.
  started = false;
}

RunProgress::Scope::~Scope() {
  current = previous_;
  started = previousStarted_;
  currentStage = previousStage_;
}

void RunProgress::stage(Stage stage) {
  started = true;
  currentStage = stage;
  if (current) {
    (*current)(Report{stage, 0, 0});
  }
}

void RunProgress::page(std::int64_t page, std::int64_t pageCount) {
  if (current && started && pageCount > 0) {
    (*current)(Report{currentStage, page, pageCount});
  }
}

}  // namespace velkano
