/*
 * Counts and cuts UTF-8 text at ICU character boundaries. Both methods convert the text to UTF-16
 * and step an iterator over it. If ICU gives no iterator, count falls back to code points and
 * first returns the whole text.
 */
#include "pdf/grapheme_clusters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>

namespace velkano {

namespace {

std::unique_ptr<icu::BreakIterator> clusterIterator(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !clusters) {
    return nullptr;
  }
  // ICU reads the string in place, so the caller's text must outlive the iterator and stay
  // unchanged.
  clusters->setText(text);
  return clusters;
}

icu::UnicodeString unicodeOf(std::string_view utf8) {
  // ICU takes a signed 32-bit length; bytes past that limit are ignored.
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    utf8 = utf8.substr(0, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
  }
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

}  // namespace

std::size_t GraphemeClusters::count(std::string_view utf8) {
  icu::UnicodeString text = unicodeOf(utf8);
  std::unique_ptr<icu::BreakIterator> clusters = clusterIterator(text);
  if (!clusters) {
    return static_cast<std::size_t>(text.countChar32());
  }
  std::size_t n = 0;
  clusters->first();
  while (clusters->next() != icu::BreakIterator::DONE) {
    ++n;
  }
  return n;
}

GraphemeClusters::Prefix GraphemeClusters::first(std::string_view utf8, std::size_t limit) {
  icu::UnicodeString text = unicodeOf(utf8);
  std::unique_ptr<icu::BreakIterator> clusters = clusterIterator(text);
  if (!clusters) {
    return Prefix{std::string(utf8), false};
  }
  std::size_t n = 0;
  std::int32_t cut = clusters->first();
  for (std::int32_t at = clusters->next(); at != icu::BreakIterator::DONE; at = clusters->next()) {
    // Tested before counting, so only a cluster beyond the limit triggers the cut: with limit 2
    // and three clusters, the third boundary arrives while cut still ends the second.
    if (n == limit) {
      Prefix prefix;
      text.tempSubString(0, cut).toUTF8String(prefix.text);
      prefix.shortened = true;
      return prefix;
    }
    ++n;
    cut = at;
  }
  return Prefix{std::string(utf8), false};
}

}  // namespace velkano
