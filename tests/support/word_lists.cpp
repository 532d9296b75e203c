/*
 * Splits text into words, removes the words of given terms and reports how two lists differ. Terms
 * are split by the same rule as the text and compared as joined strings, so different word breaks
 * in the two do not matter. Comparison is by exact bytes, including case.
 */
#include "support/word_lists.h"

#include <algorithm>

namespace velkano::testing {

namespace {

bool isWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += word;
  }
  return text;
}

}  // namespace

std::vector<std::string> wordsOf(std::string_view text) {
  // U+FFFE in UTF-8.
  static constexpr std::string_view nonCharacter = "\xEF\xBF\xBE";
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // This test must come first: the three bytes are all 0x80 or above and would otherwise count
    // as word bytes. The loop's own increment skips the last of them, and the code below then ends
    // the word.
    if (text.substr(i, nonCharacter.size()) == nonCharacter) {
      i += nonCharacter.size() - 1;
    } else if (isWordByte(static_cast<unsigned char>(text[i]))) {
      current += text[i];
      continue;
    }
    if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) {
    words.push_back(std::move(current));
  }
  return words;
}

std::vector<std::string> withoutTerms(std::vector<std::string> words,
                                      const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    const std::string target = joined(wordsOf(term));
    // An empty target would equal the empty run with end still at i, and the loop would not
    // advance.
    if (target.empty()) {
      continue;
    }
    std::vector<std::string> kept;
    std::size_t i = 0;
    while (i < words.size()) {
      std::string run;
      std::size_t end = i;
      // Words are added while they continue the target: "ACCT", "4417", "2291" build up
      // "ACCT44172291". A word longer than what is left of the target fails the comparison, so a
      // match has to end at a word boundary.
      while (end < words.size() && run.size() < target.size() &&
             target.compare(run.size(), words[end].size(), words[end]) == 0) {
        run += words[end];
        ++end;
      }
      if (run == target) {
        i = end;
      } else {
        // Only the first word is kept on a mismatch, so a match may still start at the next one.
        kept.push_back(words[i]);
        ++i;
      }
    }
    words = std::move(kept);
  }
  return words;
}

std::string wordDifference(std::vector<std::string> expected, std::vector<std::string> actual) {
  // set_difference needs sorted ranges and counts duplicates: expected a, a, b against actual a, b
  // leaves one a missing.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  if (missing.empty() && extra.empty()) {
    return "";
  }
  std::string text = "missing:";
  for (const std::string& word : missing) {
    text += " " + word;
  }
  text += "; extra:";
  for (const std::string& word : extra) {
    text += " " + word;
  }
  return text;
}

}  // namespace velkano::testing
