#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

// Byte-exact searches over a whole file, read in pieces so that a file of any size is
// searched without being held in memory.
struct FileBytes {
  struct Scan {
    std::uint64_t size = 0;  // bytes read
    // Per needle: non-overlapping occurrences, searched from the start of the file.
    std::vector<std::uint64_t> counts;
  };
  // Absent when the file cannot be read (a directory, missing, or a read error).
  static std::optional<Scan> scan(const std::filesystem::path& path,
                                  const std::vector<std::string_view>& needles);
};

}  // namespace velkano
