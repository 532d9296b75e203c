#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/key_value_store.h"

namespace velkano {

// One offered newer version.
struct AvailableUpdate {
  std::string version;         // as the feed wrote it
  std::string currentVersion;  // the running version when the record was made
  std::string downloadURL;     // https with a host
  std::optional<std::string> fallbackURL;
  std::vector<std::string> notes;  // at most three trimmed, non-empty lines
  bool operator==(const AvailableUpdate&) const = default;
};

// The outcome of the last successful check and the version that ran last, in the user's
// settings.
class UpdatePreferences {
 public:
  static constexpr const char* lastSuccessfulCheckKey = "Velkano.lastSuccessfulCheck";
  static constexpr const char* lastRunVersionKey = "Velkano.lastRunVersion";

  // The stored form of an AvailableUpdate.
  struct StoredUpdate {
    std::string version;
    std::string currentVersion;
    std::string downloadURL;
    std::optional<std::string> fallbackURL;
    std::vector<std::string> notes;
    bool operator==(const StoredUpdate&) const = default;
  };
  struct LastSuccessfulCheck {
    std::string version;
    std::optional<StoredUpdate> update;
    bool operator==(const LastSuccessfulCheck&) const = default;
  };

  explicit UpdatePreferences(KeyValueStore& defaults) : defaults_(defaults) {}

  // Absent when nothing, something that is not bytes, or bytes that do not decode are stored.
  std::optional<LastSuccessfulCheck> load() const;
  void save(const std::string& version, const std::optional<AvailableUpdate>& update);

  std::optional<std::string> lastRunVersion() const;
  void setLastRunVersion(const std::string& version);

  // Compact JSON with every "/" written as "\/"; decoding reads either form.
  static std::string encode(const LastSuccessfulCheck& check);
  static std::optional<LastSuccessfulCheck> decode(const std::string& bytes);

 private:
  KeyValueStore& defaults_;
};

}  // namespace velkano
