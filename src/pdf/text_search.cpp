#include "pdf/text_search.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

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

// ICU's search of `term` in `text`, both already checked to fit its lengths.
std::vector<TextMatch> collatedOccurrences(std::u16string_view text, std::u16string_view term) {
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
  // Overlap stays off (the default): next() resumes after the end of the last match.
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

// Every occurrence, left to right, the next looked for after the end of the last.
template <class Char>
std::vector<TextMatch> plainOccurrences(std::basic_string_view<Char> text,
                                        std::basic_string_view<Char> term) {
  std::vector<TextMatch> found;
  for (std::size_t at = text.find(term); at != std::basic_string_view<Char>::npos;
       at = text.find(term, at + term.size())) {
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

// The term searched with the wrapping rules: once in the text with its line-end hyphens kept
// and, when it has any, once with them taken out; of the two lists, the leftmost occurrences
// that do not overlap (the longer first where two start together).
template <class Char, class Search>
std::vector<TextMatch> wrappedFind(std::basic_string_view<Char> text,
                                   std::basic_string_view<Char> term,
                                   const Search& search) {
  if (std::any_of(term.begin(), term.end(), isLineBreak<Char>)) {
    return search(text, term);
  }
  const std::basic_string<Char> needle = foldTerm(term);
  const FoldedText<Char> kept = foldText(text, true);
  std::vector<TextMatch> found;
  addFoldedOccurrences(kept, std::basic_string_view<Char>(needle), search, found);
  if (!kept.hasHyphens) {
    return found;
  }
  addFoldedOccurrences(foldText(text, false), std::basic_string_view<Char>(needle), search, found);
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

}  // namespace

std::vector<TextMatch> TextSearch::find(std::u16string_view text, std::u16string_view term) {
  if (text.empty() || term.empty() || !fitsICU(text.size()) || !fitsICU(term.size())) {
    return {};
  }
  return wrappedFind(text, term, [](std::u16string_view folded, std::u16string_view needle) {
    return plainPage(folded) && plainTerm(needle) ? plainOccurrences(folded, needle)
                                                  : collatedOccurrences(folded, needle);
  });
}

std::vector<TextMatch> TextSearch::findScalars(std::u32string_view text, std::u32string_view term) {
  if (text.empty() || term.empty()) {
    return {};
  }
  return wrappedFind(text, term, [](std::u32string_view folded, std::u32string_view needle) {
    return plainOccurrences(folded, needle);
  });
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
