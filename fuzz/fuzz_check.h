#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velkano::fuzz {

// A property the target checks did not hold: says which and aborts, so libFuzzer keeps the
// input as a crash.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) {
    fail(what);
  }
}

// The fuzz input as bytes, with option bytes taken off the front (0 when the input is
// shorter).
class Input {
 public:
  Input(const unsigned char* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  unsigned char take() {
    if (bytes_.empty()) {
      return 0;
    }
    auto byte = static_cast<unsigned char>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  unsigned take16() {
    unsigned high = take();
    return high << 8 | take();
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

}  // namespace velkano::fuzz
