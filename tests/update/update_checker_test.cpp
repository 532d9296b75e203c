/*
 * These tests drive UpdateChecker through doubles, so no request leaves the process and time moves
 * only when a test advances it. A test sets the feed's answer, starts a check, releases the held
 * request, drains the queue and then reads the panel, the menu, the log or the stored preferences.
 * The order matters, because the feed double reads its answer at the moment of the fetch, not when
 * the check starts. Checkers made from one harness share its preferences and cache folder, which
 * is how a test sees what one checker leaves for the next. The harness must outlive its checkers.
 */
#include "update/update_checker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "platform/app_info.h"
#include "platform/background_runner.h"
#include "platform/clock.h"
#include "platform/logger.h"
#include "support/pdf_builder.h"
#include "update_doubles.h"

namespace velkano {
namespace {

// The host equals the one in Harness::settings(), so an answer that keeps this default as its
// final address passes the redirect rule.
constexpr const char* feedAddress = "https://updates.velkano.test/updates/velkano.json";

// The final URL is where the transfer ended after redirects, not the address asked for. The
// failure field is left as it is, so the result counts as a completed HTTP exchange and is judged
// by status, address and body.
FeedAnswer answerWith(std::string body, long status = 200, std::string finalURL = feedAddress) {
  FeedAnswer answer;
  answer.transfer.status = status;
  answer.transfer.finalURL = std::move(finalURL);
  answer.body = std::move(body);
  return answer;
}

// Extra text is spliced in unescaped just before the closing brace, so it has to begin with a
// comma: an extra of ,"url":"::" adds a third member.
std::string feedJson(const std::string& version, const std::string& extra = "") {
  return R"({"version":")" + version +
         R"(","downloadUrl":"https://updates.velkano.test/files/Velkano.deb")" + extra + "}";
}

struct Harness : testing::CheckerServices {
  testing::TempDir dir;

  UpdateSettings settings() const {
    UpdateSettings settings;
    settings.host = "updates.velkano.test";
    settings.packageName = "velkano";
    return settings;
  }
  // Each call builds a new object over the same folder, so a file placed by cached() is seen by
  // whichever checker is made later.
  UpdateCache cache() const { return UpdateCache(dir.path() / "cache"); }
  // The default 1.4.0 is the running version that feed versions are measured against: 1.3.9 and
  // 1.4.0 bring no offer, 9.0.0 does.
  std::unique_ptr<UpdateChecker> make(const std::string& version = "1.4.0") {
    return std::make_unique<UpdateChecker>(services(), settings(), cache(), version);
  }
  // Answers every held request with the feed's current answer.
  void answerAll() {
    // Requests are released until none is held. The drain comes last because the checker handles
    // their results on the queue, and without it the check would still look unfinished.
    while (runner.releaseOne()) {
    }
    queue.drain();
  }
  // A file in the cache's area/version folder.
  std::filesystem::path cached(const std::string& area, const std::string& version) {
    std::filesystem::path folder = dir.path() / "cache/velkano/updates" / area / version;
    // New folders get a mode that depends on the umask, so every level from velkano down is set to
    // 0700 explicitly. That is the mode update_command_test expects of the folders the updater
    // makes itself.
    std::filesystem::create_directories(folder);
    ::chmod((dir.path() / "cache/velkano").c_str(), 0700);
    ::chmod((dir.path() / "cache/velkano/updates").c_str(), 0700);
    ::chmod((dir.path() / "cache/velkano/updates" / area).c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    // The package and its signature are placed as a pair under the names the cache derives from
    // the version. Their contents are mere markers, as the tests look at which paths exist or are
    // reported.
    testing::writeFile(folder / UpdateCache::packageName(version), "deb");
    testing::writeFile(folder / UpdateCache::signatureName(version), "sig");
    return folder / UpdateCache::packageName(version);
  }
};

// Runs one complete user check and folds the outcome into a single string, so that a table can
// compare failures and successes alike. A failure gives its message, and the other two expected
// outcomes give their name and a version, such as "upToDate 1.4.0" or "idle 9.0.0".
std::string userCheckMessage(Harness& h, FeedAnswer answer, const std::string& version = "1.4.0") {
  h.feed.answer = std::move(answer);
  auto checker = h.make(version);
  checker->check(true);
  h.answerAll();
  EXPECT_FALSE(checker->isChecking());
  if (!checker->panel()) {
    return "(no panel)";
  }
  const UpdatePanelState& panel = *checker->panel();
  // Cases outside the three expected ones fall through to their bare name, so a row that ends in,
  // say, ready shows that name in the failed comparison.
  switch (panel.kind) {
    case UpdatePanelState::Case::checkFailed:
      return panel.message;
    case UpdatePanelState::Case::upToDate:
      return "upToDate " + panel.currentVersion;
    case UpdatePanelState::Case::idle:
      return "idle " + panel.update.version;
    default:
      return UpdatePanelState::caseName(panel.kind);
  }
}

TEST(UpdateChecker, ResponseTable) {
  const std::string unexpected = "The update service returned an unexpected response.";
  const std::string untrusted = "The update feed was redirected to an untrusted address.";
  const std::string badDownload = "The update feed has an invalid download address.";
  struct Case {
    FeedAnswer answer;
    std::string expected;
  };
  // The rows change one thing at a time around a good answer. A valid body does not rescue a 204
  // or 304. Host matching needs a whole label: cdn.updates.velkano.test is accepted as a
  // subdomain, while notupdates.velkano.test merely ends in the same letters and is refused. Upper
  // case in the host or in the scheme makes no difference. A version needs three parts, so 9.0 is
  // invalid.
  std::vector<Case> cases = {
      {answerWith(feedJson("9.0.0")), "idle 9.0.0"},
      {answerWith(feedJson("1.4.0")), "upToDate 1.4.0"},
      {answerWith(feedJson("1.3.9")), "upToDate 1.4.0"},
      {answerWith(feedJson("9.0.0"), 204), unexpected},
      {answerWith(feedJson("9.0.0"), 304), unexpected},
      {answerWith(feedJson("9.0.0"), 404), unexpected},
      {answerWith(feedJson("9.0.0"), 500), unexpected},
      {answerWith(feedJson("9.0.0"), 200, "http://updates.velkano.test/u.json"), untrusted},
      {answerWith(feedJson("9.0.0"), 200, "https://elsewhere.example.org/u.json"), untrusted},
      {answerWith(feedJson("9.0.0"), 200, "https://notupdates.velkano.test/u.json"), untrusted},
      {answerWith(feedJson("9.0.0"), 200, ""), untrusted},
      {answerWith(feedJson("9.0.0"), 200, "https://cdn.updates.velkano.test/u.json"), "idle 9.0.0"},
      {answerWith(feedJson("9.0.0"), 200, "https://UPDATES.velkano.test/u.json"), "idle 9.0.0"},
      {answerWith(R"({"version":"9.0.0","downloadUrl":"http://updates.velkano.test/a.deb"})"),
       badDownload},
      {answerWith(R"({"version":"9.0.0","downloadUrl":"https:///a.deb"})"), badDownload},
      {answerWith(R"({"version":"9.0.0","downloadUrl":"not a url"})"), badDownload},
      {answerWith(R"({"version":"9.0.0","downloadUrl":"HTTPS://updates.velkano.test/a.deb"})"),
       "idle 9.0.0"},
      {answerWith(feedJson("9.0")), "The update feed has an invalid version number."},
      {answerWith(R"({"downloadUrl":"https://updates.velkano.test/a.deb"})"),
       "Couldn't check for updates. The update feed has no \"version\"."},
      {answerWith(R"({"version":"9.0.0"})"),
       "Couldn't check for updates. The update feed has no \"downloadUrl\"."},
      {answerWith(R"({"version":9,"downloadUrl":"https://updates.velkano.test/a.deb"})"),
       "Couldn't check for updates. The update feed's \"version\" is not a string."},
      {answerWith("<html>"), "Couldn't check for updates. The update feed is not a JSON object."},
  };
  // From here on the transfer itself fails, and the kind of failure alone picks the message. An
  // insecure hop reads the same as a redirect to a foreign host, and an oversized body the same as
  // a bad status.
  FeedAnswer timedOut;
  timedOut.transfer.failure = HttpResult::Failure::timedOut;
  cases.push_back({timedOut, "The update check timed out. Check your network and try again."});
  FeedAnswer offline;
  offline.transfer.failure = HttpResult::Failure::noNetwork;
  cases.push_back(
      {offline, "No network connection to the update service. Check your network and try again."});
  FeedAnswer insecure;
  insecure.transfer.failure = HttpResult::Failure::insecureHop;
  cases.push_back({insecure, untrusted});
  FeedAnswer big;
  big.transfer.failure = HttpResult::Failure::tooLarge;
  cases.push_back({big, unexpected});
  for (const Case& c : cases) {
    // Each row gets its own harness, since an update stored by a 9.0.0 row would otherwise still
    // be there for the next one.
    Harness h;
    EXPECT_EQ(userCheckMessage(h, c.answer), c.expected)
        << c.answer.body << " " << c.answer.transfer.status;
  }
}

// The same 500 that gives a user check a panel stays invisible after an automatic one: its message
// goes to the log behind a prefix, and the time of the last successful check stays unset.
TEST(UpdateChecker, FailuresAreLoggedAndStoreNothing) {
  Harness h;
  h.feed.answer = answerWith(feedJson("9.0.0"), 500);
  auto checker = h.make();
  checker->check(false);
  h.answerAll();
  EXPECT_FALSE(checker->panel());
  // This has to be an ASSERT, because the next statement indexes the first line and an empty log
  // would be read out of bounds.
  ASSERT_EQ(h.logger.lines.size(), 1u);
  EXPECT_EQ(h.logger.lines[0],
            "Update check failed: The update service returned an unexpected response.");
  EXPECT_FALSE(h.defaults.data(UpdatePreferences::lastSuccessfulCheckKey));
}

// A running version that is not three plain numbers cannot be ranked against the feed, so the
// checker answers "up to date" even when the feed has 9.0.0.
TEST(UpdateChecker, RunningVersionOutsideTheRuleIsNeverOffered) {
  for (const char* version : {"0", "1.4", "1.4.0-beta"}) {
    Harness h;
    EXPECT_EQ(userCheckMessage(h, answerWith(feedJson("9.0.0")), version),
              std::string("upToDate ") + version);
    // The first checker ended with the helper, so this one can only know 9.0.0 from the shared
    // preferences. The feed's version is stored although no update goes with it.
    auto checker = h.make(version);
    ASSERT_TRUE(checker->stored());
    EXPECT_EQ(checker->stored()->version, "9.0.0");
    EXPECT_FALSE(checker->stored()->update);
  }
}

// The checker is built without a version argument here and falls back to the build's own. An empty
// build version becomes "0", one of the versions the test above shows is never offered an update.
// The comparison goes through runningVersion, so it holds whether or not the build was given a
// version.
TEST(UpdateChecker, BuildWithoutAVersionRunsAsZero) {
  EXPECT_EQ(build_info::runningVersion(""), "0");
  EXPECT_EQ(build_info::runningVersion("2.1.0"), "2.1.0");
  Harness h;
  UpdateChecker checker(h.services(), h.settings(), h.cache());
  EXPECT_EQ(checker.currentVersion(), build_info::runningVersion(build_info::version));
  // The About section keeps its own fallback.
  EXPECT_EQ(build_info::versionOrDefault(),
            build_info::version.empty() ? "1.0.0" : build_info::version);
}

// The link is kept only with https and the configured host or a subdomain of it. A refused link
// does not cost the user the update: the panel still appears, just without the link.
TEST(UpdateChecker, FallbackLinkOnlyOnTheMakersHost) {
  struct Case {
    const char* url;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"https://updates.velkano.test/velkano", "https://updates.velkano.test/velkano"},
      {"https://www.updates.velkano.test/v", "https://www.updates.velkano.test/v"},
      {"https://elsewhere.example.org/velkano", std::nullopt},
      {"https://notupdates.velkano.test/v", std::nullopt},
      {"http://updates.velkano.test/velkano", std::nullopt},
      {"::", std::nullopt},
  };
  for (const Case& c : cases) {
    Harness h;
    // The link travels as the feed's "url" member, separate from the download address, which stays
    // valid in every row.
    h.feed.answer = answerWith(feedJson("9.0.0", std::string(R"(,"url":")") + c.url + "\""));
    auto checker = h.make();
    checker->check(true);
    h.answerAll();
    ASSERT_TRUE(checker->panel());
    EXPECT_EQ(checker->panel()->update.fallbackURL, c.kept) << c.url;
    // A later failure offers the stored link under the same rule.
    h.feed.answer = answerWith("", 500);
    // This answer has no body, so the link on the failure panel can only come from the update
    // stored by the first check.
    checker->check(true);
    h.answerAll();
    EXPECT_EQ(checker->panel()->kind, UpdatePanelState::Case::checkFailed);
    EXPECT_EQ(checker->panel()->fallbackURL, c.kept) << c.url;
  }
  // A link stored by another build for a foreign host is dropped on reading, too.
  Harness h;
  // Saving straight to the preferences goes around the filter applied to feed answers, so the
  // dropped link below shows that reading filters as well.
  UpdatePreferences(h.defaults)
      .save("9.0.0", AvailableUpdate{"9.0.0",
                                     "1.0.0",
                                     "https://updates.velkano.test/a.deb",
                                     std::string("https://elsewhere.example.org/x"),
                                     {}});
  auto checker = h.make();
  ASSERT_TRUE(checker->availableUpdate());
  EXPECT_FALSE(checker->availableUpdate()->fallbackURL);
}

// Follows one update from a silent discovery to the menu and then to its disappearance after the
// upgrade.
TEST(UpdateChecker, AutomaticCheckStaysQuietThenTheMenuOffersTheUpdate) {
  Harness h;
  h.feed.answer = answerWith(feedJson("9.0.0", R"(,"notes_en":"One\nTwo")"));
  auto checker = h.make();
  EXPECT_EQ(checker->menuTitle(), "Check for Updates\u2026");
  // While an automatic check runs, the menu item keeps its title and stays enabled, so the user
  // can still start a check of their own.
  checker->check(false);
  EXPECT_TRUE(checker->isChecking());
  EXPECT_FALSE(checker->isUserInitiatedCheck());
  EXPECT_EQ(checker->menuTitle(), "Check for Updates\u2026");
  EXPECT_FALSE(checker->isMenuItemDisabled());
  h.answerAll();
  EXPECT_FALSE(checker->panel());
  EXPECT_EQ(checker->menuTitle(), "Update to 9.0.0\u2026");
  // With an update already stored, the command shows it without asking the feed again, which is
  // why the call count stays at 1.
  checker->checkForUpdatesCommand();
  h.queue.drain();
  EXPECT_EQ(h.feed.calls, 1);
  ASSERT_TRUE(checker->panel());
  // The line break in the feed's notes splits them into a list of two entries. The missing "url"
  // member leaves the fallback link empty.
  EXPECT_EQ(*checker->panel(),
            UpdatePanelState::idle(AvailableUpdate{"9.0.0",
                                                   "1.4.0",
                                                   "https://updates.velkano.test/files/Velkano.deb",
                                                   std::nullopt,
                                                   {"One", "Two"}}));
  EXPECT_EQ(checker->panel()->id(), "idle-9.0.0");
  // After an upgrade to the offered version the stored update is no longer offered.
  auto upgraded = h.make("9.0.0");
  EXPECT_FALSE(upgraded->availableUpdate());
  EXPECT_EQ(upgraded->menuTitle(), "Check for Updates\u2026");
}

// The cached folder has to carry the version the feed offers. When it does, the panel goes
// straight to ready instead of idle and names the package file, not the signature.
TEST(UpdateChecker, VerifiedInstallerShowsReady) {
  Harness h;
  std::filesystem::path installer = h.cached("Verified", "9.0.0");
  h.feed.answer = answerWith(feedJson("9.0.0"));
  auto checker = h.make();
  checker->check(true);
  h.answerAll();
  ASSERT_TRUE(checker->panel());
  EXPECT_EQ(checker->panel()->kind, UpdatePanelState::Case::ready);
  EXPECT_EQ(checker->panel()->installer, installer.string());
}

// Only a user check may overtake one in flight, and only an automatic one. The held count shows
// it: 1 after two automatic calls, 2 after the command, and still 2 after another user call.
TEST(UpdateChecker, UserCheckSupersedesAnAutomaticOne) {
  Harness h;
  // The 500 is meant for the automatic request. Had it been taken as a real result it would leave
  // a log line, so the empty log at the end proves that it was dropped.
  h.feed.answer = answerWith(feedJson("9.0.0"), 500);
  auto checker = h.make();
  checker->check(false);
  checker->check(false);  // an automatic call never interrupts
  EXPECT_EQ(h.runner.held(), 1u);
  checker->checkForUpdatesCommand();
  h.queue.drain();
  EXPECT_EQ(h.runner.held(), 2u);
  EXPECT_TRUE(checker->isUserInitiatedCheck());
  EXPECT_EQ(checker->menuTitle(), "Checking\u2026");
  EXPECT_TRUE(checker->isMenuItemDisabled());
  checker->check(true);  // a second user call starts nothing
  EXPECT_EQ(h.runner.held(), 2u);
  // The automatic answer comes first and is dropped without a log line.
  h.runner.releaseOne();
  h.queue.drain();
  EXPECT_TRUE(checker->isChecking());
  EXPECT_FALSE(checker->panel());
  // Requests are released oldest first, and each reads the answer current at that moment, so
  // changing it here affects the user's request alone. 1.0.0 is below 1.4.0, hence up to date.
  h.feed.answer = answerWith(feedJson("1.0.0"));
  h.runner.releaseOne();
  h.queue.drain();
  EXPECT_FALSE(checker->isChecking());
  ASSERT_TRUE(checker->panel());
  EXPECT_EQ(*checker->panel(), UpdatePanelState::upToDate("1.4.0"));
  EXPECT_TRUE(h.logger.lines.empty());
}

// Unlike the overtaken 500 in the test above, a failure of the transfer itself still leaves one
// log line. It must neither show a panel nor end the user's check, whose request is still held.
TEST(UpdateChecker, SupersededTransportFailureIsOnlyLogged) {
  Harness h;
  h.feed.answer.transfer.failure = HttpResult::Failure::timedOut;
  auto checker = h.make();
  checker->check(false);
  checker->check(true);
  h.runner.releaseOne();
  h.queue.drain();
  EXPECT_EQ(h.logger.lines.size(), 1u);
  EXPECT_FALSE(checker->panel());
  EXPECT_TRUE(checker->isUserInitiatedCheck());
}

// A running transfer owns the panel and the cached files. The feed offers only 1.0.0, so a
// finished check would normally clear the cache, and the two folders show when that is held back.
TEST(UpdateChecker, TransfersBlockChecksAndKeepTheirFiles) {
  Harness h;
  AvailableUpdate offered{"2.0.0", "1.4.0", "https://updates.velkano.test/a.deb", std::nullopt, {}};
  h.feed.answer = answerWith(feedJson("1.0.0"));
  auto checker = h.make();
  h.cached("Downloads", "2.0.0");
  h.cached("Verified", "1.9.0");
  checker->check(false);
  // A transfer of another version starts while the check is in flight.
  checker->setPanel(UpdatePanelState::downloading(offered, std::nullopt, 0));
  EXPECT_TRUE(checker->isTransferring());
  EXPECT_TRUE(checker->isMenuItemDisabled());
  // The late result must not replace the downloading panel, nor remove Downloads/2.0.0, which the
  // transfer may be writing to, nor Verified/1.9.0.
  h.answerAll();
  EXPECT_EQ(checker->panel()->kind, UpdatePanelState::Case::downloading);
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Downloads/2.0.0"));
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Verified/1.9.0"));
  // No check at all while the transfer runs.
  checker->check(true);
  EXPECT_EQ(h.runner.held(), 0u);
  EXPECT_FALSE(checker->isChecking());
  // Once it is over, a check without an update prunes everything.
  checker->setPanel(std::nullopt);
  checker->check(false);
  h.answerAll();
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Downloads/2.0.0"));
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Verified/1.9.0"));
  // Pruning removes the version folders and leaves the area folder that held them.
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Verified"));
}

// The recorded 1.3.0 differs from the running 1.4.0, so start() clears the 1.3.0 folders from both
// areas at once, before any request, and records 1.4.0. The folder of the running version survives
// this step.
TEST(UpdateChecker, StartPrunesAfterAnUpgradeAndChecksTwoSecondsLater) {
  Harness h;
  h.defaults.setString(UpdatePreferences::lastRunVersionKey, "1.3.0");
  h.cached("Verified", "1.3.0");
  h.cached("Verified", "1.4.0");
  h.cached("Downloads", "1.3.0");
  h.feed.answer = answerWith(feedJson("1.4.0"));
  auto checker = h.make();
  ScheduledTask launch = checker->start();
  EXPECT_TRUE(checker->didStart());
  EXPECT_EQ(h.defaults.string(UpdatePreferences::lastRunVersionKey), "1.4.0");
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Verified/1.3.0"));
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Downloads/1.3.0"));
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() / "cache/velkano/updates/Verified/1.4.0"));
  checker->start();  // once per process
  // 1999 ms is one short of the delay, so nothing may be held yet. One more millisecond reaches
  // 2000 and exactly one request appears, which also shows that the second start() scheduled
  // nothing.
  h.clock.advance(1999);
  h.queue.drain();
  EXPECT_EQ(h.runner.held(), 0u);
  h.clock.advance(1);
  h.queue.drain();
  EXPECT_EQ(h.runner.held(), 1u);
  h.answerAll();
  EXPECT_EQ(h.feed.calls, 1);
  EXPECT_FALSE(checker->panel());
}

TEST(UpdateChecker, CancelledLaunchSkipsOrEndsTheAutomaticCheck) {
  {
    Harness h;
    h.defaults.setString(UpdatePreferences::lastRunVersionKey, "9.9.9");  // a downgrade
    auto checker = h.make();
    // Cancelling before the delay is over means no request is ever made. The version is recorded
    // all the same, because start() writes it immediately, and going down from 9.9.9 to 1.4.0
    // counts as a change too.
    checker->start().cancel();
    h.clock.advance(5000);
    h.queue.drain();
    EXPECT_EQ(h.runner.held(), 0u);
    EXPECT_EQ(h.defaults.string(UpdatePreferences::lastRunVersionKey), "1.4.0");
  }
  {
    Harness h;
    h.feed.answer = answerWith(feedJson("9.0.0"));
    auto checker = h.make();
    ScheduledTask launch = checker->start();
    h.clock.advance(2000);
    h.queue.drain();
    // By now the request is held, so the cancellation meets a check in flight. The good 9.0.0
    // answer that follows is discarded, nothing is stored, and the end is logged as a failure.
    launch.cancel();
    h.answerAll();
    EXPECT_FALSE(checker->isChecking());
    EXPECT_FALSE(checker->stored());
    ASSERT_EQ(h.logger.lines.size(), 1u);
    EXPECT_EQ(h.logger.lines[0], "Update check failed: The launch task was cancelled.");
  }
}

// A feed client whose only other owner is gone; it notes whether the stop flag was set.
struct ProbeFeed : FeedClient {
  FeedAnswer answer;
  // The counter and the flag live in shared pointers so that the test can still read them after
  // the client has been destroyed.
  std::shared_ptr<int> fetches = std::make_shared<int>(0);
  std::shared_ptr<bool> sawStop = std::make_shared<bool>(false);
  FeedAnswer fetch(const std::atomic<bool>& cancelled) override {
    ++*fetches;
    *sawStop = cancelled.load();
    return answer;
  }
};

// Three things are pending when the checker dies: a held request, a posted retry and a timed
// launch check. None of them may reach the destroyed checker, start a new request, store a result
// or write to the log.
TEST(UpdateChecker, RequestOutlivingItsCheckerAndClientReportsNothing) {
  Harness h;
  auto client = std::make_shared<ProbeFeed>();
  client->answer = answerWith(feedJson("9.0.0"));
  std::weak_ptr<ProbeFeed> watch = client;
  // These copies must be taken before the client is moved away below, as the test keeps only a
  // weak pointer to it afterwards.
  std::shared_ptr<int> fetches = client->fetches;
  std::shared_ptr<bool> sawStop = client->sawStop;
  UpdateServices services = h.services();
  services.feed = std::move(client);
  auto checker = std::make_unique<UpdateChecker>(services, h.settings(), h.cache(), "1.4.0");
  services.feed.reset();  // as the application's own handle goes when it quits
  checker->check(true);
  checker->retryCheck();  // posted, not run yet
  checker->start();       // the launch check, 2 s later
  // Only the direct call has reached the runner. The retry still waits on the queue and the launch
  // check on the clock.
  ASSERT_EQ(h.runner.held(), 1u);
  checker.reset();
  EXPECT_FALSE(watch.expired());  // the held request keeps its client
  h.clock.advance(5000);
  h.answerAll();
  EXPECT_EQ(*fetches, 1);
  EXPECT_TRUE(*sawStop);  // asked to stop: its checker is gone
  // The request was the last owner, so the client goes as soon as the request has run.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(h.runner.held(), 0u);  // neither the retry nor the launch asked again
  EXPECT_FALSE(h.defaults.data(UpdatePreferences::lastSuccessfulCheckKey));
  EXPECT_TRUE(h.logger.lines.empty());
}

// A stored update decides the title first, so even a user check in flight shows "Update to 9.0.0"
// rather than "Checking". The item is disabled by a user check, downloading or verifying, and by
// nothing else in the table.
TEST(UpdateChecker, MenuRules) {
  struct Case {
    bool stored;
    bool checking;
    bool manual;
    std::optional<UpdatePanelState::Case> panel;
    const char* title;
    bool disabled;
  };
  using P = UpdatePanelState::Case;
  const Case cases[] = {
      {false, false, false, std::nullopt, "Check for Updates\u2026", false},
      {false, true, false, std::nullopt, "Check for Updates\u2026", false},
      {false, true, true, std::nullopt, "Checking\u2026", true},
      {true, true, true, std::nullopt, "Update to 9.0.0\u2026", true},
      {true, false, false, P::downloading, "Update to 9.0.0\u2026", true},
      {true, false, false, P::verifying, "Update to 9.0.0\u2026", true},
      {true, false, false, P::ready, "Update to 9.0.0\u2026", false},
      {false, false, false, P::upToDate, "Check for Updates\u2026", false},
  };
  AvailableUpdate update{"9.0.0", "1.4.0", "https://updates.velkano.test/a.deb", std::nullopt, {}};
  for (const Case& c : cases) {
    Harness h;
    if (c.stored) {
      UpdatePreferences(h.defaults).save("9.0.0", update);
    }
    auto checker = h.make();
    if (c.checking) {
      // The request is never released, so the checker is still checking when the menu is read.
      checker->check(c.manual);
    }
    if (c.panel) {
      // The menu is expected to depend on the kind alone, so an idle state with its kind
      // overwritten will do, and its other fields keep their idle values.
      UpdatePanelState state = UpdatePanelState::idle(update);
      state.kind = *c.panel;
      checker->setPanel(state);
    }
    EXPECT_EQ(checker->menuTitle(), c.title);
    EXPECT_EQ(checker->isMenuItemDisabled(), c.disabled) << c.title;
  }
}

// An id names the kind of panel and, where there is one, the offered version. Two downloading
// states of 2.1.0 therefore share an id at any progress, while comparing the states themselves
// still tells 0.5 from unknown progress.
TEST(UpdatePanelState, IdsIgnoreProgressAndMessages) {
  AvailableUpdate update{"2.1.0", "1.4.0", "https://updates.velkano.test/a.deb", std::nullopt, {}};
  EXPECT_EQ(UpdatePanelState::downloading(update, 0.5, 10).id(),
            UpdatePanelState::downloading(update, std::nullopt, 99).id());
  EXPECT_NE(UpdatePanelState::downloading(update, 0.5, 10),
            UpdatePanelState::downloading(update, std::nullopt, 10));
  EXPECT_EQ(UpdatePanelState::downloadFailed(update, "a").id(), "download-failed-2.1.0");
  EXPECT_EQ(UpdatePanelState::upToDate("1.4.0").id(), "up-to-date");
  EXPECT_EQ(UpdatePanelState::checkFailed("x", std::nullopt).id(), "check-failed");
  EXPECT_EQ(UpdatePanelState::ready(update, "/x").id(), "ready-2.1.0");
}

}  // namespace
}  // namespace velkano
