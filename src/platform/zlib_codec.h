#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Deflates data handed over in pieces into one zlib stream, passing the compressed bytes to
// a sink as they are made, so neither the whole input nor the whole output is ever held.
class ZlibDeflater {
 public:
  // Receives compressed bytes; answers false to stop (the deflater then fails).
  using Sink = std::function<bool(std::string_view compressed)>;

  // `level` is zlib's 0 (store) to 9 (smallest).
  ZlibDeflater(int level, Sink sink);
  ~ZlibDeflater();
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  // Adds data; false once zlib or the sink has failed.
  bool write(std::string_view data);
  // Ends the stream (header to checksum handed to the sink); false once anything failed.
  // Nothing may be written afterwards.
  bool finish();
  // Compressed bytes handed to the sink so far.
  std::uint64_t bytesOut() const { return bytesOut_; }

 private:
  bool pump(int flush);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  Sink sink_;
  std::uint64_t bytesOut_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace velkano
