#include "pdf/text_search.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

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

}  // namespace

std::vector<TextMatch> TextSearch::find(std::u16string_view text, std::u16string_view term) {
  std::vector<TextMatch> matches;
  if (text.empty() || term.empty() || !fitsICU(text.size()) || !fitsICU(term.size())) {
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

bool TextSearch::equivalent(std::string_view a, std::string_view b) {
  if (a == b) {
    return true;
  }
  if (!fitsICU(a.size()) || !fitsICU(b.size())) {
    return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || nfc == nullptr) {
    return false;
  }
  auto normalized = [&](std::string_view text) {
    return nfc->normalize(icu::UnicodeString::fromUTF8(
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                          status);
  };
  const icu::UnicodeString left = normalized(a);
  const icu::UnicodeString right = normalized(b);
  // A failed normalization proves nothing: the texts count as different.
  return U_SUCCESS(status) && left == right;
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
