/*
 * Fills a buffer from getrandom and encodes it as hex, so 8 bytes give 16 digits.
 */
#include "platform/random.h"

#include "platform/hex.h"

#include <sys/random.h>

#include <array>
#include <random>
#include <vector>

namespace velkano {

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    // A call may deliver fewer bytes than asked, so each one continues at `filled`.
    ssize_t n = ::getrandom(buffer.data() + filled, bytes - filled, 0);
    if (n <= 0) {
      // After a failed call std::random_device supplies the remaining bytes.
      std::random_device device;
      for (; filled < bytes; ++filled) {
        buffer[filled] = static_cast<unsigned char>(device());
      }
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  return hexEncode(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

}  // namespace velkano
