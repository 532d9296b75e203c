#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velkano {

// Which file a path names right now: its device and inode. A run notes the identity of each
// file it wrote, so that it later removes only its own file and never one that another
// program put at the same path.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  // The identity of whatever is at `path` (a symbolic link is not followed); absent when
  // nothing is there or it cannot be examined.
  static std::optional<FileIdentity> of(const std::filesystem::path& path);

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace velkano
