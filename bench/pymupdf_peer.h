#pragma once

// The peer of the Precision benchmarks: bench/pymupdf_redact.py (Debian's python3-fitz:
// search, add_redact_annot, apply_redactions without touching images, save) run on a file
// with a list of terms in a child process. Its own seconds (the import left out), or absent
// when python3 or its fitz module is missing or the run fails.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/redaction_style.h"
#include "support/pdf_builder.h"

namespace velkano::bench {

inline constexpr const char* kPeerMissing =
    "PyMuPDF peer skipped: python3-fitz is not installed (apt-get install python3-fitz)";

// The number on the last line of `printed` (the bindings may print lines before it); 0 when
// there is none.
inline double lastLineNumber(std::string_view printed) {
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == ' ')) {
    printed.remove_suffix(1);
  }
  const std::size_t start = printed.find_last_of('\n');
  const std::string line(printed.substr(start == std::string_view::npos ? 0 : start + 1));
  return std::strtod(line.c_str(), nullptr);
}

// One run of the peer on `source` with `terms` in `style`, its files in `workDir`.
inline std::optional<double> peerSeconds(const std::filesystem::path& source,
                                         const std::vector<std::string>& terms,
                                         TextRedactionStyle style,
                                         const std::filesystem::path& workDir) {
  std::string list;
  for (const std::string& term : terms) {
    list += term + "\n";
  }
  const std::filesystem::path termsFile = workDir / "peer-terms.txt";
  testing::writeFile(termsFile, list);
  const std::filesystem::path out = workDir / "peer-out.pdf";
  const std::filesystem::path printed = workDir / "peer-seconds.txt";
  const std::string script = std::string(VELKANO_SOURCE_DIR) + "/bench/pymupdf_redact.py";
  // Debian's python3-fitz is installed for the system interpreter, which a PATH entry (pyenv,
  // a virtual environment) may hide.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::vector<std::string> args{python,
                                script,
                                source.string(),
                                out.string(),
                                termsFile.string(),
                                std::string(rawValue(style))};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned =
      ::posix_spawnp(&child, python.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  std::optional<double> seconds;
  int status = 0;
  if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0) {
    const double value = lastLineNumber(testing::readFile(printed));
    if (value > 0) {
      seconds = value;
    }
  }
  std::filesystem::remove(out);
  return seconds;
}

}  // namespace velkano::bench
