#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "platform/random.h"

namespace velkano {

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
      ::close(fd);
      file.path_ = candidate;
      return file;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return file;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

TempFile::~TempFile() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool TempFile::commitTo(const std::filesystem::path& dest, std::error_code& ec) {
  std::filesystem::rename(path_, dest, ec);
  if (ec) {
    return false;
  }
  path_.clear();
  return true;
}

}  // namespace velkano
