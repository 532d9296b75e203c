#pragma once

// Word lists of extracted page text, to check that a redaction removed the words of its
// terms and nothing else, whatever reader extracted the text.

#include <string>
#include <string_view>
#include <vector>

namespace velkano::testing {

// The words of a text: maximal runs of ASCII letters and digits and of bytes of non-ASCII
// UTF-8 characters other than U+FFFE (which PDFium gives for a hyphen at a line end);
// everything else (spaces, line breaks, punctuation, hyphens) separates words.
std::vector<std::string> wordsOf(std::string_view text);

// `words` without every occurrence of each term, in term order: a run of consecutive words
// whose concatenation is the term's own words concatenated (so a term that a reader splits
// at a line end, a hyphen or a gap between text objects, or joins, is found either way).
std::vector<std::string> withoutTerms(std::vector<std::string> words,
                                      const std::vector<std::string>& terms);

// How two word lists differ as multisets: "missing: a b; extra: c", or "" when they hold
// the same words the same number of times.
std::string wordDifference(std::vector<std::string> expected, std::vector<std::string> actual);

}  // namespace velkano::testing
