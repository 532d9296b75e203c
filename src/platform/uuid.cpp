/*
 * Makes, reads and writes 128-bit identifiers held as 16 bytes in the order of their text. A
 * random one is filled from OpenSSL, or from randomHex when that fails, and then has its version
 * and variant bits overwritten. Parsing and printing walk the same hyphenated layout, one by
 * character position and the other by byte index. The hash folds both halves into one 64-bit
 * value.
 */
#include "platform/uuid.h"

#include <openssl/rand.h>

#include <functional>

#include "platform/hex.h"
#include "platform/random.h"

namespace velkano {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
// Positions of the hyphens in the 36-character form.
constexpr bool isHyphenPosition(std::size_t i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

void fillRandom(std::array<std::uint8_t, 16>& bytes) {
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1) {
    return;
  }
  // OpenSSL could not seed itself: take the kernel's source directly.
  std::string hex = randomHex(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] =
        static_cast<std::uint8_t>(hexDigitValue(static_cast<unsigned char>(hex[2 * i])) * 16 +
                                  hexDigitValue(static_cast<unsigned char>(hex[2 * i + 1])));
  }
}

}  // namespace

UUID UUID::random() {
  UUID id;
  fillRandom(id.bytes);
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return id;
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) {
    return std::nullopt;
  }
  UUID id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    // The digit groups have even lengths (8, 4, 4, 4, 12), so a pair starting here never straddles
    // a hyphen position and i + 1 is at most 35.
    int high = hexDigitValue(static_cast<unsigned char>(text[i]));
    int low = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    id.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return id;
}

std::string UUID::uuidString() const {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // At two digits a byte, a hyphen before byte 4 lands at character 8 and one before byte 6 at
    // character 13, as isHyphenPosition expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out.push_back('-');
    }
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

std::size_t UUIDHash::operator()(const UUID& id) const noexcept {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    high = (high << 8) | id.bytes[i];
    low = (low << 8) | id.bytes[i + 8];
  }
  // The multiplier makes the halves count differently; a plain XOR would give 0 for every
  // identifier with two equal halves.
  return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ull));
}

}  // namespace velkano
