#include "analysis/file_bytes.h"

#include <fstream>
#include <iterator>

namespace velkano {

std::optional<std::string> FileBytes::read(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::size_t FileBytes::countOccurrences(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) {
    return 0;
  }
  std::size_t count = 0;
  std::size_t at = haystack.find(needle);
  while (at != std::string_view::npos) {
    ++count;
    at = haystack.find(needle, at + needle.size());
  }
  return count;
}

}  // namespace velkano
