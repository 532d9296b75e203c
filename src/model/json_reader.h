#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkano {

// A strict reading error, naming the place in the document ("input.size_bytes").
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict typed access to parsed JSON, for the decoders of our file formats. Required
// members must be present with their JSON type; optional members may be missing or null;
// members nobody asks for are ignored. Every failure throws JsonReadError.
struct JsonReader {
  // Parses UTF-8 JSON text; nesting deeper than kMaxDepth is refused before it is built.
  static nlohmann::json parse(std::string_view text);
  static constexpr int kMaxDepth = 64;

  static void requireObject(const nlohmann::json& value, const std::string& path);
  static const nlohmann::json& requireMember(const nlohmann::json& object,
                                             const char* key,
                                             const std::string& path);
  // The member, or nullptr when it is missing or null.
  static const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key);

  static std::string string(const nlohmann::json& value, const std::string& path);
  static std::int64_t integer(const nlohmann::json& value, const std::string& path);
  static double number(const nlohmann::json& value, const std::string& path);
  static bool boolean(const nlohmann::json& value, const std::string& path);
  static const nlohmann::json& array(const nlohmann::json& value, const std::string& path);
  static std::map<std::string, std::string> stringMap(const nlohmann::json& value,
                                                      const std::string& path);
  // A stored box: an array of exactly four finite numbers. Anything else (another count, a
  // member that is not a number, a number out of range) gives none: a malformed box is left
  // out of what is read, it does not fail the document.
  static std::optional<std::array<double, 4>> box(const nlohmann::json& value);

  static std::string requireString(const nlohmann::json& o, const char* key, const std::string& p);
  static std::int64_t requireInteger(const nlohmann::json& o,
                                     const char* key,
                                     const std::string& p);
  static double requireNumber(const nlohmann::json& o, const char* key, const std::string& p);
  static bool requireBoolean(const nlohmann::json& o, const char* key, const std::string& p);
  static std::optional<std::string> optionalString(const nlohmann::json& o,
                                                   const char* key,
                                                   const std::string& p);
  static std::optional<std::int64_t> optionalInteger(const nlohmann::json& o,
                                                     const char* key,
                                                     const std::string& p);
  static std::optional<bool> optionalBoolean(const nlohmann::json& o,
                                             const char* key,
                                             const std::string& p);

  // "parent.key", or "key" at the top level.
  static std::string child(const std::string& path, std::string_view key);
  // "parent[index]".
  static std::string element(const std::string& path, std::size_t index);
};

}  // namespace velkano
