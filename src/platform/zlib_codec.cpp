/*
 * Compresses and expands zlib streams, either whole strings at once or piece by piece. Expansion
 * goes through a fixed chunk and stops as soon as the output would pass the caller's limit. The
 * piecewise deflater sends each filled chunk to its sink through pump(), which both write() and
 * finish() use. Its first failure is final: later calls answer false, and finish() may be called
 * only once.
 */
#include "platform/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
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
  // Only Z_STREAM_END gives a result. A data error ends the loop as well, and so does Z_BUF_ERROR,
  // which zlib returns when it can make no progress, as with truncated input.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = static_cast<uInt>(kChunk);
    rc = ::inflate(&z, Z_NO_FLUSH);
    std::size_t produced = kChunk - z.avail_out;
    // out never grows past maxOutput, so this subtraction cannot wrap, while adding produced to
    // the size could.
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
  // Half the range leaves compressBound room to add its overhead without wrapping.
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
  // compress2 has replaced the bound with the real compressed size.
  out.resize(bound);
  return out;
}

struct ZlibDeflater::Stream {
  z_stream z{};
  bool initialised = false;
  std::string chunk = std::string(kChunk, '\0');
};

ZlibDeflater::ZlibDeflater(int level, Sink sink)
    : stream_(std::make_unique<Stream>()), sink_(std::move(sink)) {
  stream_->initialised = deflateInit(&stream_->z, level) == Z_OK;
  failed_ = !stream_->initialised;
}

ZlibDeflater::~ZlibDeflater() {
  if (stream_->initialised) {
    deflateEnd(&stream_->z);
  }
}

// Runs deflate until the current input is consumed or, with Z_FINISH, the stream has ended.
// Z_BUF_ERROR is no failure here: when output fills the chunk exactly, the next call may have
// nothing to do and leaves the chunk unused, which ends the loop.
bool ZlibDeflater::pump(int flush) {
  z_stream& z = stream_->z;
  int rc = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(stream_->chunk.data());
    z.avail_out = static_cast<uInt>(kChunk);
    rc = ::deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) {
      return false;
    }
    const std::size_t produced = kChunk - z.avail_out;
    if (produced > 0 && !sink_(std::string_view(stream_->chunk.data(), produced))) {
      return false;
    }
    bytesOut_ += produced;
    // Without flushing, zlib is done once it leaves output space unused; at the end it says so.
  } while (flush == Z_FINISH ? rc != Z_STREAM_END : z.avail_out == 0);
  return true;
}

bool ZlibDeflater::write(std::string_view data) {
  if (failed_ || finished_) {
    failed_ = true;
    return false;
  }
  z_stream& z = stream_->z;
  // avail_in is a uInt, so longer data goes in as several pieces; pump() consumes one entirely
  // before the next is set.
  while (!data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(piece);
    if (!pump(Z_NO_FLUSH)) {
      failed_ = true;
      return false;
    }
    data.remove_prefix(piece);
  }
  return true;
}

bool ZlibDeflater::finish() {
  if (failed_ || finished_) {
    failed_ = true;
    return false;
  }
  // Set before pumping, so that a failed attempt cannot be repeated on a half-ended stream.
  finished_ = true;
  stream_->z.next_in = nullptr;
  stream_->z.avail_in = 0;
  if (!pump(Z_FINISH)) {
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace velkano
