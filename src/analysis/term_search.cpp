#include "analysis/term_search.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <string>

namespace velkano {

namespace {

std::string normalized(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  if (U_FAILURE(status)) {
    return std::string(utf8);
  }
  icu::UnicodeString result = nfc->normalize(source, status);
  if (U_FAILURE(status)) {
    return std::string(utf8);
  }
  std::string out;
  result.toUTF8String(out);
  return out;
}

}  // namespace

bool TermSearch::contains(std::string_view text, std::string_view term) {
  if (term.empty()) {
    return false;
  }
  return normalized(text).find(normalized(term)) != std::string::npos;
}

}  // namespace velkano
