#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>

#include "platform/background_runner.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_browser.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/uuid_source.h"
#include "state/export_scope_alert_assistant.h"
#include "state/file_dialogs.h"
#include "state/state_harness.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"
#include "ui/main_window.h"
#include "ui/qt_main_queue.h"
#include "ui/velkano_app.h"

namespace velkano::testing {

// The application on the state's doubles, with the real main queue on Qt's event loop; Quit
// is counted instead of ending the loop.
struct UiHarness {
  // The state tests' doubles and documents; its own queue, clock and runner go unused.
  StateHarness paper;
  QtMainQueue queue;
  ManualClock clock{queue};
  HeldRunner runner{queue};
  MemoryKeyValueStore& settings = paper.settings;
  RecordingLogger& logger = paper.logger;
  ScriptedFileDialogs& dialogs = paper.dialogs;
  const TempDir& dir = paper.dir;
  int quits = 0;
  std::unique_ptr<VelkanoApp> app;

  AppServices services() {
    return AppServices{queue,       runner,        clock,         paper.settings,  paper.logger,
                       paper.uuids, paper.browser, paper.dialogs, paper.clipboard, paper.confirmer};
  }

  VelkanoApp& start() {
    app = std::make_unique<VelkanoApp>(services());
    app->quit = [this] { ++quits; };
    // The real runs, in the export worker of the build (the application's sits beside it).
    app->state().runners = PlanRunners::inWorker(exportWorkerPath());
    return *app;
  }
  AppState& state() { return app->state(); }

  // Runs the posted refreshes and deferred deletions until none is left.
  static void settle() {
    for (int round = 0; round < 20; ++round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }

  std::filesystem::path document(const std::string& name,
                                 const std::vector<std::vector<std::string>>& pages) {
    return paper.document(name, pages);
  }

  void open(const std::filesystem::path& file) {
    dialogs.answers.push_back(file);
    state().openDocument();
    settle();
  }
};

}  // namespace velkano::testing
