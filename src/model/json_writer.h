#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkano {

// A value that our file formats cannot represent (a non-finite number).
class JsonWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Building blocks of our JSON writers. Objects are nlohmann's default json, whose members
// are kept in byte order of their keys, so every level comes out sorted.
struct JsonWriter {
  // A JSON string; bytes that are not valid UTF-8 become U+FFFD, one per byte, so the
  // text always encodes (file names on Linux are bytes).
  static nlohmann::json text(std::string_view bytes);
  // A JSON number. Whole values within 2^53 are written as integers, everything else in
  // the shortest form that reads back to the same double. Non-finite values throw
  // JsonWriteError naming `what`.
  static nlohmann::json number(double value, std::string_view what);
  static nlohmann::json stringMap(const std::map<std::string, std::string>& map);
  // Pretty-printed text: two-space indents, one member per line, "/" unescaped, UTF-8
  // written as is, a final line feed.
  static std::string dump(const nlohmann::json& value);
  // `bytes` with every byte that is not part of a well-formed UTF-8 sequence replaced.
  static std::string validUtf8(std::string_view bytes);
};

}  // namespace velkano
