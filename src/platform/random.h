#pragma once

#include <cstddef>
#include <string>

namespace velkano {

// `bytes` random bytes from the system's random source, as lower-case hex.
std::string randomHex(std::size_t bytes);

}  // namespace velkano
