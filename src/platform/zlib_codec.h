#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkano {

// zlib stream format (header and Adler-32 checksum), as /FlateDecode reads and writes it.
struct ZlibCodec {
  // The inflated bytes; absent unless the data ends in a complete zlib stream, or when the
  // output would grow beyond maxOutput bytes.
  static std::optional<std::string> inflate(std::string_view data, std::size_t maxOutput);
  // The data deflated at level 9; absent when zlib reports a failure.
  static std::optional<std::string> deflate(std::string_view data);
};

}  // namespace velkano
