#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// Whole-file reads and byte counts for the input checks.
struct FileBytes {
  // The file's bytes; absent when it cannot be read.
  static std::optional<std::string> read(const std::filesystem::path& path);
  // Non-overlapping occurrences of `needle` in `haystack`, searched from the start.
  static std::size_t countOccurrences(std::string_view haystack, std::string_view needle);
};

}  // namespace velkano
