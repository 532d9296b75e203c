#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/background_runner.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_browser.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/uuid_source.h"
#include "state/app_state.h"
#include "state/file_dialogs.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

// The test doubles of every service, and the state objects made on them.
struct StateHarness {
  ManualQueue queue;
  ManualClock clock{queue};
  HeldRunner runner{queue};
  MemoryKeyValueStore settings;
  RecordingLogger logger;
  CountingUuidSource uuids;
  RecordingFileBrowser browser;
  ScriptedFileDialogs dialogs;
  RecordingClipboard clipboard;
  ScriptedScopeConfirmer confirmer;
  TempDir dir;

  AppServices services() {
    return AppServices{queue, runner,  clock,   settings,  logger,
                       uuids, browser, dialogs, clipboard, confirmer};
  }
  std::unique_ptr<AppState> make() { return std::make_unique<AppState>(services()); }

  // Moves time on and runs what fell due.
  void advance(std::int64_t milliseconds) {
    clock.advance(milliseconds);
    queue.drain();
  }

  // The open panel answers `file`, then Open runs.
  void open(AppState& state, const std::filesystem::path& file) {
    dialogs.answers.push_back(file);
    state.openDocument();
  }

  // A document whose page i shows the lines of pages[i] (Helvetica 12, 20 points apart).
  std::filesystem::path document(const std::string& name,
                                 const std::vector<std::vector<std::string>>& pages) {
    std::vector<SimplePage> built;
    for (const std::vector<std::string>& lines : pages) {
      std::string content = "BT /F1 12 Tf 72 700 Td 20 TL";
      for (const std::string& line : lines) {
        content += " (" + line + ") '";
      }
      SimplePage page;
      page.content = content + " ET";
      built.push_back(page);
    }
    return dir.write(name, simpleDocument(built));
  }

  // The id of the term with this text.
  static UUID idOf(const AppState& state, const std::string& text) {
    for (const SearchTerm& term : state.searchTerms()) {
      if (term.text == text) {
        return term.id;
      }
    }
    return UUID{};
  }

  static std::size_t selectedIn(const AppState& state, const std::string& term, std::int64_t page) {
    std::size_t n = 0;
    for (const TermHit& hit : state.termHits()) {
      n += hit.term == term && hit.pageIndex == page && state.selectedHitIDs().contains(hit.id);
    }
    return n;
  }
  static std::size_t hitsIn(const AppState& state, const std::string& term, std::int64_t page) {
    std::size_t n = 0;
    for (const TermHit& hit : state.termHits()) {
      n += hit.term == term && hit.pageIndex == page;
    }
    return n;
  }
};

}  // namespace velkano::testing
