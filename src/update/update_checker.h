#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/background_runner.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/main_queue.h"
#include "platform/scheduled_task.h"
#include "platform/uuid.h"
#include "platform/uuid_source.h"
#include "update/feed_client.h"
#include "update/installer_opener.h"
#include "update/update_cache.h"
#include "update/update_downloader.h"
#include "update/update_panel_state.h"
#include "update/update_preferences.h"
#include "update/update_settings.h"
#include "update/update_verifier.h"

namespace velkano {

// The check's own failures.
enum class UpdateCheckError { badResponse, badRedirect, badVersion, badDownloadURL };
const char* updateCheckErrorDescription(UpdateCheckError error);

// Why a check failed: one of its own errors, or how the transfer or the decoding failed.
struct UpdateCheckFailure {
  enum class Kind { check, timedOut, noNetwork, other };
  Kind kind = Kind::other;
  UpdateCheckError error = UpdateCheckError::badResponse;  // check
  std::string detail;                                      // the others
  std::string description() const;
};
// The sentence shown for a failed check.
std::string updateErrorMessage(const UpdateCheckFailure& failure);

// The services the checker runs on. `defaults` must be the store the application state uses
// (two stores on one file lose each other's keys). The feed client is shared: a feed request
// on the background runner keeps it, also past the checker and the client's other owners.
struct UpdateServices {
  MainQueue& queue;
  Clock& clock;
  BackgroundRunner& runner;
  KeyValueStore& defaults;
  Logger& logger;
  UuidSource& uuids;
  std::shared_ptr<FeedClient> feed;
  InstallerOpener& opener;
};

// Knows whether a newer version exists: checks the feed, keeps the outcome, and holds what
// the update panel and the menu item show. Lives on the main queue; the feed request runs on
// the background runner.
class UpdateChecker {
 public:
  struct ActiveCheck {
    UUID id;
    bool isManual = false;
  };

  // The text of a failed opening, also when the installer no longer passes its re-check.
  static constexpr const char* openFailedMessage =
      "The verified installer could not be opened. Download it again.";

  // `currentVersion` defaults to the build's version ("0" when it has none);
  // `downloader` to one on the checker's settings and cache (tests pass a double).
  UpdateChecker(UpdateServices services,
                UpdateSettings settings,
                UpdateCache cache,
                std::optional<std::string> currentVersion = std::nullopt,
                std::unique_ptr<UpdateDownloader> downloader = nullptr);
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;
  // Cancels a feed request in flight (it ends at once, as a cancelled transfer, instead of at
  // its timeout) and drops every report still to come.
  ~UpdateChecker();

  // Runs after every change of the published fields.
  std::function<void()> onChange;

  const std::optional<UpdatePanelState>& panel() const { return panel_; }
  bool isChecking() const { return isChecking_; }
  const std::optional<UpdatePreferences::LastSuccessfulCheck>& stored() const { return stored_; }
  bool didStart() const { return didStart_; }
  const std::string& currentVersion() const { return currentVersion_; }
  const std::optional<ActiveCheck>& activeCheck() const { return activeCheck_; }
  const std::optional<UUID>& transferID() const { return transferID_; }
  const UpdateSettings& settings() const { return settings_; }
  const UpdateCache& cache() const { return cache_; }
  UpdateDownloader& downloader() { return *downloader_; }

  std::optional<AvailableUpdate> availableUpdate() const;
  bool isUserInitiatedCheck() const;
  bool isTransferring() const;
  std::string menuTitle() const;
  bool isMenuItemDisabled() const;

  // Once per process: cache pruning after an upgrade, the last run version, then an automatic
  // check 2 s later. Cancelling the answered handle is cancelling the launch task: before the
  // wait ends no check runs; during the request its result ends as a logged failure.
  ScheduledTask start();
  void check(bool userInitiated);
  void checkForUpdatesCommand();
  void retryCheck();
  void showAvailableUpdate();

  // The transfer of an offered package: download, verification in the background, and the
  // panel's actions. A report is applied only while the checker exists, `transferID` is the
  // report's and the panel shows the expected case of the same version; anything else is
  // dropped without effect.
  void startDownload(const AvailableUpdate& update);
  void downloadProgressed(std::optional<double> fraction,
                          std::int64_t bytes,
                          const AvailableUpdate& update,
                          const UUID& id);
  void downloadFinished(const UpdateDownloadResult& result,
                        const AvailableUpdate& update,
                        const UUID& id);
  void verificationFinished(const UpdateVerificationResult& result,
                            const AvailableUpdate& update,
                            const UUID& id);
  void cancelDownload(const AvailableUpdate& update);
  void dismissPanel();
  // Re-checks the cached package before handing it over: a file changed since its
  // verification is removed and never reaches the opener.
  void openInstaller(const AvailableUpdate& update, const std::filesystem::path& installer);
  void deleteInstaller(const AvailableUpdate& update);

  // The transfer flow sets the panel through this.
  void setPanel(std::optional<UpdatePanelState> panel);

 private:
  void handleFeedResponse(const FeedAnswer& answer, const UUID& id, bool userInitiated);
  void handleCheckFailure(const UpdateCheckFailure& failure, const UUID& id, bool userInitiated);
  void presentCheckResult(const std::optional<AvailableUpdate>& update, bool userInitiated);
  void finishCheck(const UUID& id);
  std::optional<std::string> trustedFallback(const std::optional<std::string>& text) const;
  void changed();
  bool accepts(const UUID& id,
               UpdatePanelState::Case expected,
               const AvailableUpdate& update) const;
  void removeLeftoverDownload(const std::string& version) const;

  UpdateServices services_;
  UpdateSettings settings_;
  UpdateCache cache_;
  UpdatePreferences preferences_;
  std::unique_ptr<UpdateDownloader> downloader_;

  std::optional<UpdatePanelState> panel_;
  bool isChecking_ = false;
  std::optional<UpdatePreferences::LastSuccessfulCheck> stored_;
  bool didStart_ = false;
  std::string currentVersion_;
  std::optional<ActiveCheck> activeCheck_;
  ScheduledTask launch_;
  std::optional<UUID> launchCheck_;
  std::optional<UUID> transferID_;
  // Weak references to the checker for the transfer's reports and the feed request's end,
  // handed out from this handle. It owns nothing; the destructor clears it first, and it is
  // only locked on the main queue, where the checker is destroyed too.
  std::shared_ptr<UpdateChecker> self_;
  // Set by the destructor; every feed request holds it and stops when it is set.
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace velkano
