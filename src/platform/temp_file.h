#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace velkano {

// A new, uniquely named file created exclusively beside a destination and kept open for
// writing. Removed when the object goes unless a commit moved it into place.
//
// A commit first makes the file durable: fsync and a checked close, so a write that the
// system could only refuse late (a full disk, a failing device) fails the commit instead of
// leaving a short file behind.
class TempFile {
 public:
  // Creates "<folder of dest>/.<name of dest>.<random>.tmp"; invalid when that fails.
  static TempFile beside(const std::filesystem::path& dest);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  bool valid() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // The open descriptor, -1 once closed.
  int descriptor() const { return fd_; }

  // Appends bytes at the descriptor; false with the error when a write fails.
  bool write(std::string_view bytes, std::error_code& ec);
  // fsync and close, both checked; true when already closed.
  bool close(std::error_code& ec);

  // Closes, then renames the file to dest, replacing what is there. On failure the file stays
  // owned (and is removed later).
  bool commitTo(const std::filesystem::path& dest, std::error_code& ec);
  // Closes, then moves the file to dest only when nothing exists there:
  // renameat2(RENAME_NOREPLACE), or link + unlink on file systems without it. An existing
  // dest gives std::errc::file_exists and is left as it was.
  bool commitNewTo(const std::filesystem::path& dest, std::error_code& ec);

  // Test seam: while set, close() fails with EIO (after closing the descriptor).
  static void failClosesForTesting(bool fail);

 private:
  TempFile() = default;
  std::filesystem::path path_;
  int fd_ = -1;
};

// Moves the file `from` to `to` only when nothing exists there (renameat2 with
// RENAME_NOREPLACE, or link + unlink on file systems without it); an existing `to` gives
// std::errc::file_exists and both stay as they were.
bool moveWithoutReplacing(const std::filesystem::path& from,
                          const std::filesystem::path& to,
                          std::error_code& ec);

}  // namespace velkano
