/*
 * Keeps the update packages on disk and hands out descriptors or paths to them. Lookups, moves and
 * removals start from openFolder, which walks from the cache home down to an area and perhaps a
 * version, checking each private folder on the way. The next step then works relative to the
 * descriptor it got, so it acts on the very folder that was checked. storeVerified carries a
 * package and its signature from the download side to the verified side, and verifiedInstallerURL
 * finds them there. Removal and pruning both end in removeEntry.
 */
#include "update/update_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/user_folders.h"
#include "update/update_rules.h"

namespace velkano {

namespace {

// Opens the folder `name` in `parent` (making it 0700 when asked) and checks that it is the
// user's and writable by nobody else; a link, another owner or a wider write mode fails.
Descriptor openPrivateChild(int parent, const char* name, bool create) {
  // An existing entry is no failure here: the open and the checks below decide whether it will do.
  if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    return Descriptor();
  }
  Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    return Descriptor();
  }
  // The checks read the opened descriptor, not the name, so a folder swapped under that name
  // afterwards cannot change what was checked.
  struct stat info {};
  if (::fstat(folder.fd, &info) != 0 || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Descriptor();
  }
  // Read access for others is narrowed, not refused: 0755 passes the write test above and becomes
  // 0700, while 0775 has already failed.
  if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.fd, 0700) != 0) {
    return Descriptor();
  }
  return folder;
}

// The cache home itself may be reached through links (a home on another disk); it is made
// with the folders above it when missing.
Descriptor openHome(const std::filesystem::path& home, bool create) {
  if (home.empty() || !home.is_absolute()) {
    return Descriptor();
  }
  if (create) {
    std::filesystem::path partial;
    // Makes one level at a time: "/home/u/.cache" gives "/", "/home", "/home/u", "/home/u/.cache".
    // A plain file in the way also answers EEXIST, and is caught by the next mkdir or by
    // O_DIRECTORY in the final open.
    for (const std::filesystem::path& part : home) {
      partial /= part;
      if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        return Descriptor();
      }
    }
  }
  return Descriptor(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Looks at the entry itself, so a link to a regular file does not count as one.
bool isRegularIn(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Moves `name` from one folder to another, removing whatever the destination holds first.
bool moveEntry(int from, const std::string& name, int to, std::error_code& error) {
  struct stat info {};
  // Only a directory has to go first, since a file cannot be renamed over one; an existing file is
  // replaced by renameat itself.
  if (::fstatat(to, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
      !UpdateCache::removeEntry(to, name.c_str())) {
    error = std::error_code(ENOTEMPTY, std::generic_category());
    return false;
  }
  if (::renameat(from, name.c_str(), to, name.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  return true;
}

}  // namespace

std::filesystem::path UpdateCache::defaultCacheHome() {
  return UserFolders::base("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path UpdateCache::downloadFileURL(const std::string& version) const {
  if (!parseVersion(version)) {
    return {};
  }
  return root() / "Downloads" / version / packageName(version);
}

Descriptor UpdateCache::openFolder(const char* area,
                                   const std::optional<std::string>& version,
                                   bool create) const {
  // Refused before anything is opened or made, so a bad version leaves no folders behind.
  if (version && !parseVersion(*version)) {
    return Descriptor();
  }
  Descriptor folder = openHome(home_, create);
  for (const char* name : {"velkano", "updates", area}) {
    if (!folder.valid()) {
      return Descriptor();
    }
    // The parent's descriptor stays in `folder` until the child has been opened from it; the first
    // level that fails ends the walk.
    folder = openPrivateChild(folder.fd, name, create);
  }
  if (folder.valid() && version) {
    folder = openPrivateChild(folder.fd, version->c_str(), create);
  }
  return folder;
}

std::optional<std::filesystem::path> UpdateCache::verifiedInstallerURL(
    const std::string& version) const {
  // Opened without creating, so asking about a version never makes its folder. Only the presence
  // and type of the two files are tested, not their content.
  Descriptor folder = openFolder("Verified", version, false);
  if (!folder.valid() || !isRegularIn(folder.fd, packageName(version)) ||
      !isRegularIn(folder.fd, signatureName(version))) {
    return std::nullopt;
  }
  return root() / "Verified" / version / packageName(version);
}

Descriptor UpdateCache::openDownloadFolder(const std::string& version, bool create) const {
  return openFolder("Downloads", version, create);
}

std::optional<std::filesystem::path> UpdateCache::storeVerified(
    const std::filesystem::path& package,
    const std::string& version,
    std::error_code& error) const {
  error.clear();
  Descriptor source(
      ::open(package.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Descriptor target = openFolder("Verified", version, true);
  if (!source.valid() || !target.valid()) {
    error = std::error_code(errno != 0 ? errno : EACCES, std::generic_category());
    return std::nullopt;
  }
  std::string name = package.filename().string();
  std::string wantedPackage = packageName(version);
  // Both files are looked for before either is moved, so a missing signature leaves the download
  // as it was.
  if (!isRegularIn(source.fd, name) || !isRegularIn(source.fd, name + ".sig")) {
    error = std::error_code(ENOENT, std::generic_category());
    return std::nullopt;
  }
  // The signature goes first: a package without its signature is never taken as verified.
  if (!moveEntry(source.fd, name + ".sig", target.fd, error)) {
    return std::nullopt;
  }
  // The signature arrived under the download's name; it takes the name verifiedInstallerURL looks
  // for before the package follows.
  if (name != wantedPackage) {
    if (::renameat(target.fd, (name + ".sig").c_str(), target.fd, signatureName(version).c_str()) !=
        0) {
      error = std::error_code(errno, std::generic_category());
      return std::nullopt;
    }
  }
  // The package appears under its final name in one step. If this fails for a version not stored
  // before, only a signature remains, which verifiedInstallerURL does not accept.
  if (::renameat(source.fd, name.c_str(), target.fd, wantedPackage.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  ::fsync(target.fd);
  return root() / "Verified" / version / wantedPackage;
}

bool UpdateCache::removeEntry(int parent, const char* name, int depth) {
  struct stat info {};
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISDIR(info.st_mode)) {
    return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
  }
  // The entry first asked for has depth 0, so folders at depths 0 to 15 are emptied; one at depth
  // 16 stays, and with it every folder above it.
  if (depth >= maximumRemovalDepth) {
    return false;
  }
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // From here the listing owns the descriptor and closedir closes it; only when fdopendir fails
  // must it be closed by hand.
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    std::string child = entry->d_name;
    if (child != "." && child != "..") {
      names.push_back(std::move(child));
    }
  }
  bool ok = true;
  for (const std::string& child : names) {
    // The call stands before `&& ok` so that the remaining children are still removed after one
    // has failed.
    ok = removeEntry(::dirfd(listing), child.c_str(), depth + 1) && ok;
  }
  ::closedir(listing);
  return ok && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

void UpdateCache::removeVersion(const char* area, const std::string& version) const {
  if (!parseVersion(version)) {
    return;
  }
  // Opens the area, not the version's folder, because an entry is removed through its parent.
  Descriptor folder = openFolder(area, std::nullopt, false);
  if (folder.valid()) {
    removeEntry(folder.fd, version.c_str());
  }
}

void UpdateCache::removeDownload(const std::string& version) const {
  removeVersion("Downloads", version);
}

void UpdateCache::removeVerified(const std::string& version) const {
  removeVersion("Verified", version);
}

void UpdateCache::prune(const std::optional<std::string>& keeping) const {
  for (const char* area : {"Verified", "Downloads"}) {
    Descriptor folder = openFolder(area, std::nullopt, false);
    if (!folder.valid()) {
      continue;
    }
    // closedir will close the duplicate, which leaves `folder` open for the removals below.
    int listed = ::dup(folder.fd);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
      if (listed >= 0) {
        ::close(listed);
      }
      continue;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
      std::string name = entry->d_name;
      // Names are gathered before anything is deleted, so the listing is not read while it
      // changes. Without `keeping` every entry is taken.
      if (name != "." && name != ".." && (!keeping || name != *keeping)) {
        names.push_back(std::move(name));
      }
    }
    ::closedir(listing);
    for (const std::string& name : names) {
      removeEntry(folder.fd, name.c_str());
    }
  }
}

// Clears both areas, not just Verified. Since prune skips a missing area without making it, the
// folder is made by a separate call, whose descriptor is not needed.
void UpdateCache::pruneVerifiedAfterUpgrade(const std::string& currentVersion) const {
  prune(currentVersion);
  openFolder("Verified", std::nullopt, true);
}

}  // namespace velkano
