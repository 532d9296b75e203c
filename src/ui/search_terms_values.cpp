/*
 * Turns terms, match counts and hits into the groups, labels and messages shown for the search
 * terms. Each term falls into the blank, matched or zero-match group, and placeOf() finds a term's
 * position in such a grouping so that it can be held there later. Hits are gathered per page for a
 * single term, or counted over distinct pages for the scan report. The functions keep no state of
 * their own, so each result depends only on the arguments.
 */
#include "ui/search_terms_values.h"

#include <algorithm>
#include <map>
#include <set>

#include "pdf/grapheme_clusters.h"
#include "platform/number_text.h"
#include "state/app_state.h"

namespace velkano {

std::vector<SearchTerm>& SearchTermsValues::TermGroups::of(Group group) {
  switch (group) {
    case Group::blank:
      return blank;
    case Group::zeroMatch:
      return zeroMatch;
    case Group::matched:
      // The matched case leaves the switch and shares the final return, so a reference comes back
      // for every value.
      break;
  }
  return matched;
}

const std::vector<SearchTerm>& SearchTermsValues::TermGroups::of(Group group) const {
  // Casting const away lets both overloads share one switch. The other overload only picks a
  // member and changes nothing, and the result is const again on return.
  return const_cast<TermGroups&>(*this).of(group);
}

SearchTermsValues::Group SearchTermsValues::groupOf(const SearchTerm& term, std::int64_t count) {
  // The text is tested before the count, so a term without text is blank whatever count is passed
  // in.
  if (term.text.empty()) {
    return Group::blank;
  }
  return count >= 1 ? Group::matched : Group::zeroMatch;
}

SearchTermsValues::TermGroups SearchTermsValues::termGroups(const AppState& state,
                                                            const std::optional<HeldRow>& held) {
  return termGroups(
      state.searchTerms(), [&state](const std::string& text) { return state.matchCount(text); },
      held);
}

std::optional<SearchTermsValues::HeldRow> SearchTermsValues::placeOf(const TermGroups& groups,
                                                                     const UUID& id) {
  // The index counts within the group, not over the whole list. If an id occurs twice, the first
  // place in matched, blank, zero-match order is returned.
  for (Group group : {Group::matched, Group::blank, Group::zeroMatch}) {
    const std::vector<SearchTerm>& terms = groups.of(group);
    for (std::size_t i = 0; i < terms.size(); ++i) {
      if (terms[i].id == id) {
        return HeldRow{id, group, i};
      }
    }
  }
  return std::nullopt;
}

double SearchTermsValues::rowOpacity(const SearchTerm& term, std::int64_t count) {
  // A row is dimmed when its term is off or has text but no matches. A blank term that is on stays
  // at full opacity, since it has nothing to match yet.
  return term.enabled && (term.text.empty() || count != 0) ? 1.0 : 0.55;
}

std::string SearchTermsValues::matchesText(std::int64_t count) {
  return count == 1 ? "1 match" : NumberText::integer(count) + " matches";
}

std::string SearchTermsValues::countText(std::int64_t count, bool enabled) {
  return matchesText(count) + (enabled ? "" : " \u00B7 off");
}

std::string SearchTermsValues::hitsText(std::size_t hits) {
  return hits == 1 ? "1 hit" : NumberText::integer(static_cast<std::int64_t>(hits)) + " hits";
}

std::string SearchTermsValues::zeroMatchText(std::size_t terms) {
  return NumberText::counted(static_cast<std::int64_t>(terms), "term", "terms") +
         " with no matches";
}

std::string SearchTermsValues::offDetailsText(std::int64_t count) {
  return "Off: skipped by scans and exports. The last count (" + matchesText(count) +
         ") is kept; turning it on rescans and selects its pages again.";
}

std::string SearchTermsValues::shownTerm(std::string_view text) {
  // The limit counts grapheme clusters rather than bytes, so a letter is not parted from its
  // combining marks. The ellipsis is added only when something was cut off.
  GraphemeClusters::Prefix prefix = GraphemeClusters::first(text, shownTermLength);
  return prefix.shortened ? prefix.text + "…" : prefix.text;
}

std::string SearchTermsValues::noMatchText(std::string_view text) {
  return "No exact match for \"" + shownTerm(text) + "\" in this file.";
}

std::vector<TermPageGroup> SearchTermsValues::termPageGroups(const std::vector<TermHit>& hits,
                                                             std::string_view text) {
  // The groups hold pointers into hits, so the caller must keep that vector alive and unchanged
  // for as long as it uses them.
  std::vector<const TermHit*> matching;
  for (const TermHit& hit : hits) {
    if (SearchTerm::sameText(hit.term, text)) {
      matching.push_back(&hit);
    }
  }
  // Grouping below needs equal pages side by side, and the stable sort keeps the hits of one page
  // in their original order. Hits on pages 4, 1, 4 become a group for page 1 with the second hit
  // and one for page 4 with the first and third.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const TermHit* a, const TermHit* b) { return a->pageIndex < b->pageIndex; });
  std::vector<TermPageGroup> groups;
  // The header has no increment because i jumps to the end of each run. The inner loop takes at
  // least the hit at i itself, so every pass moves forward.
  for (std::size_t i = 0; i < matching.size();) {
    std::size_t end = i;
    while (end < matching.size() && matching[end]->pageIndex == matching[i]->pageIndex) {
      ++end;
    }
    groups.push_back(TermPageGroup{
        matching[i]->pageIndex,
        std::vector<const TermHit*>(matching.begin() + static_cast<std::ptrdiff_t>(i),
                                    matching.begin() + static_cast<std::ptrdiff_t>(end))});
    i = end;
  }
  return groups;
}

std::optional<std::string> SearchTermsValues::scanUnavailableReason(bool isRunning,
                                                                    bool hasActiveTerms,
                                                                    bool hasTerms) {
  // The order decides which reason wins: a running job is reported even when no term is on, and
  // "No term is on" appears only if terms exist.
  if (isRunning) {
    return "Processing\u2026 please wait.";
  }
  if (hasActiveTerms) {
    return std::nullopt;
  }
  if (hasTerms) {
    return "No term is on: turn one on to scan.";
  }
  return "No search terms yet: add a term to scan.";
}

std::optional<std::string> SearchTermsValues::scanUnavailableReason(const AppState& state) {
  return scanUnavailableReason(state.isRunning(), !state.activeTerms().empty(),
                               !state.searchTerms().empty());
}

std::string SearchTermsValues::rescanMessage(std::size_t enabledTerms,
                                             std::string_view fileName,
                                             std::size_t hits,
                                             std::size_t pages) {
  auto count = [](std::size_t n) { return NumberText::integer(static_cast<std::int64_t>(n)); };
  // Two terms, three hits and one page in a.pdf give "Last scan: 2 enabled terms in a.pdf, 3
  // matches on 1 page." Without hits the page part is left out and the text ends in "0 matches."
  std::string message = "Last scan: " + count(enabledTerms) + " enabled term" +
                        (enabledTerms == 1 ? "" : "s") + " in " + std::string(fileName) + ", " +
                        count(hits) + " match" + (hits == 1 ? "" : "es");
  if (hits != 0) {
    message += " on " + count(pages) + " page" + (pages == 1 ? "" : "s");
  }
  return message + ".";
}

std::size_t SearchTermsValues::hitPageCount(const std::vector<TermHit>& hits) {
  // The set drops repeated pages, so hits on pages 2, 2 and 5 count as two pages.
  std::set<std::int64_t> pages;
  for (const TermHit& hit : hits) {
    pages.insert(hit.pageIndex);
  }
  return pages.size();
}

}  // namespace velkano
