/*
 * Checks term search over UTF-16 text and UTF-32 scalars, together with the UTF-8 conversions and
 * the canonical forms used for comparing strings. Most cases are rows of one parameterised test: a
 * row carries a text, a term and the full list of matches, and a single body compares that list
 * with what TextSearch::find returns, so a missing, extra or shifted match fails alike. The
 * scalar, conversion and equivalence tests call other functions and therefore keep tables or
 * literals of their own. A match is a start and a length counted in units of the searched text, so
 * it can be longer or shorter than its term.
 */
#include "pdf/text_search.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

struct SearchCase {
  // Becomes the last part of the generated test name through the lambda that ends each suite, so
  // it must be unique within its suite and hold only characters googletest accepts in a name,
  // which rules out spaces and dashes.
  const char* name;
  // A row whose text holds U+0000 has to pass an explicit length, because building the string from
  // a bare literal stops at the first null.
  std::u16string text;
  std::u16string term;
  // Pairs of start and length in UTF-16 units, in text order. For "ab" in "ab xab ab" the second
  // match starts at 4, after "ab", the space and the "x". An empty list means the term must not be
  // found.
  std::vector<TextMatch> expected;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SearchCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state and only ties the parameter type to the test. The suites below share it and stay
// apart by their prefixes, so a row runs as, for example,
// Wrapped/TextSearchTest.FindsExpectedOccurrences/Tab.
class TextSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TextSearchTest, FindsExpectedOccurrences) {
  const SearchCase& c = GetParam();
  // Compares whole vectors, so the number and the order of the matches count as well as their
  // positions.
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

// Terms that a producer wrapped onto the next line: white space runs, line-end hyphens as
// written and as PDFium marks them, and the near misses that stay misses.
INSTANTIATE_TEST_SUITE_P(
    Wrapped,
    TextSearchTest,
    ::testing::Values(
        SearchCase{"AcrossCrLf", u"was Jonathan\r\nHarker, a", u"Jonathan Harker", {{4, 16}}},
        SearchCase{"AcrossSpaceThenCrLf", u"Jonathan \r\nHarker", u"Jonathan Harker", {{0, 17}}},
        SearchCase{"AcrossLf", u"Jonathan\nHarker", u"Jonathan Harker", {{0, 15}}},
        SearchCase{"AcrossCr", u"Jonathan\rHarker", u"Jonathan Harker", {{0, 15}}},
        SearchCase{"AcrossLineSeparator", u"Jonathan\u2028Harker", u"Jonathan Harker", {{0, 15}}},
        SearchCase{"AcrossBreakAndIndent", u"Jonathan\r\n  Harker", u"Jonathan Harker", {{0, 18}}},
        SearchCase{"TwoSpaces", u"Jonathan  Harker", u"Jonathan Harker", {{0, 16}}},
        SearchCase{"Tab", u"Jonathan\tHarker", u"Jonathan Harker", {{0, 15}}},
        SearchCase{"TermTabMatchesBreak", u"Jonathan\r\nHarker", u"Jonathan\tHarker", {{0, 16}}},
        SearchCase{"TermTwoSpacesMatchOne", u"Jonathan Harker", u"Jonathan  Harker", {{0, 15}}},
        SearchCase{"OneLineUnchanged", u"x Jonathan Harker.", u"Jonathan Harker", {{2, 15}}},
        SearchCase{"HyphenAtLineEndInTerm", u"ACCT-\r\n4417-2291 b", u"ACCT-4417-2291", {{0, 16}}},
        SearchCase{"HyphenSpaceBreakInTerm", u"ACCT- \n4417-2291", u"ACCT-4417-2291", {{0, 16}}},
        SearchCase{"PdfiumHyphenMarkInTerm",
                   u"account ACCT\uFFFE4417-2291 b",
                   u"ACCT-4417-2291",
                   {{8, 14}}},
        SearchCase{"PdfiumCharCodeHyphenInTerm",
                   u"ACCT\u00024417-2291",
                   u"ACCT-4417-2291",
                   {{0, 14}}},
        SearchCase{"WordHyphenatedAtLineEnd",
                   u"to Transyl-\r\nvania to",
                   u"Transylvania",
                   {{3, 15}}},
        SearchCase{"WordHyphenatedPdfiumMark",
                   u"to Transyl\uFFFEvania to",
                   u"Transylvania",
                   {{3, 13}}},
        SearchCase{"WordHyphenatedPdfiumMarkHyphenTerm",
                   u"Transyl\uFFFEvania",
                   u"Transyl-vania",
                   {{0, 13}}},
        SearchCase{"WordHyphenatedSoftHyphen", u"Transyl\u00AD\nvania", u"Transylvania", {{0, 14}}},
        SearchCase{"WrappedThenOneLine",
                   u"Jonathan\r\nHarker; Jonathan Harker",
                   u"Jonathan Harker",
                   {{0, 16}, {18, 15}}},
        SearchCase{"NoSpaceIsNoMatch", u"JonathanHarker", u"Jonathan Harker", {}},
        SearchCase{"DashBetweenIsNoMatch", u"Jonathan  -  Harker", u"Jonathan Harker", {}},
        SearchCase{"DashAtLineEndAfterSpaceIsNoMatch",
                   u"Jonathan -\r\nHarker",
                   u"Jonathan Harker",
                   {}},
        SearchCase{"HyphenInsideLineStays", u"ACCT-4417", u"ACCT4417", {}},
        SearchCase{"HyphenedLineEndNeedsNoSpaceTerm", u"ACCT-\r\n4417", u"ACCT 4417", {}},
        SearchCase{"MissingHyphenInText", u"ACCT\r\n4417", u"ACCT-4417", {}},
        SearchCase{"CaseStillCounts", u"jonathan\r\nHarker", u"Jonathan Harker", {}},
        SearchCase{"AccentedAcrossBreak",
                   u"Jos\u0065\u0301\r\nMart\u00ednez",
                   u"Jos\u00e9 Mart\u00ednez",
                   {{0, 15}}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// Letter-spaced headings as PDFium and poppler read them: one space between the letters, a
// kerned pair standing together, the term's own space widened; and the near misses (words
// split the ordinary way, three letters together, wide gaps, letters touching the run).
INSTANTIATE_TEST_SUITE_P(
    LetterSpaced,
    TextSearchTest,
    ::testing::Values(
        SearchCase{"EverySpace", u"T r a n s y l v a n i a", u"Transylvania", {{0, 23}}},
        SearchCase{"KernedPairTogether", u"Tr a n s y l v a n i a\r\n", u"Transylvania", {{0, 22}}},
        SearchCase{"InsideALine", u"to T r a n s y l v a n i a .", u"Transylvania", {{3, 23}}},
        SearchCase{"TermSpaceOneBlank",
                   u"J o n a t h a n H a r k e r",
                   u"Jonathan Harker",
                   {{0, 27}}},
        SearchCase{"TermSpaceThreeBlanks",
                   u"J o n a t h a n   H a r ke r",
                   u"Jonathan Harker",
                   {{0, 28}}},
        SearchCase{"TermSpaceLineBreak",
                   u"J o n a t h a n\r\nH a r k e r",
                   u"Jonathan Harker",
                   {{0, 28}}},
        SearchCase{"AccentedPrecomposedTermDecomposedText", u"C a f é !", u"Café", {{0, 8}}},
        SearchCase{"TwoOccurrences",
                   u"T r a n s y l v a n i a / Transylvania",
                   u"Transylvania",
                   {{0, 23}, {26, 12}}},
        SearchCase{"ThreeTogetherIsNoMatch", u"Tra n s y l v a n i a", u"Transylvania", {}},
        SearchCase{"SplitWordsAreNoMatch", u"the rapist", u"therapist", {}},
        SearchCase{"TwoShortWordsAreNoMatch", u"got in to the car", u"into", {}},
        SearchCase{"KernedPairsNeedTwiceTheSpaces", u"Tr a ns", u"Trans", {}},
        SearchCase{"TwoBlanksBetweenLettersIsNoMatch", u"T r  a n s", u"Trans", {}},
        SearchCase{"FourBlanksForTheTermSpaceIsNoMatch", u"a b    c d", u"ab cd", {}},
        SearchCase{"NoTermSpaceIsNoMatch", u"J o n a t h a nH a r k e r", u"Jonathan Harker", {}},
        SearchCase{"LetterGluedBeforeIsNoMatch", u"a bird", u"ab", {}},
        SearchCase{"LetterGluedAfterIsNoMatch", u"xT r a n s", u"Trans", {}},
        SearchCase{"CaseStillCountsSpaced", u"t r a n s", u"Trans", {}},
        SearchCase{"SpacesOnlyInTheTermEndsStay", u"x a b c", u" abc", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// A term of ASCII in text that is not plain ASCII (decoded font programs, strings of other
// scripts): what the string search finds, where characters of other scripts may stand for
// ASCII ones, characters without a collation element may stand between the term's, and a
// text that cannot hold the term finds nothing.
INSTANTIATE_TEST_SUITE_P(
    AsciiTermInOtherText,
    TextSearchTest,
    ::testing::Values(
        SearchCase{"OtherScriptDigits", u"id ACCT-\u0664\u066417 \u00e9", u"ACCT-4417", {{3, 9}}},
        SearchCase{"NulsBetweenTheLetters",
                   std::u16string(u"x\0F\0a\0l\0c\0o\0n\u00ff", 15),
                   u"Falcon",
                   {{2, 11}}},
        SearchCase{"SoftHyphenInside", u"\u00ffFal\u00adcon", u"Falcon", {{1, 7}}},
        SearchCase{"ZeroWidthSpaceInside", u"\u00ffFa\u200blcon", u"Falcon", {{1, 7}}},
        SearchCase{"KelvinSign", u"\u00ff\u212aelvin", u"Kelvin", {{1, 6}}},
        SearchCase{"WrappedName", u"\u00ff Jonathan\nHarker", u"Jonathan Harker", {{2, 15}}},
        SearchCase{"CombiningMarkAfter", u"\u00ffFalcon\u0301", u"Falcon", {}},
        SearchCase{"MiddleDotContraction", u"\u00ffFal\u00b7con", u"Falcon", {}},
        SearchCase{"LetterMissing", u"\u00ffFalc0n \u00e9 Falco", u"Falcon", {}},
        SearchCase{"AccentedLetter", u"\u00ffFalc\u00f3n", u"Falcon", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The glyph matcher of the content editor: the same wrapping rules, scalars compared exactly.
TEST(TextSearchScalarsTest, WrappingRulesWithExactScalars) {
  // UTF-32 strings hold one element per code point, so starts and lengths here count scalars, not
  // UTF-16 units.
  struct Case {
    std::u32string text;
    std::u32string term;
    std::vector<TextMatch> expected;
  };
  // One past U+10FFFF, the last Unicode code point, so it cannot equal a character of real text.
  // No character escape can name it, hence the cast and the joining with + below. The rows that
  // use it require that a match never crosses it, whether it stands where a space, a line end or a
  // letter gap would.
  const std::u32string beyond(1, static_cast<char32_t>(0x110000));  // the editor's run break
  // Lengths include what was skipped inside the match. "Transyl-\nvania" is 14 long: twelve
  // letters, the hyphen and the break. The spaced name is 29 long: 15 for the eight letters of
  // "Jonathan" and their gaps, 3 for the wide space and 11 for "Harker".
  const Case cases[] = {
      {U"Jonathan\nHarker", U"Jonathan Harker", {{0, 15}}},
      {U"Jonathan \nHarker", U"Jonathan Harker", {{0, 16}}},
      {U"Transyl-\nvania", U"Transylvania", {{0, 14}}},
      {U"ACCT-\n4417", U"ACCT-4417", {{0, 10}}},
      {U"Jonathan" + beyond + U"Harker", U"Jonathan Harker", {}},
      {U"Jonathan " + beyond + U"Harker", U"Jonathan Harker", {}},
      {U"Transyl-" + beyond + U"vania", U"Transylvania", {}},
      {U"caf\u0065\u0301", U"caf\u00e9", {}},  // no equivalence here
      {U"aa aa", U"aa", {{0, 2}, {3, 2}}},
      {U"Tr a n s y l v a n i a", U"Transylvania", {{0, 22}}},
      {U"J o n a t h a n   H a r k e r", U"Jonathan Harker", {{0, 29}}},
      {U"S E C" + beyond + U"R E T", U"SECRET", {}},
      {U"C a f e\u0301", U"Caf\u00e9", {}},  // no equivalence here either
      {U"", U"a", {}},
      {U"a", U"", {}},
  };
  for (const Case& c : cases) {
    // The message narrows each scalar to 16 bits for printing, so the run break shows up as U+0000
    // there. The comparison itself uses the full values.
    EXPECT_EQ(TextSearch::findScalars(c.text, c.term), c.expected)
        << ::testing::PrintToString(std::u16string(c.text.begin(), c.text.end()));
  }
}

// One text searched for many terms gives what a search for each alone gives.
TEST(TextSearchScalarsTest, PreparedTextMatchesOneShotSearches) {
  // Mixes the forms that need special matching: a hyphenated line end inside a word, a
  // letter-spaced word, a hyphen that belongs to the term, and a spaced name whose own space is
  // two blanks wide.
  const std::u32string text =
      U"Transyl-\nvania and T r a n s y l v a n i a, ACCT-\n4417 or J o n a t h a n  H a r k e r";
  // Built once and used for all the terms below, so anything one search left behind in it would
  // show up as a difference in a later one.
  const ScalarTextSearch prepared(text);
  // Besides ordinary terms the list has an empty one, one that does not occur, and two that
  // contain the blanks of the spaced text themselves.
  for (const std::u32string term : {U"Transylvania", U"ACCT-4417", U"Jonathan Harker", U"an",
                                    U"r k", U"", U"absent", U"T r a n s"}) {
    EXPECT_EQ(prepared.find(term), TextSearch::findScalars(text, term))
        << ::testing::PrintToString(std::u16string(term.begin(), term.end()));
  }
  // Fixed counts, because the loop above would also pass if both searches wrongly found nothing.
  // The word occurs once hyphenated over a line end and once letter-spaced.
  EXPECT_EQ(prepared.find(U"Transylvania").size(), 2u);
  EXPECT_EQ(prepared.find(U"Jonathan Harker").size(), 1u);
  // A tab between two letters is no inserted space.
  EXPECT_TRUE(TextSearch::findScalars(U"T\tr a n s", U"Trans").empty());
}

TEST(TextConversionTest, RoundTripsAndReplacesInvalidSequences) {
  // The four-byte sequence becomes a surrogate pair in UTF-16, and the next line takes the same
  // string back again.
  EXPECT_EQ(utf8ToUtf16("caf\xc3\xa9 \xf0\x9f\x98\x80"), u"caf\u00e9 \U0001F600");
  EXPECT_EQ(utf16ToUtf8(u"caf\u00e9 \U0001F600"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
  // The literal is split because a hex escape takes every hex digit that follows it: "\xffb" would
  // be read as one escape. The stray byte becomes one U+FFFD and the letters around it survive.
  EXPECT_EQ(utf8ToUtf16("a\xff"
                        "b"),
            u"a\uFFFDb");
  std::u16string lone = u"a";
  lone += static_cast<char16_t>(0xD800);
  lone += u"b";
  // The three bytes are U+FFFD in UTF-8. The "b" stands apart for the same reason as above, being
  // a hex digit.
  EXPECT_EQ(utf16ToUtf8(lone),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(utf8ToUtf16(""), u"");
}

// Checks equivalent() and canonical() against the same table, so that comparing two strings
// directly and comparing their canonical forms as keys cannot drift apart.
TEST(TextSearchEquivalent, CanonicalEquivalentsOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // In the second row U+1E0B splits into d and a dot above. Canonical order puts the dot below
  // first, so both sides come to d, U+0323, U+0307 and are equal. The ligature has only a
  // compatibility mapping to "fi", so it stays different.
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
    // The canonical form keys exactly the same classes.
    std::optional<std::string> a = TextSearch::canonical(c.a);
    std::optional<std::string> b = TextSearch::canonical(c.b);
    // Has to be an ASSERT: the next line dereferences both optionals, which is undefined when one
    // is empty.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a == *b, c.equal) << c.a << " / " << c.b;
  }
  // Pins the composed form as the result. The table alone would also accept a decomposed one, as
  // it only compares keys with each other.
  EXPECT_EQ(TextSearch::canonical("cafe\xcc\x81"), "caf\xc3\xa9");
}

}  // namespace
}  // namespace velkano
