#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velkano {

// A file descriptor closed when it goes; -1 holds none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.fd, -1));
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  bool valid() const { return fd >= 0; }
  void reset(int value = -1) {
    if (fd >= 0) {
      ::close(fd);
    }
    fd = value;
  }
  int release() { return std::exchange(fd, -1); }

  int fd = -1;
};

// Writes every byte, retrying after signals; false on an error.
inline bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The largest file the document readers take into memory whole (qpdf and PDFium read larger
// ones, such as the image spools of rasterized pages, from the file as they need it).
inline constexpr std::size_t kWholeFileReadLimit = std::size_t{32} << 20;

// Every byte of the regular file at `path`, read in as few calls as its size allows; absent
// when it cannot be opened or read (a directory, missing, a read error) or is larger than
// `maximumBytes`.
inline std::optional<std::string> readWholeFile(const char* path, std::size_t maximumBytes) {
  Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < 0 || static_cast<std::size_t>(status.st_size) > maximumBytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      // The file may have grown since fstat: read on until it ends.
      if (bytes.size() >= maximumBytes) {
        char probe = 0;
        const ssize_t more = ::read(file.fd, &probe, 1);
        if (more < 0 && errno == EINTR) {
          continue;
        }
        if (more != 0) {
          return std::nullopt;
        }
        break;
      }
      bytes.resize(std::min(maximumBytes, std::max<std::size_t>(bytes.size() * 2, 65536)));
    }
    const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace velkano
