#include "platform/zlib_codec.h"

#include <zlib.h>

#include <limits>

namespace velkano {

namespace {

constexpr std::size_t kChunk = 65536;

// Owns an initialised inflate stream.
class InflateStream {
 public:
  InflateStream() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~InflateStream() {
    if (ok_) {
      inflateEnd(&stream_);
    }
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool ok() const { return ok_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::optional<std::string> ZlibCodec::inflate(std::string_view data, std::size_t maxOutput) {
  if (data.size() > std::numeric_limits<uInt>::max()) {
    return std::nullopt;
  }
  InflateStream owner;
  if (!owner.ok()) {
    return std::nullopt;
  }
  z_stream& z = owner.get();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[kChunk];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = static_cast<uInt>(kChunk);
    rc = ::inflate(&z, Z_NO_FLUSH);
    std::size_t produced = kChunk - z.avail_out;
    if (produced > maxOutput - out.size()) {
      return std::nullopt;
    }
    out.append(chunk, produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      break;  // input ran out before the end of the stream
    }
  }
  if (rc != Z_STREAM_END) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> ZlibCodec::deflate(std::string_view data) {
  if (data.size() > std::numeric_limits<uLong>::max() / 2) {
    return std::nullopt;
  }
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  std::string out(bound, '\0');
  int rc =
      compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  if (rc != Z_OK) {
    return std::nullopt;
  }
  out.resize(bound);
  return out;
}

}  // namespace velkano
