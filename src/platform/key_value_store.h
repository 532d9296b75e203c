#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkano {

// The user's saved settings: byte values and dictionaries, each under a text key.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  // Absent when nothing is stored under the key or the value is not bytes.
  virtual std::optional<std::string> data(std::string_view key) const = 0;
  // Absent when nothing is stored under the key or the value is not a dictionary (a JSON
  // object; its values are whatever was stored).
  virtual std::optional<nlohmann::json> dictionary(std::string_view key) const = 0;
  // Replace the value under the key; false when it could not be stored.
  virtual bool setData(std::string_view key, std::string_view bytes) = 0;
  virtual bool setDictionary(std::string_view key, const nlohmann::json& object) = 0;
};

// Settings kept as one JSON object: bytes as base64 text, dictionaries as objects. A value
// of another JSON type reads as neither.
class JsonKeyValueStore : public KeyValueStore {
 public:
  std::optional<std::string> data(std::string_view key) const override;
  std::optional<nlohmann::json> dictionary(std::string_view key) const override;
  bool setData(std::string_view key, std::string_view bytes) override;
  bool setDictionary(std::string_view key, const nlohmann::json& object) override;

 protected:
  // The whole object as stored; an empty object when there is nothing readable.
  virtual nlohmann::json load() const = 0;
  virtual bool save(const nlohmann::json& object) = 0;

 private:
  bool set(std::string_view key, nlohmann::json value);
};

// In memory, for tests; `contents` may be edited directly.
class MemoryKeyValueStore : public JsonKeyValueStore {
 public:
  nlohmann::json contents = nlohmann::json::object();
  std::size_t writes = 0;

 protected:
  nlohmann::json load() const override { return contents; }
  bool save(const nlohmann::json& object) override;
};

// One JSON object in "<folder>/settings.json". The folder is made (mode 0700) on the first
// write and narrowed to 0700 at every write; the file is written whole through a new 0600
// temporary file in the folder, synced, renamed over the old one and the folder synced. An
// unreadable or malformed file reads as empty.
class SettingsFile : public JsonKeyValueStore {
 public:
  static constexpr std::size_t maximumBytes = 16 * 1024 * 1024;
  static constexpr int maximumDepth = 64;

  explicit SettingsFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // "$XDG_CONFIG_HOME/velkano", with "$HOME/.config" when XDG_CONFIG_HOME is unset, empty
  // or relative; `configHome` given replaces that base.
  static std::filesystem::path defaultFolder();
  static std::filesystem::path folderIn(const std::filesystem::path& configHome);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path file() const { return folder_ / "settings.json"; }

 protected:
  nlohmann::json load() const override;
  bool save(const nlohmann::json& object) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace velkano
