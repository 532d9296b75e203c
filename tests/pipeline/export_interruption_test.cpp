// velkano-dev export interrupted, raced and crowded, run as a user runs it: a run killed at
// any moment leaves nothing in the output's folder, runs racing for one output leave exactly
// one whole output with its record, and a file that someone else puts at the output
// location during a run stays as it was.
//
// The moments of a run are reached through velkano-dev's test seam: VELKANO_DEV_MOMENTS
// names a file that the run appends each moment's name to as it reaches it, and
// VELKANO_DEV_PAUSE_AT stops the run (SIGSTOP) at one of them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/external_tools.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempDir;

constexpr int kPages = 60;

// The moments of an export of sharedContentDocument, in order: the pass, its proof (the
// size guard then sends the run to Strict), the Strict rasterizer, the Strict output's
// proof, the release.
const std::vector<std::string> kStrictRunMoments{"pass-done",     "verify-output", "strict-start",
                                                 "strict-done",   "region-check",  "residue-check",
                                                 "record-staged", "record-placed"};

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

// The names in `folder`, hidden ones too.
std::set<std::string> names(const std::filesystem::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.insert(entry.path().filename().string());
  }
  return found;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    result.push_back(line);
  }
  return result;
}

std::string signalName(int signal) {
  return signal == SIGKILL ? "SIGKILL" : signal == SIGTERM ? "SIGTERM" : "SIGINT";
}

// One export in a folder of its own: in.pdf to out.pdf with the term on every page.
struct ExportRun {
  TempDir folder;  // in.pdf, and what the run leaves
  TempDir notes;   // the moments, stdout and stderr, outside the run's folder
  std::filesystem::path in;
  std::filesystem::path out = folder.path() / "out.pdf";
  std::filesystem::path record = folder.path() / "out.record.json";
  std::filesystem::path moments = notes.path() / "moments.txt";
  std::filesystem::path output = notes.path() / "stdout.json";
  std::filesystem::path errors = notes.path() / "stderr.txt";
  testing::StartedCommand command;
  Clock::time_point started;

  explicit ExportRun(const std::string& document) : in(folder.write("in.pdf", document)) {}
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  // A run a failed expectation left behind goes with the trial.
  ~ExportRun() {
    if (command.pid > 0 && ::waitpid(command.pid, nullptr, WNOHANG) == 0) {
      ::kill(command.pid, SIGKILL);
      testing::waitForEnd(command);
    }
  }

  // Starts the export, pausing at `pauseAt` unless empty.
  void start(const std::string& pauseAt = "") {
    std::string line = "env VELKANO_DEV_MOMENTS=" + quoted(moments);
    if (!pauseAt.empty()) {
      line += " VELKANO_DEV_PAUSE_AT=" + testing::shellQuoted(pauseAt);
    }
    line += " " + quoted(testing::velkanoDevPath()) + " export " + quoted(in) + " " + quoted(out);
    for (int page = 0; page < kPages; ++page) {
      line += " --term " + std::to_string(page) + ":" + testing::kLongDocumentTerm;
    }
    line += " >" + quoted(output) + " 2>" + quoted(errors);
    started = Clock::now();
    command = testing::startCommand(line);
    ASSERT_GT(command.pid, 0);
  }

  std::vector<std::string> momentsReached() const {
    return std::filesystem::exists(moments) ? lines(testing::readFile(moments))
                                            : std::vector<std::string>();
  }

  // Waits until the run has named `moment` (true) or has ended without it (false).
  bool waitForMoment(const std::string& moment) const {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(240);
    while (Clock::now() < give_up) {
      for (const std::string& reached : momentsReached()) {
        if (reached == moment) {
          return true;
        }
      }
      if (::kill(command.pid, 0) != 0) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Ends the run with `signal`; a stopped run gets the signal and then SIGCONT (only
  // SIGKILL ends a stopped process at once). Answers how it ended.
  testing::CommandEnd kill(int signal, bool stopped) const {
    ::kill(command.pid, signal);
    if (stopped) {
      ::kill(command.pid, SIGCONT);
    }
    return testing::waitForEnd(command);
  }
};

class ExportInterruptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
  }
  const std::string document = testing::sharedContentDocument(kPages);
};

// One whole run, the moments it names and when (seconds after its start).
struct MeasuredRun {
  std::map<std::string, double> at;
  double total = 0;
};

MeasuredRun measure(ExportRun& run) {
  MeasuredRun measured;
  run.start();
  std::size_t seen = 0;
  int status = 0;
  while (true) {
    const bool ended = ::waitpid(run.command.pid, &status, WNOHANG) == run.command.pid;
    const std::vector<std::string> reached = run.momentsReached();
    const double now = std::chrono::duration<double>(Clock::now() - run.started).count();
    for (; seen < reached.size(); ++seen) {
      measured.at.emplace(reached[seen], now);
    }
    if (ended) {
      measured.total = now;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::readFile(run.errors);
  return measured;
}

// Where a trial ends the run: paused at a moment, or `fraction` of the way (as measured)
// from one moment ("" for the start of the run) to the next one named.
struct Interruption {
  std::string pauseAt;
  std::string from;
  std::string to;
  double fraction = 0;
  int signal = SIGKILL;

  std::string name() const {
    return (pauseAt.empty() ? (from.empty() ? std::string("start") : from) + " +" +
                                  std::to_string(static_cast<int>(fraction * 100)) + "% to " + to
                            : "at " + pauseAt) +
           " by " + signalName(signal);
  }
};

// The Done-when of the kill: twenty moments across a 60-page run that takes every step.
// Each trial kills one run and then finds nothing but the input in the run's folder: no
// output, no record, no temporary file. A paused run is looked at before it is killed too:
// nothing stands at either location while it works.
TEST_F(ExportInterruptionTest, AKilledExportLeavesNothingAtTwentyMoments) {
  ExportRun whole(document);
  const MeasuredRun measured = measure(whole);
  ASSERT_EQ(whole.momentsReached(), kStrictRunMoments) << testing::readFile(whole.errors);
  const nlohmann::json result = nlohmann::json::parse(testing::readFile(whole.output));
  EXPECT_EQ(result["outcome"], "strict");
  EXPECT_EQ(result["support"]["reason_code"], "size_limit");
  EXPECT_EQ(testing::runCommand(quoted(testing::velkanoDevPath()) + " record-check " +
                                quoted(whole.record) + " --output " + quoted(whole.out))
                .exitStatus,
            0);
  EXPECT_EQ(names(whole.folder.path()),
            (std::set<std::string>{"in.pdf", "out.pdf", "out.record.json"}));

  const std::vector<int> signals{SIGKILL, SIGTERM, SIGINT};
  std::vector<Interruption> trials;
  for (const char* moment : {"pass-done", "verify-output", "strict-start", "strict-done",
                             "region-check", "residue-check", "record-staged"}) {
    trials.push_back({moment, "", "", 0, 0});
  }
  // In the input reads and the pass, between the pass and the Strict step (its proof), and
  // through the rasterizer.
  for (double fraction : {0.3, 0.6, 0.9}) {
    trials.push_back({"", "", "pass-done", fraction, 0});
  }
  for (double fraction : {0.3, 0.7}) {
    trials.push_back({"", "pass-done", "strict-start", fraction, 0});
  }
  for (double fraction : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}) {
    trials.push_back({"", "strict-start", "strict-done", fraction, 0});
  }
  ASSERT_EQ(trials.size(), 20u);
  for (std::size_t i = 0; i < trials.size(); ++i) {
    trials[i].signal = signals[i % signals.size()];
  }

  for (const Interruption& trial : trials) {
    SCOPED_TRACE(trial.name());
    // A timed kill that comes too late (this run went faster than the measured one) finds
    // the run ended by itself; it is tried again sooner, at most three times.
    bool killed = false;
    for (double scale = 1; scale > 0.1 && !killed; scale /= 2) {
      ExportRun run(document);
      run.start(trial.pauseAt);
      bool stopped = false;
      if (!trial.pauseAt.empty()) {
        const testing::CommandEnd paused = testing::waitForStop(run.command);
        ASSERT_TRUE(paused.stopped) << testing::readFile(run.errors);
        ASSERT_EQ(run.momentsReached().back(), trial.pauseAt);
        EXPECT_EQ(names(run.folder.path()), std::set<std::string>{"in.pdf"});
        stopped = true;
      } else {
        if (!trial.from.empty()) {
          ASSERT_TRUE(run.waitForMoment(trial.from)) << testing::readFile(run.errors);
        }
        const double from = trial.from.empty() ? 0 : measured.at.at(trial.from);
        const double span = measured.at.at(trial.to) - from;
        std::this_thread::sleep_for(std::chrono::duration<double>(scale * trial.fraction * span));
      }
      const testing::CommandEnd end = run.kill(trial.signal, stopped);
      // A run that released its pair before the signal came has ended its work: the kill
      // only cut its exit short.
      const bool released = names(run.folder.path()) ==
                                std::set<std::string>{"in.pdf", "out.pdf", "out.record.json"} &&
                            !run.momentsReached().empty() &&
                            run.momentsReached().back() == "record-placed";
      if (!stopped && (end.exitStatus == 0 || released)) {
        continue;
      }
      killed = true;
      EXPECT_EQ(end.signal, trial.signal) << "exit " << end.exitStatus << " after "
                                          << ::testing::PrintToString(run.momentsReached());
      EXPECT_EQ(names(run.folder.path()), std::set<std::string>{"in.pdf"})
          << "after " << ::testing::PrintToString(run.momentsReached());
    }
    EXPECT_TRUE(killed) << "every run ended before its kill";
  }
}

// The record is placed before the output: a kill between the two leaves the record of the
// released output with no output beside it (and no other file), never an output without its
// record.
TEST_F(ExportInterruptionTest, AKillBetweenThePlacementsLeavesOnlyTheRecord) {
  ExportRun run(document);
  run.start("record-placed");
  ASSERT_TRUE(testing::waitForStop(run.command).stopped) << testing::readFile(run.errors);
  EXPECT_EQ(names(run.folder.path()), (std::set<std::string>{"in.pdf", "out.record.json"}));
  EXPECT_EQ(run.kill(SIGKILL, true).signal, SIGKILL);
  EXPECT_EQ(names(run.folder.path()), (std::set<std::string>{"in.pdf", "out.record.json"}));
  // The record says what a released output must be; nothing is there to match it.
  EXPECT_NE(
      testing::runCommand(quoted(testing::velkanoDevPath()) + " record-check " +
                          quoted(run.record) + " --output " + quoted(run.out) + " 2>/dev/null")
          .exitStatus,
      0);
}

// Eight exports to one output at once: exactly one releases its output and record, whole
// (the digest the record holds is the output's), the other seven exit 2 naming the taken
// location, and nothing else is left in the folder.
TEST_F(ExportInterruptionTest, EightExportsToOneOutputLeaveOneWholePair) {
  TempDir folder;
  const std::filesystem::path in = folder.write("in.pdf", testing::longTextDocument(kPages));
  const std::filesystem::path out = folder.path() / "out.pdf";
  const std::filesystem::path record = folder.path() / "out.record.json";
  TempDir notes;
  std::vector<testing::StartedCommand> commands;
  for (int k = 0; k < 8; ++k) {
    std::string line =
        quoted(testing::velkanoDevPath()) + " export " + quoted(in) + " " + quoted(out);
    for (int page = 0; page < kPages; ++page) {
      line += " --term " + std::to_string(page) + ":" + testing::kLongDocumentTerm;
    }
    const std::string n = std::to_string(k);
    line +=
        " >" + quoted(notes.path() / (n + ".json")) + " 2>" + quoted(notes.path() / (n + ".txt"));
    commands.push_back(testing::startCommand(line));
    ASSERT_GT(commands.back().pid, 0);
  }
  int released = 0;
  for (std::size_t k = 0; k < commands.size(); ++k) {
    const testing::CommandEnd end = testing::waitForEnd(commands[k]);
    const std::string errors = testing::readFile(notes.path() / (std::to_string(k) + ".txt"));
    if (end.exitStatus == 0) {
      ++released;
      const nlohmann::json json =
          nlohmann::json::parse(testing::readFile(notes.path() / (std::to_string(k) + ".json")));
      EXPECT_EQ(json["outcome"], "pass");
      EXPECT_EQ(json["output"], out.string());
      continue;
    }
    EXPECT_EQ(end.exitStatus, 2) << errors;
    EXPECT_TRUE(errors.find(out.string()) != std::string::npos ||
                errors.find(record.string()) != std::string::npos)
        << errors;
  }
  EXPECT_EQ(released, 1);
  EXPECT_EQ(names(folder.path()), (std::set<std::string>{"in.pdf", "out.pdf", "out.record.json"}));
  const testing::CommandResult check =
      testing::runCommand(quoted(testing::velkanoDevPath()) + " record-check " + quoted(record) +
                          " --output " + quoted(out) + " 2>&1");
  EXPECT_EQ(check.exitStatus, 0) << check.output;
  EXPECT_EQ(testing::popplerText(out).find(testing::kLongDocumentTerm), std::string::npos);
}

struct TakenCase {
  std::string moment;  // where the run is when the other file appears
  bool record;         // the other file takes the record location (else the output's)
};

// A file another program puts at the output (or the record) location while the run works
// stays byte for byte; the run ends with exit 2 naming the location and leaves nothing of
// its own, whether the file appears during the run, just before the release or between the
// placement of the record and that of the output.
TEST_F(ExportInterruptionTest, AFileCreatedAtTheOutputDuringTheRunStays) {
  const std::string theirs = "%PDF-1.4\nsomeone else's file\n";
  for (const TakenCase& c : {TakenCase{"pass-done", false}, TakenCase{"strict-done", false},
                             TakenCase{"record-staged", false}, TakenCase{"record-placed", false},
                             TakenCase{"pass-done", true}, TakenCase{"record-staged", true}}) {
    SCOPED_TRACE(c.moment + (c.record ? " record" : " output"));
    ExportRun run(document);
    const std::filesystem::path taken = c.record ? run.record : run.out;
    run.start(c.moment);
    ASSERT_TRUE(testing::waitForStop(run.command).stopped) << testing::readFile(run.errors);
    testing::writeFile(taken, theirs);
    ::kill(run.command.pid, SIGCONT);
    const testing::CommandEnd end = testing::waitForEnd(run.command);
    const std::string errors = testing::readFile(run.errors);
    EXPECT_EQ(end.exitStatus, 2) << errors;
    EXPECT_NE(errors.find(taken.string()), std::string::npos) << errors;
    EXPECT_TRUE(testing::readFile(taken) == theirs) << "their file was replaced";
    EXPECT_EQ(names(run.folder.path()),
              (std::set<std::string>{"in.pdf", taken.filename().string()}));
  }
}

}  // namespace
}  // namespace velkano
