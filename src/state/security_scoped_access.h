#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/key_value_store.h"
#include "platform/logger.h"

namespace velkano {

// Keeps the last input reachable between launches. Linux has no security scope, so start
// and stop do nothing and the bookmark is the file's identity (path, device, inode): a file
// found at the path with another identity was replaced, and counts as stale.
struct SecurityScopedAccess {
  static constexpr std::string_view bookmarkKey = "velkano.lastInputBookmark";

  static void start(const std::filesystem::path& url);
  static void stop(const std::filesystem::path& url);
  // Stores the file's identity under bookmarkKey; when the file cannot be stat'ed, logs
  // "Velkano bookmark creation failed: <reason>" and keeps the previous bookmark.
  static void remember(const std::filesystem::path& url, KeyValueStore& store, Logger& logger);
  // The file of the stored bookmark: absent when none is stored, it cannot be read or no
  // file is at its path (the bookmark stays). A replaced file is returned and its fresh
  // identity stored.
  static std::optional<std::filesystem::path> restore(KeyValueStore& store, Logger& logger);
};

}  // namespace velkano
