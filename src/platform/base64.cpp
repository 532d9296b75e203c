/*
 * Converts between bytes and text through 24-bit groups, each holding three bytes or four 6-bit
 * digits, high bits first. `digitValue` is the inverse of `kAlphabet`, so the two must change
 * together or `decode` no longer reads what `encode` writes.
 */
#include "platform/base64.h"

#include <cstdint>

namespace velkano {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' gives -1 too, so `decode` rejects padding it has not counted, as in "TQ=A".
int digitValue(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

}  // namespace

std::string Base64::encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) {
      // Where char is signed, a byte from 0x80 up would sign-extend without the unsigned cast and
      // overwrite the first byte's bits.
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    if (left > 2) {
      group |= static_cast<unsigned char>(bytes[i + 2]);
    }
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // A lone "M" (0x4D) makes group 0x4D0000, digits 19 and 16, hence "TQ==".
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> Base64::decode(std::string_view text) {
  // Empty text passes and decodes to an empty string, not to an absent result.
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') {
      padding = text[i + 2] == '=' ? 2 : 1;
    }
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value = 0;
      if (j < 4 - static_cast<std::size_t>(padding)) {
        value = digitValue(text[i + j]);
        if (value < 0) {
          return std::nullopt;
        }
      }
      // Padded places shift in zeros, keeping the real digits at their usual positions.
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // Bits below the last byte must be zero, so every byte string has one spelling.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
      // "TR==" ends here: its group is 0x4D1000, with a bit left in the low 16.
      return std::nullopt;
    }
    out += static_cast<char>((group >> 16) & 0xFF);
    if (padding < 2) {
      out += static_cast<char>((group >> 8) & 0xFF);
    }
    if (padding < 1) {
      out += static_cast<char>(group & 0xFF);
    }
  }
  return out;
}

}  // namespace velkano
