/*
 * Runs short shell scripts through ChildProcess::run and checks the ChildResult that comes back. A
 * test fills a Request, changes the fields it is about and runs it, so the script's effect shows
 * in output, errors, exitStatus or signal. With outputLine set, standard output goes to that
 * callback line by line and output stays empty.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace velkano {
namespace {

// The environment holds just PATH, which keeps the variables of the test run out of the scripts.
// The cap is 65536 bytes unless a test sets its own.
ChildProcess::Request shell(const std::string& script) {
  ChildProcess::Request request;
  request.program = "/bin/sh";
  request.arguments = {"-c", script};
  request.environment = {"PATH=/usr/bin:/bin"};
  request.cap = 1 << 16;
  return request;
}

TEST(ChildProcess, StandardInputHoldsTheGivenBytesAndNothingElse) {
  ChildProcess::Request request = shell("cat");
  // The length is given because the fourth byte is NUL: built from the pointer alone, the string
  // would end after three bytes.
  const std::string bytes("a\nb\0c", 5);
  request.standardInput = bytes;
  ChildResult result = ChildProcess::run(request);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.output, bytes);

  ChildProcess::Request bigger = shell("wc -c");
  bigger.standardInput = std::string(1 << 20, 'x');  // beyond any pipe's buffer
  EXPECT_EQ(ChildProcess::run(bigger).output, "1048576\n");

  // Without any: /dev/null.
  EXPECT_EQ(ChildProcess::run(shell("wc -c")).output, "0\n");
}

TEST(ChildProcess, OutputLinesArriveOneByOneWithTheLastUnterminatedOne) {
  ChildProcess::Request request = shell("printf 'one\\n\\ntwo\\nlast'");
  std::vector<std::string> lines;
  request.outputLine = [&lines](std::string_view line) { lines.emplace_back(line); };
  ChildResult result = ChildProcess::run(request);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two", "last"}));
  EXPECT_EQ(result.output, "") << "lines are handed over, not collected";
}

TEST(ChildProcess, AnOverlongLineIsCutAtTheCap) {
  ChildProcess::Request request = shell("printf '0123456789\\nab\\n0123456789'");
  // Ten characters against a cap of 4 give "0123". The other six are dropped, not handed over as a
  // further line, and "ab" still arrives whole.
  request.cap = 4;
  std::vector<std::string> lines;
  request.outputLine = [&lines](std::string_view line) { lines.emplace_back(line); };
  ChildProcess::run(request);
  EXPECT_EQ(lines, (std::vector<std::string>{"0123", "ab", "0123"}));
}

TEST(ChildProcess, TellsTheSignalThatEndedTheChild) {
  // $$ is the shell's own process id, so the signal ends the child itself. An exitStatus of -1
  // then stands for no exit code.
  ChildProcess::Request request = shell("echo before; kill -ABRT $$; echo after");
  std::vector<std::string> lines;
  request.outputLine = [&lines](std::string_view line) { lines.emplace_back(line); };
  ChildResult result = ChildProcess::run(request);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_EQ(lines, (std::vector<std::string>{"before"})) << "what it wrote before it died";

  ChildResult exited = ChildProcess::run(shell("exit 3"));
  EXPECT_EQ(exited.exitStatus, 3);
  EXPECT_EQ(exited.signal, 0);
}

TEST(ChildProcess, ErrorsAreCollectedOrLeftToThisProcess) {
  ChildResult collected = ChildProcess::run(shell("echo oops >&2"));
  EXPECT_EQ(collected.errors, "oops\n");
  ChildProcess::Request inherited = shell("echo to-the-test-log >&2");
  inherited.inheritErrors = true;
  ChildResult result = ChildProcess::run(inherited);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
}

TEST(ChildProcess, OnlyAnAbsoluteProgramThatExistsStarts) {
  ChildProcess::Request relative = shell("true");
  // The request's PATH does lead to a sh, so a false started shows that the name is not looked up
  // there.
  relative.program = "sh";
  EXPECT_FALSE(ChildProcess::run(relative).started);
  ChildProcess::Request missing = shell("true");
  missing.program = "/nonexistent/velkano-export-worker";
  ChildResult result = ChildProcess::run(missing);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.signal, 0);
}

TEST(ChildProcess, TheCurrentEnvironmentIsThisProcesssOwn) {
  ::setenv("VELKANO_CHILD_PROCESS_TEST", "a b=c", 1);
  ChildProcess::Request request = shell("printf '%s' \"$VELKANO_CHILD_PROCESS_TEST\"");
  // Must be read after setenv, or the new variable would be absent. The value holds an equals sign
  // of its own, which has to survive.
  request.environment = ChildProcess::currentEnvironment();
  EXPECT_EQ(ChildProcess::run(request).output, "a b=c");
  ::unsetenv("VELKANO_CHILD_PROCESS_TEST");
}

}  // namespace
}  // namespace velkano
