/*
 * Turns a verification record into the texts, page lists, symbols and colours of the results view.
 * The functions hold no state. Records count pages from 0 and the reader sees them from 1:
 * rulePages() and blockedPages() already return shown numbers, and pageRangeList() prints what it
 * is given, so a page must pass through shownPage() exactly once. The pass figures and the summary
 * line both rest on passed(), which keeps them from disagreeing about a run.
 */
#include "ui/results_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <system_error>

#include "platform/number_text.h"
#include "record/receipt_writer.h"
#include "record/record_text.h"

namespace velkano {

namespace {

std::string integer(std::int64_t n) {
  return NumberText::integer(n);
}

// A fraction of 0.256 reads "25.6%".
std::string percent(double fraction) {
  return NumberText::fixed(fraction * 100, 1) + "%";
}

// "N page" or "N pages".
std::string pagesChecked(std::size_t count) {
  return integer(static_cast<std::int64_t>(count)) + (count == 1 ? " page" : " pages") +
         " checked · ";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  return RecordText::joined(items, separator, [](const std::string& item) { return item; });
}

// The one test of what counts as blocked, shared by the page list and the check count.
bool uncertain(const PixelCheckRecord& check) {
  return check.status == "uncertain";
}

}  // namespace

// The largest value is returned as it is, since adding one to it would overflow.
std::int64_t ResultsText::shownPage(std::int64_t page) {
  return page < std::numeric_limits<std::int64_t>::max() ? page + 1 : page;
}

// Takes its own copy because it sorts and removes duplicates. The pages 9, 1, 3, 2, 3, 5, 8 become
// "1–3, 5, 8, 9": a dash needs three pages in a row, and two neighbours are listed singly. An
// empty list gives a dash alone.
std::string ResultsText::pageRangeList(std::vector<std::int64_t> pages) {
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.empty()) {
    return "—";
  }
  std::vector<std::string> runs;
  std::size_t start = 0;
  while (start < pages.size()) {
    std::size_t end = start;
    while (end + 1 < pages.size() && pages[end] < std::numeric_limits<std::int64_t>::max() &&
           pages[end + 1] == pages[end] + 1) {
      ++end;
    }
    const std::size_t length = end - start + 1;
    if (length == 1) {
      runs.push_back(integer(pages[start]));
    } else if (length == 2) {
      runs.push_back(integer(pages[start]) + ", " + integer(pages[end]));
    } else {
      runs.push_back(integer(pages[start]) + "–" + integer(pages[end]));
    }
    // Each run begins just after the previous one ends, so every page lands in exactly one run.
    start = end + 1;
  }
  return joined(runs, ", ");
}

// Duplicates in the rule's list are kept here; pageRangeList() drops them when the list is
// printed.
std::vector<std::int64_t> ResultsText::rulePages(const VerificationRecord& record) {
  std::vector<std::int64_t> pages;
  for (std::int64_t page : record.rule_snapshot.pages) {
    pages.push_back(shownPage(page));
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The set gives each page once and in rising order, and passedPages() needs that order for its
// binary search.
std::vector<std::int64_t> ResultsText::blockedPages(const VerificationRecord& record) {
  std::set<std::int64_t> pages;
  if (record.pixel_checks) {
    for (const PixelCheckRecord& check : *record.pixel_checks) {
      if (uncertain(check)) {
        pages.insert(shownPage(check.page));
      }
    }
  }
  return {pages.begin(), pages.end()};
}

// Counts checks, not pages: two uncertain checks on one page make one blocked page but two blocked
// checks.
std::int64_t ResultsText::blockedCheckCount(const VerificationRecord& record) {
  if (!record.pixel_checks) {
    return 0;
  }
  return static_cast<std::int64_t>(
      std::count_if(record.pixel_checks->begin(), record.pixel_checks->end(), uncertain));
}

// The outcome alone is not enough: a run with no output has not passed, whatever its outcome says.
bool ResultsText::passed(const VerificationRecord& record) {
  return record.output && (record.outcome == Outcome::pass || record.outcome == Outcome::strict);
}

// A run that did not pass has no passed pages at all, not even those without a blocked check.
// Otherwise, rule pages 0, 1 and 2 with an uncertain check on 1 give 1 and 3, both lists being in
// shown numbers.
std::vector<std::int64_t> ResultsText::passedPages(const VerificationRecord& record) {
  if (!passed(record)) {
    return {};
  }
  std::vector<std::int64_t> blocked = blockedPages(record);
  std::vector<std::int64_t> pages;
  for (std::int64_t page : rulePages(record)) {
    if (!std::binary_search(blocked.begin(), blocked.end(), page)) {
      pages.push_back(page);
    }
  }
  return pages;
}

std::string ResultsText::outcomeBadge(Outcome outcome) {
  switch (outcome) {
    case Outcome::pass:
      return "Pass";
    case Outcome::strict:
      return "Pass · Strict";
    case Outcome::refuse:
      return "Refused";
    case Outcome::fail:
      return "Failed";
    case Outcome::error:
      return "Error";
    case Outcome::uncertain:
      return "Blocked";
  }
  // Reached only by a value outside the enumeration.
  return "Error";
}

// A strict pass is set apart in orange; whatever is neither pass nor strict is red.
UiColor ResultsText::outcomeColor(Outcome outcome) {
  switch (outcome) {
    case Outcome::pass:
      return UiColor::green;
    case Outcome::strict:
      return UiColor::orange;
    default:
      return UiColor::red;
  }
}

std::string ResultsText::summaryLine(const VerificationRecord& record) {
  const std::size_t checked = record.rule_snapshot.pages.size();
  // Tested before the output, because an uncertain run without one would otherwise get the plainer
  // line below and lose its count: "3 pages checked · 1 blocked · no output was written."
  if (record.outcome == Outcome::uncertain) {
    return pagesChecked(checked) + integer(static_cast<std::int64_t>(blockedPages(record).size())) +
           " blocked · no output was written.";
  }
  if (!record.output) {
    return "No output was written.";
  }
  // A released output of a run that did not pass (a leak in a kept container, a changed
  // unmarked page) is never reported as passed.
  return pagesChecked(checked) +
         (passed(record) ? "all passed." : "verification failed: see Details.");
}

// An empty page list shows as a dash in the secondary colour, so green and red appear only where
// there is something to report.
std::vector<ResultsText::Figure> ResultsText::figures(const VerificationRecord& record) {
  std::vector<std::int64_t> passedList = passedPages(record);
  std::vector<std::int64_t> blockedList = blockedPages(record);
  std::int64_t blockedChecks = blockedCheckCount(record);
  return {
      {"Pages passed", pageRangeList(passedList),
       passedList.empty() ? UiColor::secondary : UiColor::green},
      {"Pages blocked", pageRangeList(blockedList),
       blockedList.empty() ? UiColor::secondary : UiColor::red},
      {"Blocked checks", integer(blockedChecks),
       blockedChecks > 0 ? UiColor::red : UiColor::secondary},
  };
}

// Returns nothing when no page was cleared. Cleared pages 0, 1 and 2 read "Page 1–3 are scans";
// the word "Page" stays singular, and only the verb and the closing words follow the count.
std::optional<std::string> ResultsText::hiddenLayerNote(const VerificationRecord& record) {
  std::vector<std::int64_t> cleared = ReceiptWriter::textLayerClearedPages(record);
  if (cleared.empty()) {
    return std::nullopt;
  }
  std::vector<std::int64_t> shown;
  for (std::int64_t page : cleared) {
    shown.push_back(shownPage(page));
  }
  const bool one = cleared.size() == 1;
  return "Page " + pageRangeList(shown) + " " + (one ? "is a scan" : "are scans") +
         ", so the whole hidden OCR text layer was cleared. The exported file can no longer be "
         "searched for text on " +
         (one ? "this page" : "these pages") + ".";
}

// The record's term supplies only an id and counts; the wording comes from the labels passed in,
// and an id without a label gets the fallback text.
std::string ResultsText::termRow(const TermRecord& term,
                                 const std::map<std::string, std::string>& labels) {
  auto label = labels.find(term.id);
  return term.id + " — " + (label != labels.end() ? label->second : "term text not stored") +
         " · " + integer(term.characters) +
         (term.characters == 1 ? " character · " : " characters · ") + integer(term.pages) +
         (term.pages == 1 ? " page" : " pages");
}

// Parts without data are left out, while mode, redaction count and the output's name or its
// absence are always there.
std::string ResultsText::detailsSummary(const VerificationRecord& record) {
  std::vector<std::string> items;
  items.push_back("Mode " + record.rule_snapshot.mode);
  items.push_back("Redacted " + integer(record.rule_snapshot.hit_count));
  if (record.diagnostics && !record.diagnostics->empty()) {
    const std::map<std::string, std::string>& diagnostics = *record.diagnostics;
    // Diagnostics are stored as text, so the counts are compared as strings. A region count of "0"
    // is still listed, whereas an image count of "0" is not.
    if (auto regions = diagnostics.find("region_count"); regions != diagnostics.end()) {
      items.push_back(regions->second + (regions->second == "1" ? " selection" : " selections"));
    }
    if (auto images = diagnostics.find("image_redacted");
        images != diagnostics.end() && images->second != "0") {
      items.push_back(images->second + (images->second == "1" ? " image" : " images"));
    }
  }
  // The residual figure is the count of the check with id "A", and is missing when that check is
  // absent or has no count.
  auto recheck = std::find_if(record.checks.begin(), record.checks.end(),
                              [](const CheckResult& check) { return check.id == "A"; });
  if (recheck != record.checks.end() && recheck->count) {
    items.push_back("Residual " + integer(*recheck->count));
  }
  items.push_back(record.output ? record.output->name : std::string("No output generated"));
  return joined(items, "  ·  ");
}

std::string ResultsText::reasonLine(const Support& support) {
  std::string line = "Reason " + support.reason_code;
  if (support.reason_detail && !support.reason_detail->empty()) {
    line += " · " + *support.reason_detail;
  }
  return line;
}

// A status not named here gets the dashed circle in the secondary colour, so it looks neither
// passed nor failed.
ResultsText::CheckLook ResultsText::checkLook(std::string_view status) {
  if (status == "pass") {
    return {"checkmark.circle.fill", UiColor::green};
  }
  if (status == "fail") {
    return {"xmark.circle.fill", UiColor::red};
  }
  if (status == "uncertain") {
    return {"questionmark.circle.fill", UiColor::red};
  }
  if (status == "not_applicable") {
    return {"minus.circle", UiColor::secondary};
  }
  return {"circle.dashed", UiColor::secondary};
}

// Prefers the page named in the first region's diagnostics and falls back to the first rule page
// in the record's own order. The result counts from 0; goToPageTitle() adds the one.
std::optional<std::int64_t> ResultsText::checkJumpPage(const VerificationRecord& record) {
  if (record.diagnostics) {
    auto region = record.diagnostics->find("region_0");
    if (region != record.diagnostics->end()) {
      std::string_view value = region->second;
      std::size_t at = value.find("page=");
      if (at != std::string_view::npos) {
        // Skips the five characters of "page=" and reads the digits that follow: "page=12 x" gives
        // 12, while "page=-1" has no leading digit and falls through to the rule pages.
        std::string_view rest = value.substr(at + 5);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
          ++digits;
        }
        std::int64_t page = 0;
        // Out of range reads as no integer, like a missing one.
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, page);
        if (digits > 0 && ec == std::errc() && end == rest.data() + digits) {
          return page;
        }
      }
    }
  }
  if (!record.rule_snapshot.pages.empty()) {
    return record.rule_snapshot.pages.front();
  }
  return std::nullopt;
}

std::string ResultsText::goToPageTitle(std::int64_t page) {
  return "Go to page " + integer(shownPage(page));
}

// A check without a box source is shown as "text_layer".
std::string ResultsText::pixelCheckLine(const PixelCheckRecord& check) {
  std::vector<std::string> parts = {
      "P" + integer(shownPage(check.page)),
      check.path,
      check.status,
      check.detail,
      "ink " + percent(check.ink_fraction),
      "changed " + percent(check.changed_fraction),
      "box source " + check.box_source.value_or("text_layer"),
  };
  // Acceptance is tested first, so a candidate both found and accepted is listed once, as
  // accepted.
  if (check.candidate_accepted.value_or(false)) {
    parts.push_back("candidate accepted");
  } else if (check.candidate_found.value_or(false)) {
    parts.push_back("candidate found (not applied)");
  }
  return joined(parts, " · ");
}

// Any status other than "pass" is red, including ones that checkLook() would show in the secondary
// colour.
UiColor ResultsText::pixelCheckColor(const PixelCheckRecord& check) {
  return check.status == "pass" ? UiColor::secondary : UiColor::red;
}

std::string ResultsText::detailsHint(bool expanded) {
  return expanded ? "Collapses the verification details." : "Expands the verification details.";
}

}  // namespace velkano
