#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

using SHA256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of file contents, for the verification record and the receipt.
struct FileDigest {
  // The digest and the number of bytes it covers, from one read of the file.
  struct Contents {
    SHA256Digest digest{};
    std::uint64_t size = 0;
  };
  // Absent when the file cannot be opened or a read fails before its end (a directory, a
  // missing or unreadable file, an I/O error part-way).
  static std::optional<Contents> contents(const std::filesystem::path& file);
  // The digest of the file's bytes, read in chunks; absent when the file cannot be read.
  static std::optional<SHA256Digest> sha256(const std::filesystem::path& file);
  // The digest of bytes in memory.
  static SHA256Digest sha256OfBytes(std::string_view bytes);
  // The lower-case hexadecimal digest of the file (64 characters); absent when unreadable.
  static std::optional<std::string> sha256Hex(const std::filesystem::path& file);
};

// The 32 digest bytes, each as two lower-case hexadecimal digits, in digest order.
std::vector<std::string> hexByteStrings(const SHA256Digest& digest);
// The 32 strings of hexByteStrings joined without separator.
std::string hexDigest(const SHA256Digest& digest);

}  // namespace velkano
