#pragma once

#include <filesystem>
#include <system_error>

namespace velkano {

// A new, uniquely named file created exclusively beside a destination. Removed when the
// object goes unless commitTo moved it into place.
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

  // Renames the file to dest. On failure the file stays owned (and is removed later).
  bool commitTo(const std::filesystem::path& dest, std::error_code& ec);

 private:
  TempFile() = default;
  std::filesystem::path path_;
};

}  // namespace velkano
