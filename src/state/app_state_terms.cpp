// Term editing, hit selection, page jumps and reveals.

#include <algorithm>
#include <charconv>
#include <memory>

#include "pdf/utf8.h"
#include "state/app_state.h"

namespace velkano {

namespace {

// Edits the list of search terms and the set of selected hits, and passes pages and files on to
// the viewer and the file manager. Term edits go through searchTerms.modify and are followed by a
// scan: at once for adding and switching, scheduled for renaming and removing, none for a new
// blank row. Terms are matched by SearchTerm::sameText rather than by bytes, so equivalent
// spellings count as one term in the list and in the hit groups. Reveals end in showInFileManager,
// which exportReceipt uses as well.
std::string inQuotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

// The text is trimmed first, so white space alone adds nothing. A term already listed is reported
// even when it is switched off, and it stays off.
void AppState::addTerm(std::string_view text) {
  std::string t = SearchTerm::trimmedText(text);
  if (t.empty()) {
    return;
  }
  for (const SearchTerm& term : searchTerms()) {
    if (SearchTerm::sameText(term.text, t)) {
      status = inQuotes(t) + " is already a search term.";
      return;
    }
  }
  SearchTerm added{services_.uuids.next(), t, true};
  searchTerms.modify([&](std::vector<SearchTerm>& terms) { terms.push_back(added); });
  rescan(true, t);
  status = "Added " + inQuotes(t) + " to search terms.";
}

// The index holds only until the list next changes, so callers look it up and use it without a
// modify in between.
std::optional<std::size_t> AppState::termIndex(const UUID& id) const {
  const std::vector<SearchTerm>& terms = searchTerms();
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].id == id) {
      return i;
    }
  }
  return std::nullopt;
}

void AppState::renameTerm(const UUID& id, std::string text) {
  // White space alone is no term text: the term becomes the empty row being typed, which no
  // scan, count or save takes. An equivalent spelling is the same text.
  if (SearchTerm::isBlank(text)) {
    text.clear();
  }
  std::optional<std::size_t> index = termIndex(id);
  // When the text counts as the same, the stored spelling stays and no scan is scheduled.
  if (!index || SearchTerm::sameText(searchTerms()[*index].text, text)) {
    return;
  }
  searchTerms.modify([&](std::vector<SearchTerm>& list) { list[*index].text = std::move(text); });
  scheduleRescan();
}

void AppState::addBlankTerm() {
  SearchTerm blank{services_.uuids.next(), "", true};
  searchTerms.modify([&](std::vector<SearchTerm>& terms) { terms.push_back(blank); });
}

void AppState::removeTerm(const UUID& id) {
  searchTerms.modify([&](std::vector<SearchTerm>& terms) {
    std::erase_if(terms, [&](const SearchTerm& term) { return term.id == id; });
  });
  scheduleRescan();
}

void AppState::setTermEnabled(const UUID& id, bool enabled) {
  std::optional<std::size_t> index = termIndex(id);
  if (!index || searchTerms()[*index].enabled == enabled) {
    return;
  }
  // A copy, because the text is still needed after modify and rescan, when a reference into the
  // list might no longer hold.
  std::string text = searchTerms()[*index].text;
  searchTerms.modify([&](std::vector<SearchTerm>& list) { list[*index].enabled = enabled; });
  if (enabled) {
    rescan(true, text);
    status = inQuotes(text) + " is on and will be scanned.";
    return;
  }
  rescan(true, std::nullopt);
  std::int64_t n = matchCount(text);
  // A 64-bit integer takes at most 20 characters with its sign, so 24 are enough and to_chars
  // can't fail. A count of 1 reads "1 match", 0 reads "0 matches".
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  status = inQuotes(text) + " is off: " + std::string(digits, end) +
           (n == 1 ? " match" : " matches") +
           " kept in the list; it is skipped by scans and exports.";
}

void AppState::setAllTermsEnabled(bool enabled) {
  const std::vector<SearchTerm>& terms = searchTerms();
  // An empty list has no differing term, so it returns here without a scan or a message.
  bool differs = std::any_of(terms.begin(), terms.end(),
                             [&](const SearchTerm& term) { return term.enabled != enabled; });
  if (!differs) {
    return;
  }
  // All flags change within one modify and one scan follows, instead of a scan for each term.
  searchTerms.modify([&](std::vector<SearchTerm>& list) {
    for (SearchTerm& term : list) {
      term.enabled = enabled;
    }
  });
  rescan();
  status = enabled ? "All search terms are on."
                   : "All search terms are off: only regions will be exported.";
}

bool AppState::allTermsDisabled() const {
  const std::vector<SearchTerm>& terms = searchTerms();
  // none_of is true for an empty list, so the first test keeps "no terms" from counting as "all
  // off".
  return !terms.empty() &&
         std::none_of(terms.begin(), terms.end(), [](const SearchTerm& t) { return t.enabled; });
}

std::vector<UUID> AppState::groupIDs(std::string_view term, std::int64_t page) const {
  std::vector<UUID> ids;
  for (const TermHit& hit : termHits()) {
    if (hit.pageIndex == page && SearchTerm::sameText(hit.term, term)) {
      ids.push_back(hit.id);
    }
  }
  return ids;
}

bool AppState::allHitsSelected(std::string_view term, std::int64_t page) const {
  std::vector<UUID> ids = groupIDs(term, page);
  // all_of is true for an empty group, so a term without hits on the page would otherwise show as
  // fully selected.
  return !ids.empty() && std::all_of(ids.begin(), ids.end(),
                                     [&](const UUID& id) { return selectedHitIDs().contains(id); });
}

void AppState::setHitsSelected(std::string_view term, std::int64_t page, bool selected) {
  std::vector<UUID> ids = groupIDs(term, page);
  if (ids.empty()) {
    return;
  }
  // The whole group changes in one modify. Inserting an id already present or erasing a missing
  // one does nothing, so a partly selected group needs no special case.
  selectedHitIDs.modify([&](std::set<UUID>& set) {
    for (const UUID& id : ids) {
      if (selected) {
        set.insert(id);
      } else {
        set.erase(id);
      }
    }
  });
}

void AppState::requestJump(std::int64_t page) {
  jumpRequest = page;
}

void AppState::revealOutput() {
  revealInFileManager(outputURL());
}

void AppState::revealRecord() {
  revealInFileManager(recordURL());
}

void AppState::revealInFileManager(const std::optional<Path>& location) {
  if (location) {
    showInFileManager(*location, "");
  }
}

void AppState::showInFileManager(const Path& file, std::string statusBefore) {
  // The file manager is asked away from the main queue (it may take seconds to answer, or
  // never start); only a failure is reported.
  auto opened = std::make_shared<bool>(false);
  FileBrowser& browser = services_.fileBrowser;
  services_.runner.start([&browser, file, opened] { *opened = browser.show(file); },
                         [this, file, opened, statusBefore = std::move(statusBefore)] {
                           if (*opened) {
                             return;
                           }
                           // The earlier status is put in front, as in "Verification receipt
                           // exported: a.pdf. No file manager opened to show a.pdf; ...". With an
                           // empty statusBefore the message starts directly, without a leading
                           // space.
                           status = (statusBefore.empty() ? "" : statusBefore + " ") +
                                    "No file manager opened to show " + file.filename().string() +
                                    "; it is in " + file.parent_path().string() + ".";
                         });
}

}  // namespace velkano
