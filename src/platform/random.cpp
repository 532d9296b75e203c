#include "platform/random.h"

#include <sys/random.h>

#include <array>
#include <random>
#include <vector>

namespace velkano {

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t n = ::getrandom(buffer.data() + filled, bytes - filled, 0);
    if (n <= 0) {
      std::random_device device;
      for (; filled < bytes; ++filled) {
        buffer[filled] = static_cast<unsigned char>(device());
      }
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buffer) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

}  // namespace velkano
