#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/descriptor.h"

namespace velkano {

// The private folders where update packages wait: while downloaded and verified, and once
// verified, one folder per version:
//   <cache home>/velkano/updates/{Downloads,Verified}/<version>/Velkano-<version>.deb (.sig)
// Every folder below the cache home is made 0700, opened from its parent without following
// links, and must belong to the user and be writable by nobody else; otherwise the step
// fails. Removal walks by descriptors and never follows a link. A version that fails the
// version rule is refused everywhere (it never becomes a path).
class UpdateCache {
 public:
  static constexpr int maximumRemovalDepth = 16;

  explicit UpdateCache(std::filesystem::path cacheHome) : home_(std::move(cacheHome)) {}
  // "$XDG_CACHE_HOME", or "$HOME/.cache" when it is unset, empty or relative.
  static std::filesystem::path defaultCacheHome();

  std::filesystem::path root() const { return home_ / "velkano" / "updates"; }
  static std::string packageName(const std::string& version) {
    return "Velkano-" + version + ".deb";
  }
  static std::string signatureName(const std::string& version) {
    return packageName(version) + ".sig";
  }

  // Where the version's package is downloaded; touches nothing (empty for a refused version).
  std::filesystem::path downloadFileURL(const std::string& version) const;
  // The verified package of the version, when both it and its signature are regular files in
  // sound folders.
  std::optional<std::filesystem::path> verifiedInstallerURL(const std::string& version) const;

  // Downloads/<version>, opened (and made when `create`); invalid on any failure.
  Descriptor openDownloadFolder(const std::string& version, bool create) const;
  // Moves the package and its signature (beside it, ".sig" appended) into Verified/<version>,
  // replacing what is there, and answers the package's new place.
  std::optional<std::filesystem::path> storeVerified(const std::filesystem::path& package,
                                                     const std::string& version,
                                                     std::error_code& error) const;

  void removeDownload(const std::string& version) const;
  void removeVerified(const std::string& version) const;
  // Removes from Verified, then Downloads, every entry not named `keeping` (all without it).
  void prune(const std::optional<std::string>& keeping) const;
  // prune(currentVersion), then makes the Verified folder.
  void pruneVerifiedAfterUpgrade(const std::string& currentVersion) const;

  // Removes the entry `name` in the folder `parent` with everything inside it, never following
  // a link; false when something stayed.
  static bool removeEntry(int parent, const char* name, int depth = 0);

 private:
  Descriptor openFolder(const char* area,
                        const std::optional<std::string>& version,
                        bool create) const;
  void removeVersion(const char* area, const std::string& version) const;

  std::filesystem::path home_;
};

}  // namespace velkano
