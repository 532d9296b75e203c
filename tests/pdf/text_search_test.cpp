#include "pdf/text_search.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

struct SearchCase {
  const char* name;
  std::u16string text;
  std::u16string term;
  std::vector<TextMatch> expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class TextSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TextSearchTest, FindsExpectedOccurrences) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(TextSearch::find(c.text, c.term), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    TextSearchTest,
    ::testing::Values(
        SearchCase{"NoOverlap", u"aaa", u"aa", {{0, 2}}},
        SearchCase{"NoOverlapFourA", u"aaaa", u"aa", {{0, 2}, {2, 2}}},
        SearchCase{"Several", u"ab xab ab", u"ab", {{0, 2}, {4, 2}, {7, 2}}},
        SearchCase{"CaseSensitiveUpper", u"word Word", u"Word", {{5, 4}}},
        SearchCase{"CaseSensitiveLower", u"WORD Word", u"word", {}},
        SearchCase{"PrecomposedTermDecomposedText", u"caf\u0065\u0301!", u"caf\u00e9", {{0, 5}}},
        SearchCase{"DecomposedTermPrecomposedText", u"x\u00e9y", u"e\u0301", {{1, 1}}},
        SearchCase{"AccentMatters", u"x\u00e9y", u"e", {}},
        SearchCase{"NoEndInsideCombiningSequence", u"xe\u0301y", u"e", {}},
        SearchCase{"NoEndInsideCombiningSequenceWord", u"cafe\u0301", u"cafe", {}},
        SearchCase{"BaseAfterCombiningSequence", u"e\u0301e", u"e", {{2, 1}}},
        SearchCase{"SupplementaryPlaneUnits",
                   u"x\U0001F600y\U0001F600",
                   u"\U0001F600",
                   {{1, 2}, {4, 2}}},
        SearchCase{"EmptyTerm", u"abc", u"", {}},
        SearchCase{"EmptyText", u"", u"a", {}},
        SearchCase{"TermLongerThanText", u"ab", u"abc", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(TextConversionTest, RoundTripsAndReplacesInvalidSequences) {
  EXPECT_EQ(utf8ToUtf16("caf\xc3\xa9 \xf0\x9f\x98\x80"), u"caf\u00e9 \U0001F600");
  EXPECT_EQ(utf16ToUtf8(u"caf\u00e9 \U0001F600"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
  EXPECT_EQ(utf8ToUtf16("a\xff"
                        "b"),
            u"a\uFFFDb");
  std::u16string lone = u"a";
  lone += static_cast<char16_t>(0xD800);
  lone += u"b";
  EXPECT_EQ(utf16ToUtf8(lone),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(utf8ToUtf16(""), u"");
}

TEST(TextSearchEquivalent, CanonicalEquivalentsOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"caf\xc3\xa9", "cafe\xcc\x81", true},                // precomposed and decomposed
      {"\xe1\xb8\x8b\xcc\xa3", "d\xcc\xa3\xcc\x87", true},  // marks reordered canonically
      {"cafe", "caf\xc3\xa9", false},                       // accents count
      {"Secret", "secret", false},                          // case counts
      {"\xef\xac\x81", "fi", false},  // a compatibility ligature is not canonical
      {"", "", true},
      {"a", "a ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextSearch::equivalent(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace velkano
