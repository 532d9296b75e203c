/*
 * Restores the saved terms, counts and last file into the application state, answers questions
 * about terms, hits and scanned pages, and writes terms and counts back to the settings.
 * Construction hooks saving onto the term list, then restores. Terms come before the file because
 * analysing and scanning it read them. The answers about terms and pages are worked out from the
 * published members at each call, so there is no cached copy to keep in step. Duplicate texts are
 * found by their SearchTerm key, so spellings that share a key count as one term.
 */
#include "state/app_state.h"

#include <cmath>
#include <limits>

#include "platform/app_info.h"
#include "state/refusal_text.h"
#include "state/security_scoped_access.h"

namespace velkano {

AppState::AppState(AppServices services) : services_(services) {
  searchTerms.onStore([this] { saveSearchTerms(); });
  restoreSavedState();
}

AppState::~AppState() {
  if (scanTask) {
    scanTask->cancel();
  }
}

void AppState::restoreSavedState() {
  // Terms first, then counts; a list that cannot be read is left as stored.
  if (std::optional<std::string> bytes = services_.settings.data(searchTermsKey)) {
    if (std::optional<std::vector<SearchTerm>> terms = SearchTerm::decodeList(*bytes)) {
      searchTerms = std::move(*terms);
    }
  }
  // These counts serve matchCount until a scan replaces them; when no file can be restored below,
  // they stay.
  if (std::optional<nlohmann::json> counts = services_.settings.dictionary(matchCountsKey)) {
    termMatchCounts = decodeMatchCounts(*counts);
  }

  std::optional<Path> url = SecurityScopedAccess::restore(services_.settings, services_.logger);
  std::error_code error;
  if (!url || !std::filesystem::exists(*url, error)) {
    return;
  }
  SecurityScopedAccess::start(*url);
  scopedURL = *url;
  inputURL = *url;
  // Sets preflight, which the next line dereferences without a check.
  analyse(*url);
  notifications = RefusalText::shownNotices(*preflight());
  rescan();
  status = "Restored the last file from its saved file reference.";
}

// Derived values.

std::vector<std::string> AppState::activeTerms() const {
  std::vector<std::string> texts;
  std::set<std::string> seen;
  for (const SearchTerm& term : searchTerms()) {
    // The insert stands last so that only an enabled, non-blank term claims its key: with the same
    // text disabled first and enabled later in the list, the later entry is still returned.
    if (term.enabled && !SearchTerm::isBlank(term.text) &&
        seen.insert(SearchTerm::textKey(term.text)).second) {
      texts.push_back(term.text);
    }
  }
  return texts;
}

std::int64_t AppState::activeTermCount() const {
  return static_cast<std::int64_t>(activeTerms().size());
}

// Unlike activeTerms, this counts disabled terms too.
std::int64_t AppState::distinctTermCount() const {
  std::set<std::string> texts;
  for (const SearchTerm& term : searchTerms()) {
    if (!SearchTerm::isBlank(term.text)) {
      texts.insert(SearchTerm::textKey(term.text));
    }
  }
  return static_cast<std::int64_t>(texts.size());
}

std::int64_t AppState::matchCount(std::string_view term) const {
  if (SearchTerm::isBlank(term)) {
    return 0;
  }
  const std::map<std::string, std::int64_t>& counts = termMatchCounts();
  if (auto it = counts.find(std::string(term)); it != counts.end()) {
    return it->second;
  }
  // A rescan counts each text once, under the spelling it scanned; counts restored from an
  // older file may hold another one.
  for (const auto& [text, count] : counts) {
    if (SearchTerm::sameText(text, term)) {
      return count;
    }
  }
  return 0;
}

bool AppState::hasSelectedHits() const {
  for (const TermHit& hit : termHits()) {
    if (selectedHitIDs().contains(hit.id)) {
      return true;
    }
  }
  return false;
}

bool AppState::isMostlyScanned() const {
  if (scannedPages().empty()) {
    return false;
  }
  // Doubling the count avoids rounding at the half: 2 scanned pages of 4 qualify (4 >= 4), 2 of 5
  // do not (4 < 5).
  return 2 * static_cast<std::int64_t>(scannedPages().size()) >=
         std::max<std::int64_t>(pageCount(), 1);
}

bool AppState::isScannedPage(std::int64_t page) const {
  return scannedPages().contains(page);
}

std::string AppState::appVersion() {
  return std::string(build_info::versionOrDefault());
}

// Saving.

void AppState::saveSearchTerms() {
  // A list that cannot be encoded is not stored; the previous value stays.
  if (std::optional<std::string> bytes = SearchTerm::encodeList(searchTerms())) {
    services_.settings.setData(searchTermsKey, *bytes);
  }
}

void AppState::saveMatchCounts() {
  nlohmann::json counts = nlohmann::json::object();
  for (const auto& [text, count] : termMatchCounts()) {
    counts[text] = count;
  }
  services_.settings.setDictionary(matchCountsKey, counts);
}

std::map<std::string, std::int64_t> AppState::decodeMatchCounts(const nlohmann::json& stored) {
  constexpr double kLimit = 9223372036854775807.0;  // 2^63
  std::map<std::string, std::int64_t> counts;
  if (!stored.is_object()) {
    return counts;
  }
  for (const auto& [text, value] : stored.items()) {
    if (value.is_boolean()) {
      counts[text] = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_unsigned()) {
      // Tested before is_number_integer, which is also true for unsigned values. Numbers above the
      // signed maximum are capped here; a plain conversion would turn them negative.
      std::uint64_t number = value.get<std::uint64_t>();
      constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      counts[text] = static_cast<std::int64_t>(std::min(number, kMax));
    } else if (value.is_number_integer()) {
      counts[text] = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
      // 2.9 becomes 2 and -2.9 becomes -2. NaN and infinities are dropped, and the two limit tests
      // come before the cast because converting a double outside the int64 range is undefined
      // behaviour.
      double number = std::trunc(value.get<double>());
      if (!std::isfinite(number)) {
        continue;
      }
      if (number >= kLimit) {
        counts[text] = std::numeric_limits<std::int64_t>::max();
      } else if (number <= -kLimit) {
        counts[text] = std::numeric_limits<std::int64_t>::min();
      } else {
        counts[text] = static_cast<std::int64_t>(number);
      }
    }
  }
  return counts;
}

}  // namespace velkano
