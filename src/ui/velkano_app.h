#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/background_runner.h"
#include "platform/file_browser.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/uuid_source.h"
#include "state/app_state.h"
#include "ui/direct_settings_view.h"
#include "ui/qt_clock.h"
#include "ui/qt_file_dialogs.h"
#include "ui/qt_main_queue.h"
#include "ui/qt_scope_confirmer.h"
#include "ui/state_refresh.h"
#include "update/update_checker.h"

namespace velkano {

class MainWindow;

// The desktop's real services for the application state.
struct DesktopPorts {
  QtMainQueue queue;
  QtClock clock;
  ThreadRunner runner{queue};
  SettingsFile settings{SettingsFile::defaultFolder()};
  StderrLogger logger;
  RandomUuidSource uuids;
  DesktopFileBrowser fileBrowser;
  QtFileDialogs dialogs;
  QtClipboard clipboard;
  QtScopeConfirmer scopeConfirmer;

  AppServices services() {
    return AppServices{queue, runner,      clock,   settings,  logger,
                       uuids, fileBrowser, dialogs, clipboard, scopeConfirmer};
  }
};

// The application: the one state (made, with its restore, before any window), the main
// windows on it, the settings window and the About panel. One main window serves the canvas
// requests and writes the canvas flags: the one activated last. Closing the last window quits;
// while a run is going, Quit and that close hide the windows and the application quits once
// the run's end has been applied.
class VelkanoApp {
 public:
  explicit VelkanoApp(AppServices services);
  // Process set-up once the QApplication exists: C numeric locale, names, desktop file name,
  // window icon, and the last window's close left to the application.
  static void configureProcess();
  VelkanoApp(const VelkanoApp&) = delete;
  VelkanoApp& operator=(const VelkanoApp&) = delete;
  ~VelkanoApp();

  AppState& state() { return *state_; }
  MainQueue& queue() { return services_.mainQueue; }

  // Opens and shows another main window on the same state.
  MainWindow* newWindow();
  // The open main windows, the one activated last first.
  std::vector<MainWindow*> windows() const;
  MainWindow* servingWindow() const;

  void requestQuit();
  bool quitPending() const { return quitPending_; }
  // Ends the event loop; tests replace it.
  std::function<void()> quit;

  // The one update checker, made on first use (when the first window is made); it lives as
  // long as the application.
  UpdateChecker& updateChecker();
  // Makes the checker; by default on the build's settings, the network and the desktop's
  // installer. Tests replace it before the first window.
  std::function<std::unique_ptr<UpdateChecker>(const AppServices&)> makeUpdateChecker;

  void showSettings();
  DirectSettingsView* settingsView() const { return settings_; }
  void showAbout(QWidget* parent);
  // "Velkano", the version and the copyright notice, as the About panel shows them.
  static QString aboutText();

  // Called by the windows.
  void windowActivated(MainWindow* window);
  bool windowMayClose(MainWindow* window);
  void windowGone(MainWindow* window);

 private:
  void makeServing(MainWindow* window);
  void hideAllAndWait();
  void checkPendingQuit();

  void updateChanged();

  AppServices services_;
  std::unique_ptr<AppState> state_;
  struct UpdateParts;
  std::unique_ptr<UpdateParts> updateParts_;
  std::unique_ptr<UpdateChecker> updateChecker_;
  std::vector<MainWindow*> windows_;
  MainWindow* serving_ = nullptr;
  QPointer<DirectSettingsView> settings_;
  bool quitPending_ = false;
  std::unique_ptr<StateRefresh> refresh_;
};

}  // namespace velkano
