#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QThread>

#include "state/state_runs.h"
#include "ui/content_view.h"
#include "ui/ui_harness.h"
#include "ui/unified_workspace.h"

namespace velkano::testing {

// Runs the event loop until `done` holds or about 10 s pass; answers `done()`.
inline bool settleUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) {
      return false;
    }
    UiHarness::settle();
    QThread::msleep(2);
  }
  return true;
}

inline UnifiedWorkspace& workspaceOf(MainWindow& window) {
  return *window.content().workspace();
}

inline PageView& pageViewOf(MainWindow& window) {
  return *workspaceOf(window).canvas()->pdfView;
}

// Makes the window the active and serving one.
inline void activate(MainWindow& window) {
  window.activateWindow();
  QEvent activated(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activated);
  UiHarness::settle();
}

// Points the temporary folder (where previews go) into `folder` while it lives: the doubles'
// counted ids would name the same preview file in every test and every test process.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) {
      saved_ = old;
    }
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTempFolder() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A window of the application on the state's doubles, with runs that copy the input to the
// output (a preview then has the input's pages).
struct WorkspaceHarness {
  UiHarness ui;
  ScopedTempFolder temp{ui.dir.path()};
  FakeRuns runs;
  MainWindow* window = nullptr;

  WorkspaceHarness() {
    ui.start();
    ui.state().runners = runs.runners();
    runs.afterWrite = [this](const std::filesystem::path& output) {
      if (ui.state().inputURL()) {
        std::filesystem::copy_file(*ui.state().inputURL(), output,
                                   std::filesystem::copy_options::overwrite_existing);
      }
    };
    window = ui.app->newWindow();
    activate(*window);
  }

  AppState& state() { return ui.state(); }
  SelectionStore& store() { return ui.state().selectionStore; }
  UnifiedWorkspace& workspace() const { return workspaceOf(*window); }
  SidePanel& panel() const { return *workspace().sidePanel(); }
  WorkspaceToolbar& toolbar() const { return *workspace().toolbar(); }
  PageView& pageView() const { return pageViewOf(*window); }

  // Opens the file and waits until the canvas shows it with its characters read.
  bool open(const std::filesystem::path& file) {
    ui.open(file);
    return settleUntil([this] { return pageView().document() && pageView().visiblePagesReady(); });
  }

  std::filesystem::path document(const std::vector<std::vector<std::string>>& pages) {
    return ui.document("doc.pdf", pages);
  }

  // A usable region on the page.
  void addRegion(std::int64_t page = 0) {
    store().add({RegionSelection::rectangle(page, {0.1, 0.1}, {0.3, 0.2}, {}, true, false)});
    UiHarness::settle();
  }

  // Runs a preview through the fake runs and waits for it to show.
  bool preview() {
    state().generatePreview();
    UiHarness::settle();
    ui.runner.releaseOne();
    return settleUntil([this] {
      return state().regionPreviewURL().has_value() && pageView().document() != nullptr;
    });
  }

  // Selects the characters meeting the page-space rectangle, as a drag would, and lets the
  // canvas report the selection.
  void selectText(std::int64_t page, const Rect& pageSpace) {
    pageView().setCurrentSelection(pageView().selectionForRect(page, pageSpace));
    UiHarness::settle();
  }
};

// Where the helper document's lines lie: line i (0-based) of a page has its baseline at
// 680 - 20 i, Helvetica 12 from x 72.
inline Rect lineBox(int line, double width = 120) {
  return Rect{72, 678.0 - 20.0 * line, width, 8};
}

}  // namespace velkano::testing
