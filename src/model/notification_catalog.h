#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/notification_event.h"

namespace velkano {

// One code of the catalog: what the system does ("proceed", "strict", "refuse"), a
// descriptive severity and trigger, and the message per locale.
struct CatalogEntry {
  std::string action;
  std::string severity;
  std::string trigger;
  std::map<std::string, std::string> copy;

  friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

struct CatalogFile {
  std::string catalog_version;
  std::string default_locale;
  std::map<std::string, CatalogEntry> codes;

  friend bool operator==(const CatalogFile&, const CatalogFile&) = default;
};

// The catalog of notice codes. The catalog in use is loaded once per process from
// <executable folder>/../resources/notifications.catalog.json, or is the built-in catalog
// when that file is missing or unreadable; it never changes afterwards.
struct NotificationCatalog {
  // The catalog in use; the first call anywhere loads it (safe against concurrent first calls).
  static const CatalogFile& catalog();
  // Reads the installed resource; never fails (falls back to the built-in catalog).
  static CatalogFile load();
  // Reads the catalog from `path` with the same fallback. For tests and tools.
  static CatalogFile loadFrom(const std::filesystem::path& path);
  // Decodes a catalog file strictly (every key required at its level, extra keys ignored);
  // nullopt when the text breaks the format.
  static std::optional<CatalogFile> decode(std::string_view text);
  // The installed resource's location; empty when the executable's folder is unknown.
  static std::filesystem::path resourcePath();
  static const CatalogFile& builtInCatalog();

  // A notice for `code` from the catalog in use; never fails.
  static NotificationEvent event(const std::string& code,
                                 const std::optional<std::string>& detail = std::nullopt);
  // Whether every notice still matches the catalog in use (detail not compared).
  static bool isConsistent(const std::vector<NotificationEvent>& events);

  // The same two operations against a given catalog.
  static NotificationEvent event(const CatalogFile& catalog,
                                 const std::string& code,
                                 const std::optional<std::string>& detail);
  static bool isConsistent(const CatalogFile& catalog,
                           const std::vector<NotificationEvent>& events);
};

}  // namespace velkano
