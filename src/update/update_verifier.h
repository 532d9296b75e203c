#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "update/update_cache.h"
#include "update/update_settings.h"

namespace velkano {

// Why a downloaded package was not accepted. The descriptions are the panel's sentences.
struct UpdateVerificationError {
  enum class Kind {
    packageUnreadable,  // dpkg-deb could not read the package
    keyUnavailable,  // the build's signing keys, which every signature must satisfy, are unusable
    codeCreation,    // the package or its signature could not be opened and read as files
    signature,       // the signature does not verify under any of the keys
    versionMismatch,
    missingApp,  // the package is another package than Velkano's
    cacheFailed,
  };
  Kind kind = Kind::signature;
  std::string message;                // packageUnreadable: dpkg-deb's trimmed error text
  std::string expected;               // versionMismatch
  std::optional<std::string> actual;  // versionMismatch
  // codeCreation: the system's error number (errno), when the failing call gave one.
  std::optional<int> status;
  std::string description() const;
  bool operator==(const UpdateVerificationError&) const = default;
};

struct UpdateVerificationResult {
  std::optional<std::filesystem::path> package;  // verified (in the cache, when stored)
  std::optional<UpdateVerificationError> error;
};

// Proves that a downloaded package is the maker's own package of exactly the offered version:
// its detached Ed25519 signature over the statement
//   "velkano-update-v1\n" <package name> "\n" <version> "\n" <sha256 hex> "\n" <size> "\n"
// must verify under one of the build's keys; only then are its Package and Version fields read
// with dpkg-deb and compared. Blocks while dpkg-deb runs; never on the main queue.
struct UpdateVerifier {
  static constexpr std::size_t signatureSize = 64;
  static constexpr std::size_t maximumToolOutput = 64 * 1024;

  // Checks and then moves the package and its signature into the verified cache.
  static UpdateVerificationResult verify(const std::filesystem::path& package,
                                         const std::string& version,
                                         const UpdateSettings& settings,
                                         const UpdateCache& cache);
  // The checks alone; nothing moves.
  static UpdateVerificationResult check(const std::filesystem::path& package,
                                        const std::string& version,
                                        const UpdateSettings& settings);

  // The signature part of the checks: both files regular and not links, and the signature
  // beside the package valid over the statement rebuilt from the package's digest and size.
  // Reads no package field (no child process); nothing moves.
  static UpdateVerificationResult checkSignature(const std::filesystem::path& package,
                                                 const std::string& version,
                                                 const UpdateSettings& settings);

  // SHA-256 (lower-case hex) and size of a regular file opened without following a link.
  static std::optional<std::pair<std::string, std::int64_t>> digest(
      const std::filesystem::path& file);
  static std::string statement(std::string_view packageName,
                               std::string_view version,
                               std::string_view sha256Hex,
                               std::int64_t size);
};

}  // namespace velkano
