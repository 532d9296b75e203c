/*
 * Owns the application state shared by the windows, decides which window is the serving one and
 * when the process ends. windows_ is kept with the latest activated window in front, and serving_
 * follows it through makeServing(). Closing the last visible window or asking to quit while a run
 * is in progress hides the windows and sets quitPending_; the state refresh then calls
 * checkPendingQuit(), which ends the process once the run is over.
 */
#include "ui/velkano_app.h"

#include <algorithm>
#include <utility>

#include <clocale>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "ui/main_window.h"
#include "ui/qt_installer_opener.h"
#include "ui/ui_style.h"
#include "update/feed_client.h"

namespace velkano {

// The real services of the default update checker.
struct VelkanoApp::UpdateParts {
  UpdateSettings settings = UpdateSettings::fromBuild();
  // Built from the settings above, so the two members must stay in this order.
  std::shared_ptr<CurlFeedClient> feed = std::make_shared<CurlFeedClient>(settings);
  QtInstallerOpener opener;
};

VelkanoApp::VelkanoApp(AppServices services)
    : quit([] { QCoreApplication::quit(); }),
      services_(services),
      state_(std::make_unique<AppState>(services)) {
  refresh_ =
      std::make_unique<StateRefresh>(*state_, services_.mainQueue, [this] { checkPendingQuit(); });
  makeUpdateChecker = [this](const AppServices& ports) {
    // The parts are made before the checker because its services and settings are taken from them.
    updateParts_ = std::make_unique<UpdateParts>();
    return std::make_unique<UpdateChecker>(
        UpdateServices{ports.mainQueue, ports.clock, ports.runner, ports.settings, ports.logger,
                       ports.uuids, updateParts_->feed, updateParts_->opener},
        updateParts_->settings, UpdateCache(UpdateCache::defaultCacheHome()));
  };
}

// Creates the checker on the first call, so a replacement for makeUpdateChecker takes effect only
// if it is set before that.
UpdateChecker& VelkanoApp::updateChecker() {
  if (!updateChecker_) {
    updateChecker_ = makeUpdateChecker(services_);
    updateChecker_->onChange = [this] { updateChanged(); };
  }
  return *updateChecker_;
}

void VelkanoApp::updateChanged() {
  // One refresh per window, each waiting on the main queue until the burst of changes is over.
  for (MainWindow* window : windows_) {
    window->scheduleUpdateRefresh();
  }
}

void VelkanoApp::configureProcess() {
  // Numbers in files and records are written with a point whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("velkano");
  QApplication::setApplicationDisplayName("Velkano");
  QApplication::setApplicationVersion(QString::fromStdString(AppState::appVersion()));
  QApplication::setDesktopFileName("velkano");
  UiStyle::registerResources();
  QApplication::setWindowIcon(QIcon::fromTheme("velkano", QIcon(":/velkano/velkano.png")));
  // Hidden windows must not end the process during a run; windowGone(), requestQuit() and
  // checkPendingQuit() decide that instead.
  QApplication::setQuitOnLastWindowClosed(false);
}

VelkanoApp::~VelkanoApp() {
  // Windows removed here end nothing.
  quit = nullptr;
  refresh_.reset();
  delete settings_;
  // A copy is walked because windowGone() erases from windows_.
  std::vector<MainWindow*> open = windows_;
  for (MainWindow* window : open) {
    delete window;
  }
}

MainWindow* VelkanoApp::newWindow() {
  auto* window = new MainWindow(*this);
  windows_.push_back(window);
  if (!serving_) {
    makeServing(window);
  }
  window->show();
  return window;
}

std::vector<MainWindow*> VelkanoApp::windows() const {
  return windows_;
}

MainWindow* VelkanoApp::servingWindow() const {
  return serving_;
}

void VelkanoApp::windowActivated(MainWindow* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) {
    return;
  }
  // Moves the window to the front and keeps the order of the rest: activating C in A, B, C gives
  // C, A, B. windowGone() relies on this to pass the serving role to the latest used window.
  std::rotate(windows_.begin(), it, it + 1);
  if (serving_ != window) {
    makeServing(window);
  }
}

void VelkanoApp::makeServing(MainWindow* window) {
  serving_ = window;
  if (window) {
    window->content().becameServing();
  }
}

// Other windows count only while visible. With none left and a run in progress the close is
// refused and becomes a pending quit, so the window stays alive, hidden, until the run ends.
bool VelkanoApp::windowMayClose(MainWindow* window) {
  bool othersShown = std::any_of(windows_.begin(), windows_.end(), [window](MainWindow* other) {
    return other != window && other->isVisible();
  });
  if (othersShown) {
    return true;
  }
  if (state_->isRunning()) {
    hideAllAndWait();
    return false;
  }
  return true;
}

void VelkanoApp::windowGone(MainWindow* window) {
  std::erase(windows_, window);
  if (serving_ == window) {
    serving_ = nullptr;
    if (!windows_.empty()) {
      makeServing(windows_.front());
    }
  }
  // While a quit is pending, checkPendingQuit() ends the process, so losing the last window does
  // not.
  if (windows_.empty() && !quitPending_ && quit) {
    quit();
  }
}

void VelkanoApp::requestQuit() {
  if (state_->isRunning()) {
    hideAllAndWait();
    return;
  }
  quit();
}

void VelkanoApp::hideAllAndWait() {
  quitPending_ = true;
  for (MainWindow* window : windows_) {
    window->hide();
  }
  if (settings_) {
    settings_->hide();
  }
}

void VelkanoApp::checkPendingQuit() {
  // Runs after the state changed: once the run's end is applied, nothing is left to wait for.
  if (quitPending_ && !state_->isRunning()) {
    // Cleared before quitting so that a later state change does not quit a second time.
    quitPending_ = false;
    quit();
  }
}

void VelkanoApp::showSettings() {
  if (!settings_) {
    settings_ = new DirectSettingsView();
  }
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

// The text is rich text, so the version and the notice are escaped to keep their characters from
// being read as markup.
QString VelkanoApp::aboutText() {
  std::string_view notice = AppState::copyrightNotice;
  return "<b>Velkano</b><br>Version " +
         QString::fromStdString(AppState::appVersion()).toHtmlEscaped() + "<br>" +
         QString::fromUtf8(notice.data(), static_cast<qsizetype>(notice.size())).toHtmlEscaped();
}

void VelkanoApp::showAbout(QWidget* parent) {
  QMessageBox::about(parent, "About Velkano", aboutText());
}

}  // namespace velkano
