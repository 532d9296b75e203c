/*
 * Checks and converts parsed JSON values for decoders, and turns a mismatch into a JsonReadError
 * whose message starts with the place it was found. The type checkers take a value and its path;
 * the require and optional forms first find a member, extend the path with its key and hand over
 * to those checkers. Paths are text for messages and are not used to look anything up. box stands
 * apart, as it answers a bad value with an empty result instead of throwing.
 */
#include "model/json_reader.h"

#include <charconv>
#include <cmath>

namespace velkano {

using nlohmann::json;

namespace {

std::string where(const std::string& path) {
  return path.empty() ? std::string("the document") : path;
}

// Marked noreturn, which lets integer() end in a call to it without a return statement.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw JsonReadError(where(path) + ": " + what);
}

}  // namespace

json JsonReader::parse(std::string_view text) {
  json::parser_callback_t guard = [](int depth, json::parse_event_t, json&) {
    if (depth > kMaxDepth) {
      throw JsonReadError("the document nests deeper than " + std::to_string(kMaxDepth) +
                          " levels");
    }
    return true;
  };
  // With exceptions off, a syntax error comes back as a discarded value. The guard's own
  // JsonReadError still passes through, so callers see one exception type for both failures.
  json value = json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    throw JsonReadError("the document is not valid JSON");
  }
  return value;
}

void JsonReader::requireObject(const json& value, const std::string& path) {
  if (!value.is_object()) {
    fail(path, "expected an object");
  }
}

// A member that is present but null passes here and is left to the type check that follows. The
// result refers into `object`, which must outlive it.
const json& JsonReader::requireMember(const json& object,
                                      const char* key,
                                      const std::string& path) {
  requireObject(object, path);
  auto it = object.find(key);
  if (it == object.end()) {
    fail(child(path, key), "required key is missing");
  }
  return *it;
}

const json* JsonReader::optionalMember(const json& object, const char* key) {
  // find gives end() for a value that is not an object, so such a value reads as having no
  // members.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    return nullptr;
  }
  return &*it;
}

std::string JsonReader::string(const json& value, const std::string& path) {
  if (!value.is_string()) {
    fail(path, "expected a string");
  }
  return value.get<std::string>();
}

std::int64_t JsonReader::integer(const json& value, const std::string& path) {
  // Unsigned has to be tested first. The library counts unsigned values as integers too, and
  // reading 9223372036854775808 as signed would wrap instead of failing.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) {
      fail(path, "integer outside the signed 64-bit range");
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // A whole number written with a fraction part or an exponent ("3.0", "1e3") is accepted.
    double d = value.get<double>();
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(d) || std::trunc(d) != d) {
      fail(path, "expected an integer, found a fraction");
    }
    // The upper bound is exclusive because INT64_MAX has no exact double: -2^63 is accepted, 2^63
    // is refused. Casting a value outside this range would be undefined behaviour.
    if (d < -kLimit || d >= kLimit) {
      fail(path, "integer outside the signed 64-bit range");
    }
    return static_cast<std::int64_t>(d);
  }
  fail(path, "expected an integer");
}

double JsonReader::number(const json& value, const std::string& path) {
  if (!value.is_number()) {
    fail(path, "expected a number");
  }
  // Integers are accepted here as well; beyond 2^53 they may be rounded to the nearest double.
  double d = value.get<double>();
  if (!std::isfinite(d)) {
    fail(path, "number out of range");
  }
  return d;
}

bool JsonReader::boolean(const json& value, const std::string& path) {
  if (!value.is_boolean()) {
    fail(path, "expected true or false");
  }
  return value.get<bool>();
}

const json& JsonReader::array(const json& value, const std::string& path) {
  if (!value.is_array()) {
    fail(path, "expected an array");
  }
  return value;
}

std::map<std::string, std::string> JsonReader::stringMap(const json& value,
                                                         const std::string& path) {
  requireObject(value, path);
  std::map<std::string, std::string> result;
  for (auto it = value.begin(); it != value.end(); ++it) {
    // One value that is not a string fails the whole map, and the error names its key.
    result.emplace(it.key(), string(it.value(), child(path, it.key())));
  }
  return result;
}

std::optional<std::array<double, 4>> JsonReader::box(const json& value) {
  if (!value.is_array() || value.size() != 4) {
    return std::nullopt;
  }
  std::array<double, 4> result{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!value[i].is_number()) {
      return std::nullopt;
    }
    result[i] = value[i].get<double>();
    if (!std::isfinite(result[i])) {
      return std::nullopt;
    }
  }
  return result;
}

// The lookup and the type check both report the member's own path, so a missing key and a wrong
// type point to the same place.
std::string JsonReader::requireString(const json& o, const char* key, const std::string& p) {
  return string(requireMember(o, key, p), child(p, key));
}

std::int64_t JsonReader::requireInteger(const json& o, const char* key, const std::string& p) {
  return integer(requireMember(o, key, p), child(p, key));
}

double JsonReader::requireNumber(const json& o, const char* key, const std::string& p) {
  return number(requireMember(o, key, p), child(p, key));
}

bool JsonReader::requireBoolean(const json& o, const char* key, const std::string& p) {
  return boolean(requireMember(o, key, p), child(p, key));
}

// Only a missing or null member gives none; a present value of the wrong type still throws.
std::optional<std::string> JsonReader::optionalString(const json& o,
                                                      const char* key,
                                                      const std::string& p) {
  const json* value = optionalMember(o, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return string(*value, child(p, key));
}

std::optional<std::int64_t> JsonReader::optionalInteger(const json& o,
                                                        const char* key,
                                                        const std::string& p) {
  const json* value = optionalMember(o, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return integer(*value, child(p, key));
}

std::optional<bool> JsonReader::optionalBoolean(const json& o,
                                                const char* key,
                                                const std::string& p) {
  const json* value = optionalMember(o, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return boolean(*value, child(p, key));
}

std::string JsonReader::child(const std::string& path, std::string_view key) {
  if (path.empty()) {
    return std::string(key);
  }
  std::string result = path;
  result += '.';
  result += key;
  return result;
}

std::string JsonReader::element(const std::string& path, std::size_t index) {
  // 24 characters are enough for the 20 digits of the largest 64-bit index. Path "pages" with
  // index 3 gives "pages[3]".
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  return path + "[" + std::string(digits, end) + "]";
}

}  // namespace velkano
