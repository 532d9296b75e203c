/*
 * Builds JSON values that can be encoded without error and prints them in one fixed layout.
 * Strings are repaired as they enter, and non-finite numbers are refused, so dump can rely on
 * values made here.
 */
#include "model/json_writer.h"

#include <cmath>
#include <cstdint>

namespace velkano {

using nlohmann::json;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. The narrowed
  // second-byte ranges below likewise rule out overlong forms after 0xE0 and 0xF0, and code points
  // above U+10FFFF after 0xF4.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) {
      low = 0xA0;
    } else if (b0 == 0xED) {
      high = 0x9F;  // no surrogates
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) {
      low = 0x90;
    } else if (b0 == 0xF4) {
      high = 0x8F;
    }
  } else {
    return 0;
  }
  if (i + length > s.size()) {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string JsonWriter::validUtf8(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = sequenceLength(bytes, i);
    if (length == 0) {
      result += kReplacement;
      // Only one byte is skipped, so valid text after a broken lead byte survives: E2 28 41
      // becomes U+FFFD followed by "(A".
      ++i;
    } else {
      result.append(bytes.substr(i, length));
      i += length;
    }
  }
  return result;
}

json JsonWriter::text(std::string_view bytes) {
  return json(validUtf8(bytes));
}

json JsonWriter::number(double value, std::string_view what) {
  if (!std::isfinite(value)) {
    throw JsonWriteError(std::string(what) + " is not a finite number");
  }
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  // 3.0 is written as 3, while 0.5 stays a double.
  if (std::trunc(value) == value && std::fabs(value) <= kExactLimit) {
    return json(static_cast<std::int64_t>(value));
  }
  return json(value);
}

json JsonWriter::stringMap(const std::map<std::string, std::string>& map) {
  json object = json::object();
  for (const auto& [key, value] : map) {
    // Keys are repaired like values, since the strict handler in dump throws on either.
    object[validUtf8(key)] = text(value);
  }
  return object;
}

std::string JsonWriter::dump(const json& value) {
  // Every string went through validUtf8, so the strict handler never throws here.
  std::string out = value.dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
  out += '\n';
  return out;
}

}  // namespace velkano
