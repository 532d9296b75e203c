/*
 * Counts the characters of a text by scalar value, so that two readings of a page can be compared
 * without regard to order. Text is decoded into scalars, and additions and removals all pass
 * through count, which normalises them and keeps the total in step with the map.
 */
#include "analysis/character_tally.h"

#include <algorithm>

#include "pdf/utf8.h"

namespace velkano {

namespace {

// Also takes in U+200B and U+FEFF, which have no width and which Unicode does not class as white
// space.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// The letters of the Latin ligatures U+FB00 to U+FB06; empty for any other character.
std::u32string_view ligatureLetters(char32_t c) {
  switch (c) {
    case 0xFB00:
      return U"ff";
    case 0xFB01:
      return U"fi";
    case 0xFB02:
      return U"fl";
    case 0xFB03:
      return U"ffi";
    case 0xFB04:
      return U"ffl";
    case 0xFB05:
    case 0xFB06:
      return U"st";
    default:
      return {};
  }
}

// A byte that does not decode is passed on as U+FFFD and skipped alone, so decoding resumes at the
// next byte.
template <class Each>
void eachScalar(std::string_view text, Each&& each) {
  for (std::size_t at = 0; at < text.size();) {
    if (const std::optional<Utf8::Step> step = Utf8::next(text, at)) {
      each(step->scalar);
      at += step->length;
    } else {
      each(U'\uFFFD');
      ++at;
    }
  }
}

}  // namespace

CharacterTally CharacterTally::ofUtf8(std::string_view text) {
  CharacterTally tally;
  tally.addUtf8(text);
  return tally;
}

CharacterTally CharacterTally::ofScalars(std::u32string_view text) {
  CharacterTally tally;
  for (char32_t c : text) {
    tally.add(c);
  }
  return tally;
}

void CharacterTally::count(char32_t c, std::int64_t change) {
  if (isWhiteSpace(c)) {
    return;
  }
  if (c == 0xFFFE || c == 0x0002 || c == 0x00AD) {
    c = U'-';
  }
  if (const std::u32string_view letters = ligatureLetters(c); !letters.empty()) {
    for (char32_t letter : letters) {
      // The letters are no ligatures themselves, so this goes one level deep. U+FB03 adds two "f"
      // and one "i".
      count(letter, change);
    }
    return;
  }
  std::int64_t& held = counts_[c];
  const std::int64_t next = std::max<std::int64_t>(0, held + change);
  // The total moves by what took effect: removing a character held zero times changes nothing.
  total_ += next - held;
  held = next;
}

void CharacterTally::add(char32_t scalar) {
  count(scalar, 1);
}

void CharacterTally::addUtf8(std::string_view text) {
  eachScalar(text, [&](char32_t c) { count(c, 1); });
}

void CharacterTally::removeUtf8(std::string_view text) {
  eachScalar(text, [&](char32_t c) { count(c, -1); });
}

// One-sided: "aab" is 1 beyond "abc", for the second "a".
std::int64_t CharacterTally::beyond(const CharacterTally& other) const {
  std::int64_t extra = 0;
  for (const auto& [c, n] : counts_) {
    const auto found = other.counts_.find(c);
    extra += std::max<std::int64_t>(0, n - (found == other.counts_.end() ? 0 : found->second));
  }
  return extra;
}

}  // namespace velkano
