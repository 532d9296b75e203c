/*
 * Runs a program to its end and hands back its output, errors and exit. The pipes and the input
 * file are made first, then the child is spawned, both streams are drained in one poll loop, and
 * the child is reaped last. Any failure up to the spawn returns before `started` is set. The
 * calling thread blocks throughout, and line callbacks run on it.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/descriptor.h"

extern char** environ;

namespace velkano {

namespace {

bool makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int ends[2];
  // Close-on-exec keeps these ends out of spawned programs; the child gets only the copies dup2
  // makes, which lose the flag. A stray write end in another process would delay end of file here.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return false;
  }
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
  return true;
}

// A file without a name holding `bytes`, positioned at its start.
Descriptor inputFile(const std::string& bytes) {
  Descriptor file(::memfd_create("velkano-child-input", MFD_CLOEXEC));
  // The child shares this file's offset, so without the rewind it would start reading at the end.
  // Holding all input up front also spares the parent from writing while it reads.
  if (!file.valid() || !writeAll(file.fd, bytes) || ::lseek(file.fd, 0, SEEK_SET) != 0) {
    return Descriptor();
  }
  return file;
}

// Where one output stream goes: collected into `text` up to the cap, or cut into lines.
struct Stream {
  Descriptor* fd;
  std::string* text;
  const std::function<void(std::string_view)>* lines;
  std::string pending;  // the line begun, when cut into lines
  bool overlong = false;

  void take(const char* bytes, std::size_t count, std::size_t cap) {
    if (lines == nullptr || !*lines) {
      // With a cap of 10 and 8 bytes held, a read of 5 adds 2. The rest is dropped but still read,
      // so the child does not block on a full pipe.
      std::size_t room = cap > text->size() ? cap - text->size() : 0;
      text->append(bytes, std::min(room, count));
      return;
    }
    // A line may span several reads, with `pending` carrying its start. Past the cap its bytes are
    // skipped up to the newline: with a cap of 4, "abcdef" is reported as "abcd".
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] == '\n') {
        (*lines)(pending);
        pending.clear();
        overlong = false;
      } else if (pending.size() < cap) {
        pending += bytes[i];
      } else {
        overlong = true;
      }
    }
  }
  void end() {
    // Delivers a last line that had no newline. `overlong` matters when the cap is 0: bytes came,
    // yet `pending` is empty.
    if (lines != nullptr && *lines && (!pending.empty() || overlong)) {
      (*lines)(pending);
      pending.clear();
    }
  }
};

}  // namespace

ChildResult ChildProcess::run(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              std::size_t cap) {
  Request request;
  request.program = program;
  request.arguments = arguments;
  request.environment = environment;
  request.cap = cap;
  return run(request);
}

ChildResult ChildProcess::run(const Request& request) {
  ChildResult result;
  Descriptor outRead, outWrite, errRead, errWrite, input;
  // posix_spawn does not search PATH, hence the absolute path. With inherited errors no second
  // pipe is made, and the invalid errRead is skipped in the loop below.
  if (!request.program.is_absolute() || !makePipe(outRead, outWrite) ||
      (!request.inheritErrors && !makePipe(errRead, errWrite))) {
    return result;
  }
  if (request.standardInput) {
    input = inputFile(*request.standardInput);
    if (!input.valid()) {
      return result;
    }
  }
  std::vector<char*> argv;
  std::string programText = request.program.string();
  argv.push_back(programText.data());
  // argv and envp hold pointers into these copies, which must stay unchanged until the spawn.
  std::vector<std::string> args = request.arguments;
  for (std::string& argument : args) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env = request.environment;
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return result;
  }
  if (input.valid()) {
    posix_spawn_file_actions_adddup2(&actions, input.fd, 0);
  } else {
    // A child without input reads end of file at once instead of taking the caller's standard
    // input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
  if (errWrite.valid()) {
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
  }
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go before the loop: while one is open, read never reports end of
  // file and the loop would not finish.
  outWrite.reset();
  errWrite.reset();
  input.reset();
  if (spawned != 0) {
    return result;
  }
  result.started = true;

  // Only standard output can be cut into lines; errors are collected as text up to the cap.
  Stream streams[2] = {{&outRead, &result.output, &request.outputLine, {}, false},
                       {&errRead, &result.errors, nullptr, {}, false}};
  char buffer[8192];
  // Both streams are polled together, because a child blocked on one full pipe would never close
  // the other.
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
      // A hang-up counts as readable: the remaining bytes are read first, then a read of 0 closes
      // the stream.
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
      polled[i]->take(buffer, static_cast<std::size_t>(got), request.cap);
    }
  }
  outRead.reset();
  errRead.reset();
  streams[0].end();
  int status = 0;
  // A signal can interrupt the wait; retrying it collects the child, which would otherwise remain
  // a zombie.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return result;
    }
  }
  // An exit with code 3 gives exitStatus 3 and signal 0; a child killed by signal 9 gives -1 and
  // 9.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

std::vector<std::string> ChildProcess::currentEnvironment() {
  std::vector<std::string> entries;
  // environ itself can be null, for example after clearenv, so the pointer is tested as well as
  // the entry.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace velkano
