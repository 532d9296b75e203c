#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkano {

// The system log: one line per call, written verbatim (never used as a format).
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void log(std::string_view line) = 0;
};

// One line to stderr.
class StderrLogger : public Logger {
 public:
  void log(std::string_view line) override;
};

// Keeps the lines for a test.
class RecordingLogger : public Logger {
 public:
  void log(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace velkano
