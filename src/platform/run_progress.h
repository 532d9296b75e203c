#pragma once

#include <cstdint>
#include <functional>

namespace velkano {

// What an export run reports while it goes: the stage it has reached and, where it walks
// pages, the page it is on. The thread that runs the export installs one reporter for the
// run's life (a Scope); the engines below report through the static functions, which do
// nothing on a thread without a reporter and before the first stage. A reporter is called on
// the run's thread and should only note what it gets.
struct RunProgress {
  enum class Stage { precisionPass, outputChecks, strict, pixelChecks };

  struct Report {
    Stage stage = Stage::precisionPass;
    std::int64_t page = 0;       // 1-based; 0 at the stage's start
    std::int64_t pageCount = 0;  // the pages the stage walks; 0 at its start
  };
  using Reporter = std::function<void(const Report&)>;

  // Installs `reporter` on this thread until it goes (the previous one comes back then).
  class Scope {
   public:
    explicit Scope(Reporter reporter);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Reporter reporter_;
    const Reporter* previous_;
    bool previousStarted_;
    Stage previousStage_;
  };

  // A stage begins.
  static void stage(Stage stage);
  // Page `page` (1-based) of `pageCount` of the current stage is being worked on.
  static void page(std::int64_t page, std::int64_t pageCount);
};

}  // namespace velkano
