/*
 * Checks two scans over raw content bytes: one for a text rendering mode operator whose operand is
 * among the given digits, the other for the start of an inline image. Both depend on what stands
 * next to the match, so the tables vary mainly the neighbouring bytes.
 */
#include "pdf/invisible_text_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace velkano {
namespace {

struct PatternCase {
  std::string text;
  // Each character is one accepted mode. An empty set matches nothing, and since an operand is a
  // single digit, "13 Tr" fails even when both 1 and 3 are listed.
  const char* digits;
  bool matches;
};

TEST(InvisibleTextPattern, Table) {
  const PatternCase cases[] = {
      {"BT /F1 12 Tf 3 Tr (a) Tj ET", "3", true},
      {"[(a)]3 Tr", "3", true},
      {"<41>3 Tr", "3", true},
      {"3 Tr[(a)] TJ", "3", true},
      {"3 Tr<41> Tj", "3", true},
      {"3 Tr", "3", true},
      {"3\n\r\t Tr\n", "3", true},
      {"3\xC2\xA0Tr", "3", true},  // no-break space is white space
      {"13 Tr", "3", false},
      {"3Tr", "3", false},
      {"/F1 3 Tf", "3", false},
      {"3 Tra", "3", false},
      {"3 Tr(a)", "3", false},
      {"(x)3 Tr", "3", false},
      {"\xFF"
       "3 Tr",
       "3", false},  // the replacement character is no boundary
      {"0 Tr 7 Tr", "3", false},
      {"", "3", false},
      // The pixel guard's modes 3 to 7.
      {"0 Tr 7 Tr", "34567", true},
      {"BT 5 Tr ET", "34567", true},
      {"2 Tr 8 Tr", "34567", false},
      {"13 Tr", "34567", false},
      {"13 Tr", "1234567", false},  // one digit only
      {"]4 Tr", "34567", true},
      {">6\tTr", "34567", true},
      {"3 Tr", "", false},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(InvisibleTextPattern::matches(c.text, c.digits), c.matches)
        << c.text << " / " << c.digits;
  }
}

TEST(InlineImagePattern, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"BI /W 1 /H 1 ID x EI", true},
      {"q BI/W 1 ID x EI Q", true},
      {"]BI ", true},
      {">BI\n", true},
      {"BI", false},  // nothing after the operator
      {"BIx", false},
      {"/BI /W", false},
      {"ABI /W", false},
      {"(text)BI /W", false},
      {"\xFF"
       "BI /W",
       false},
      {"BI\xE2\x80\x83/W", true},  // em space
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(InlineImagePattern::matches(text), expected) << text;
  }
}

TEST(InvisibleTextPattern, LongRunsOfWhiteSpaceScanInOnePass) {
  std::string text;
  // Every "3 " looks like the start of a match until the next digit appears, and the million
  // spaces after the last one never reach an operator. A scan that went over the white space again
  // from each position would take quadratic time here.
  for (int i = 0; i < 200000; ++i) {
    text += "3 ";
  }
  text.append(1000000, ' ');
  EXPECT_FALSE(InvisibleTextPattern::matches(text));
  EXPECT_TRUE(InvisibleTextPattern::matches(text + "3 Tr"));
  EXPECT_FALSE(InlineImagePattern::matches(std::string(1000000, 'B')));
}

}  // namespace
}  // namespace velkano
