#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace velkano {

// The characters of a page text counted without their order, as two readers of one page are
// compared: white space left out, a ligature counted as its letters (U+FB01 as "f" and "i"),
// and PDFium's marks for a hyphen at a line end (U+FFFE, U+0002) and the soft hyphen counted
// as the hyphen they stand for. Order is left out on purpose: readers may take the lines of a
// page in different orders, while a character one of them reads and the other does not is
// what tells them apart.
class CharacterTally {
 public:
  CharacterTally() = default;
  static CharacterTally ofUtf8(std::string_view text);
  static CharacterTally ofScalars(std::u32string_view text);

  void add(char32_t scalar);
  void addUtf8(std::string_view text);
  // Takes the characters of `text` away (none below zero).
  void removeUtf8(std::string_view text);

  std::int64_t total() const { return total_; }
  // The characters this tally holds beyond `other` (each counted as often as it is beyond).
  std::int64_t beyond(const CharacterTally& other) const;

 private:
  void count(char32_t scalar, std::int64_t change);
  std::map<char32_t, std::int64_t> counts_;
  std::int64_t total_ = 0;
};

}  // namespace velkano
