/*
 * Checks that text is counted and cut by grapheme cluster, so that a base letter and its combining
 * mark stay together.
 */
#include "pdf/grapheme_clusters.h"

#include <gtest/gtest.h>

namespace velkano {
namespace {

TEST(GraphemeClusters, CountsUserPerceivedCharacters) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\u0301", 1},               // combining accent
      {"\U0001F1EF\U0001F1F5", 1},  // flag
      {"\U0001F44D\U0001F3FD", 1},  // emoji with skin tone
      {"\r\n", 1},                  // CR LF
      {"日本", 2},
      {"a\xff"
       "b",
       3},  // ill-formed byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphemeClusters::count(c.text), c.count) << c.text;
  }
}

TEST(GraphemeClusters, FirstCutsBetweenClusters) {
  // The text holds three clusters, "a", "e" with its accent, and "b". A limit of two therefore
  // keeps three scalars, and a cut by scalars would have lost the accent.
  GraphemeClusters::Prefix cut = GraphemeClusters::first("ae\u0301b", 2);
  EXPECT_TRUE(cut.shortened);
  EXPECT_EQ(cut.text, "ae\u0301");
  GraphemeClusters::Prefix whole = GraphemeClusters::first("ae\u0301", 2);
  EXPECT_FALSE(whole.shortened);
  EXPECT_EQ(whole.text, "ae\u0301");
}

}  // namespace
}  // namespace velkano
