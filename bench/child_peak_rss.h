#pragma once

// Peak resident size of a benchmark job run alone in a fresh process. The benchmark starts
// itself again with the job named in an environment variable; the child runs it before
// main (from a static initializer of the benchmark file), leaves its VmHWM beside the job's
// output and exits. wait4's ru_maxrss would not do: posix_spawn starts the child in the
// parent's address space, and Linux carries that space's high-water mark over the exec, so
// the figure would be at least the benchmark process's own size.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pdf_builder.h"

namespace velkano::bench {

// The file where a child leaves its peak resident size.
inline std::filesystem::path rssFile(const std::filesystem::path& out) {
  return out.string() + ".rss";
}

// This process's peak resident size in kilobytes (VmHWM); -1 when unknown.
inline long peakResidentKB() {
  const std::string status = testing::readFile("/proc/self/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// In the child, after its job: writes the peak beside `out` and ends the process.
[[noreturn]] inline void exitWithPeakRSS(const std::filesystem::path& out) {
  std::FILE* file = std::fopen(rssFile(out).c_str(), "w");
  if (file == nullptr) {
    std::_Exit(1);
  }
  const bool written = std::fprintf(file, "%ld\n", peakResidentKB()) > 0;
  std::_Exit(std::fclose(file) == 0 && written ? 0 : 1);
}

// Runs the benchmark again with `variable` = `job` and answers the child's peak resident
// size in MB; -1 when it fails.
inline double childPeakRSS(const char* variable,
                           const std::string& job,
                           const std::filesystem::path& out) {
  char* argv[] = {const_cast<char*>("velkano_bench"), nullptr};
  std::filesystem::remove(rssFile(out));
  ::setenv(variable, job.c_str(), 1);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ);
  ::unsetenv(variable);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  const long kilobytes = std::strtol(testing::readFile(rssFile(out)).c_str(), nullptr, 10);
  return kilobytes > 0 ? static_cast<double>(kilobytes) / 1024.0 : -1;
}

}  // namespace velkano::bench
