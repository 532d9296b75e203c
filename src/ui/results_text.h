#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/verification_record.h"
#include "ui/ui_style.h"

namespace velkano {

// The texts and colours the "Verification results" sheet derives from a record, as plain
// values (the widgets only lay them out). Pages are 0-based in the record and 1-based in
// every text.
struct ResultsText {
  // One labelled figure of the results group: "Pages passed", "Pages blocked", "Blocked checks".
  struct Figure {
    std::string label;
    std::string value;
    UiColor color = UiColor::secondary;
    friend bool operator==(const Figure&, const Figure&) = default;
  };
  // A check status's symbol name and the colour of its symbol and status text.
  struct CheckLook {
    std::string_view symbol;
    UiColor color = UiColor::secondary;
    friend bool operator==(const CheckLook&, const CheckLook&) = default;
  };

  // 1-based pages as runs: duplicates dropped, ascending, "7–9" for three or more neighbours,
  // "4, 5" for two, runs joined with ", "; "—" for none.
  static std::string pageRangeList(std::vector<std::int64_t> pages);
  // A 0-based page as shown (plus 1; the largest value stays as it is).
  static std::int64_t shownPage(std::int64_t page);

  // The rule pages plus 1, ascending, duplicates kept.
  static std::vector<std::int64_t> rulePages(const VerificationRecord& record);
  // The distinct pages (plus 1) of the uncertain pixel checks, ascending.
  static std::vector<std::int64_t> blockedPages(const VerificationRecord& record);
  static std::int64_t blockedCheckCount(const VerificationRecord& record);
  // The rule pages that are not blocked, for a released output that passed (outcome pass or
  // strict); empty otherwise.
  static std::vector<std::int64_t> passedPages(const VerificationRecord& record);
  static bool passed(const VerificationRecord& record);

  static std::string outcomeBadge(Outcome outcome);
  static UiColor outcomeColor(Outcome outcome);
  static std::string summaryLine(const VerificationRecord& record);
  static std::vector<Figure> figures(const VerificationRecord& record);
  // "Page 7 is a scan, so ..." for the pages whose hidden text layer was cleared; none when
  // no page was.
  static std::optional<std::string> hiddenLayerNote(const VerificationRecord& record);
  // "term-2 — <label> · 14 characters · 1 page".
  static std::string termRow(const TermRecord& term,
                             const std::map<std::string, std::string>& labels);
  // "Mode …  ·  Redacted …  ·  …".
  static std::string detailsSummary(const VerificationRecord& record);
  static std::string reasonLine(const Support& support);
  static CheckLook checkLook(std::string_view status);
  // The page (0-based) every failed check of the record offers to go to: the digits after the
  // first "page=" of diagnostics "region_0", else the first rule page; none without either.
  static std::optional<std::int64_t> checkJumpPage(const VerificationRecord& record);
  // "Go to page 13" for the 0-based page 12.
  static std::string goToPageTitle(std::int64_t page);
  // "P2 · text_layer+pixel · uncertain · … · box source text_layer · …".
  static std::string pixelCheckLine(const PixelCheckRecord& check);
  static UiColor pixelCheckColor(const PixelCheckRecord& check);
  // The accessibility hint of the "Details" toggle.
  static std::string detailsHint(bool expanded);
};

}  // namespace velkano
