#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/term_scanner.h"
#include "platform/uuid.h"
#include "state/search_term.h"

namespace velkano {

class AppState;

// The hits of one term on one page; identified by `page`. The hits point into the list the
// group was made from and live as long as it does.
struct TermPageGroup {
  std::int64_t page = 0;
  std::vector<const TermHit*> hits;
};

// The values the search terms section shows, computed from the state on every refresh.
struct SearchTermsValues {
  enum class Group { matched, blank, zeroMatch };

  struct TermGroups {
    std::vector<SearchTerm> matched;
    std::vector<SearchTerm> blank;
    std::vector<SearchTerm> zeroMatch;

    std::vector<SearchTerm>& of(Group group);
    const std::vector<SearchTerm>& of(Group group) const;
  };

  // A row that stays where it is: the term whose text field has keyboard focus keeps the
  // group and the place in it that it had when the field took focus.
  struct HeldRow {
    UUID id;
    Group group = Group::matched;
    std::size_t place = 0;
  };

  // The group of one term: blank when its text is empty, else matched when its count is 1 or
  // more, else zero-match.
  static Group groupOf(const SearchTerm& term, std::int64_t count);
  // The terms in list order split into their groups by `count(text)`; a held row whose term is
  // still in the list is put back in its group at its place (or last when the group has
  // become shorter).
  template <class Count>
  static TermGroups termGroups(const std::vector<SearchTerm>& terms,
                               Count&& count,
                               const std::optional<HeldRow>& held = std::nullopt) {
    TermGroups groups;
    std::optional<SearchTerm> heldTerm;
    for (const SearchTerm& term : terms) {
      if (held && term.id == held->id && !heldTerm) {
        heldTerm = term;
        continue;
      }
      groups.of(groupOf(term, term.text.empty() ? 0 : count(term.text))).push_back(term);
    }
    if (heldTerm) {
      std::vector<SearchTerm>& group = groups.of(held->group);
      group.insert(group.begin() + static_cast<std::ptrdiff_t>(std::min(held->place, group.size())),
                   *heldTerm);
    }
    return groups;
  }
  static TermGroups termGroups(const AppState& state, const std::optional<HeldRow>& held);
  // Where a term sits in the groups; absent when it is in none.
  static std::optional<HeldRow> placeOf(const TermGroups& groups, const UUID& id);

  // 1.0 for a switched-on term whose text is empty or has matches; 0.55 otherwise.
  static double rowOpacity(const SearchTerm& term, std::int64_t count);
  // "1 match" or "{n} matches".
  static std::string matchesText(std::int64_t count);
  // The count button's text: matchesText, with " · off" for a switched-off term.
  static std::string countText(std::int64_t count, bool enabled);
  // "1 hit" or "{k} hits".
  static std::string hitsText(std::size_t hits);
  // "1 term with no matches", "{z} terms with no matches".
  static std::string zeroMatchText(std::size_t terms);
  // The details sentence of a term without page groups: switched off, or on without a match.
  static std::string offDetailsText(std::int64_t count);
  // The term's text with at most the first `shownTermLength` characters (user-perceived
  // ones), "…" after them when it is longer: how a hint names a term.
  static constexpr std::size_t shownTermLength = 32;
  static std::string shownTerm(std::string_view text);
  static std::string noMatchText(std::string_view text);

  // The hits whose term is exactly `text`, grouped by page in ascending page order; each
  // group keeps the list order of its hits.
  static std::vector<TermPageGroup> termPageGroups(const std::vector<TermHit>& hits,
                                                   std::string_view text);
  // Why "Rescan" cannot run, or absent when it can.
  static std::optional<std::string> scanUnavailableReason(bool isRunning,
                                                          bool hasActiveTerms,
                                                          bool hasTerms);
  static std::optional<std::string> scanUnavailableReason(const AppState& state);
  // The message of "Rescan": n switched-on distinct texts, the document's file name, h hits
  // on q distinct pages.
  static std::string rescanMessage(std::size_t enabledTerms,
                                   std::string_view fileName,
                                   std::size_t hits,
                                   std::size_t pages);
  // The number of distinct pages among the hits.
  static std::size_t hitPageCount(const std::vector<TermHit>& hits);
};

}  // namespace velkano
