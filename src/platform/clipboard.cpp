#include "platform/clipboard.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace velkano {

namespace {

// The text in an unlinked temporary file, positioned at its start; -1 when that fails. A
// file rather than a pipe: a tool that exits early cannot leave the writer blocked or hit by
// SIGPIPE.
int textFile(const std::string& text) {
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
  std::string name =
      (folder.empty() ? std::string("/tmp") : folder.string()) + "/velkano-clipboard-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return -1;
  }
  ::unlink(name.c_str());
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::vector<std::string> SystemClipboard::command() const {
  if (::access(wlCopy_.c_str(), X_OK) == 0) {
    return {wlCopy_.string()};
  }
  if (::access(xclip_.c_str(), X_OK) == 0) {
    return {xclip_.string(), "-selection", "clipboard"};
  }
  return {};
}

bool SystemClipboard::setText(const std::string& text) {
  std::vector<std::string> argv = command();
  if (argv.empty()) {
    return false;
  }
  int fd = textFile(text);
  if (fd < 0) {
    return false;
  }
  std::vector<char*> args;
  for (std::string& arg : argv) {
    args.push_back(arg.data());
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(fd);
    return false;
  }
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  if (spawned != 0) {
    return false;
  }
  // Both tools leave a child behind to serve the selection and return once they have read
  // the text.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velkano
