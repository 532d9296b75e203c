/*
 * Tests how TermHits counts search terms in page texts, first within one text and then over a map
 * from page to terms. Together the cases fix when an entry with 0 is kept and when it is dropped.
 */
#include "record/term_hits.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

using CountMap = TermHits::CountMap;

struct OccurrenceCase {
  const char* name;
  std::vector<std::string> terms;
  std::string text;
  CountMap expected;
};

TEST(TermHits, OccurrencesTable) {
  const std::string eAcute = "\xC3\xA9";       // U+00E9
  const std::string eCombining = "e\xCC\x81";  // "e" + U+0301
  // Composed and decomposed accents match each other, and the entry keeps the spelling of the term
  // as given. In the wrapped text a space in a term also matches a line break, with or without a
  // space before it. U+FFFE at a break matches either nothing, as in Transylvania, or a hyphen, as
  // in ACCT-4417-2291.
  const std::vector<OccurrenceCase> cases = {
      {"matches do not overlap", {"aa"}, "aaaa", {{"aa", 2}}},
      {"case counts, the entry stays with 0", {"Aa"}, "aaaa", {{"Aa", 0}}},
      {"no terms", {}, "anything", {}},
      {"only the empty term", {""}, "anything", {}},
      {"empty term skipped beside others", {"", "x"}, "x x", {{"x", 2}}},
      {"a repeated term has one entry", {"ab", "ab"}, "abab", {{"ab", 2}}},
      {"precomposed term in decomposed text",
       {"caf" + eAcute},
       "un caf" + eCombining + " noir",
       {{"caf" + eAcute, 1}}},
      {"decomposed term in precomposed text", {eCombining}, eAcute + eAcute, {{eCombining, 2}}},
      {"accents count", {"e"}, eAcute, {{"e", 0}}},
      {"empty text", {"x"}, "", {{"x", 0}}},
      // PDFium's page text of a paragraph whose terms the producer wrapped.
      {"wrapped terms count",
       {"Jonathan Harker", "Transylvania", "ACCT-4417-2291"},
       "was Jonathan\r\nHarker, sent to Transyl\xEF\xBF\xBEvania; ACCT\xEF\xBF\xBE"
       "4417-2291. Jonathan \r\nHarker. Jonathan Harker.",
       {{"Jonathan Harker", 3}, {"Transylvania", 1}, {"ACCT-4417-2291", 1}}},
      {"one word is no wrapped term",
       {"Jonathan Harker"},
       "JonathanHarker",
       {{"Jonathan Harker", 0}}},
  };
  for (const OccurrenceCase& c : cases) {
    EXPECT_EQ(TermHits::occurrences(c.terms, c.text), c.expected) << c.name;
  }
}

// Valid pages are 0 to 2, so 3 lies just past the end. Such pages leave no entry at all, not even
// one with 0.
TEST(TermHits, PagesOutsideTheTextsCountForNothing) {
  const std::vector<std::string> texts = {"key", "key", "key"};
  const TermHits::TermMap map = {{-1, {"key"}}, {5, {"key"}}, {3, {"key"}}};
  EXPECT_EQ(TermHits::count(map, texts), (TermHits::Count{0, {}}));
  EXPECT_TRUE(TermHits::countsByPage(map, texts).empty());
  EXPECT_TRUE(TermHits::pagesContaining(map, texts).empty());
}

TEST(TermHits, CountsPerTermPerPageAndPagesContaining) {
  const std::vector<std::string> texts = {"alpha beta alpha", "gamma", "beta"};
  const TermHits::TermMap map = {
      {0, {"alpha", "delta", "alpha"}},  // alpha twice on one page, delta nowhere
      {1, {"alpha"}},                    // targeted, not found
      {2, {"beta", ""}},
  };
  const TermHits::Count count = TermHits::count(map, texts);
  // The sum of 2 for alpha and 1 for beta; listing alpha twice on page 0 does not double its hits.
  EXPECT_EQ(count.total, 3);
  EXPECT_EQ(count.perTerm, (CountMap{{"alpha", 2}, {"beta", 1}, {"delta", 0}}));

  // A targeted term that is not found keeps an entry with 0 on its page, while the empty term gets
  // none.
  const auto byPage = TermHits::countsByPage(map, texts);
  ASSERT_EQ(byPage.size(), 3u);
  EXPECT_EQ(byPage.at(0), (CountMap{{"alpha", 2}, {"delta", 0}}));
  EXPECT_EQ(byPage.at(1), (CountMap{{"alpha", 0}}));
  EXPECT_EQ(byPage.at(2), (CountMap{{"beta", 1}}));

  // alpha: found on page 0 only (listed twice there, counted once); delta: nowhere, no entry.
  EXPECT_EQ(TermHits::pagesContaining(map, texts), (CountMap{{"alpha", 1}, {"beta", 1}}));
}

}  // namespace
}  // namespace velkano
