/*
 * Copies what is written to a pipe into the destination descriptor on a thread of its own. The
 * constructor makes the pipe and starts the thread; finish shuts both down and may be called
 * again, as the destructor does.
 */
#include "platform/piped_file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace velkano {

PipedFileSink::PipedFileSink(int destination) : destination_(destination) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  copier_ = std::thread([this] { copy(); });
}

PipedFileSink::~PipedFileSink() {
  (void)finish();
}

std::string PipedFileSink::path() const {
  return "/proc/self/fd/" + std::to_string(writeEnd_);
}

void PipedFileSink::copy() {
  std::array<char, 1 << 16> chunk{};
  for (;;) {
    ssize_t got = ::read(readEnd_, chunk.data(), chunk.size());
    if (got == 0) {
      break;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (!error_) {
        error_ = std::error_code(errno, std::generic_category());
      }
      break;
    }
    const char* at = chunk.data();
    auto left = static_cast<std::size_t>(got);
    // Once error_ is set this loop is skipped, so later chunks are read and dropped.
    while (left > 0 && !error_) {
      ssize_t wrote = ::write(destination_, at, left);
      if (wrote < 0) {
        if (errno != EINTR) {
          error_ = std::error_code(errno, std::generic_category());
        }
        continue;
      }
      at += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
  }
}

std::error_code PipedFileSink::finish() {
  // Closing comes before the join, because read answers 0 only when no write end is open.
  if (writeEnd_ >= 0) {
    ::close(writeEnd_);
    writeEnd_ = -1;
  }
  if (copier_.joinable()) {
    copier_.join();
  }
  if (readEnd_ >= 0) {
    ::close(readEnd_);
    readEnd_ = -1;
  }
  // The copier sets error_ without a lock; the join above makes reading it here well ordered.
  return error_;
}

}  // namespace velkano
