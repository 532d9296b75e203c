#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// A lasting reference to a file: its path and the device and inode it had when the
// reference was made, so that a file replaced at the same path can be told apart.
struct FileIdentity {
  std::filesystem::path path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  // The file's identity now; absent with errno set when it cannot be stat'ed.
  static std::optional<FileIdentity> of(const std::filesystem::path& file);

  // Removes what is at `path` only while it is still this file (device and inode of the
  // name itself, a link not followed); answers whether it removed it. Never fails.
  bool removeIfUnchanged() const;

  // Bytes: "velkano-file-identity 1\n<device>\n<inode>\n" and the path's bytes.
  std::string encode() const;
  // Absent for anything encode did not make.
  static std::optional<FileIdentity> decode(std::string_view bytes);
};

}  // namespace velkano
