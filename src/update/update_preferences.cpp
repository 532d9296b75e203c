/*
 * Keeps the last successful check and the last run version in a key-value store. save turns the
 * offer into a StoredUpdate and encode writes it as JSON; load fetches the bytes and decode
 * rebuilds the record. decode takes all or nothing: one missing or mistyped field that it reads
 * makes the whole record absent, so callers never see half an offer.
 */
#include "update/update_preferences.h"

#include <nlohmann/json.hpp>

#include "update/update_rules.h"

namespace velkano {

namespace {

// A URL text is kept as written, but it must parse as a URL.
std::optional<std::string> urlField(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return std::nullopt;
  }
  std::string text = it->get<std::string>();
  return parseURL(text) ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

std::string UpdatePreferences::encode(const LastSuccessfulCheck& check) {
  // The ordered type keeps the keys in the order they are set here, so equal records give equal
  // text.
  nlohmann::ordered_json object;
  object["version"] = check.version;
  if (check.update) {
    const StoredUpdate& update = *check.update;
    nlohmann::ordered_json stored;
    stored["version"] = update.version;
    stored["currentVersion"] = update.currentVersion;
    stored["downloadURL"] = update.downloadURL;
    // The key is left out rather than written as null, because decode rejects a fallbackURL that
    // is present but not a URL string.
    if (update.fallbackURL) {
      stored["fallbackURL"] = *update.fallbackURL;
    }
    stored["notes"] = update.notes;
    object["update"] = std::move(stored);
  }
  // "/" never appears in JSON outside strings, so escaping every one is safe. Text that is
  // not UTF-8 is written with replacement characters rather than failing.
  std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '/') {
      escaped += "\\/";
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::optional<UpdatePreferences::LastSuccessfulCheck> UpdatePreferences::decode(
    const std::string& bytes) {
  // With exceptions switched off, broken or empty input gives a discarded value, which is not an
  // object and so fails the next test.
  nlohmann::json object = nlohmann::json::parse(bytes, nullptr, false);
  if (!object.is_object()) {
    return std::nullopt;
  }
  LastSuccessfulCheck check;
  std::optional<std::string> version = stringField(object, "version");
  if (!version) {
    return std::nullopt;
  }
  check.version = *version;
  auto update = object.find("update");
  // No "update" key means the check found no offer, which is valid; a null there is not an object
  // and rejects the record.
  if (update != object.end()) {
    if (!update->is_object()) {
      return std::nullopt;
    }
    StoredUpdate stored;
    std::optional<std::string> updateVersion = stringField(*update, "version");
    std::optional<std::string> currentVersion = stringField(*update, "currentVersion");
    std::optional<std::string> downloadURL = urlField(*update, "downloadURL");
    auto notes = update->find("notes");
    // Unlike the fallback, these four are required. The notes array may be empty, and its length
    // isn't limited here.
    if (!updateVersion || !currentVersion || !downloadURL || notes == update->end() ||
        !notes->is_array()) {
      return std::nullopt;
    }
    for (const nlohmann::json& line : *notes) {
      if (!line.is_string()) {
        return std::nullopt;
      }
      stored.notes.push_back(line.get<std::string>());
    }
    if (update->contains("fallbackURL")) {
      stored.fallbackURL = urlField(*update, "fallbackURL");
      if (!stored.fallbackURL) {
        return std::nullopt;
      }
    }
    stored.version = *updateVersion;
    stored.currentVersion = *currentVersion;
    stored.downloadURL = *downloadURL;
    check.update = std::move(stored);
  }
  return check;
}

std::optional<UpdatePreferences::LastSuccessfulCheck> UpdatePreferences::load() const {
  std::optional<std::string> bytes = defaults_.data(lastSuccessfulCheckKey);
  if (!bytes) {
    return std::nullopt;
  }
  return decode(*bytes);
}

// Replaces the whole record, so saving without an update also drops an offer stored earlier. The
// addresses aren't checked here: one that doesn't parse is written, but load then returns nothing.
void UpdatePreferences::save(const std::string& version,
                             const std::optional<AvailableUpdate>& update) {
  LastSuccessfulCheck check{version, std::nullopt};
  if (update) {
    // Filled by position, so the order must match the fields of StoredUpdate; three of them are
    // plain strings, and a swap would still compile.
    check.update = StoredUpdate{update->version, update->currentVersion, update->downloadURL,
                                update->fallbackURL, update->notes};
  }
  defaults_.setData(lastSuccessfulCheckKey, encode(check));
}

std::optional<std::string> UpdatePreferences::lastRunVersion() const {
  return defaults_.string(lastRunVersionKey);
}

void UpdatePreferences::setLastRunVersion(const std::string& version) {
  defaults_.setString(lastRunVersionKey, version);
}

}  // namespace velkano
