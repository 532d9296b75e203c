/*
 * Makes temporary files, writes and syncs them, and moves them to their final name. A file either
 * has a hidden temporary name or, from unnamedIn, no name at all and is reached through its
 * descriptor under /proc. The commit functions close the file before renaming it, while the place
 * functions sync it and keep the descriptor open. path_, fd_, unnamed_ and placed_ together decide
 * what discard closes and removes, so each step that moves the file must update them.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>

#include "platform/random.h"

namespace velkano {

namespace {

// Both switches act on the whole process: the first makes sync and syncAndClose report EIO after
// the real work, the second sends unnamedIn to its named fallback.
std::atomic<bool> failCloses{false};
std::atomic<bool> refuseUnnamed{false};

constexpr std::string_view kOpenFiles = "/proc/self/fd/";

std::error_code lastError() {
  // Must run before any other call that could change errno.
  return std::error_code(errno, std::generic_category());
}

std::error_code injectedFailure() {
  return std::error_code(EIO, std::generic_category());
}

std::filesystem::path descriptorPath(int fd) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, fd).ptr;
  return std::string(kOpenFiles) + std::string(digits, end);
}

// The mode a file created with 0644 gets under the process's umask, read from
// /proc/self/status (umask() itself would change it for every thread a moment); absent
// when that cannot be read.
std::optional<mode_t> newFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) {
      continue;
    }
    const std::size_t at = line.find_first_of("01234567");
    if (at == std::string::npos) {
      return std::nullopt;
    }
    unsigned mask = 0;
    auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), mask, 8);
    if (error != std::errc() || mask > 0777) {
      return std::nullopt;
    }
    // The mask is octal and only removes bits: 0022 leaves 0644, 0027 gives 0640.
    return static_cast<mode_t>(0644 & ~mask);
  }
  return std::nullopt;
}

}  // namespace

void TempFile::failClosesForTesting(bool fail) {
  failCloses.store(fail);
}

void TempFile::refuseUnnamedForTesting(bool refuse) {
  refuseUnnamed.store(refuse);
}

TempFile TempFile::beside(const std::filesystem::path& dest) {
  TempFile file;
  std::filesystem::path folder = dest.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  // For "out/a.pdf" the name is "out/.a.pdf.", 16 hex digits and ".tmp". Staying in the
  // destination's folder matters because rename cannot cross file systems.
  file.createNamed(folder, "." + dest.filename().string() + ".", O_WRONLY, 0644);
  return file;
}

TempFile TempFile::unnamedIn(const std::filesystem::path& folder) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  TempFile file;
  if (!refuseUnnamed.load()) {
    // Readable and writable: the file is opened again through /proc by the engines that
    // read and write it by path. 0644 is the mode it keeps once placed; nobody can open a
    // file without a name through /proc but its owner.
    const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Equal device and inode numbers show that the /proc path leads to this very file and not to
      // something else.
      const std::filesystem::path reach = descriptorPath(fd);
      struct stat held {};
      struct stat reached {};
      // Without /proc the file could be neither opened by path nor placed.
      if (::fstat(fd, &held) == 0 && ::stat(reach.c_str(), &reached) == 0 &&
          held.st_dev == reached.st_dev && held.st_ino == reached.st_ino) {
        file.fd_ = fd;
        file.path_ = reach;
        file.unnamed_ = true;
        return file;
      }
      ::close(fd);
    } else if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS ||
               errno == ENOSPC || errno == EDQUOT) {
      return file;  // no folder there, or nothing can be made in it
    }
  }
  // Reached when the folder's file system does not support O_TMPFILE, among other cases. Here the
  // file has a name others could open, hence 0600 until it is placed.
  file.createNamed(where, ".velkano.", O_RDWR, 0600);
  return file;
}

void TempFile::createNamed(const std::filesystem::path& folder,
                           const std::string& prefix,
                           int access,
                           unsigned int mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate = folder / (prefix + randomHex(8) + ".tmp");
    // O_EXCL refuses a name that exists already, so a collision draws a new one, up to 16 times.
    // Any other error ends the search with fd_ still -1 and path_ empty.
    int fd = ::open(candidate.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      fd_ = fd;
      path_ = candidate;
      return;
    }
    if (errno != EEXIST) {
      return;
    }
  }
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      unnamed_(other.unnamed_),
      placed_(other.placed_) {
  // The source is emptied so that its destructor neither closes the descriptor nor removes the
  // file.
  other.path_.clear();
  other.fd_ = -1;
  other.unnamed_ = false;
  other.placed_ = false;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed, and removed if it still has its temporary name, before the
    // other one is taken over.
    discard();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    unnamed_ = other.unnamed_;
    placed_ = other.placed_;
    other.path_.clear();
    other.fd_ = -1;
    other.unnamed_ = false;
    other.placed_ = false;
  }
  return *this;
}

TempFile::~TempFile() {
  discard();
}

void TempFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Only a file still under its temporary name is removed: an unnamed one goes with its
  // descriptor, and a placed one belongs at its destination.
  if (!path_.empty() && !unnamed_ && !placed_) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  path_.clear();
}

std::optional<FileIdentity> TempFile::identity() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    return std::nullopt;
  }
  return FileIdentity{path_, static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

bool TempFile::write(std::string_view bytes, std::error_code& ec) {
  if (fd_ < 0) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  if (!writeAll(fd_, bytes)) {
    ec = lastError();
    return false;
  }
  return true;
}

bool TempFile::sync(std::error_code& ec) {
  if (fd_ < 0) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  if (::fsync(fd_) != 0) {
    ec = lastError();
    return false;
  }
  // The simulated failure comes after a real fsync, so the data has been flushed even then.
  if (failCloses.load()) {
    ec = injectedFailure();
    return false;
  }
  return true;
}

bool TempFile::close(std::error_code& ec) {
  if (fd_ < 0) {
    return true;
  }
  Descriptor file(fd_);
  // fd_ is given up before the result is known, so after a failed sync a second close finds
  // nothing to do and returns true.
  fd_ = -1;
  if (unnamed_) {
    path_.clear();  // a file without a name is gone with its descriptor
  }
  return syncAndClose(file, ec);
}

bool TempFile::commitTo(const std::filesystem::path& dest, std::error_code& ec) {
  // The unnamed test must come before close, which would destroy a file without a name. A failed
  // close has set ec; a plain refusal gets bad_file_descriptor below.
  if (!valid() || unnamed_ || !close(ec)) {
    if (!ec) {
      ec = std::make_error_code(std::errc::bad_file_descriptor);
    }
    return false;
  }
  // Replaces an existing dest in one step. On failure path_ is kept, so discard still removes the
  // temporary file.
  std::filesystem::rename(path_, dest, ec);
  if (ec) {
    return false;
  }
  path_.clear();
  return true;
}

bool TempFile::commitNewTo(const std::filesystem::path& dest, std::error_code& ec) {
  if (!valid() || unnamed_ || !close(ec)) {
    if (!ec) {
      ec = std::make_error_code(std::errc::bad_file_descriptor);
    }
    return false;
  }
  // Differs from commitTo in that an existing dest makes it fail instead of being replaced.
  if (!moveWithoutReplacing(path_, dest, ec)) {
    return false;
  }
  path_.clear();
  return true;
}

bool TempFile::placeAt(const std::filesystem::path& dest, std::error_code& ec) {
  // Syncs without closing, so the file stays open through fd_ after it is placed.
  if (!valid() || placed_ || !sync(ec)) {
    if (!ec) {
      ec = std::make_error_code(std::errc::bad_file_descriptor);
    }
    return false;
  }
  if (unnamed_) {
    // linkat with AT_EMPTY_PATH would need a privilege; the /proc path needs none.
    if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      ec = lastError();
      return false;
    }
    // linkat fails with EEXIST when dest is taken, so this branch replaces nothing either. From
    // here the file has a name and outlives its descriptor.
    placed_ = true;
    return true;
  }
  if (std::optional<mode_t> mode = newFileMode()) {
    ::fchmod(fd_, *mode);  // otherwise it keeps 0600, the safe side
  }
  if (!moveWithoutReplacing(path_, dest, ec)) {
    return false;
  }
  // path_ follows the file to its new name, and placed_ keeps discard from removing it there.
  path_ = dest;
  placed_ = true;
  return true;
}

bool TempFile::placeOver(const std::filesystem::path& dest, std::error_code& ec) {
  if (!valid() || placed_) {
    ec = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  if (!unnamed_) {
    if (!sync(ec)) {
      return false;
    }
    if (std::optional<mode_t> mode = newFileMode()) {
      ::fchmod(fd_, *mode);
    }
    std::filesystem::rename(path_, dest, ec);
    if (ec) {
      return false;
    }
    path_ = dest;
    placed_ = true;
    return true;
  }
  // A link cannot replace an existing name, so an unnamed file is first linked under a hidden name
  // in dest's folder and then renamed over dest.
  std::filesystem::path folder = dest.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path hidden =
        folder / ("." + dest.filename().string() + "." + randomHex(8) + ".tmp");
    if (!placeAt(hidden, ec)) {
      // Only a taken hidden name is worth another try with new random digits; other errors are
      // handed back.
      if (ec == std::errc::file_exists) {
        ec.clear();
        continue;
      }
      return false;
    }
    std::filesystem::rename(hidden, dest, ec);
    if (ec) {
      // The clean-up has its own error code, so ec still tells why the rename failed.
      std::error_code ignored;
      std::filesystem::remove(hidden, ignored);
      placed_ = false;
      return false;
    }
    return true;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

bool moveWithoutReplacing(const std::filesystem::path& from,
                          const std::filesystem::path& to,
                          std::error_code& ec) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // These three codes can mean that the call or its flag is not supported. Others, such as EEXIST
  // for a taken name, are final.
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
  // For a moment the file has both names. The move counts as done once the link exists, whether or
  // not the old name could be removed.
  std::error_code ignored;
  std::filesystem::remove(from, ignored);
  return true;
}

bool isOpenFilePath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // The prefix must be followed by digits alone: "/proc/self/fd/7" passes, while "/proc/self/fd/"
  // and "/proc/self/fd/7/x" do not.
  if (text.size() <= kOpenFiles.size() || text.rfind(kOpenFiles, 0) != 0) {
    return false;
  }
  for (std::size_t i = kOpenFiles.size(); i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
  }
  return true;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  if (!isOpenFilePath(file)) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
  }
  // The link of a file without a name reads "<folder>/#<inode> (deleted)".
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
  // The link of a pipe reads like "pipe:[123]", which is not an absolute path, so the answer is
  // empty.
  if (ec || !target.is_absolute()) {
    return {};
  }
  return target.parent_path();
}

Descriptor openForRewriting(const std::filesystem::path& path) {
  // Without O_CREAT a missing file is an error, and O_TRUNC empties an existing one as soon as it
  // is opened.
  return Descriptor(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
}

bool syncAndClose(Descriptor& file, std::error_code& ec) {
  if (!file.valid()) {
    return true;
  }
  // Taking the descriptor out of `file` leaves this function to close it once on each path below.
  const int fd = file.release();
  if (::fsync(fd) != 0) {
    // The error is taken before close, which may overwrite errno.
    ec = lastError();
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    ec = lastError();
    return false;
  }
  if (failCloses.load()) {
    ec = injectedFailure();
    return false;
  }
  return true;
}

}  // namespace velkano
