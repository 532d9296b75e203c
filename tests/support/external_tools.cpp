/*
 * Runs command-line programs for the tests and turns what they print into text, images or exit
 * states. runCommand blocks until the program is done and collects its output; startCommand
 * returns at once and needs one of the waiting functions later to collect the process. The PDF
 * helpers build a shell line around a quoted path, turn 0-based page indexes into the tools'
 * 1-based numbers and return stdout, so a tool that fails without printing gives an empty result.
 */
#include "support/external_tools.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace velkano::testing {

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 65536> buffer{};
  std::size_t n = 0;
  // Reads to the end before pclose, so a command with much output is neither held up by a full
  // pipe nor cut off by its closing.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), n);
  }
  int status = ::pclose(pipe);
  result.exitStatus = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

StartedCommand startCommand(const std::string& command) {
  // Built before the fork, so the child needs no memory allocation between fork and exec.
  const std::string script = "exec " + command;
  const pid_t pid = ::fork();
  // The child leaves through _exit if the shell can't be run, so it neither flushes the parent's
  // copied stdio buffers nor runs its exit handlers.
  if (pid == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) {
      ::dup2(nothing, 0);
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Only a failed fork gives -1. A program the shell can't find still has a pid here and shows up
  // later as exit status 127.
  return StartedCommand{pid > 0 ? static_cast<int>(pid) : -1};
}

namespace {

CommandEnd waitFor(const StartedCommand& command, int options) {
  CommandEnd end;
  // waitpid reads 0 and -1 as "any child" of a group or of the process, so such a pid would
  // collect some other command's end.
  if (command.pid <= 0) {
    return end;
  }
  int status = 0;
  pid_t got = -1;
  // A signal handled by the test process can interrupt the wait, which is then simply begun again.
  do {
    got = ::waitpid(command.pid, &status, options);
  } while (got < 0 && errno == EINTR);
  // The defaults are returned when there is nothing to wait for, for instance on a second wait
  // after the command has ended.
  if (got != command.pid) {
    return end;
  }
  if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else if (WIFSTOPPED(status)) {
    end.stopped = true;
  }
  return end;
}

}  // namespace

CommandEnd waitForEnd(const StartedCommand& command) {
  return waitFor(command, 0);
}

// A stopped command still exists: once continued, it needs another wait to be collected.
CommandEnd waitForStop(const StartedCommand& command) {
  return waitFor(command, WUNTRACED);
}

bool haveProgram(const std::string& name) {
  return runCommand("command -v " + shellQuoted(name) + " >/dev/null 2>&1").exitStatus == 0;
}

std::filesystem::path velkanoDevPath() {
  std::error_code ec;
  // The link names the running test executable; removing the file name and then "tests" leaves the
  // build directory. If it can't be read, the result is the relative path "tools/velkano-dev".
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "tools" / "velkano-dev";
}

std::filesystem::path exportWorkerPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "app" / "velkano-export-worker";
}

std::string popplerText(const std::filesystem::path& pdf) {
  return runCommand("pdftotext -q " + shellQuoted(pdf.string()) + " - 2>/dev/null").output;
}

std::string popplerPageText(const std::filesystem::path& pdf, int pageIndex) {
  // The same number as first and last page limits the output to that page: index 0 asks for page
  // 1.
  std::string n = std::to_string(pageIndex + 1);
  return runCommand("pdftotext -q -f " + n + " -l " + n + " " + shellQuoted(pdf.string()) +
                    " - 2>/dev/null")
      .output;
}

std::string popplerRawPageText(const std::filesystem::path& pdf, int pageIndex) {
  std::string n = std::to_string(pageIndex + 1);
  return runCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + shellQuoted(pdf.string()) +
                    " - 2>/dev/null")
      .output;
}

std::string mutoolText(const std::filesystem::path& pdf) {
  return runCommand("mutool draw -q -F txt -o - " + shellQuoted(pdf.string()) + " 2>/dev/null")
      .output;
}

std::string mutoolPageText(const std::filesystem::path& pdf, int pageIndex) {
  return runCommand("mutool draw -q -F txt -o - " + shellQuoted(pdf.string()) + " " +
                    std::to_string(pageIndex + 1) + " 2>/dev/null")
      .output;
}

std::string qpdfDecompressed(const std::filesystem::path& pdf) {
  return runCommand("qpdf --qdf --object-streams=disable " + shellQuoted(pdf.string()) +
                    " - 2>/dev/null")
      .output;
}

// Builds each form of the whole text and searches for it: "K" is looked for as K, 4b, 4B, a zero
// byte and K, #4B, #4b and 004b. Compressed data must be unpacked beforehand, as only the bytes
// given are searched. An empty text is found in anything.
bool holdsInAnyForm(std::string_view bytes, std::string_view text) {
  static constexpr char lower[] = "0123456789abcdef";
  static constexpr char upper[] = "0123456789ABCDEF";
  std::string hexLower;
  std::string hexUpper;
  std::string utf16;
  std::string nameEscaped;
  std::string utf16Hex;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    hexLower += {lower[b >> 4], lower[b & 15]};
    hexUpper += {upper[b >> 4], upper[b & 15]};
    utf16 += {'\0', c};  // the term is ASCII in every fixture
    nameEscaped += {'#', upper[b >> 4], upper[b & 15]};
    utf16Hex += {'0', '0', lower[b >> 4], lower[b & 15]};
  }
  std::string nameLower;
  for (char c : nameEscaped) {
    nameLower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const std::string& form :
       {std::string(text), hexLower, hexUpper, utf16, nameEscaped, nameLower, utf16Hex}) {
    if (bytes.find(form) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

namespace {

// Binary PGM: "P5" width height maxval, one white-space byte, then the samples.
GrayImage parsePgm(const std::string& data) {
  std::size_t pos = 0;
  // Skips white space, then takes everything up to the next white space and leaves `pos` on it; at
  // the end of the data it gives "".
  auto field = [&]() -> std::string {
    while (pos < data.size() &&
           (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t')) {
      ++pos;
    }
    std::size_t start = pos;
    while (pos < data.size() && data[pos] != ' ' && data[pos] != '\n' && data[pos] != '\r' &&
           data[pos] != '\t') {
      ++pos;
    }
    return data.substr(start, pos - start);
  };
  if (field() != "P5") {
    return {};
  }
  int width = std::atoi(field().c_str());
  int height = std::atoi(field().c_str());
  // A maximum of 255 means one byte per sample, which the size below relies on.
  if (field() != "255" || width <= 0 || height <= 0) {
    return {};
  }
  // Exactly one byte is skipped, since a first sample of 10 or 32 would look like white space. For
  // "P5\n4 2\n255\n" the samples start at 11 and the data must hold at least 19 bytes.
  ++pos;
  std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (data.size() < pos + size) {
    return {};
  }
  GrayImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                      data.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return image;
}

}  // namespace

GrayImage popplerGray(const std::filesystem::path& pdf, int pageIndex, int dpi, bool antialias) {
  std::string n = std::to_string(pageIndex + 1);
  std::string command = "pdftoppm -q -r " + std::to_string(dpi) + " -gray " +
                        (antialias ? "" : "-aa no -aaVector no ") + "-f " + n + " -l " + n + " " +
                        shellQuoted(pdf.string()) + " 2>/dev/null";
  return parsePgm(runCommand(command).output);
}

GrayImage mutoolGray(const std::filesystem::path& pdf, int pageIndex, int dpi) {
  return parsePgm(runCommand("mutool draw -q -r " + std::to_string(dpi) + " -c gray -F pgm -o - " +
                             shellQuoted(pdf.string()) + " " + std::to_string(pageIndex + 1) +
                             " 2>/dev/null")
                      .output);
}

std::string fontComplaints(const std::filesystem::path& pdf) {
  // In the commands below the order of the redirections matters: stderr is first joined to the
  // pipe and only then is stdout sent away. The other way round both would be lost.
  const std::string file = shellQuoted(pdf.string());
  // stderr only: the images go to /dev/null.
  const std::string said =
      runCommand("pdftoppm -r 36 -gray " + file + " 2>&1 >/dev/null").output + "\n" +
      runCommand("mutool draw -r 36 -F pgm -o /dev/null " + file + " 2>&1 >/dev/null").output;
  std::string complaints;
  std::size_t start = 0;
  while (start < said.size()) {
    std::size_t end = said.find('\n', start);
    // The last line may lack a newline and then ends with the text.
    if (end == std::string::npos) {
      end = said.size();
    }
    std::string line = said.substr(start, end - start);
    std::string lower;
    for (char c : line) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The test ignores case but the line is kept as the tool wrote it; any line with "font" in it
    // counts, whatever else it says.
    if (lower.find("font") != std::string::npos) {
      complaints += line + "\n";
    }
    start = end + 1;
  }
  return complaints;
}

}  // namespace velkano::testing
