// The checker's transfer flow: panel states, acceptance of late reports, cache clean-up and
// the re-check before an installer is opened. Reports come from a downloader double (or the
// loopback server), verification runs on a held runner with the real verifier.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "loopback.h"
#include "platform/background_runner.h"
#include "platform/clock.h"
#include "platform/logger.h"
#include "update/update_checker.h"
#include "update_doubles.h"

namespace velkano {
namespace {

using Case = UpdatePanelState::Case;

// The package, its signature, the stored check and the cache folders all use this version. It has
// to be newer than the running version "1.4.0" that the fixture passes to the checker, and the
// expected panel texts below spell it out as 9.0.0.
constexpr const char* offered = "9.0.0";

std::string describe(const std::optional<UpdatePanelState>& panel) {
  if (!panel) {
    return "none";
  }
  std::string text =
      std::string(UpdatePanelState::caseName(panel->kind)) + " " + panel->update.version;
  switch (panel->kind) {
    case Case::downloading:
      text += " " + (panel->fraction ? std::to_string(*panel->fraction) : std::string("-")) + " " +
              std::to_string(panel->bytes);
      break;
    case Case::downloadFailed:
      text += ": " + panel->message;
      break;
    default:
      break;
  }
  return text;
}

// One checker over a cache in a temporary folder, with a stored check that offers 9.0.0 and
// a signing key the settings trust.
struct Flow : testing::CheckerServices {
  // Member order matters here. The key is made inside this folder, so the folder has to be
  // initialised first, and since members are destroyed in reverse, the checker is gone before the
  // folder is. The services in the base class outlive both.
  testing::TempDir dir;
  testing::SigningKey key = testing::makeSigningKey(dir.path(), "maker");
  std::filesystem::path signedDeb;
  // Not owned: the double belongs to the checker, so this pointer dangles once the checker is
  // reset. It stays null when the fixture is built without a double, and the helpers that go
  // through `starts` cannot be used then.
  testing::DownloaderDouble* downloader = nullptr;
  std::unique_ptr<UpdateChecker> checker;
  AvailableUpdate update;

  // Builds and signs the package, saves the check, then creates the checker. `adjust` runs after
  // the defaults are set, so it can override any of them. The check has to be saved before the
  // checker is asked for its update below, because that result is dereferenced without a test.
  explicit Flow(std::function<void(UpdateSettings&)> adjust = {},
                std::string downloadURL = "https://updates.velkano.test/files/Velkano.deb",
                bool useDouble = true) {
    std::filesystem::create_directories(dir.path() / "built");
    signedDeb = testing::buildPackage(dir.path() / "built", "Velkano.deb", "velkano", offered);
    testing::signPackage(signedDeb, "velkano", offered, key);
    UpdateSettings settings;
    settings.host = "updates.velkano.test";
    settings.packageName = "velkano";
    settings.keys = {key.publicBase64};
    if (adjust) {
      adjust(settings);
    }
    UpdatePreferences(defaults).save(
        offered, AvailableUpdate{offered, "1.4.0", downloadURL, std::nullopt, {"Fixes"}});
    std::unique_ptr<UpdateDownloader> double_;
    if (useDouble) {
      auto made = std::make_unique<testing::DownloaderDouble>();
      // The raw pointer is taken before ownership moves on, as `made` is null afterwards.
      downloader = made.get();
      double_ = std::move(made);
    }
    checker =
        std::make_unique<UpdateChecker>(services(), settings, cache(), "1.4.0", std::move(double_));
    update = *checker->availableUpdate();
  }

  UpdateCache cache() const { return UpdateCache(dir.path() / "cache"); }
  std::filesystem::path downloads() const { return cache().root() / "Downloads" / offered; }
  std::filesystem::path verified() const { return cache().root() / "Verified" / offered; }
  std::string panel() const { return describe(checker->panel()); }

  // The signed package and its signature where the downloader puts them.
  std::filesystem::path placeDownload() {
    // The folder must exist before the copies, since copy_file creates no directories. Overwriting
    // is allowed because both transfers of one version share this path, and a test may place the
    // file more than once.
    EXPECT_TRUE(cache().openDownloadFolder(offered, true).valid());
    std::filesystem::path target = cache().downloadFileURL(offered);
    std::filesystem::copy_file(signedDeb, target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(signedDeb.string() + ".sig", target.string() + ".sig",
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  // A verified installer of the offered version, as an earlier transfer leaves it.
  std::filesystem::path placeVerified() {
    std::error_code error;
    std::optional<std::filesystem::path> stored =
        cache().storeVerified(placeDownload(), offered, error);
    EXPECT_TRUE(stored);
    return stored.value_or(std::filesystem::path());
  }

  // Reports of transfer `index` come from a thread of their own, as the downloader's do; each
  // waits as one task on the main queue until the test drains it.
  void progress(std::size_t index, std::optional<double> fraction, std::int64_t bytes) {
    // Joining at once makes the captures by reference valid for the thread's whole life and keeps
    // reports queued in the order of the calls. The transfer must have been started: `at` throws
    // for an unknown index, and an exception leaving a thread ends the program.
    std::thread([&] { downloader->starts.at(index).onProgress(fraction, bytes); }).join();
  }
  void complete(std::size_t index, UpdateDownloadResult result) {
    std::thread([&] { downloader->starts.at(index).onCompletion(result); }).join();
  }
  void completeWithFile(std::size_t index) {
    UpdateDownloadResult result;
    result.package = placeDownload();
    complete(index, result);
  }
  void completeWithError(std::size_t index, UpdateDownloadError::Kind kind, long status = 0) {
    UpdateDownloadResult result;
    result.error = UpdateDownloadError{kind, status, {}};
    complete(index, result);
  }

  void offer() { checker->showAvailableUpdate(); }
  void toDownloading() {
    offer();
    checker->startDownload(update);
  }
  void toVerifying() {
    toDownloading();
    // Completes the newest transfer, which matters when an earlier one was cancelled. The drain is
    // what applies the report; the verification it starts then waits on the held runner.
    completeWithFile(downloader->starts.size() - 1);
    queue.drain();
  }
  void toReady() {
    toVerifying();
    // Two steps are needed: the runner performs the held verification, which only queues its
    // result, and the drain brings that result to the panel.
    EXPECT_TRUE(runner.releaseOne());
    queue.drain();
  }
};

// Each row gets a fresh fixture, is brought to its `from` state by `setUp`, and then receives
// exactly one event through `act`. Since `from` and `event` serve just as the failure label, a
// wrong `setUp` is not noticed by itself.
TEST(UpdateTransferFlow, TransitionTable) {
  const std::string openFailed = UpdateChecker::openFailedMessage;
  struct Row {
    const char* from;
    const char* event;
    std::function<void(Flow&)> setUp;
    std::function<void(Flow&)> act;
    std::string expected;
    std::size_t requests;  // downloads started in all
  };
  // `requests` counts downloads from `setUp` too. A retry with a cached installer therefore
  // expects 1, the failed download alone, and a retry without one expects 2.
  std::vector<Row> rows = {
      {"idle", "startDownload, verified installer cached",
       [](Flow& f) {
         f.placeVerified();
         f.offer();
       },
       [](Flow& f) { f.checker->startDownload(f.update); }, "ready 9.0.0", 0},
      {"downloadFailed", "startDownload (Retry), verified installer cached",
       [](Flow& f) {
         f.toDownloading();
         f.completeWithError(0, UpdateDownloadError::Kind::httpStatus, 500);
         f.queue.drain();
         // The installer may be placed only after the first start. Had it been cached earlier,
         // that start would have gone straight to ready, as in the first row, and there would be
         // no failed download to retry.
         f.placeVerified();
       },
       [](Flow& f) { f.checker->startDownload(f.update); }, "ready 9.0.0", 1},
      {"idle", "startDownload, nothing cached", [](Flow& f) { f.offer(); },
       [](Flow& f) { f.checker->startDownload(f.update); }, "downloading 9.0.0 - 0", 1},
      {"downloadFailed", "startDownload (Retry), nothing cached",
       [](Flow& f) {
         f.toDownloading();
         f.completeWithError(0, UpdateDownloadError::Kind::httpStatus, 500);
         f.queue.drain();
       },
       [](Flow& f) { f.checker->startDownload(f.update); }, "downloading 9.0.0 - 0", 2},
      {"downloading", "progress with a length", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) {
         f.progress(0, 0.25, 1024);
         f.queue.drain();
       },
       "downloading 9.0.0 0.250000 1024", 1},
      {"downloading", "progress without a length", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) {
         f.progress(0, std::nullopt, 1048576);
         f.queue.drain();
       },
       "downloading 9.0.0 - 1048576", 1},
      {"downloading", "finished with a file", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) {
         f.completeWithFile(0);
         f.queue.drain();
       },
       "verifying 9.0.0", 1},
      {"downloading", "failed with the cancellation error", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) {
         f.completeWithError(0, UpdateDownloadError::Kind::cancelled);
         f.queue.drain();
       },
       "idle 9.0.0", 1},
      {"downloading", "failed with a server status", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) {
         f.completeWithError(0, UpdateDownloadError::Kind::httpStatus, 404);
         f.queue.drain();
       },
       "downloadFailed 9.0.0: The download server returned HTTP 404.", 1},
      {"downloading", "failed with an insecure final address", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) {
         f.completeWithError(0, UpdateDownloadError::Kind::insecureFinalURL);
         f.queue.drain();
       },
       "downloadFailed 9.0.0: The download was redirected to a non-secure address.", 1},
      {"downloading", "cancelDownload", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) { f.checker->cancelDownload(f.update); }, "idle 9.0.0", 1},
      {"verifying", "verification succeeded", [](Flow& f) { f.toVerifying(); },
       [](Flow& f) {
         f.runner.releaseOne();
         f.queue.drain();
       },
       "ready 9.0.0", 1},
      {"verifying", "verification failed (signature of another version)",
       [](Flow& f) {
         f.toDownloading();
         std::filesystem::path file = f.placeDownload();
         // Signs the same bytes again with the accepted key but for 9.0.1. Key and package are in
         // order, so the failure comes from the signed version differing from the offered one.
         testing::signPackage(file, "velkano", "9.0.1", f.key);
         UpdateDownloadResult result;
         result.package = file;
         f.complete(0, result);
         f.queue.drain();
       },
       [](Flow& f) {
         f.runner.releaseOne();
         f.queue.drain();
       },
       "downloadFailed 9.0.0: The downloaded app failed signature verification.", 1},
      {"ready", "openInstaller succeeded", [](Flow& f) { f.toReady(); },
       [](Flow& f) { f.checker->openInstaller(f.update, f.checker->panel()->installer); }, "none",
       1},
      {"ready", "openInstaller failed",
       [](Flow& f) {
         f.toReady();
         f.opener.answer = false;
       },
       [](Flow& f) { f.checker->openInstaller(f.update, f.checker->panel()->installer); },
       "downloadFailed 9.0.0: " + openFailed, 1},
      {"ready", "deleteInstaller", [](Flow& f) { f.toReady(); },
       [](Flow& f) { f.checker->deleteInstaller(f.update); }, "idle 9.0.0", 1},
      {"idle", "dismissPanel", [](Flow& f) { f.offer(); },
       [](Flow& f) { f.checker->dismissPanel(); }, "none", 0},
      {"downloading", "dismissPanel", [](Flow& f) { f.toDownloading(); },
       [](Flow& f) { f.checker->dismissPanel(); }, "none", 1},
      {"verifying", "dismissPanel", [](Flow& f) { f.toVerifying(); },
       [](Flow& f) { f.checker->dismissPanel(); }, "none", 1},
      {"ready", "dismissPanel", [](Flow& f) { f.toReady(); },
       [](Flow& f) { f.checker->dismissPanel(); }, "none", 1},
      {"upToDate", "dismissPanel",
       [](Flow& f) { f.checker->setPanel(UpdatePanelState::upToDate("1.4.0")); },
       [](Flow& f) { f.checker->dismissPanel(); }, "none", 0},
      {"no panel", "dismissPanel", [](Flow&) {}, [](Flow& f) { f.checker->dismissPanel(); }, "none",
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " + " + row.event);
    Flow f;
    row.setUp(f);
    row.act(f);
    EXPECT_EQ(f.panel(), row.expected);
    EXPECT_EQ(f.downloader->starts.size(), row.requests);
    // Nothing may be left waiting, or the state just compared would not be the final one.
    EXPECT_EQ(f.queue.pending(), 0u);
    if (f.checker->panel() && f.checker->panel()->kind == Case::ready) {
      EXPECT_EQ(f.checker->panel()->installer,
                f.cache().verifiedInstallerURL(offered).value_or("").string());
    }
    // A failed opening shows as downloadFailed as well, so the message tells the two apart. Only
    // failures of the transfer or its verification are required to clear the download folder.
    if (f.checker->panel() && f.checker->panel()->kind == Case::downloadFailed &&
        row.expected.find(openFailed) == std::string::npos) {
      EXPECT_FALSE(std::filesystem::exists(f.downloads())) << "the failed download stays";
    }
  }
}

TEST(UpdateTransferFlow, EachReportIsOneMainQueueTaskAppliedInOrder) {
  Flow f;
  f.toDownloading();
  // A copy, not a reference, so that it still holds the state from before the reports when
  // compared below.
  const UpdatePanelState shown = *f.checker->panel();
  f.progress(0, 0.1, 10);
  f.progress(0, 0.2, 20);
  f.progress(0, std::nullopt, 30);
  EXPECT_EQ(f.queue.pending(), 3u);
  EXPECT_EQ(*f.checker->panel(), shown) << "nothing applied off the main queue";
  std::vector<std::string> seen;
  // Set after the reports are queued and before the drain, so it records one change per task.
  // Three entries show that reports are not merged into the latest one.
  f.checker->onChange = [&] { seen.push_back(f.panel()); };
  f.queue.drain();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"downloading 9.0.0 0.100000 10",
                                      "downloading 9.0.0 0.200000 20", "downloading 9.0.0 - 30"}));
  EXPECT_EQ(f.checker->panel()->id(), shown.id()) << "progress keeps the panel's id";
}

TEST(UpdateTransferFlow, CancelShowsIdleAtOnceAndTheLateCancelledReportChangesNothing) {
  Flow f;
  f.toDownloading();
  f.placeDownload();  // what had arrived so far
  ASSERT_TRUE(std::filesystem::exists(f.downloads()));
  f.checker->cancelDownload(f.update);
  EXPECT_EQ(f.panel(), "idle 9.0.0");
  EXPECT_EQ(f.downloader->cancels, 1);
  // The id is given up at the moment of cancelling, without waiting for the downloader to confirm.
  // Reports that arrive later carry the id of a transfer the checker no longer holds.
  EXPECT_FALSE(f.checker->transferID());
  EXPECT_FALSE(std::filesystem::exists(f.downloads()));

  std::vector<std::string> changes;
  f.checker->onChange = [&] { changes.push_back(f.panel()); };
  f.progress(0, 0.9, 900);
  f.completeWithError(0, UpdateDownloadError::Kind::cancelled);
  f.queue.drain();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(f.panel(), "idle 9.0.0");
  EXPECT_FALSE(std::filesystem::exists(f.downloads()));

  // Even a file that the cancelled transfer reports as finished starts no verification.
  f.completeWithFile(0);
  f.queue.drain();
  EXPECT_EQ(f.panel(), "idle 9.0.0");
  EXPECT_EQ(f.runner.held(), 0u);
  EXPECT_TRUE(std::filesystem::exists(f.downloads())) << "a dropped report removes nothing";
}

TEST(UpdateTransferFlow, ClosingDuringTheDownloadCancelsItAndRemovesThePartialFile) {
  Flow f;
  f.toDownloading();
  f.progress(0, 0.5, 512);
  f.queue.drain();
  // Stands in for the partial file, since the double writes nothing to disk. Without it the check
  // that the folder is gone would pass even if closing removed nothing.
  f.placeDownload();
  f.checker->dismissPanel();
  EXPECT_EQ(f.panel(), "none");
  EXPECT_EQ(f.downloader->cancels, 1);
  EXPECT_FALSE(f.checker->transferID());
  EXPECT_FALSE(std::filesystem::exists(f.downloads()));
  f.completeWithError(0, UpdateDownloadError::Kind::cancelled);
  f.queue.drain();
  EXPECT_EQ(f.panel(), "none");
}

TEST(UpdateTransferFlow, ClosingDuringVerificationDropsTheResultAndShowsReadyNextTime) {
  Flow f;
  f.toVerifying();
  ASSERT_EQ(f.runner.held(), 1u);
  f.checker->dismissPanel();
  EXPECT_EQ(f.panel(), "none");
  EXPECT_EQ(f.downloader->cancels, 0) << "the download had ended";
  std::vector<std::string> changes;
  f.checker->onChange = [&] { changes.push_back(f.panel()); };
  // Closing the panel does not stop the held task. It still verifies the package and stores the
  // installer in the cache; only its report to the panel is dropped. That is why the next command
  // can show ready straight from the cache, with no call to the feed.
  ASSERT_TRUE(f.runner.releaseOne());
  f.queue.drain();
  EXPECT_TRUE(changes.empty());
  ASSERT_TRUE(f.cache().verifiedInstallerURL(offered));

  f.checker->checkForUpdatesCommand();
  EXPECT_EQ(f.panel(), "ready 9.0.0");
  EXPECT_EQ(f.feed.calls, 0);
}

TEST(UpdateTransferFlow, AFailedVerificationAfterClosingRemovesNothing) {
  Flow f;
  f.toDownloading();
  std::filesystem::path file = f.placeDownload();
  // Replaces the package but leaves its signature in place, so verification fails on the content.
  // With the panel still open such a failure clears the download folder; here the result is
  // dropped, and the clean-up that goes with it does not happen.
  testing::writeFile(file, "not the signed package");
  UpdateDownloadResult result;
  result.package = file;
  f.complete(0, result);
  f.queue.drain();
  ASSERT_EQ(f.panel(), "verifying 9.0.0");
  f.checker->dismissPanel();
  f.runner.releaseOne();
  f.queue.drain();
  EXPECT_EQ(f.panel(), "none");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(f.cache().verifiedInstallerURL(offered));
}

// Both transfers have the same version and the same target path, so the version cannot tell their
// reports apart. The transfer id does: the first one's progress and even its finished file leave
// the panel at "downloading 9.0.0 - 0", and no verification is started.
TEST(UpdateTransferFlow, TwoDownloadsOfOneVersionDropTheFirstOnesLateReports) {
  Flow f;
  f.toDownloading();
  f.checker->cancelDownload(f.update);
  f.checker->startDownload(f.update);
  ASSERT_EQ(f.downloader->starts.size(), 2u);
  std::optional<UUID> second = f.checker->transferID();
  ASSERT_TRUE(second);

  f.progress(0, 0.75, 750);
  f.completeWithFile(0);
  f.queue.drain();
  EXPECT_EQ(f.panel(), "downloading 9.0.0 - 0");
  EXPECT_EQ(f.runner.held(), 0u);

  f.progress(1, 0.5, 500);
  f.queue.drain();
  EXPECT_EQ(f.panel(), "downloading 9.0.0 0.500000 500");
  f.completeWithFile(1);
  f.queue.drain();
  EXPECT_EQ(f.panel(), "verifying 9.0.0");
  // A late progress report of the current transfer after its completion is dropped too.
  f.progress(1, 0.9, 900);
  f.queue.drain();
  EXPECT_EQ(f.panel(), "verifying 9.0.0");
  f.runner.releaseOne();
  f.queue.drain();
  EXPECT_EQ(f.panel(), "ready 9.0.0");
  // Finishing differs from cancelling, which empties the id. Since the id still matches here, it
  // is the panel's state that rules out the late progress report above.
  EXPECT_EQ(f.checker->transferID(), second) << "a finished transfer keeps its id";
}

// Calls the checker's handlers directly, without the downloader or the queue, to break one
// condition at a time: first the version is wrong with the right id, then the panel's state does
// not fit a verification result, and last the id is unknown. Each one alone is enough for the
// report to be dropped.
TEST(UpdateTransferFlow, ReportsOfAnotherVersionOrAnotherCaseAreDropped) {
  Flow f;
  f.toDownloading();
  UUID id = *f.checker->transferID();
  AvailableUpdate other = f.update;
  other.version = "9.0.1";
  f.checker->downloadProgressed(0.5, 5, other, id);
  EXPECT_EQ(f.panel(), "downloading 9.0.0 - 0");
  UpdateVerificationResult verified;
  verified.package = "/nowhere/Velkano-9.0.0.deb";
  f.checker->verificationFinished(verified, f.update, id);
  EXPECT_EQ(f.panel(), "downloading 9.0.0 - 0") << "a verification result while downloading";
  f.checker->downloadProgressed(0.5, 5, f.update, UUID::random());
  EXPECT_EQ(f.panel(), "downloading 9.0.0 - 0");
}

TEST(UpdateTransferFlow, StartWhileTransferringDoesNothing) {
  Flow f;
  f.toDownloading();
  std::optional<UUID> id = f.checker->transferID();
  f.checker->startDownload(f.update);
  EXPECT_EQ(f.downloader->starts.size(), 1u);
  EXPECT_EQ(f.checker->transferID(), id);
  f.completeWithFile(0);
  f.queue.drain();
  // The second attempt comes during verification, when the downloader is already done. It must
  // still be ignored, or a new transfer would remove the file being verified.
  f.checker->startDownload(f.update);
  EXPECT_EQ(f.panel(), "verifying 9.0.0");
  EXPECT_EQ(f.downloader->starts.size(), 1u);
  EXPECT_TRUE(f.checker->isMenuItemDisabled());
}

TEST(UpdateTransferFlow, StartRemovesALeftoverDownloadFile) {
  Flow f;
  // A file in the download folder has not been verified, so unlike an installer in the verified
  // folder it is not reused: starting removes it and requests the package again.
  std::filesystem::path leftover = f.placeDownload();
  f.offer();
  f.checker->startDownload(f.update);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  ASSERT_EQ(f.downloader->starts.size(), 1u);
  EXPECT_EQ(f.downloader->starts[0].url, f.update.downloadURL);
  EXPECT_EQ(f.downloader->starts[0].version, offered);
}

TEST(UpdateTransferFlow, AFailingOpenerGivesTheTextAndKeepsTheInstaller) {
  Flow f;
  f.toReady();
  std::filesystem::path installer = f.checker->panel()->installer;
  f.opener.answer = false;
  f.checker->openInstaller(f.update, installer);
  EXPECT_EQ(f.panel(), std::string("downloadFailed 9.0.0: ") + UpdateChecker::openFailedMessage);
  EXPECT_EQ(f.opener.opened, std::vector<std::filesystem::path>{installer});
  EXPECT_TRUE(std::filesystem::exists(installer));
  // The installer passed its check and only the opener failed, so it stays cached and retrying
  // returns to ready without a second download. Compare the changed installers in the next test,
  // where a retry has to download again.
  f.checker->startDownload(f.update);  // Retry
  EXPECT_EQ(f.panel(), "ready 9.0.0");
  EXPECT_EQ(f.downloader->starts.size(), 1u);
}

TEST(UpdateTransferFlow, AnInstallerChangedAfterVerificationIsNeverOpened) {
  struct Tamper {
    const char* what;
    std::function<std::filesystem::path(Flow&, const std::filesystem::path&)> apply;
  };
  // The first three cases break the match between package and signature. The last two point to
  // properly signed bytes and are refused for where they are: the link leads out of the cache, and
  // the other path never was in the verified folder.
  std::vector<Tamper> cases = {
      {"bytes replaced",
       [](Flow&, const std::filesystem::path& installer) {
         testing::writeFile(installer, "another package");
         return installer;
       }},
      {"one byte appended",
       [](Flow&, const std::filesystem::path& installer) {
         testing::writeFile(installer, testing::readFile(installer) + "x");
         return installer;
       }},
      {"signature removed",
       [](Flow&, const std::filesystem::path& installer) {
         std::filesystem::remove(installer.string() + ".sig");
         return installer;
       }},
      {"package replaced by a link to a signed copy",
       [](Flow& f, const std::filesystem::path& installer) {
         std::filesystem::remove(installer);
         std::filesystem::create_symlink(f.signedDeb, installer);
         return installer;
       }},
      {"another place than the verified folder",
       [](Flow& f, const std::filesystem::path&) { return f.signedDeb; }},
  };
  for (const Tamper& tamper : cases) {
    SCOPED_TRACE(tamper.what);
    Flow f;
    f.toReady();
    std::filesystem::path asked = tamper.apply(f, f.checker->panel()->installer);
    f.checker->openInstaller(f.update, asked);
    EXPECT_TRUE(f.opener.opened.empty());
    EXPECT_EQ(f.panel(), std::string("downloadFailed 9.0.0: ") + UpdateChecker::openFailedMessage);
    // The cached copy goes in every case, even when the path asked for lies elsewhere and the
    // cached installer itself was not touched. This is what makes the retry below start a second
    // download instead of offering the same file again.
    EXPECT_FALSE(std::filesystem::exists(f.verified()));
    EXPECT_TRUE(std::filesystem::exists(f.signedDeb)) << "nothing outside the cache goes";
    f.checker->startDownload(f.update);  // Retry downloads afresh
    EXPECT_EQ(f.panel(), "downloading 9.0.0 - 0");
    EXPECT_EQ(f.downloader->starts.size(), 2u);
  }
}

TEST(UpdateTransferFlow, OpeningHandsTheVerifiedPackageOver) {
  Flow f;
  f.toReady();
  std::filesystem::path installer = f.checker->panel()->installer;
  EXPECT_EQ(installer.parent_path(), f.verified());
  f.checker->openInstaller(f.update, installer);
  EXPECT_EQ(f.panel(), "none");
  EXPECT_EQ(f.opener.opened, std::vector<std::filesystem::path>{installer});
}

TEST(UpdateTransferFlow, DeleteRemovesTheVerifiedFolder) {
  Flow f;
  f.toReady();
  f.checker->deleteInstaller(f.update);
  EXPECT_EQ(f.panel(), "idle 9.0.0");
  EXPECT_FALSE(std::filesystem::exists(f.verified()));
}

TEST(UpdateTransferFlow, ReportsAfterTheCheckerIsGoneAreDropped) {
  Flow f;
  f.toDownloading();
  f.progress(0, 0.5, 5);
  // The callback is copied first because resetting the checker destroys the double that holds it.
  UpdateDownloader::Completion completion = f.downloader->starts[0].onCompletion;
  f.checker.reset();
  completion(UpdateDownloadResult{});
  // One task was queued before the checker went and one after. Both still run, and neither may
  // reach into the destroyed object.
  EXPECT_EQ(f.queue.drain(), 2u);

  Flow g;
  g.toVerifying();
  g.checker.reset();
  // The held verification does not depend on the checker's lifetime either: it runs to its end and
  // still queues its one report, which then finds no checker.
  EXPECT_TRUE(g.runner.releaseOne());
  EXPECT_EQ(g.queue.drain(), 1u);
}

// The real downloader against the loopback server, the real verifier on a held runner.
struct ServedFlow {
  // Declared before the flow so that it is destroyed after it; the checker and its downloader are
  // gone by the time the server stops.
  testing::LoopbackServer server;
  std::unique_ptr<Flow> flow;

  explicit ServedFlow(const std::string& path) {
    flow = std::make_unique<Flow>(
        [this](UpdateSettings& settings) {
          // Only the certificate file and the connection override are taken from the server. Host,
          // package name and signing key stay those of the fixture, so the packages it signs still
          // verify.
          UpdateSettings served = server.settings();
          settings.caFile = served.caFile;
          settings.connectTo = served.connectTo;
        },
        server.url(path), false);
    // The files can be served only now, because constructing the flow is what builds and signs
    // them. No transfer has started yet, so none can ask for them too early.
    std::filesystem::copy_file(flow->signedDeb, server.files() / "Velkano.deb");
    std::filesystem::copy_file(flow->signedDeb.string() + ".sig",
                               server.files() / "Velkano.deb.sig");
  }
  // Drains the queue until the panel leaves `downloading`.
  void awaitDownload() {
    // The real downloader reports from its own thread at its own pace, so one drain is not enough.
    // On a timeout the loop simply ends with the panel still at downloading, and the caller's
    // comparison of the panel reports it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (flow->checker->panel() && flow->checker->panel()->kind == Case::downloading &&
           std::chrono::steady_clock::now() < until) {
      flow->queue.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST(UpdateTransferFlow, LoopbackDownloadVerifiesAndOpens) {
  ServedFlow s("/files/Velkano.deb");
  ASSERT_TRUE(s.server.running());
  Flow& f = *s.flow;
  std::vector<std::string> seen;
  f.checker->onChange = [&] {
    std::string state =
        f.checker->panel() ? UpdatePanelState::caseName(f.checker->panel()->kind) : "none";
    if (seen.empty() || seen.back() != state) {
      seen.push_back(state);
    }
  };
  f.toDownloading();
  s.awaitDownload();
  ASSERT_EQ(f.panel(), "verifying 9.0.0");
  ASSERT_EQ(f.runner.held(), 1u);
  f.runner.releaseOne();
  f.queue.drain();
  ASSERT_EQ(f.panel(), "ready 9.0.0");
  EXPECT_EQ(seen, (std::vector<std::string>{"idle", "downloading", "verifying", "ready"}));
  std::filesystem::path installer = f.checker->panel()->installer;
  EXPECT_EQ(testing::readFile(installer), testing::readFile(f.signedDeb));
  f.checker->openInstaller(f.update, installer);
  EXPECT_EQ(f.opener.opened, std::vector<std::filesystem::path>{installer});
  EXPECT_EQ(f.panel(), "none");
}

TEST(UpdateTransferFlow, LoopbackServerStatusShowsTheDownloadersMessage) {
  ServedFlow s("/status/404");
  ASSERT_TRUE(s.server.running());
  Flow& f = *s.flow;
  f.toDownloading();
  s.awaitDownload();
  EXPECT_EQ(f.panel(), "downloadFailed 9.0.0: The download server returned HTTP 404.");
  EXPECT_FALSE(std::filesystem::exists(f.downloads()));
}

TEST(UpdateTransferFlow, LoopbackCancelDuringATrickleLeavesNoFile) {
  ServedFlow s("/trickle/Velkano.deb");
  ASSERT_TRUE(s.server.running());
  Flow& f = *s.flow;
  f.toDownloading();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until some bytes have arrived, so that the cancellation hits a transfer in progress. The
  // assertion after the loop catches the case where the deadline passed first.
  while (f.checker->panel()->bytes == 0 && std::chrono::steady_clock::now() < until) {
    f.queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(f.checker->panel()->bytes, 0);
  f.checker->cancelDownload(f.update);
  EXPECT_EQ(f.panel(), "idle 9.0.0");
  f.checker.reset();  // joins the transfer thread
  f.queue.drain();
  // Checked after the join, when the transfer thread can no longer write, so a file recreated
  // after the cancellation would be found here.
  EXPECT_FALSE(std::filesystem::exists(f.downloads()));
}

}  // namespace
}  // namespace velkano
