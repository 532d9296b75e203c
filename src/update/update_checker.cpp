/*
 * Finds out whether the feed offers a newer version and turns the answer into panel and menu
 * state. check claims activeCheck_ under a fresh id and fetches in the background; the end of the
 * request comes back through a weak reference to handleFeedResponse or handleCheckFailure. A good
 * answer is validated, saved, used to prune the cache and shown, and finishCheck then frees the
 * slot. The id tells a current answer from one whose check has been replaced. What was saved is
 * loaded again at construction, so an update can be offered before any new check.
 */
#include "update/update_checker.h"

#include <nlohmann/json.hpp>

#include "platform/app_info.h"
#include "update/update_rules.h"

namespace velkano {

const char* updateCheckErrorDescription(UpdateCheckError error) {
  switch (error) {
    case UpdateCheckError::badResponse:
      return "The update service returned an unexpected response.";
    case UpdateCheckError::badRedirect:
      return "The update feed was redirected to an untrusted address.";
    case UpdateCheckError::badVersion:
      return "The update feed has an invalid version number.";
    case UpdateCheckError::badDownloadURL:
      return "The update feed has an invalid download address.";
  }
  return "";
}

// The text for the log; updateErrorMessage words the same failure for the panel. `error` counts
// only for the kind `check`, `detail` only for the others.
std::string UpdateCheckFailure::description() const {
  return kind == Kind::check ? std::string(updateCheckErrorDescription(error)) : detail;
}

std::string updateErrorMessage(const UpdateCheckFailure& failure) {
  switch (failure.kind) {
    case UpdateCheckFailure::Kind::check:
      return updateCheckErrorDescription(failure.error);
    case UpdateCheckFailure::Kind::timedOut:
      return "The update check timed out. Check your network and try again.";
    case UpdateCheckFailure::Kind::noNetwork:
      return "No network connection to the update service. Check your network and try again.";
    case UpdateCheckFailure::Kind::other:
      break;
  }
  return "Couldn't check for updates. " + failure.detail;
}

namespace {

UpdateCheckFailure checkError(UpdateCheckError error) {
  return UpdateCheckFailure{UpdateCheckFailure::Kind::check, error, {}};
}

// The badResponse in here only fills the field: with kind `other`, the detail is what gets shown.
UpdateCheckFailure decodingFailure(const std::string& detail) {
  return UpdateCheckFailure{UpdateCheckFailure::Kind::other, UpdateCheckError::badResponse, detail};
}

// A transport failure of the feed request; absent when the transfer itself succeeded.
std::optional<UpdateCheckFailure> transportFailure(const HttpResult& transfer) {
  using Failure = HttpResult::Failure;
  using Kind = UpdateCheckFailure::Kind;
  switch (transfer.failure) {
    case Failure::none:
      return std::nullopt;
    case Failure::timedOut:
      return UpdateCheckFailure{Kind::timedOut, UpdateCheckError::badResponse,
                                "The request timed out."};
    case Failure::noNetwork:
      return UpdateCheckFailure{Kind::noNetwork, UpdateCheckError::badResponse,
                                transfer.description};
    // This and the oversized feed become the check's own errors, which check passes on to
    // handleFeedResponse instead of reporting them directly.
    case Failure::insecureHop:
      return checkError(UpdateCheckError::badRedirect);
    case Failure::tooLarge:
      return checkError(UpdateCheckError::badResponse);
    case Failure::cancelled:
      return UpdateCheckFailure{Kind::other, UpdateCheckError::badResponse, "cancelled"};
    case Failure::writeFailed:
    case Failure::other:
      break;
  }
  return UpdateCheckFailure{Kind::other, UpdateCheckError::badResponse, transfer.description};
}

// The optional fields may be missing from the feed; the plain strings are required.
struct DecodedFeed {
  std::string version;
  std::optional<std::string> url;
  std::string downloadUrl;
  std::optional<std::string> notesEn;
};

// The feed's keys and types; a missing required key, another type or no JSON object fails
// with a description of what is wrong.
std::optional<DecodedFeed> decodeFeed(const std::string& body, std::string& problem) {
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object
  // either, so one test covers both.
  nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
  if (!object.is_object()) {
    problem = "The update feed is not a JSON object.";
    return std::nullopt;
  }
  DecodedFeed feed;
  // Two levels of optional: an empty outer one means failure with `problem` set, an empty inner
  // one means an optional key that is absent. A key present as null is not a string, so `"url":
  // null` fails the feed although "url" may be left out.
  auto text = [&](const char* key, bool required) -> std::optional<std::optional<std::string>> {
    auto it = object.find(key);
    if (it == object.end()) {
      if (required) {
        problem = std::string("The update feed has no \"") + key + "\".";
        return std::nullopt;
      }
      return std::optional<std::string>();
    }
    if (!it->is_string()) {
      problem = std::string("The update feed's \"") + key + "\" is not a string.";
      return std::nullopt;
    }
    return std::optional<std::string>(it->get<std::string>());
  };
  // Each key is read only if the one before it succeeded, so `problem` names the first fault and a
  // filled `notes` proves that all four passed.
  auto version = text("version", true);
  auto url = version ? text("url", false) : std::nullopt;
  auto downloadUrl = url ? text("downloadUrl", true) : std::nullopt;
  auto notes = downloadUrl ? text("notes_en", false) : std::nullopt;
  if (!notes) {
    return std::nullopt;
  }
  // Required keys never give an empty inner optional, which is what the double dereference relies
  // on.
  feed.version = **version;
  feed.url = *url;
  feed.downloadUrl = **downloadUrl;
  feed.notesEn = *notes;
  return feed;
}

}  // namespace

// The default downloader is built from the members, as the parameters have been moved from by
// then; settings_ and cache_ must therefore stay declared before downloader_. self_ has a deleter
// that does nothing, so it can hand out weak references without owning the checker.
UpdateChecker::UpdateChecker(UpdateServices services,
                             UpdateSettings settings,
                             UpdateCache cache,
                             std::optional<std::string> currentVersion,
                             std::unique_ptr<UpdateDownloader> downloader)
    : services_(services),
      settings_(std::move(settings)),
      cache_(std::move(cache)),
      preferences_(services.defaults),
      downloader_(downloader ? std::move(downloader)
                             : std::make_unique<UpdateDownloader>(settings_, cache_)),
      currentVersion_(currentVersion.value_or(std::string(build_info::runningVersion()))),
      self_(this, [](UpdateChecker*) {}) {
  stored_ = preferences_.load();
}

UpdateChecker::~UpdateChecker() {
  // Reports still queued find no checker from here on; a feed request in flight stops; the
  // downloader, destroyed after this, stops and joins its transfers.
  self_.reset();
  stopping_->store(true);
}

// Calling an empty std::function would throw, so a checker without a listener skips the call. It
// does not compare old and new values: listeners may be told when nothing differs.
void UpdateChecker::changed() {
  if (onChange) {
    onChange();
  }
}

void UpdateChecker::setPanel(std::optional<UpdatePanelState> panel) {
  panel_ = std::move(panel);
  changed();
}

// An unfit link is dropped, not reported, so a feed with a bad "url" still offers its update, only
// without the link.
std::optional<std::string> UpdateChecker::trustedFallback(
    const std::optional<std::string>& text) const {
  // A link offered under the maker's name must lead to the maker's host.
  if (!text || !secureURL(*text) || !isTrustedFeedURL(*text, settings_.allowedHost())) {
    return std::nullopt;
  }
  return text;
}

std::optional<AvailableUpdate> UpdateChecker::availableUpdate() const {
  if (!stored_ || !stored_->update) {
    return std::nullopt;
  }
  // Compared with the running version on every call: a saved 2.1.0 is no longer offered once 2.1.0
  // itself runs, even before the next check.
  if (!isVersionTextOlder(currentVersion_, stored_->version)) {
    return std::nullopt;
  }
  const UpdatePreferences::StoredUpdate& update = *stored_->update;
  // The saved address must pass the rule again, as it comes back from the store and not straight
  // from a checked feed.
  std::optional<std::string> download = secureURL(update.downloadURL);
  if (!download) {
    return std::nullopt;
  }
  return AvailableUpdate{stored_->version, currentVersion_, *download,
                         trustedFallback(update.fallbackURL), update.notes};
}

bool UpdateChecker::isUserInitiatedCheck() const {
  return isChecking_ && activeCheck_ && activeCheck_->isManual;
}

// Read from the panel alone; there is no separate flag, so replacing the panel also changes what
// check and the menu item allow.
bool UpdateChecker::isTransferring() const {
  return panel_ && (panel_->kind == UpdatePanelState::Case::downloading ||
                    panel_->kind == UpdatePanelState::Case::verifying);
}

// A known update wins over a running check: during a manual check the item may read "Update to" a
// version and still be disabled.
std::string UpdateChecker::menuTitle() const {
  if (std::optional<AvailableUpdate> update = availableUpdate()) {
    return "Update to " + update->version + "\u2026";
  }
  if (isUserInitiatedCheck()) {
    return "Checking\u2026";
  }
  return "Check for Updates\u2026";
}

bool UpdateChecker::isMenuItemDisabled() const {
  return isTransferring() || isUserInitiatedCheck();
}

ScheduledTask UpdateChecker::start() {
  if (didStart_) {
    return ScheduledTask();
  }
  didStart_ = true;
  // Read before the running version overwrites it below, or an upgrade could not be noticed. A
  // first run has no earlier version and prunes nothing; going from 2.0.0 to 2.1.0 keeps only the
  // entries named 2.1.0.
  std::optional<std::string> lastRun = preferences_.lastRunVersion();
  if (lastRun && isVersionTextOlder(*lastRun, currentVersion_)) {
    cache_.pruneVerifiedAfterUpgrade(currentVersion_);
  }
  preferences_.setLastRunVersion(currentVersion_);
  changed();
  std::weak_ptr<UpdateChecker> weak = self_;
  launch_ = services_.clock.after(std::chrono::milliseconds(2000), [weak] {
    std::shared_ptr<UpdateChecker> checker = weak.lock();
    if (!checker || checker->launch_.isCancelled()) {
      return;
    }
    checker->check(false);
    // check may have declined because of a transfer or a manual check, so the id is noted only
    // when the active check is an automatic one. It ties cancelling the launch task to this
    // request.
    if (checker->activeCheck_ && !checker->activeCheck_->isManual) {
      checker->launchCheck_ = checker->activeCheck_->id;
    }
  });
  return launch_;
}

void UpdateChecker::check(bool userInitiated) {
  if (isTransferring()) {
    return;
  }
  // A manual check may take over from an automatic one; any other check is turned away while one
  // is active. The request taken over is not stopped: its id no longer matches, so its answer is
  // dropped.
  if (activeCheck_ && !(userInitiated && !activeCheck_->isManual)) {
    return;
  }
  UUID id = services_.uuids.next();
  activeCheck_ = ActiveCheck{id, userInitiated};
  isChecking_ = true;
  changed();
  // The request holds what it uses: the feed client and the stop flag, shared; its end
  // finds the checker only while it exists.
  auto answer = std::make_shared<FeedAnswer>();
  std::weak_ptr<UpdateChecker> weak = self_;
  services_.runner.start(
      [feed = services_.feed, stopping = stopping_, answer] { *answer = feed->fetch(*stopping); },
      [weak, answer, id, userInitiated] {
        std::shared_ptr<UpdateChecker> checker = weak.lock();
        if (!checker) {
          return;
        }
        // Only the check begun by the launch task obeys its cancellation; a manual check that took
        // over has another id and goes on.
        if (checker->launchCheck_ == id && checker->launch_.isCancelled()) {
          checker->handleCheckFailure(
              UpdateCheckFailure{UpdateCheckFailure::Kind::other, UpdateCheckError::badResponse,
                                 "The launch task was cancelled."},
              id, userInitiated);
        } else if (std::optional<UpdateCheckFailure> failure = transportFailure(answer->transfer);
                   failure && failure->kind != UpdateCheckFailure::Kind::check) {
          checker->handleCheckFailure(*failure, id, userInitiated);
        } else {
          // Also takes the refused hop and the oversized feed, so that these are dropped unlogged
          // when another check has taken over; the failures above are logged in either case.
          checker->handleFeedResponse(*answer, id, userInitiated);
        }
      });
}

void UpdateChecker::handleFeedResponse(const FeedAnswer& answer,
                                       const UUID& id,
                                       bool userInitiated) {
  if (!activeCheck_ || activeCheck_->id != id) {
    return;
  }
  // Refusals of the transfer that are the check's own (an insecure hop, an oversized feed).
  if (std::optional<UpdateCheckFailure> failure = transportFailure(answer.transfer)) {
    handleCheckFailure(*failure, id, userInitiated);
    return;
  }
  if (answer.transfer.status != 200) {
    handleCheckFailure(checkError(UpdateCheckError::badResponse), id, userInitiated);
    return;
  }
  // Judges the address that finally answered, after any redirects, and does so before the body is
  // decoded. An unknown final address is refused too.
  if (answer.transfer.finalURL.empty() ||
      !isTrustedFeedURL(answer.transfer.finalURL, settings_.allowedHost())) {
    handleCheckFailure(checkError(UpdateCheckError::badRedirect), id, userInitiated);
    return;
  }
  std::string problem;
  std::optional<DecodedFeed> feed = decodeFeed(answer.body, problem);
  if (!feed) {
    handleCheckFailure(decodingFailure(problem), id, userInitiated);
    return;
  }
  // Checked before the version is compared, saved or used to choose what the cache keeps.
  if (!parseVersion(feed->version)) {
    handleCheckFailure(checkError(UpdateCheckError::badVersion), id, userInitiated);
    return;
  }
  std::optional<std::string> download = secureURL(feed->downloadUrl);
  if (!download) {
    handleCheckFailure(checkError(UpdateCheckError::badDownloadURL), id, userInitiated);
    return;
  }
  std::optional<std::string> fallback = trustedFallback(feed->url);
  std::optional<AvailableUpdate> update;
  // An equal or older feed version leaves `update` empty; the check still counts as successful and
  // is saved as such.
  if (isVersionTextOlder(currentVersion_, feed->version)) {
    update = AvailableUpdate{feed->version, currentVersion_, *download, fallback,
                             releaseNotes(feed->notesEn)};
  }
  preferences_.save(feed->version, update);
  // Loaded back so that stored_ holds what the next start would read.
  stored_ = preferences_.load();
  changed();
  // A transfer of another version keeps its files; the next check prunes them.
  if (!isTransferring()) {
    // With no update this empties both areas; otherwise only the offered version stays, so a
    // package already verified can still be shown as ready below.
    cache_.prune(update ? std::optional<std::string>(update->version) : std::nullopt);
  }
  presentCheckResult(update, userInitiated);
  finishCheck(id);
}

void UpdateChecker::handleCheckFailure(const UpdateCheckFailure& failure,
                                       const UUID& id,
                                       bool userInitiated) {
  services_.logger.log("Update check failed: " + failure.description());
  // Only a manual check that is still the active one shows its failure; an automatic one ends with
  // the log line.
  if (activeCheck_ && activeCheck_->id == id && userInitiated) {
    std::optional<std::string> fallback;
    // The failed check brought no usable link, so the one from the last successful check is
    // offered if it still passes.
    if (stored_ && stored_->update) {
      fallback = trustedFallback(stored_->update->fallbackURL);
    }
    setPanel(UpdatePanelState::checkFailed(updateErrorMessage(failure), fallback));
  }
  finishCheck(id);
}

void UpdateChecker::presentCheckResult(const std::optional<AvailableUpdate>& update,
                                       bool userInitiated) {
  // An automatic check refreshes a panel that is already open but never opens one, and leaves a
  // running transfer's panel alone.
  if (!userInitiated && (!panel_ || isTransferring())) {
    return;
  }
  if (!update) {
    setPanel(UpdatePanelState::upToDate(currentVersion_));
  } else if (std::optional<std::filesystem::path> installer =
                 cache_.verifiedInstallerURL(update->version)) {
    setPanel(UpdatePanelState::ready(*update, installer->string()));
  } else {
    setPanel(UpdatePanelState::idle(*update));
  }
}

// Does nothing for an id that is no longer active, so the late end of a replaced check cannot free
// the slot of its successor.
void UpdateChecker::finishCheck(const UUID& id) {
  if (activeCheck_ && activeCheck_->id == id) {
    activeCheck_.reset();
    isChecking_ = false;
    changed();
  }
}

// A known update is shown from what is saved, without asking the feed; only when there is none
// does a manual check start.
void UpdateChecker::checkForUpdatesCommand() {
  if (!availableUpdate()) {
    retryCheck();
    return;
  }
  showAvailableUpdate();
}

void UpdateChecker::retryCheck() {
  std::weak_ptr<UpdateChecker> weak = self_;
  // Posted rather than called directly; the weak reference makes it do nothing if the checker is
  // gone by the time it runs.
  services_.queue.post([weak] {
    if (std::shared_ptr<UpdateChecker> checker = weak.lock()) {
      checker->check(true);
    }
  });
}

void UpdateChecker::showAvailableUpdate() {
  std::optional<AvailableUpdate> update = availableUpdate();
  // An open panel is never replaced from here, whatever it shows.
  if (panel_ || !update) {
    return;
  }
  // Makes the same choice as presentCheckResult: a package already in Verified skips the download
  // and is offered as ready.
  if (std::optional<std::filesystem::path> installer =
          cache_.verifiedInstallerURL(update->version)) {
    setPanel(UpdatePanelState::ready(*update, installer->string()));
  } else {
    setPanel(UpdatePanelState::idle(*update));
  }
}

}  // namespace velkano
