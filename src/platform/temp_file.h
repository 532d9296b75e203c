#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/descriptor.h"
#include "platform/file_identity.h"

namespace velkano {

// A new file of our own, kept open for writing: either named beside a destination, or
// without any name in a folder until it is placed. A file that was not placed is gone when
// the object goes.
//
// Before it is named, a file is made durable: fsync (and for a named file a checked close),
// so that a write that the system could only refuse late (a full disk, a failing device)
// fails the commit instead of leaving a short file behind.
class TempFile {
 public:
  // Creates "<folder of dest>/.<name of dest>.<random>.tmp" (mode 0644 before the umask);
  // invalid when that fails.
  static TempFile beside(const std::filesystem::path& dest);

  // A file without a name in `folder` (O_TMPFILE), reached by path() = "/proc/self/fd/<n>"
  // while this object holds it: nothing of it outlives the object or the process (a kill
  // leaves nothing). Where the file system cannot make such a file (or /proc cannot reach
  // it), a named file "<folder>/.velkano.<random>.tmp" of mode 0600 instead, which only a
  // kill can leave behind. Invalid when neither can be made.
  static TempFile unnamedIn(const std::filesystem::path& folder);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  bool valid() const { return !path_.empty(); }
  // Whether the file has no name (unnamedIn on a file system that allows it).
  bool unnamed() const { return unnamed_; }
  // Where the file is reached: its name, or /proc/self/fd/<n> for a file without a name.
  const std::filesystem::path& path() const { return path_; }
  // The open descriptor, -1 once closed.
  int descriptor() const { return fd_; }
  // Device and inode of the file; absent once closed.
  std::optional<FileIdentity> identity() const;

  // Appends bytes at the descriptor; false with the error when a write fails.
  bool write(std::string_view bytes, std::error_code& ec);
  // fsync and close, both checked; true when already closed. A file without a name is gone
  // once closed.
  bool close(std::error_code& ec);

  // Closes, then renames the named file to dest, replacing what is there. On failure the
  // file stays owned (and is removed later).
  bool commitTo(const std::filesystem::path& dest, std::error_code& ec);
  // Closes, then moves the named file to dest only when nothing exists there:
  // renameat2(RENAME_NOREPLACE), or link + unlink on file systems without it. An existing
  // dest gives std::errc::file_exists and is left as it was.
  bool commitNewTo(const std::filesystem::path& dest, std::error_code& ec);

  // Syncs the file (checked) and gives it the name `dest` only while nothing is there: a
  // file without a name is linked there (linkat of its /proc/self/fd path), a named one
  // moved there (renameat2 with RENAME_NOREPLACE, or link + unlink) and given the mode a new
  // file gets under the process's umask. Anything at `dest`, a dangling link too, gives
  // std::errc::file_exists and stays as it was. The descriptor stays open: path() and
  // identity() still reach the placed file, and nothing is removed when the object goes.
  bool placeAt(const std::filesystem::path& dest, std::error_code& ec);
  // The same, replacing what is at `dest`: renamed over it (a file without a name is first
  // linked under a hidden random name beside it).
  bool placeOver(const std::filesystem::path& dest, std::error_code& ec);

  // Test seam: while set, close() and the sync before a placement fail with EIO (close()
  // after closing the descriptor).
  static void failClosesForTesting(bool fail);
  // Test seam: while set, unnamedIn makes the named fallback file.
  static void refuseUnnamedForTesting(bool refuse);

 private:
  TempFile() = default;
  bool sync(std::error_code& ec);
  void discard();
  // Creates a new file named `prefix` + random hex + ".tmp" in `folder`, never following or
  // replacing anything there; leaves the file closed when none could be made.
  void createNamed(const std::filesystem::path& folder,
                   const std::string& prefix,
                   int access,
                   unsigned int mode);

  std::filesystem::path path_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool placed_ = false;
};

// Moves the file `from` to `to` only when nothing exists there (renameat2 with
// RENAME_NOREPLACE, or link + unlink on file systems without it); an existing `to` gives
// std::errc::file_exists and both stay as they were.
bool moveWithoutReplacing(const std::filesystem::path& from,
                          const std::filesystem::path& to,
                          std::error_code& ec);

// Whether `path` is /proc/self/fd/<n>: a file this process holds open (an unnamed
// TempFile), which has no folder of its own to write a new file beside.
bool isOpenFilePath(const std::filesystem::path& path);

// The folder a file is in: its parent folder ("." for a bare name), or for
// /proc/self/fd/<n> the folder of the file that descriptor holds (where an unnamed file was
// made). Empty when that cannot be told.
std::filesystem::path folderOf(const std::filesystem::path& file);

// The file at `path` opened again for writing from its start, emptied (no file is
// created); invalid with errno set on failure.
Descriptor openForRewriting(const std::filesystem::path& path);
// fsync and close, both checked (the descriptor is closed either way); true when it holds
// none. Honours TempFile::failClosesForTesting.
bool syncAndClose(Descriptor& file, std::error_code& ec);

}  // namespace velkano
