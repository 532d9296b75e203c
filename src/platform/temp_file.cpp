#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/random.h"

namespace velkano {

namespace {

std::atomic<bool> failCloses{false};

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

}  // namespace

void TempFile::failClosesForTesting(bool fail) {
  failCloses.store(fail);
}

TempFile TempFile::beside(const std::filesystem::path& dest) {
  TempFile file;
  std::filesystem::path folder = dest.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate =
        folder / ("." + dest.filename().string() + "." + randomHex(8) + ".tmp");
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      file.fd_ = fd;
      file.path_ = candidate;
      return file;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return file;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.path_.clear();
  other.fd_ = -1;
}

TempFile::~TempFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool TempFile::write(std::string_view bytes, std::error_code& ec) {
  if (fd_ < 0) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      ec = lastError();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool TempFile::close(std::error_code& ec) {
  if (fd_ < 0) {
    return true;
  }
  int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0) {
    ec = lastError();
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    ec = lastError();
    return false;
  }
  if (failCloses.load()) {
    ec = std::error_code(EIO, std::generic_category());
    return false;
  }
  return true;
}

bool TempFile::commitTo(const std::filesystem::path& dest, std::error_code& ec) {
  if (!valid() || !close(ec)) {
    if (!ec) {
      ec = std::make_error_code(std::errc::bad_file_descriptor);
    }
    return false;
  }
  std::filesystem::rename(path_, dest, ec);
  if (ec) {
    return false;
  }
  path_.clear();
  return true;
}

bool TempFile::commitNewTo(const std::filesystem::path& dest, std::error_code& ec) {
  if (!valid() || !close(ec)) {
    if (!ec) {
      ec = std::make_error_code(std::errc::bad_file_descriptor);
    }
    return false;
  }
  if (!moveWithoutReplacing(path_, dest, ec)) {
    return false;
  }
  path_.clear();
  return true;
}

bool moveWithoutReplacing(const std::filesystem::path& from,
                          const std::filesystem::path& to,
                          std::error_code& ec) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    ec = lastError();
    return false;
  }
  // No RENAME_NOREPLACE on this file system: a hard link fails just the same on an existing
  // name; the old name goes afterwards.
  if (::link(from.c_str(), to.c_str()) != 0) {
    ec = lastError();
    return false;
  }
  std::error_code ignored;
  std::filesystem::remove(from, ignored);
  return true;
}

}  // namespace velkano
