// The feed check against the loopback HTTPS server: every request goes to 127.0.0.1.

#include <gtest/gtest.h>

#include <future>

#include "loopback.h"
#include "platform/background_runner.h"
#include "platform/clock.h"
#include "platform/logger.h"
#include "update/update_checker.h"
#include "update_doubles.h"

namespace velkano {
namespace {

// Holds copies of the results, because the checker and the logger they come from end with
// checkOnce.
struct FeedRun {
  std::optional<UpdatePanelState> panel;
  std::vector<std::string> log;
};

// Runs one user check with the real curl client, while queue, clock and runner stay under manual
// control. The services are declared before the checker, so they are destroyed after it and its
// references stay valid throughout.
FeedRun checkOnce(const UpdateSettings& settings, const std::filesystem::path& cacheHome) {
  ManualQueue queue;
  ManualClock clock(queue);
  HeldRunner runner(queue);
  MemoryKeyValueStore defaults;
  RecordingLogger logger;
  CountingUuidSource uuids;
  auto feed = std::make_shared<CurlFeedClient>(settings);
  testing::RecordingOpener opener;
  UpdateChecker checker(UpdateServices{queue, clock, runner, defaults, logger, uuids, feed, opener},
                        settings, UpdateCache(cacheHome), "1.4.0");
  checker.check(true);
  while (runner.releaseOne()) {
  }
  queue.drain();
  return FeedRun{checker.panel(), logger.lines};
}

// A dash stands for a missing fallback link, so "idle 9.0.0 -" means that the update was offered
// but its link was dropped.
std::string summary(const FeedRun& run) {
  if (!run.panel) {
    return "(no panel)";
  }
  if (run.panel->kind == UpdatePanelState::Case::checkFailed) {
    return run.panel->message;
  }
  return std::string(UpdatePanelState::caseName(run.panel->kind)) + " " +
         run.panel->update.version + " " + run.panel->update.fallbackURL.value_or("-");
}

// Covers what the doubles cannot: real redirects, status codes and body limits. Five redirects in
// a chain are followed and the sixth is refused. A hop to a subdomain is accepted, one to plain
// http or to a lookalike host is not.
TEST(UpdateFeed, RouteTable) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.running());
  const std::string unexpected = "The update service returned an unexpected response.";
  const std::string untrusted = "The update feed was redirected to an untrusted address.";
  const std::string offered = "idle 9.0.0 https://updates.velkano.test/velkano";
  struct Case {
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {"/feed/ok", offered},
      {"/status/204", unexpected},
      {"/status/404", unexpected},
      {"/status/500", unexpected},
      {"/redirect/subdomain", offered},
      {"/redirect/http", untrusted},
      {"/redirect/lookalike", untrusted},
      {"/redirect/chain/5", offered},
      {"/redirect/chain/6", "Couldn't check for updates. The server redirected too many times."},
      {"/feed/big", unexpected},
      {"/feed/no-download", "Couldn't check for updates. The update feed has no \"downloadUrl\"."},
      {"/feed/http-download", "The update feed has an invalid download address."},
      {"/feed/foreign-url", "idle 9.0.0 -"},
  };
  for (const Case& c : cases) {
    // A new cache folder for each route keeps one check from seeing files of another.
    testing::TempDir cache;
    FeedRun run = checkOnce(server.settings(c.path), cache.path());
    EXPECT_EQ(summary(run), c.expected) << c.path;
  }
}

TEST(UpdateFeed, TimeoutAndClosedPort) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.running());
  testing::TempDir cache;
  UpdateSettings slow = server.settings("/slow");
  // The route answers after 5 s, so a limit of 1000 ms runs out long before.
  slow.feedTimeout = std::chrono::milliseconds(1000);
  EXPECT_EQ(summary(checkOnce(slow, cache.path())),
            "The update check timed out. Check your network and try again.");
  UpdateSettings closed = server.settings();
  // This replaces the mapping to the running server, so the same address now leads to a port where
  // nothing listens.
  closed.connectTo = {"::127.0.0.1:" + std::to_string(testing::closedPort())};
  FeedRun run = checkOnce(closed, cache.path());
  EXPECT_EQ(summary(run),
            "No network connection to the update service. Check your network and try again.");
  // A failed user check is logged as well as shown, so exactly one line is expected beside the
  // panel.
  ASSERT_EQ(run.log.size(), 1u);
  EXPECT_TRUE(run.log[0].starts_with("Update check failed: ")) << run.log[0];
}

// The real client, noting how its one fetch ended; `entered` is set when the fetch begins.
struct ObservedFeed : FeedClient {
  // The promise can be fulfilled only once, so an object of this type serves a single fetch and a
  // second one would throw. The failure is written on the runner's thread, so it may be read only
  // after that thread has ended.
  explicit ObservedFeed(const UpdateSettings& settings) : real(settings) {}
  CurlFeedClient real;
  std::promise<void> entered;
  std::optional<HttpResult::Failure> failure;
  FeedAnswer fetch(const std::atomic<bool>& cancelled) override {
    entered.set_value();
    FeedAnswer answer = real.fetch(cancelled);
    failure = answer.transfer.failure;
    return answer;
  }
};

TEST(UpdateFeed, QuittingDuringACheckCancelsTheRequest) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.running());
  testing::TempDir cache;
  // The feed answers after 5 s, well within the request's timeout.
  UpdateSettings settings = server.settings("/slow");
  // The client is created outside the block so that it outlives the checker and the runner, and
  // its recorded failure can be read afterwards.
  auto feed = std::make_shared<ObservedFeed>(settings);
  {
    ManualQueue queue;
    ManualClock clock(queue);
    ThreadRunner runner(queue);
    MemoryKeyValueStore defaults;
    RecordingLogger logger;
    CountingUuidSource uuids;
    testing::RecordingOpener opener;
    auto checker = std::make_unique<UpdateChecker>(
        UpdateServices{queue, clock, runner, defaults, logger, uuids, feed, opener}, settings,
        UpdateCache(cache.path()), "1.4.0");
    checker->check(true);
    // Without this wait the checker might be gone before the fetch began, and the test would not
    // show that a transfer under way is interrupted.
    feed->entered.get_future().wait();
    checker.reset();  // quitting: the runner then waits for its thread
  }
  ASSERT_TRUE(feed->failure);
  // Had the request simply run on, the answer after 5 s would have left no failure at all.
  EXPECT_EQ(*feed->failure, HttpResult::Failure::cancelled);
}

TEST(UpdateFeed, UntrustedCertificateIsRefused) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.running());
  testing::TempDir cache;
  UpdateSettings settings = server.settings();
  // With no readable authority file the server's certificate cannot be validated, so the check has
  // to fail. Only the start of the message is compared, which leaves the wording of the reason
  // open.
  settings.caFile = "/nonexistent/ca.pem";
  FeedRun run = checkOnce(settings, cache.path());
  ASSERT_TRUE(run.panel);
  EXPECT_EQ(run.panel->kind, UpdatePanelState::Case::checkFailed);
  EXPECT_TRUE(run.panel->message.starts_with("Couldn't check for updates. ")) << run.panel->message;
}

}  // namespace
}  // namespace velkano
