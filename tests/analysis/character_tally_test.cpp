#include "analysis/character_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkano {
namespace {

TEST(CharacterTally, CountsCharactersAsTwoReadersOfAPageAreCompared) {
  struct Case {
    std::string a;
    std::string b;
    std::int64_t aBeyondB;
  };
  const std::vector<Case> cases = {
      {"abc", "abc", 0},
      {"abc", "cba", 0},             // order left out
      {"a b\tc\nd\r\n", "abcd", 0},  // white space left out
      {"a\xC2\xA0"
       "b\xE2\x80\x83"
       "c",
       "abc", 0},  // no-break and em spaces too
      {"o\xEF\xAC\x81"
       "ce",
       "ofice", 0},                // U+FB01 counts as "f" and "i"
      {"\xEF\xAC\x83", "ffi", 0},  // U+FB03 as "ffi"
      {"ACCT\xEF\xBF\xBE"
       "4417",
       "ACCT-4417", 0},  // PDFium's line-end hyphen mark
      {"ACCT\x02"
       "4417",
       "ACCT-4417", 0},
      {"Transyl\xC2\xAD"
       "vania",
       "Transyl-vania", 0},  // the soft hyphen
      {"aab", "ab", 1},
      {"abc", "", 3},
      {"", "abc", 0},
      {"\xFF", "\xEF\xBF\xBD", 0},  // an invalid byte is U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterTally::ofUtf8(c.a).beyond(CharacterTally::ofUtf8(c.b)), c.aBeyondB)
        << c.a << " | " << c.b;
  }
}

TEST(CharacterTally, RemovingNeverGoesBelowNothing) {
  CharacterTally tally = CharacterTally::ofUtf8("Secret plan");
  EXPECT_EQ(tally.total(), 10);
  tally.removeUtf8("Secret");
  EXPECT_EQ(tally.total(), 4);
  tally.removeUtf8("plann zz");
  EXPECT_EQ(tally.total(), 0);
  tally.addUtf8("p");
  EXPECT_EQ(tally.total(), 1);
  EXPECT_EQ(CharacterTally::ofScalars(U"p \uFB02").total(), 3);
}

}  // namespace
}  // namespace velkano
