/*
 * Remembers a file by its identity in the key-value store and finds it again by the saved path.
 * remember and restore share storeIdentity, so a first save and the refresh of a stale bookmark
 * log and fail alike.
 */
#include "state/security_scoped_access.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file_identity.h"

namespace velkano {

namespace {

// Stores the identity, or logs why there is none. The line names the error only, never the
// file.
void storeIdentity(const std::filesystem::path& url, KeyValueStore& store, Logger& logger) {
  // Cleared first so that an error left by an earlier call is not reported as the reason; if the
  // lookup sets none, ENOENT stands in.
  errno = 0;
  std::optional<FileIdentity> identity = FileIdentity::of(url);
  if (!identity) {
    int error = errno != 0 ? errno : ENOENT;
    logger.log("Velkano bookmark creation failed: " + std::system_category().message(error));
    return;
  }
  // Written after the identity is known, so a failed lookup leaves the stored bookmark as it was.
  store.setData(SecurityScopedAccess::bookmarkKey, identity->encode());
}

}  // namespace

void SecurityScopedAccess::start(const std::filesystem::path&) {}

void SecurityScopedAccess::stop(const std::filesystem::path&) {}

void SecurityScopedAccess::remember(const std::filesystem::path& url,
                                    KeyValueStore& store,
                                    Logger& logger) {
  storeIdentity(url, store, logger);
}

std::optional<std::filesystem::path> SecurityScopedAccess::restore(KeyValueStore& store,
                                                                   Logger& logger) {
  std::optional<std::string> data = store.data(bookmarkKey);
  if (!data) {
    return std::nullopt;
  }
  std::optional<FileIdentity> saved = FileIdentity::decode(*data);
  if (!saved) {
    return std::nullopt;
  }
  std::optional<FileIdentity> now = FileIdentity::of(saved->path);
  if (!now) {
    return std::nullopt;
  }
  // Same path but another device or inode: the bookmark is renewed, and the path is returned even
  // if that renewal fails.
  if (*now != *saved) {
    storeIdentity(saved->path, store, logger);
  }
  return saved->path;
}

}  // namespace velkano
