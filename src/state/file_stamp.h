#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velkano {

// What a file was at one moment: device, inode, size and modification time (links not
// followed). A file replaced, rewritten or touched since compares unequal.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;

  // Absent when nothing can be stat'ed there.
  static std::optional<FileStamp> of(const std::filesystem::path& file);
};

}  // namespace velkano
