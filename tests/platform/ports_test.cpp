// The main queue, run loop, clocks, background runner, file identity and file browser.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/background_runner.h"
#include "platform/clock.h"
#include "platform/file_browser.h"
#include "platform/file_identity.h"
#include "platform/main_queue.h"
#include "platform/run_loop.h"
#include "platform/uuid_source.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using namespace std::chrono_literals;

// The clock does not run callbacks itself: advance posts the due ones to the queue, and drain runs
// them. The 250 ms task is registered first but runs last, since the due time sets the order.
TEST(ManualClock, FiresDueTasksInOrderOnTheQueueAndSkipsCancelledOnes) {
  ManualQueue queue;
  ManualClock clock(queue);
  std::vector<int> ran;
  clock.after(250ms, [&] { ran.push_back(2); });
  ScheduledTask cancelled = clock.after(100ms, [&] { ran.push_back(0); });
  clock.after(100ms, [&] { ran.push_back(1); });
  cancelled.cancel();
  // One millisecond short of the 250 ms task, so the next advance(1) shows that a task is due
  // exactly at its time.
  clock.advance(249);
  EXPECT_EQ(queue.drain(), 2u);  // the cancelled one is posted but does nothing
  EXPECT_EQ(ran, (std::vector<int>{1}));
  clock.advance(1);
  queue.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(RunLoop, RunsTasksTimersAndBackgroundCompletionsUntilIdle) {
  RunLoop loop;
  SystemClock clock(loop);
  std::vector<std::string> ran;
  // Atomic because the worker thread sets it and the completion reads it on the loop's thread.
  std::atomic<bool> workRan{false};
  {
    ThreadRunner runner(loop);
    loop.post([&] { ran.push_back("task"); });
    ScheduledTask late = clock.after(30ms, [&] { ran.push_back("late"); });
    // The returned handle is thrown away and the timer still fires, so dropping a ScheduledTask
    // does not cancel it.
    clock.after(10ms, [&] { ran.push_back("timer"); });
    ScheduledTask never = clock.after(5000ms, [&] { ran.push_back("never"); });
    // Without the cancel, or if idle still counted cancelled timers, the loop would wait 5 seconds
    // and miss the 2000 ms bound below.
    never.cancel();
    runner.start(
        [&] {
          // Longer than the 30 ms timer, so the completion comes last in the expected order. It
          // also keeps work running after the timers are done, so the loop has to wait for it.
          std::this_thread::sleep_for(50ms);
          workRan = true;
        },
        [&] { ran.push_back(workRan ? "done after work" : "done early"); });
    auto start = std::chrono::steady_clock::now();
    loop.runUntilIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"task", "timer", "late", "done after work"}));
}

TEST(RunLoop, RunPostedLeavesTimersAndWorkForLater) {
  RunLoop loop;
  SystemClock clock(loop);
  std::vector<std::string> ran;
  // Holds the worker back until the test has looked at the results of runPosted, so the completion
  // cannot slip in early.
  std::atomic<bool> release{false};
  {
    ThreadRunner runner(loop);
    clock.after(0ms, [&] { ran.push_back("timer"); });
    loop.post([&] {
      ran.push_back("task");
      // Posted while the queue is being run, and still expected from the same runPosted call.
      loop.post([&] { ran.push_back("posted by task"); });
    });
    runner.start(
        [&] {
          while (!release) {
            std::this_thread::sleep_for(1ms);
          }
        },
        [&] { ran.push_back("done"); });
    loop.runPosted();
    EXPECT_EQ(ran, (std::vector<std::string>{"task", "posted by task"}));
    // Has to come before runUntilIdle, which waits for started work: with the flag unset the
    // worker would spin and the loop would not return.
    release = true;
    loop.runUntilIdle();
  }
  // The timer and the completion come in either order.
  ASSERT_EQ(ran.size(), 4u);
  // The first two entries have a fixed order and stay put; sorting the rest gives "done" before
  // "timer" whichever came first. The size is asserted above because begin() + 2 needs at least
  // two entries.
  std::sort(ran.begin() + 2, ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"task", "posted by task", "done", "timer"}));
}

TEST(HeldRunner, RunsNothingUntilReleased) {
  ManualQueue queue;
  HeldRunner runner(queue);
  int work = 0, done = 0;
  runner.start([&] { ++work; }, [&] { ++done; });
  EXPECT_EQ(runner.held(), 1u);
  // Draining the queue does not start held work; that takes releaseOne.
  queue.drain();
  EXPECT_EQ(work + done, 0);
  // The work runs inside this call, while its completion is posted and waits for the next drain.
  // With nothing held, releaseOne answers false.
  EXPECT_TRUE(runner.releaseOne());
  EXPECT_EQ(work, 1);
  EXPECT_EQ(done, 0);
  queue.drain();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(runner.releaseOne());
}

TEST(CountingUuidSource, CountsUp) {
  CountingUuidSource ids;
  // Numbering starts at 1, which lets tests expect exact identifiers.
  EXPECT_EQ(ids.next().uuidString(), "00000000-0000-0000-0000-000000000001");
  EXPECT_EQ(ids.next().uuidString(), "00000000-0000-0000-0000-000000000002");
}

TEST(FileIdentity, RoundTripsAndTellsAReplacedFileApart) {
  testing::TempDir dir;
  // The encoded form is split into lines with the path last, so a newline in the name checks that
  // decoding takes the whole rest as the path.
  std::filesystem::path file = dir.write("a b\n.pdf", "one");
  std::optional<FileIdentity> identity = FileIdentity::of(file);
  ASSERT_TRUE(identity);
  EXPECT_EQ(FileIdentity::decode(identity->encode()), identity);
  // The new file is written while the old one still exists, so the two cannot share an inode
  // number.
  std::filesystem::rename(dir.write("other", "two"), file);
  EXPECT_NE(FileIdentity::of(file), identity);
  EXPECT_FALSE(FileIdentity::of(dir.path() / "missing"));
  // In turn: empty text, a missing path, a field that is no number, and a header with another
  // version number.
  for (const std::string bad :
       {"", "velkano-file-identity 1\n1\n2\n", "velkano-file-identity 1\nx\n2\n/a",
        "velkano-file-identity 2\n1\n2\n/a"}) {
    EXPECT_FALSE(FileIdentity::decode(bad)) << bad;
  }
}

// A stand-in program that writes each argument on its own line to `log` and exits with
// `status`.
std::filesystem::path fakeProgram(const testing::TempDir& dir,
                                  const std::string& name,
                                  const std::filesystem::path& log,
                                  int status) {
  // The log is appended to, so calls by several programs or in a row add up in one file. Writing
  // one argument per line shows where each begins and ends.
  std::filesystem::path program =
      dir.write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                          "'; done\nexit " + std::to_string(status) + "\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

TEST(DesktopFileBrowser, AsksTheFileManagerWithALiteralArgument) {
  testing::TempDir dir;
  std::filesystem::path log = dir.path() / "dbus.log";
  std::filesystem::path xdgLog = dir.path() / "xdg.log";
  DesktopFileBrowser browser(fakeProgram(dir, "dbus-send", log, 0),
                             fakeProgram(dir, "xdg-open", xdgLog, 0));
  // The name carries shell syntax, a comma and a percent sign. dbus-send splits array values at
  // commas, so a plain comma would turn one file into two; fileURI writes it as %2C.
  std::filesystem::path file = dir.path() / "out $(touch pwned), 100%.pdf";
  EXPECT_TRUE(browser.show(file));
  std::string args = testing::readFile(log);
  EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems\n"), std::string::npos);
  EXPECT_NE(args.find("array:string:" + DesktopFileBrowser::fileURI(file) + "\n"),
            std::string::npos);
  // A shell that expanded the name would have created this file in the working directory.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // No log means that xdg-open was not started once the file manager had answered.
  EXPECT_FALSE(std::filesystem::exists(xdgLog));
  EXPECT_EQ(DesktopFileBrowser::fileURI("/a b/c,d%.pdf"), "file:///a%20b/c%2Cd%25.pdf");
}

TEST(DesktopFileBrowser, FallsBackToOpeningTheFolder) {
  testing::TempDir dir;
  std::filesystem::path log = dir.path() / "dbus.log";
  std::filesystem::path xdgLog = dir.path() / "xdg.log";
  std::filesystem::path file = dir.path() / "out.pdf";
  DesktopFileBrowser failing(fakeProgram(dir, "dbus-send", log, 1),
                             fakeProgram(dir, "xdg-open", xdgLog, 0));
  EXPECT_TRUE(failing.show(file));
  // The fallback gets the containing folder as a plain path, not the file and not a URI.
  EXPECT_EQ(testing::readFile(xdgLog), dir.path().string() + "\n");
  // A dbus-send that does not exist leads to the same fallback as one that fails. Both openers
  // append to xdgLog, so the folder is then listed twice.
  DesktopFileBrowser missing(dir.path() / "no-dbus-send", fakeProgram(dir, "xdg-open2", xdgLog, 0));
  EXPECT_TRUE(missing.show(file));
  EXPECT_EQ(testing::readFile(xdgLog), dir.path().string() + "\n" + dir.path().string() + "\n");
}

TEST(DesktopFileBrowser, AnswersFalseWhenNothingOpens) {
  testing::TempDir dir;
  std::filesystem::path log = dir.path() / "calls.log";
  std::filesystem::path file = dir.path() / "out.pdf";
  // Here both programs start and exit with an error; below neither exists. Either way show has to
  // answer false.
  DesktopFileBrowser neither(fakeProgram(dir, "dbus-send", log, 1),
                             fakeProgram(dir, "xdg-open", log, 4));
  EXPECT_FALSE(neither.show(file));
  DesktopFileBrowser missing(dir.path() / "no-dbus-send", dir.path() / "no-xdg-open");
  EXPECT_FALSE(missing.show(file));
}

}  // namespace
}  // namespace velkano
