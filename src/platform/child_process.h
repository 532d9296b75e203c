#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velkano {

// What a finished child process left.
struct ChildResult {
  bool started = false;
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;   // standard output, at most the cap
  std::string errors;   // standard error, at most the cap
};

// Runs a program from its absolute path with an argument vector (no shell, no search of the
// program path) and the given environment, standard input from /dev/null. Both output pipes
// are drained until the child closes them; bytes past `cap` are read and dropped, so the child
// never blocks on a full pipe.
struct ChildProcess {
  static ChildResult run(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::size_t cap);
};

}  // namespace velkano
