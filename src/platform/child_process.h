#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

// What a finished child process left.
struct ChildResult {
  bool started = false;
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it; 0 when it exited (or never started)
  std::string output;   // standard output, at most the cap (empty when read by lines)
  std::string errors;   // standard error, at most the cap (empty when inherited)
};

// Runs a program from its absolute path with an argument vector (no shell, no search of the
// program path) and the given environment. Both output pipes are drained until the child
// closes them; bytes past `cap` are read and dropped, so the child never blocks on a full
// pipe. The call returns once the child has ended and been reaped.
struct ChildProcess {
  struct Request {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=value" each
    std::size_t cap = 0;
    // The child's standard input: these bytes, from a file without a name (so writing them
    // never waits for the child or meets a closed pipe); /dev/null when absent.
    std::optional<std::string> standardInput;
    // When set, standard output is handed over line by line as it arrives (without the line
    // feed; a last line without one is handed over at the end; a line longer than `cap` is
    // cut there) instead of being collected.
    std::function<void(std::string_view line)> outputLine;
    // The child writes its standard error where this process writes its own.
    bool inheritErrors = false;
  };

  static ChildResult run(const Request& request);

  // The same with standard input from /dev/null and both outputs collected.
  static ChildResult run(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::size_t cap);

  // This process's own environment, "NAME=value" each.
  static std::vector<std::string> currentEnvironment();
};

}  // namespace velkano
