// The transfer of an offered package: the download, its verification in the background and
// the update panel's actions on the installer.

#include <fcntl.h>
#include <unistd.h>

#include "update/update_checker.h"
#include "update/update_verifier.h"

namespace velkano {

using Case = UpdatePanelState::Case;

// Decides whether a late report still counts: its ID must be the current transfer's, and the panel
// must be in the expected state for the same version. After a cancel or a dismissal transferID_ is
// empty, so reports already queued fail here and change nothing.
bool UpdateChecker::accepts(const UUID& id, Case expected, const AvailableUpdate& update) const {
  return transferID_ && *transferID_ == id && panel_ && panel_->kind == expected &&
         panel_->update.version == update.version;
}

void UpdateChecker::removeLeftoverDownload(const std::string& version) const {
  // The name is resolved inside the opened folder. The result of unlinkat is ignored because a
  // package that isn't there is just as good as a removed one.
  Descriptor folder = cache_.openDownloadFolder(version, false);
  if (folder.valid()) {
    ::unlinkat(folder.fd, UpdateCache::packageName(version).c_str(), 0);
  }
}

void UpdateChecker::startDownload(const AvailableUpdate& update) {
  if (isTransferring()) {
    return;
  }
  // A package verified earlier skips the network: the panel goes straight to ready and no new
  // transfer ID is made.
  if (std::optional<std::filesystem::path> installer =
          cache_.verifiedInstallerURL(update.version)) {
    setPanel(UpdatePanelState::ready(update, installer->string()));
    return;
  }
  removeLeftoverDownload(update.version);
  // The ID and the downloading panel are set before start, because accepts compares the first
  // report with both.
  UUID id = services_.uuids.next();
  transferID_ = id;
  setPanel(UpdatePanelState::downloading(update, std::nullopt, 0));

  // The handlers run on the transfer's thread: they keep copies and a weak reference, and
  // post one main-queue task per report.
  std::weak_ptr<UpdateChecker> weak = self_;
  // Captured as a plain pointer so that the handlers need no access to the checker, which may be
  // gone by then. The queue itself must outlive the transfer threads.
  MainQueue* queue = &services_.queue;
  downloader_->onProgress = [weak, queue, update, id](std::optional<double> fraction,
                                                      std::int64_t bytes) {
    // The weak reference is locked inside the posted task, so the checker's methods run on the
    // main queue and a transfer thread never holds a strong reference.
    queue->post([weak, update, id, fraction, bytes] {
      if (std::shared_ptr<UpdateChecker> checker = weak.lock()) {
        checker->downloadProgressed(fraction, bytes, update, id);
      }
    });
  };
  downloader_->onCompletion = [weak, queue, update, id](const UpdateDownloadResult& result) {
    queue->post([weak, update, id, result] {
      if (std::shared_ptr<UpdateChecker> checker = weak.lock()) {
        checker->downloadFinished(result, update, id);
      }
    });
  };
  downloader_->start(update.downloadURL, update.version);
}

void UpdateChecker::downloadProgressed(std::optional<double> fraction,
                                       std::int64_t bytes,
                                       const AvailableUpdate& update,
                                       const UUID& id) {
  if (!accepts(id, Case::downloading, update)) {
    return;
  }
  setPanel(UpdatePanelState::downloading(update, fraction, bytes));
}

void UpdateChecker::downloadFinished(const UpdateDownloadResult& result,
                                     const AvailableUpdate& update,
                                     const UUID& id) {
  if (!accepts(id, Case::downloading, update)) {
    return;
  }
  if (result.error || !result.package) {
    // Runs for every failure, before the panel changes, so that a new attempt doesn't start on the
    // remains of this one.
    cache_.removeDownload(update.version);
    // Reached when the downloader stopped without cancelDownload or dismissPanel; those two reset
    // the ID, so their cancelled report is dropped by accepts. The offer simply returns to idle.
    if (result.error && result.error->kind == UpdateDownloadError::Kind::cancelled) {
      setPanel(UpdatePanelState::idle(update));
    } else {
      // A result with neither a package nor an error is treated as missingDownload, so the panel
      // still has a message to show.
      UpdateDownloadError error = result.error.value_or(
          UpdateDownloadError{UpdateDownloadError::Kind::missingDownload, 0, {}});
      setPanel(UpdatePanelState::downloadFailed(update, error.description()));
    }
    return;
  }
  // The state must change before the runner starts, since verificationFinished accepts only a
  // verifying panel. The transfer ID stays the same through both stages.
  setPanel(UpdatePanelState::verifying(update));

  // The verification reads the package and runs dpkg-deb: away from the main queue, on
  // copies. Nothing cancels it; its result is applied only while it is still wanted.
  auto outcome = std::make_shared<UpdateVerificationResult>();
  std::filesystem::path package = *result.package;
  std::string version = update.version;
  UpdateSettings settings = settings_;
  UpdateCache cache = cache_;
  std::weak_ptr<UpdateChecker> weak = self_;
  // The first function fills *outcome and the second reads it; the shared pointer keeps it alive
  // for both, even if the checker goes away in between.
  services_.runner.start(
      [outcome, package, version, settings, cache] {
        *outcome = UpdateVerifier::verify(package, version, settings, cache);
      },
      [weak, outcome, update, id] {
        if (std::shared_ptr<UpdateChecker> checker = weak.lock()) {
          checker->verificationFinished(*outcome, update, id);
        }
      });
}

void UpdateChecker::verificationFinished(const UpdateVerificationResult& result,
                                         const AvailableUpdate& update,
                                         const UUID& id) {
  if (!accepts(id, Case::verifying, update)) {
    return;
  }
  if (result.error || !result.package) {
    cache_.removeDownload(update.version);
    UpdateVerificationError error = result.error.value_or(UpdateVerificationError{
        UpdateVerificationError::Kind::cacheFailed, {}, {}, std::nullopt, std::nullopt});
    setPanel(UpdatePanelState::downloadFailed(update, error.description()));
    return;
  }
  setPanel(UpdatePanelState::ready(update, result.package->string()));
}

// Acts only on a running download; a verification is left alone. Resetting the ID first makes the
// transfer's own completion stale, so it can't overwrite the panel of a later download.
void UpdateChecker::cancelDownload(const AvailableUpdate& update) {
  if (!panel_ || panel_->kind != Case::downloading) {
    return;
  }
  transferID_.reset();
  // cancel waits for a rename in progress and blocks later ones, so the removal after it finds
  // everything this transfer placed. The reverse order could leave a file behind.
  downloader_->cancel();
  cache_.removeDownload(update.version);
  setPanel(UpdatePanelState::idle(update));
}

void UpdateChecker::dismissPanel() {
  if (panel_ && panel_->kind == Case::downloading) {
    downloader_->cancel();
    transferID_.reset();
    // The version is read from the panel, so this has to happen before setPanel clears it.
    cache_.removeDownload(panel_->update.version);
  } else if (panel_ && panel_->kind == Case::verifying) {
    // The verification goes on; a package it stores shows as ready next time.
    transferID_.reset();
  }
  setPanel(std::nullopt);
}

void UpdateChecker::openInstaller(const AvailableUpdate& update,
                                  const std::filesystem::path& installer) {
  // The package must still be the verified one in the verified folder of this version: the
  // same place, both files regular, and its signature valid over its present bytes.
  std::optional<std::filesystem::path> cached = cache_.verifiedInstallerURL(update.version);
  // The signature is checked last, as it is the costly test, and only on a path that equals the
  // cached one.
  if (!cached || *cached != installer ||
      UpdateVerifier::checkSignature(installer, update.version, settings_).error) {
    services_.logger.log("Update installer failed its check before opening; removed.");
    cache_.removeVerified(update.version);
    setPanel(UpdatePanelState::downloadFailed(update, openFailedMessage));
    return;
  }
  // When only the opening fails the verified package is kept, unlike after a failed check, so
  // startDownload can offer it again without a new transfer.
  if (!services_.opener.open(installer)) {
    setPanel(UpdatePanelState::downloadFailed(update, openFailedMessage));
    return;
  }
  setPanel(std::nullopt);
}

void UpdateChecker::deleteInstaller(const AvailableUpdate& update) {
  cache_.removeVerified(update.version);
  setPanel(UpdatePanelState::idle(update));
}

}  // namespace velkano
