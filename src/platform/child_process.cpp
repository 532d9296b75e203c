#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/descriptor.h"

namespace velkano {

namespace {

bool makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return false;
  }
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
  return true;
}

}  // namespace

ChildResult ChildProcess::run(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              std::size_t cap) {
  ChildResult result;
  Descriptor outRead, outWrite, errRead, errWrite;
  if (!program.is_absolute() || !makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
    return result;
  }
  std::vector<char*> argv;
  std::string programText = program.string();
  argv.push_back(programText.data());
  std::vector<std::string> args = arguments;
  for (std::string& argument : args) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return result;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  outWrite.reset();
  errWrite.reset();
  if (spawned != 0) {
    return result;
  }
  result.started = true;

  struct Stream {
    Descriptor* fd;
    std::string* text;
  };
  Stream streams[2] = {{&outRead, &result.output}, {&errRead, &result.errors}};
  char buffer[8192];
  while (outRead.valid() || errRead.valid()) {
    pollfd fds[2];
    nfds_t count = 0;
    Stream* polled[2];
    for (Stream& stream : streams) {
      if (stream.fd->valid()) {
        fds[count] = pollfd{stream.fd->fd, POLLIN, 0};
        polled[count++] = &stream;
      }
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        polled[i]->fd->reset();
        continue;
      }
      std::string& text = *polled[i]->text;
      std::size_t room = cap > text.size() ? cap - text.size() : 0;
      text.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
  }
  outRead.reset();
  errRead.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return result;
    }
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace velkano
