#include "pdf/text_search.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace velkano {

namespace {

// The root collator set up once: tertiary strength (case and accents count) with
// normalization on (canonical equivalents compare equal). Each search clones it, so
// searches on different threads share nothing mutable.
const icu::Collator* baseCollator() {
  static const icu::Collator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Collator* made = icu::Collator::createInstance(icu::Locale::getRoot(), status);
    if (U_FAILURE(status) || made == nullptr) {
      delete made;
      return static_cast<icu::Collator*>(nullptr);
    }
    made->setStrength(icu::Collator::TERTIARY);
    made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    if (U_FAILURE(status)) {
      delete made;
      return static_cast<icu::Collator*>(nullptr);
    }
    return made;
  }();
  return collator;
}

bool fitsICU(std::size_t length) {
  return length <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

icu::UnicodeString aliasOf(std::u16string_view text) {
  // Read-only alias: no copy of the page text.
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

// ICU's search of `term` in `text`, both already checked to fit its lengths; with `overlap`,
// every occurrence, also those that start inside an earlier one.
std::vector<TextMatch> collatedOccurrences(std::u16string_view text,
                                           std::u16string_view term,
                                           bool overlap = false) {
  std::vector<TextMatch> matches;
  if (text.empty() || term.empty()) {
    return matches;
  }
  const icu::Collator* base = baseCollator();
  if (base == nullptr) {
    return matches;
  }
  std::unique_ptr<icu::Collator> collator(base->clone());
  auto* rules = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
  if (rules == nullptr) {
    return matches;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::StringSearch search(aliasOf(term), aliasOf(text), rules, nullptr, status);
  if (U_FAILURE(status)) {
    return matches;
  }
  if (!overlap) {
    // next() resumes after the end of the last match.
    for (int32_t at = search.first(status); U_SUCCESS(status) && at != USEARCH_DONE;
         at = search.next(status)) {
      int32_t length = search.getMatchedLength();
      if (at < 0 || length <= 0) {
        break;
      }
      matches.push_back({static_cast<std::size_t>(at), static_cast<std::size_t>(length)});
    }
    return matches;
  }
  // Every match: each next search starts one character after the start of the last.
  int32_t from = 0;
  while (from < static_cast<int32_t>(text.size())) {
    const int32_t at = search.following(from, status);
    const int32_t length = search.getMatchedLength();
    if (U_FAILURE(status) || at == USEARCH_DONE || at < from || length <= 0) {
      break;
    }
    matches.push_back({static_cast<std::size_t>(at), static_cast<std::size_t>(length)});
    from = at + 1;
    if (from < static_cast<int32_t>(text.size()) && text[from] >= 0xDC00 && text[from] <= 0xDFFF) {
      ++from;  // not into the middle of a surrogate pair
    }
  }
  return matches;
}

template <class Char>
bool isPrintableAscii(Char unit) {
  return unit >= 0x20 && unit <= 0x7E;
}

// Whether the string search's occurrences are exactly those of a plain comparison. A term
// of printable ASCII on a text of printable ASCII, tabs and line breaks qualifies: each such
// character is one collation element of its own, no two equal even in case, none ignorable,
// none part of a contraction or normalised into another, and a printable character has a
// grapheme boundary on both sides (only CR LF is one cluster), so a match can start and end
// wherever the comparison finds one.
bool plainPage(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) {
    return isPrintableAscii(unit) || unit == u'\t' || unit == u'\n' || unit == u'\r';
  });
}

bool plainTerm(std::u16string_view term) {
  return std::all_of(term.begin(), term.end(), isPrintableAscii<char16_t>);
}

// Whether a term of printable ASCII can have an occurrence in `text` at all, decided without
// the string search where that is certain. Under the collator every printable ASCII
// character is one collation element of its own, no two alike, and a match is a run of the
// text whose elements are the term's; so its ASCII characters are some of the term's, in
// order, and the rest of the term's characters stand there as characters whose elements are
// all ASCII ones (other scripts' digits are: "٤" is "4"), the characters between them having
// no element at all. Where the text holds no such character of another script, every
// occurrence (folded, wrapped or letter-spaced alike) keeps all the term's characters other
// than spaces and hyphens, in order, with nothing but white space, hyphens and characters
// outside printable ASCII between them. The text reduced to its printable ASCII characters
// other than spaces and hyphens must then hold the term reduced alike. True whenever that
// cannot be made sure (the collator cannot be read, or a character may stand for an ASCII
// one).
class AsciiTermFilter {
 public:
  static const AsciiTermFilter& shared() {
    static const AsciiTermFilter filter;
    return filter;
  }

  bool mayHold(std::u16string_view text, std::u16string_view term) const {
    if (!usable_) {
      return true;
    }
    std::u16string needle;
    needle.reserve(term.size());
    for (char16_t unit : term) {
      if (kept(unit)) {
        needle.push_back(unit);
      }
    }
    if (needle.empty()) {
      return true;
    }
    std::u16string reduced;
    reduced.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
      const char16_t unit = text[at];
      if (unit < 0x80) {
        if (kept(unit)) {
          reduced.push_back(unit);
        }
        continue;
      }
      char32_t point = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
          text[at + 1] <= 0xDFFF) {
        point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                (static_cast<char32_t>(text[at + 1]) - 0xDC00);
        ++at;
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        return true;  // a lone surrogate: not looked into
      }
      if (mayStandForAscii(point)) {
        return true;
      }
    }
    return std::u16string_view(reduced).find(needle) != std::u16string_view::npos;
  }

 private:
  // The term's characters that every occurrence keeps as they are.
  static bool kept(char16_t unit) { return unit > 0x20 && unit <= 0x7E && unit != u'-'; }

  AsciiTermFilter() {
    const icu::Collator* base = baseCollator();
    collator_.reset(base != nullptr ? base->clone() : nullptr);
    rules_ = dynamic_cast<const icu::RuleBasedCollator*>(collator_.get());
    if (rules_ == nullptr) {
      return;
    }
    // Each printable ASCII character one element of its own, no two alike.
    for (char16_t unit = 0x20; unit <= 0x7E; ++unit) {
      std::optional<std::vector<std::int32_t>> elements = elementsOf(icu::UnicodeString(unit));
      if (!elements || elements->size() != 1 ||
          std::find(ascii_.begin(), ascii_.end(), elements->front()) != ascii_.end()) {
        return;
      }
      ascii_.push_back(elements->front());
    }
    std::sort(ascii_.begin(), ascii_.end());
    // No contraction (nor character after a prefix) may be read as ASCII elements alone: the
    // characters of the text are judged one at a time.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet contractions;
    rules_->internalGetContractionsAndExpansions(&contractions, nullptr, true, status);
    if (U_FAILURE(status)) {
      return;
    }
    for (int32_t i = 0; i < contractions.getRangeCount(); ++i) {
      for (UChar32 c = contractions.getRangeStart(i); c <= contractions.getRangeEnd(i); ++c) {
        if (allAscii(icu::UnicodeString(c))) {
          return;
        }
      }
    }
    for (const icu::UnicodeString& string : stringsOf(contractions)) {
      if (allAscii(string)) {
        return;
      }
    }
    usable_ = true;
  }

  static std::vector<icu::UnicodeString> stringsOf(const icu::UnicodeSet& set) {
    std::vector<icu::UnicodeString> strings;
    icu::UnicodeSetIterator it(set);
    while (it.next()) {
      if (it.isString()) {
        strings.push_back(it.getString());
      }
    }
    return strings;
  }

  // The collation elements of `text` that are not wholly ignorable; absent when ICU fails.
  std::optional<std::vector<std::int32_t>> elementsOf(const icu::UnicodeString& text) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::unique_ptr<icu::CollationElementIterator> it(rules_->createCollationElementIterator(text));
    if (!it) {
      return std::nullopt;
    }
    std::vector<std::int32_t> elements;
    UErrorCode status = U_ZERO_ERROR;
    for (std::int32_t order = it->next(status);
         U_SUCCESS(status) && order != icu::CollationElementIterator::NULLORDER;
         order = it->next(status)) {
      if (icu::CollationElementIterator::primaryOrder(order) != 0 ||
          icu::CollationElementIterator::secondaryOrder(order) != 0 ||
          icu::CollationElementIterator::tertiaryOrder(order) != 0) {
        elements.push_back(order);
      }
    }
    if (U_FAILURE(status)) {
      return std::nullopt;
    }
    return elements;
  }

  bool allAscii(const icu::UnicodeString& text) const {
    std::optional<std::vector<std::int32_t>> elements = elementsOf(text);
    if (!elements) {
      return true;
    }
    return !elements->empty() &&
           std::all_of(elements->begin(), elements->end(), [&](std::int32_t element) {
             return std::binary_search(ascii_.begin(), ascii_.end(), element);
           });
  }

  // Whether a character outside ASCII has collation elements that are all ASCII ones,
  // judged once per character for the process.
  bool mayStandForAscii(char32_t point) const {
    if (point > 0x10FFFF) {
      return true;
    }
    std::atomic<std::uint8_t>& known = judged_[point];
    std::uint8_t verdict = known.load(std::memory_order_relaxed);
    if (verdict == 0) {
      verdict = allAscii(icu::UnicodeString(static_cast<UChar32>(point))) ? 1 : 2;
      known.store(verdict, std::memory_order_relaxed);
    }
    return verdict == 1;
  }

  std::unique_ptr<icu::Collator> collator_;
  const icu::RuleBasedCollator* rules_ = nullptr;
  std::vector<std::int32_t> ascii_;
  bool usable_ = false;
  mutable std::mutex mutex_;  // the iterators are made from one collator
  // Per code point: 0 not judged yet, 1 may stand for ASCII, 2 does not.
  mutable std::unique_ptr<std::atomic<std::uint8_t>[]> judged_ =
      std::make_unique<std::atomic<std::uint8_t>[]>(0x110000);
};

// Every occurrence, left to right, the next looked for after the end of the last (or, with
// `overlap`, after the start of the last).
template <class Char>
std::vector<TextMatch> plainOccurrences(std::basic_string_view<Char> text,
                                        std::basic_string_view<Char> term,
                                        bool overlap = false) {
  std::vector<TextMatch> found;
  for (std::size_t at = text.find(term); at != std::basic_string_view<Char>::npos;
       at = text.find(term, at + (overlap ? 1 : term.size()))) {
    found.push_back({at, term.size()});
  }
  return found;
}

template <class Char>
bool isLineBreak(Char c) {
  return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

template <class Char>
bool isBlank(Char c) {
  return c == 0x20 || c == 0x09;
}

template <class Char>
bool isWhiteSpace(Char c) {
  return isBlank(c) || isLineBreak(c);
}

// PDFium's marks for a hyphen it found at a line end, after which it drops the line break:
// U+FFFE in its page text, U+0002 as the character's own code.
template <class Char>
bool isLineEndHyphenMark(Char c) {
  return c == 0xFFFE || c == 0x0002;
}

// Where the text goes on after a line-end hyphen at `at` (past the line break and the white
// space around it), or 0 when the character there is none.
template <class Char>
std::size_t afterLineEndHyphen(std::basic_string_view<Char> text, std::size_t at) {
  const Char c = text[at];
  std::size_t next = at + 1;
  if (isLineEndHyphenMark(c)) {
    while (next < text.size() && isWhiteSpace(text[next])) {
      ++next;
    }
    return next;
  }
  if (c != 0x2D && c != 0x2010 && c != 0xAD) {
    return 0;
  }
  if (at == 0 || isWhiteSpace(text[at - 1])) {
    return 0;  // a dash standing alone, not a word broken at its end
  }
  while (next < text.size() && isBlank(text[next])) {
    ++next;
  }
  if (next >= text.size() || !isLineBreak(text[next])) {
    return 0;
  }
  while (next < text.size() && isWhiteSpace(text[next])) {
    ++next;
  }
  return next < text.size() ? next : 0;
}

// A text with its white space runs made one space each and its line-end hyphens made a
// plain hyphen (`keepHyphens`) or taken out, with, for every element, the span of the
// original text it stands for.
template <class Char>
struct FoldedText {
  std::basic_string<Char> text;
  std::vector<std::size_t> begin;
  std::vector<std::size_t> end;
  bool hasHyphens = false;

  void add(Char c, std::size_t from, std::size_t to) {
    text.push_back(c);
    begin.push_back(from);
    end.push_back(to);
  }
};

template <class Char>
FoldedText<Char> foldText(std::basic_string_view<Char> text, bool keepHyphens) {
  FoldedText<Char> folded;
  folded.text.reserve(text.size());
  folded.begin.reserve(text.size());
  folded.end.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const Char c = text[at];
    if (std::size_t next = afterLineEndHyphen(text, at); next != 0) {
      folded.hasHyphens = true;
      if (keepHyphens) {
        const bool plainMark = isLineEndHyphenMark(c) || c == 0xAD;
        folded.add(plainMark ? Char{0x2D} : c, at, at + 1);
      }
      at = next;
      continue;
    }
    if (isWhiteSpace(c)) {
      std::size_t next = at + 1;
      while (next < text.size() && isWhiteSpace(text[next])) {
        ++next;
      }
      folded.add(Char{0x20}, at, next);
      at = next;
      continue;
    }
    folded.add(c, at, at + 1);
    ++at;
  }
  return folded;
}

// Every run of spaces and tabs of the term made one space.
template <class Char>
std::basic_string<Char> foldTerm(std::basic_string_view<Char> term) {
  std::basic_string<Char> folded;
  folded.reserve(term.size());
  for (std::size_t at = 0; at < term.size(); ++at) {
    if (isBlank(term[at])) {
      if (at == 0 || !isBlank(term[at - 1])) {
        folded.push_back(Char{0x20});
      }
      continue;
    }
    folded.push_back(term[at]);
  }
  return folded;
}

// The occurrences that `search` finds in the folded text, in the original text's positions.
template <class Char, class Search>
void addFoldedOccurrences(const FoldedText<Char>& folded,
                          std::basic_string_view<Char> term,
                          const Search& search,
                          std::vector<TextMatch>& out) {
  for (const TextMatch& found : search(std::basic_string_view<Char>(folded.text), term)) {
    if (found.length == 0 || found.location + found.length > folded.text.size()) {
      continue;
    }
    const std::size_t from = folded.begin[found.location];
    const std::size_t to = folded.end[found.location + found.length - 1];
    out.push_back({from, to - from});
  }
}

// Of a list of occurrences, the leftmost that do not overlap (the longer first where two
// start together), in order.
std::vector<TextMatch> leftmostDisjoint(std::vector<TextMatch> found) {
  std::sort(found.begin(), found.end(), [](const TextMatch& a, const TextMatch& b) {
    return a.location != b.location ? a.location < b.location : a.length > b.length;
  });
  std::vector<TextMatch> result;
  std::size_t free = 0;
  for (const TextMatch& match : found) {
    if (match.location >= free) {
      result.push_back(match);
      free = match.location + match.length;
    }
  }
  return result;
}

// The term searched with the wrapping rules: once in the text with its line-end hyphens kept
// and, when it has any, once with them taken out; both lists go into `found`.
template <class Char, class Search>
void addWrapped(std::basic_string_view<Char> text,
                std::basic_string_view<Char> term,
                const Search& search,
                std::vector<TextMatch>& found) {
  const std::basic_string<Char> needle = foldTerm(term);
  const FoldedText<Char> kept = foldText(text, true);
  addFoldedOccurrences(kept, std::basic_string_view<Char>(needle), search, found);
  if (kept.hasHyphens) {
    addFoldedOccurrences(foldText(text, false), std::basic_string_view<Char>(needle), search,
                         found);
  }
}

// Letter-spaced text ("T r a n s y l v a n i a"): the term's characters with one space
// between every two of them, where a space of the term stands for one to three spaces or a
// line break. A kerned pair may stand together ("Tr a n s ..."), but never three characters
// in a row, and at least twice as many spaces as such pairs must have been put in (so that
// "in to" is no letter-spaced "into"). The occurrence must not be glued
// to a letter or digit on either side. A term with a line break, or with white space at an
// end, has no letter-spaced form.

// The white space between two characters of a text.
enum class Gap : unsigned char { none, single, few, lineBreak, wide };

// A text without its white space: each element remembers where it stood and what white
// space stood before it.
template <class Char>
struct SqueezedText {
  std::basic_string<Char> text;
  std::vector<std::size_t> at;
  std::vector<Gap> gapBefore;
};

template <class Char>
SqueezedText<Char> squeeze(std::basic_string_view<Char> text) {
  SqueezedText<Char> squeezed;
  squeezed.text.reserve(text.size());
  squeezed.at.reserve(text.size());
  squeezed.gapBefore.reserve(text.size());
  std::size_t blanks = 0;
  bool tab = false;
  bool lineBreak = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (isBlank(c)) {
      ++blanks;
      tab = tab || c != Char{0x20};
      continue;
    }
    if (isLineBreak(c)) {
      lineBreak = true;
      continue;
    }
    Gap gap = lineBreak             ? Gap::lineBreak
              : blanks == 0         ? Gap::none
              : blanks == 1 && !tab ? Gap::single
              : blanks <= 3         ? Gap::few
                                    : Gap::wide;
    squeezed.text.push_back(c);
    squeezed.at.push_back(i);
    squeezed.gapBefore.push_back(gap);
    blanks = 0;
    tab = false;
    lineBreak = false;
  }
  return squeezed;
}

// A character that continues the one before it (a combining mark, the second half of a
// surrogate pair): no space is ever put between those.
template <class Char>
bool continuesCharacter(Char c) {
  if constexpr (sizeof(Char) == 2) {
    if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return c >= 0x80 && c <= 0x10FFFF &&
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

template <class Char>
bool isWordCharacter(Char c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  if constexpr (sizeof(Char) == 2) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      return true;  // a character outside the first plane counts as a letter here
    }
  }
  return c <= 0x10FFFF && u_isalnum(static_cast<UChar32>(c));
}

// Whether the characters of the squeezed text from `from` to `to` are spaced as a
// letter-spaced occurrence whose words start at `wordStarts` (ascending, inside the span).
template <class Char>
bool spacedAsLetters(const SqueezedText<Char>& squeezed,
                     std::size_t from,
                     std::size_t to,
                     const std::vector<std::size_t>& wordStarts) {
  std::size_t inserted = 0;
  std::size_t pairs = 0;
  bool glued = false;  // the last two characters of the word stand together
  auto nextWord = wordStarts.begin();
  for (std::size_t p = from + 1; p < to; ++p) {
    const Gap gap = squeezed.gapBefore[p];
    if (nextWord != wordStarts.end() && *nextWord == p) {
      ++nextWord;
      if (gap != Gap::single && gap != Gap::few && gap != Gap::lineBreak) {
        return false;
      }
      glued = false;
      continue;
    }
    if (continuesCharacter(squeezed.text[p])) {
      if (gap != Gap::none) {
        return false;
      }
      continue;
    }
    if (gap == Gap::single) {
      ++inserted;
      glued = false;
    } else if (gap == Gap::none && !glued) {
      glued = true;
      ++pairs;
    } else {
      return false;
    }
  }
  // Pairs that stand together are the exception: twice as many spaces put in at least.
  if (inserted == 0 || 2 * pairs > inserted) {
    return false;
  }
  const bool gluedBefore =
      from > 0 && squeezed.gapBefore[from] == Gap::none && isWordCharacter(squeezed.text[from - 1]);
  const bool gluedAfter =
      to < squeezed.text.size() && squeezed.gapBefore[to] == Gap::none &&
      (isWordCharacter(squeezed.text[to]) || continuesCharacter(squeezed.text[to]));
  return !gluedBefore && !gluedAfter;
}

// The term's words, without their white space.
template <class Char>
std::vector<std::basic_string<Char>> termWords(std::basic_string_view<Char> term) {
  std::vector<std::basic_string<Char>> words(1);
  for (const Char c : term) {
    if (isBlank(c)) {
      if (!words.back().empty()) {
        words.emplace_back();
      }
      continue;
    }
    words.back().push_back(c);
  }
  return words;
}

// Whether the text can hold a letter-spaced occurrence of the words at all, a cheap test
// made before the squeezed text is built. Of three characters of a word in a row, two stand
// one space apart; so the first three characters of a word with three or more, or else some
// word of two, give the pairs of which one must stand in the text as "x y". Compared exactly,
// which the string search with its canonical equivalents (`exact` false) allows only for
// letters and digits of ASCII that no combining mark follows; other words give no test.
template <class Char>
bool mayHoldSpacedPair(std::basic_string_view<Char> text,
                       const std::vector<std::basic_string<Char>>& words,
                       bool exact) {
  const auto spaced = [&](Char a, Char b) {
    const Char needle[3] = {a, Char{0x20}, b};
    return text.find(std::basic_string_view<Char>(needle, 3)) != std::basic_string_view<Char>::npos;
  };
  // Whether the first `count` characters of the word can be compared exactly.
  const auto testable = [exact](const std::basic_string<Char>& word, std::size_t count) {
    const auto begin = word.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(count);
    if (std::any_of(begin, end, continuesCharacter<Char>)) {
      return false;
    }
    if (exact) {
      return true;
    }
    const bool marked = count < word.size() && continuesCharacter(word[count]);
    return !marked &&
           std::all_of(begin, end, [](Char c) { return c < 0x80 && isWordCharacter(c); });
  };
  for (const std::basic_string<Char>& word : words) {
    if (word.size() >= 3) {
      if (!testable(word, 3)) {
        return true;
      }
      return spaced(word[0], word[1]) || spaced(word[1], word[2]);
    }
  }
  for (const std::basic_string<Char>& word : words) {
    if (word.size() == 2 && (!testable(word, 2) || spaced(word[0], word[1]))) {
      return true;
    }
  }
  return false;
}

// Letter-spaced occurrences into `found`. `candidates` finds every occurrence, overlapping
// ones too, of a needle in a text; `align` answers where in a candidate span each word after
// the first starts (or nothing when the words do not follow each other there).
template <class Char, class Candidates, class Align>
void addLetterSpaced(const SqueezedText<Char>& squeezed,
                     std::basic_string_view<Char> term,
                     const Candidates& candidates,
                     const Align& align,
                     std::vector<TextMatch>& found) {
  if (term.empty() || isWhiteSpace(term.front()) || isWhiteSpace(term.back())) {
    return;
  }
  const std::vector<std::basic_string<Char>> words = termWords(term);
  std::basic_string<Char> needle;
  for (const std::basic_string<Char>& word : words) {
    needle += word;
  }
  // One character has no letters to space out.
  const auto characters =
      std::count_if(needle.begin(), needle.end(), [](Char c) { return !continuesCharacter(c); });
  if (characters < 2) {
    return;
  }
  for (const TextMatch& candidate : candidates(std::basic_string_view<Char>(squeezed.text),
                                               std::basic_string_view<Char>(needle))) {
    const std::size_t from = candidate.location;
    const std::size_t to = from + candidate.length;
    if (candidate.length == 0 || to > squeezed.text.size()) {
      continue;
    }
    const std::optional<std::vector<std::size_t>> starts = align(squeezed.text, from, to, words);
    if (!starts || !spacedAsLetters(squeezed, from, to, *starts)) {
      continue;
    }
    const std::size_t begin = squeezed.at[from];
    found.push_back({begin, squeezed.at[to - 1] + 1 - begin});
  }
}

// Word starts for candidates found by exact comparison: each word is as long as written.
template <class Char>
std::optional<std::vector<std::size_t>> exactWordStarts(
    const std::basic_string<Char>& /*text*/,
    std::size_t from,
    std::size_t /*to*/,
    const std::vector<std::basic_string<Char>>& words) {
  std::vector<std::size_t> starts;
  std::size_t at = from;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w > 0) {
      starts.push_back(at);
    }
    at += words[w].size();
  }
  return starts;
}

}  // namespace

std::vector<TextMatch> TextSearch::find(std::u16string_view text, std::u16string_view term) {
  if (text.empty() || term.empty() || !fitsICU(text.size()) || !fitsICU(term.size())) {
    return {};
  }
  // A term of ASCII is looked for with the string search only where it may stand.
  if (plainTerm(term) && !plainPage(text) && !AsciiTermFilter::shared().mayHold(text, term)) {
    return {};
  }
  const auto search = [](std::u16string_view folded, std::u16string_view needle) {
    return plainPage(folded) && plainTerm(needle) ? plainOccurrences(folded, needle)
                                                  : collatedOccurrences(folded, needle);
  };
  if (std::any_of(term.begin(), term.end(), isLineBreak<char16_t>)) {
    return search(text, term);
  }
  std::vector<TextMatch> found;
  addWrapped(text, term, search, found);
  const bool plain = plainPage(text) && plainTerm(term);
  if (!mayHoldSpacedPair(text, termWords(term), plain)) {
    return leftmostDisjoint(std::move(found));
  }
  const auto candidates = [plain](std::u16string_view squeezed, std::u16string_view needle) {
    return plain ? plainOccurrences(squeezed, needle, true)
                 : collatedOccurrences(squeezed, needle, true);
  };
  // Canonical equivalents may differ in length: each word after the first is found where the
  // one before it ends.
  const auto align =
      [plain](const std::u16string& squeezed, std::size_t from, std::size_t to,
              const std::vector<std::u16string>& words) -> std::optional<std::vector<std::size_t>> {
    if (plain) {
      return exactWordStarts(squeezed, from, to, words);
    }
    std::vector<std::size_t> starts;
    std::size_t at = from;
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (w > 0) {
        starts.push_back(at);
      }
      const std::u16string_view rest(squeezed.data() + at, to - at);
      const std::vector<TextMatch> first = collatedOccurrences(rest, words[w]);
      if (first.empty() || first.front().location != 0) {
        return std::nullopt;
      }
      at += first.front().length;
    }
    if (at != to) {
      return std::nullopt;
    }
    return starts;
  };
  addLetterSpaced(squeeze(text), term, candidates, align, found);
  return leftmostDisjoint(std::move(found));
}

std::vector<TextMatch> TextSearch::findScalars(std::u32string_view text, std::u32string_view term) {
  if (text.empty() || term.empty()) {
    return {};
  }
  return ScalarTextSearch(text).find(term);
}

// The folded forms of the text, made once: with its line-end hyphens kept and, when it has
// any, taken out; the squeezed text of the letter-spaced search when a term first needs it.
struct ScalarTextSearch::Folds {
  explicit Folds(std::u32string_view source)
      : text(source), kept(foldText(std::u32string_view(text), true)) {
    if (kept.hasHyphens) {
      dropped = foldText(std::u32string_view(text), false);
    }
  }
  std::u32string text;
  FoldedText<char32_t> kept;
  std::optional<FoldedText<char32_t>> dropped;
  mutable std::optional<SqueezedText<char32_t>> squeezed;
};

ScalarTextSearch::ScalarTextSearch(std::u32string_view text)
    : folds_(std::make_unique<Folds>(text)) {}

ScalarTextSearch::~ScalarTextSearch() = default;
ScalarTextSearch::ScalarTextSearch(ScalarTextSearch&&) noexcept = default;
ScalarTextSearch& ScalarTextSearch::operator=(ScalarTextSearch&&) noexcept = default;

std::vector<TextMatch> ScalarTextSearch::find(std::u32string_view term) const {
  const std::u32string_view text(folds_->text);
  if (text.empty() || term.empty()) {
    return {};
  }
  const auto search = [](std::u32string_view folded, std::u32string_view needle) {
    return plainOccurrences(folded, needle);
  };
  if (std::any_of(term.begin(), term.end(), isLineBreak<char32_t>)) {
    return search(text, term);
  }
  std::vector<TextMatch> found;
  const std::u32string needle = foldTerm(term);
  addFoldedOccurrences(folds_->kept, std::u32string_view(needle), search, found);
  if (folds_->dropped) {
    addFoldedOccurrences(*folds_->dropped, std::u32string_view(needle), search, found);
  }
  if (!mayHoldSpacedPair(text, termWords(term), true)) {
    return leftmostDisjoint(std::move(found));
  }
  if (!folds_->squeezed) {
    folds_->squeezed = squeeze(text);
  }
  const auto candidates = [](std::u32string_view squeezed, std::u32string_view spacedNeedle) {
    return plainOccurrences(squeezed, spacedNeedle, true);
  };
  addLetterSpaced(*folds_->squeezed, term, candidates, exactWordStarts<char32_t>, found);
  return leftmostDisjoint(std::move(found));
}

bool TextSearch::equivalent(std::string_view a, std::string_view b) {
  if (a == b) {
    return true;
  }
  // A failed normalization proves nothing: the texts count as different.
  const std::optional<std::string> left = canonical(a);
  const std::optional<std::string> right = left ? canonical(b) : std::nullopt;
  return left && right && *left == *right;
}

std::optional<std::string> TextSearch::canonical(std::string_view text) {
  if (!fitsICU(text.size())) {
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || nfc == nullptr) {
    return std::nullopt;
  }
  const icu::UnicodeString normalized =
      nfc->normalize(icu::UnicodeString::fromUTF8(
                         icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                     status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  if (!fitsICU(text.size())) {
    return {};
  }
  icu::UnicodeString converted = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (converted.isEmpty()) {
    return {};
  }
  return std::u16string(converted.getBuffer(), static_cast<std::size_t>(converted.length()));
}

std::string utf16ToUtf8(std::u16string_view text) {
  if (!fitsICU(text.size())) {
    return {};
  }
  std::string out;
  aliasOf(text).toUTF8String(out);
  return out;
}

}  // namespace velkano
