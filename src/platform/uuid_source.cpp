/*
 * Makes predictable identifiers by storing a growing counter, highest byte first, in the last
 * eight bytes.
 */
#include "platform/uuid_source.h"

namespace velkano {

UUID CountingUuidSource::next() {
  ++count_;
  UUID id;
  for (std::size_t i = 0; i < 8; ++i) {
    id.bytes[15 - i] = static_cast<std::uint8_t>(count_ >> (8 * i));
  }
  return id;
}

}  // namespace velkano
