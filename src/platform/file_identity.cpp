/*
 * Records which file a path named, as device and inode numbers, and turns that record into bytes
 * and back. Removal compares the recorded numbers with what the path names now and unlinks only on
 * a match. Decoding reads the fields in the order encoding wrote them: header, device, inode, then
 * path.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace velkano {

namespace {

constexpr std::string_view kHeader = "velkano-file-identity 1\n";

// A decimal number ended by a line feed at the front of `text`; consumed on success.
std::optional<std::uint64_t> takeNumber(std::string_view& text) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos || end == 0) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
  // The whole line must be digits: "12x" stops early at the x and is refused.
  if (error != std::errc() || stop != text.data() + end) {
    return std::nullopt;
  }
  text.remove_prefix(end + 1);
  return value;
}

void appendNumber(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
  out += '\n';
}

}  // namespace

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return FileIdentity{file, static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

bool FileIdentity::removeIfUnchanged() const {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != device ||
      static_cast<std::uint64_t>(info.st_ino) != inode) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

std::string FileIdentity::encode() const {
  std::string out(kHeader);
  appendNumber(out, device);
  appendNumber(out, inode);
  // The path comes last and unterminated, so line feeds inside it survive.
  out += path.native();
  return out;
}

std::optional<FileIdentity> FileIdentity::decode(std::string_view bytes) {
  if (!bytes.starts_with(kHeader)) {
    return std::nullopt;
  }
  bytes.remove_prefix(kHeader.size());
  std::optional<std::uint64_t> device = takeNumber(bytes);
  std::optional<std::uint64_t> inode = device ? takeNumber(bytes) : std::nullopt;
  // A missing device also leaves the inode absent. A zero byte is refused because system calls
  // would end the path there.
  if (!inode || bytes.empty() || bytes.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return FileIdentity{std::filesystem::path(std::string(bytes)), *device, *inode};
}

}  // namespace velkano
