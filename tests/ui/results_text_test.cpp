// The texts and colours of the results sheet and the notices, as plain values.
#include <limits>

#include <gtest/gtest.h>

#include "ui/notice_text.h"
#include "ui/results_text.h"

namespace velkano {
namespace {

using R = ResultsText;

// Builds the least that the text functions need. Pages are zero-based, as in a real record, and an
// output is included unless the caller declines it.
VerificationRecord record(Outcome outcome, std::vector<std::int64_t> pages, bool output = true) {
  VerificationRecord r;
  r.outcome = outcome;
  r.rule_snapshot.mode = "precision";
  r.rule_snapshot.pages = std::move(pages);
  r.support = Support{SupportMode::precision, "ok", std::nullopt};
  if (output) {
    r.output = FileRecord{"doc_redacted.pdf"};
  }
  return r;
}

// The fixed fractions are chosen to print exactly: 0.125 gives "12.5%" and 0.5 gives "50.0%". The
// box source is left at its default, which the lines below show as "text_layer".
PixelCheckRecord pixel(std::int64_t page, std::string status) {
  PixelCheckRecord check;
  check.page = page;
  check.path = "text_layer+pixel";
  check.status = std::move(status);
  check.detail = "ink_remains";
  check.ink_fraction = 0.125;
  check.changed_fraction = 0.5;
  return check;
}

// Takes the numbers as given, without adding one. The list is sorted and freed of duplicates
// first; then three or more pages in a row fold into a range, while two stay apart as "4, 5".
TEST(ResultsText, PageRangeList) {
  struct Case {
    std::vector<std::int64_t> pages;
    std::string text;
  };
  // The largest page number there is: looking for the page after it by adding one would overflow,
  // so the folding has to cope with a run that ends here.
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  for (const Case& c : std::vector<Case>{
           {{}, "—"},
           {{4}, "4"},
           {{4, 5}, "4, 5"},
           {{4, 5, 6}, "4–6"},
           {{1, 3, 4, 5, 9, 10}, "1, 3–5, 9, 10"},
           {{2, 2}, "2"},
           {{1, 2, 3, 5, 7, 8, 8}, "1–3, 5, 7, 8"},
           {{9, 2, 1}, "1, 2, 9"},
           {{top - 2, top - 1, top}, "9223372036854775805–9223372036854775807"},
       }) {
    EXPECT_EQ(R::pageRangeList(c.pages), c.text);
  }
}

// Strict is a pass by its text but has its own orange, and an uncertain outcome reads "Blocked".
// The four outcomes that aren't passes share red.
TEST(ResultsText, OutcomeBadgesAndColours) {
  struct Case {
    Outcome outcome;
    std::string badge;
    UiColor color;
  };
  for (const Case& c :
       {Case{Outcome::pass, "Pass", UiColor::green},
        Case{Outcome::strict, "Pass · Strict", UiColor::orange},
        Case{Outcome::refuse, "Refused", UiColor::red}, Case{Outcome::fail, "Failed", UiColor::red},
        Case{Outcome::error, "Error", UiColor::red},
        Case{Outcome::uncertain, "Blocked", UiColor::red}}) {
    EXPECT_EQ(R::outcomeBadge(c.outcome), c.badge);
    EXPECT_EQ(R::outcomeColor(c.outcome), c.color);
  }
}

// The summary and the figures are derived separately from the same record, so each case checks
// both. Passed pages need a pass or strict outcome and an output; blocked pages are then taken out
// of that list.
TEST(ResultsText, SummaryLineAndFigures) {
  using F = R::Figure;
  struct Case {
    std::string name;
    VerificationRecord record;
    std::string summary;
    std::vector<F> figures;
  };
  // Two uncertain checks on zero-based page 4 make one blocked page, "5", but two blocked checks.
  // Page 5 passed its check, yet is not listed as passed because no output was written.
  VerificationRecord blocked = record(Outcome::uncertain, {4, 5}, false);
  blocked.pixel_checks = {pixel(4, "uncertain"), pixel(4, "uncertain"), pixel(5, "pass")};
  // A strict run with an output keeps its "all passed" summary here, while the figures move
  // zero-based page 1 from the passed list to the blocked one: "1, 3" and "2".
  VerificationRecord strictBlocked = record(Outcome::strict, {0, 1, 2});
  strictBlocked.pixel_checks = {pixel(1, "uncertain")};
  const std::vector<Case> cases = {
      {"strict with an output",
       record(Outcome::strict, {0, 1, 2}),
       "3 pages checked · all passed.",
       {F{"Pages passed", "1–3", UiColor::green}, F{"Pages blocked", "—", UiColor::secondary},
        F{"Blocked checks", "0", UiColor::secondary}}},
      {"blocked",
       blocked,
       "2 pages checked · 1 blocked · no output was written.",
       {F{"Pages passed", "—", UiColor::secondary}, F{"Pages blocked", "5", UiColor::red},
        F{"Blocked checks", "2", UiColor::red}}},
      {"one page",
       record(Outcome::pass, {6}),
       "1 page checked · all passed.",
       {F{"Pages passed", "7", UiColor::green}, F{"Pages blocked", "—", UiColor::secondary},
        F{"Blocked checks", "0", UiColor::secondary}}},
      {"pass without an output",
       record(Outcome::pass, {0}, false),
       "No output was written.",
       {F{"Pages passed", "—", UiColor::secondary}, F{"Pages blocked", "—", UiColor::secondary},
        F{"Blocked checks", "0", UiColor::secondary}}},
      // A released output of a run that failed verification is never shown as passed.
      {"fail with an output",
       record(Outcome::fail, {0, 1}),
       "2 pages checked · verification failed: see Details.",
       {F{"Pages passed", "—", UiColor::secondary}, F{"Pages blocked", "—", UiColor::secondary},
        F{"Blocked checks", "0", UiColor::secondary}}},
      {"error with an output",
       record(Outcome::error, {3}),
       "1 page checked · verification failed: see Details.",
       {F{"Pages passed", "—", UiColor::secondary}, F{"Pages blocked", "—", UiColor::secondary},
        F{"Blocked checks", "0", UiColor::secondary}}},
      {"refused",
       record(Outcome::refuse, {0}, false),
       "No output was written.",
       {F{"Pages passed", "—", UiColor::secondary}, F{"Pages blocked", "—", UiColor::secondary},
        F{"Blocked checks", "0", UiColor::secondary}}},
      {"strict with a blocked page",
       strictBlocked,
       "3 pages checked · all passed.",
       {F{"Pages passed", "1, 3", UiColor::green}, F{"Pages blocked", "2", UiColor::red},
        F{"Blocked checks", "1", UiColor::red}}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the line number is the same for each pass of the
    // loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(R::summaryLine(c.record), c.summary);
    EXPECT_EQ(R::figures(c.record), c.figures);
  }
}

// The note has two sources: the page checks of the record, or else a list of pages in its
// diagnostics. Without either there is no note at all.
TEST(ResultsText, HiddenLayerNote) {
  VerificationRecord r = record(Outcome::pass, {6});
  EXPECT_EQ(R::hiddenLayerNote(r), std::nullopt);
  // Zero-based page 6 with its last flag set gives "Page 7" and the singular wording.
  r.page_checks = std::vector<PageCheckRecord>{PageCheckRecord{6, {}, {}, false, true}};
  EXPECT_EQ(R::hiddenLayerNote(r),
            "Page 7 is a scan, so the whole hidden OCR text layer was cleared. The exported "
            "file can no longer be searched for text on this page.");
  // Cleared so that the note has to come from the diagnostics below.
  r.page_checks.reset();
  // The entries "x" and the empty one are dropped and the rest is sorted: 3, 1, 2 becomes 1, 2, 3,
  // shown one-based as "2–4" with the plural wording.
  r.diagnostics = std::map<std::string, std::string>{{"text_layer_cleared_pages", "3,x,,1,2"}};
  std::string note = R::hiddenLayerNote(r).value_or("");
  // rfind() with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(note.rfind("Page 2–4 are scans,", 0), 0u) << note;
  EXPECT_TRUE(note.ends_with("on these pages.")) << note;
}

// The label is looked up by the term's identifier, with a fixed phrase when there is none. Each
// count picks its own plural, and zero takes the plural form: "1 character · 0 pages".
TEST(ResultsText, TermRows) {
  const std::map<std::string, std::string> labels = {{"term-1", "Invoice 2041"}};
  EXPECT_EQ(R::termRow(TermRecord{"term-1", 12, 3}, labels),
            "term-1 — Invoice 2041 · 12 characters · 3 pages");
  EXPECT_EQ(R::termRow(TermRecord{"term-2", 14, 1}, labels),
            "term-2 — term text not stored · 14 characters · 1 page");
  EXPECT_EQ(R::termRow(TermRecord{"term-3", 1, 0}, {}),
            "term-3 — term text not stored · 1 character · 0 pages");
}

// The summary joins only the parts that have something to say, so each step below adds or removes
// one source and compares the whole line.
TEST(ResultsText, DetailsSummaryAndReason) {
  VerificationRecord r = record(Outcome::pass, {0});
  r.rule_snapshot.hit_count = 4;
  EXPECT_EQ(R::detailsSummary(r), "Mode precision  ·  Redacted 4  ·  doc_redacted.pdf");
  r.diagnostics =
      std::map<std::string, std::string>{{"region_count", "2"}, {"image_redacted", "0"}};
  // The residual comes from the first check named "A", here 0. The 7 of "B" and the 9 of the
  // second "A" must not show up. An image count of "0" is left out, but a residual of 0 is shown.
  r.checks = {CheckResult{"B", "pass", 7, std::nullopt}, CheckResult{"A", "pass", 0, std::nullopt},
              CheckResult{"A", "pass", 9, std::nullopt}};
  EXPECT_EQ(R::detailsSummary(r),
            "Mode precision  ·  Redacted 4  ·  2 selections  ·  Residual 0  ·  doc_redacted.pdf");
  (*r.diagnostics)["image_redacted"] = "3";
  r.output.reset();
  // A check "A" without a count gives no residual part, unlike one that counted 0.
  r.checks = {CheckResult{"A", "pass", std::nullopt, std::nullopt}};
  EXPECT_EQ(R::detailsSummary(r),
            "Mode precision  ·  Redacted 4  ·  2 selections  ·  3 images  ·  No output generated");
  // One of each reads singular.
  (*r.diagnostics)["region_count"] = "1";
  (*r.diagnostics)["image_redacted"] = "1";
  EXPECT_EQ(R::detailsSummary(r),
            "Mode precision  ·  Redacted 4  ·  1 selection  ·  1 image  ·  No output generated");

  EXPECT_EQ(R::reasonLine(Support{SupportMode::precision, "ok", std::nullopt}), "Reason ok");
  // An empty detail counts as none, so no separator is left hanging at the end.
  EXPECT_EQ(R::reasonLine(Support{SupportMode::precision, "ok", ""}), "Reason ok");
  EXPECT_EQ(R::reasonLine(Support{SupportMode::strictOnly, "ocr_pixel_uncertain",
                                  "Pixel removal could not be proven on page 2."}),
            "Reason ocr_pixel_uncertain · Pixel removal could not be proven on page 2.");
}

// The status is matched exactly, case included: "PASS" is unknown and gets the neutral look of
// "not_run", so an unexpected value can't appear as a green pass.
TEST(ResultsText, CheckSymbolsAndColours) {
  using L = R::CheckLook;
  EXPECT_EQ(R::checkLook("pass"), (L{"checkmark.circle.fill", UiColor::green}));
  EXPECT_EQ(R::checkLook("fail"), (L{"xmark.circle.fill", UiColor::red}));
  EXPECT_EQ(R::checkLook("uncertain"), (L{"questionmark.circle.fill", UiColor::red}));
  EXPECT_EQ(R::checkLook("not_applicable"), (L{"minus.circle", UiColor::secondary}));
  EXPECT_EQ(R::checkLook("not_run"), (L{"circle.dashed", UiColor::secondary}));
  EXPECT_EQ(R::checkLook("PASS"), (L{"circle.dashed", UiColor::secondary}));
  // Each symbol must have a theme icon name on this platform, or its check would have no icon to
  // show.
  for (const char* status : {"pass", "fail", "uncertain", "not_applicable", "not_run"}) {
    EXPECT_FALSE(UiStyle::themeName(R::checkLook(status).symbol).empty()) << status;
  }
}

// The page is read from the "page=" entry of the region diagnostic. If that gives no integer, the
// first page of the rule is used, and with no rule pages there is no jump.
TEST(ResultsText, PageOfAFailedCheck) {
  struct Case {
    std::optional<std::string> region;
    std::vector<std::int64_t> rulePages;
    std::optional<std::int64_t> page;
    std::string title;
  };
  // The first "page=" decides: in "page=abc page=9" the 9 is not tried and rule page 5 is used. A
  // blank before the digits fails in the same way. Page 0 is a valid result and not a sign of a
  // missing one.
  for (const Case& c : std::vector<Case>{
           {"page=12 x=0.0500 y=0.7500 w=0.9000 h=0.1250 shape=polygon", {3}, 12, "Go to page 13"},
           {std::nullopt, {3, 7}, 3, "Go to page 4"},
           {"x=0.1 y=0.2", {3, 7}, 3, "Go to page 4"},
           {"page= 4", {5}, 5, "Go to page 6"},
           {"page=abc page=9", {5}, 5, "Go to page 6"},
           // Digits beyond 64 bits read as no integer.
           {"page=99999999999999999999 x=0", {1}, 1, "Go to page 2"},
           {"page=0", {}, 0, "Go to page 1"},
           {std::nullopt, {}, std::nullopt, ""},
           {"page=", {}, std::nullopt, ""},
       }) {
    SCOPED_TRACE(c.region.value_or("(none)"));
    VerificationRecord r = record(Outcome::fail, c.rulePages);
    if (c.region) {
      r.diagnostics = std::map<std::string, std::string>{{"region_0", *c.region}};
    }
    std::optional<std::int64_t> page = R::checkJumpPage(r);
    EXPECT_EQ(page, c.page);
    // There is a title only where there is a page, so the cases without one leave it empty.
    if (page) {
      EXPECT_EQ(R::goToPageTitle(*page), c.title);
    }
  }
}

// A line starts with the one-based page, so page 1 gives "P2". The candidate part comes last and
// appears only when a candidate was found.
TEST(ResultsText, PixelCheckLines) {
  PixelCheckRecord found = pixel(1, "pass");
  found.candidate_found = true;
  EXPECT_EQ(R::pixelCheckLine(found),
            "P2 · text_layer+pixel · pass · ink_remains · ink 12.5% · changed 50.0% · box source "
            "text_layer · candidate found (not applied)");
  EXPECT_EQ(R::pixelCheckColor(found), UiColor::secondary);

  // Both flags are set, and the accepted wording replaces the "not applied" one instead of adding
  // to it. The fraction 0.0234 is rounded to one decimal, "2.3%".
  PixelCheckRecord accepted = pixel(0, "uncertain");
  accepted.candidate_found = true;
  accepted.candidate_accepted = true;
  accepted.box_source = "user_region";
  accepted.ink_fraction = 0.0234;
  EXPECT_EQ(R::pixelCheckLine(accepted),
            "P1 · text_layer+pixel · uncertain · ink_remains · ink 2.3% · changed 50.0% · box "
            "source user_region · candidate accepted");
  // The colour follows the status alone: an accepted candidate doesn't soften an uncertain check.
  EXPECT_EQ(R::pixelCheckColor(accepted), UiColor::red);

  PixelCheckRecord plain = pixel(4, "uncertain");
  EXPECT_TRUE(R::pixelCheckLine(plain).ends_with("· box source text_layer"));
}

// The argument is the present state and the text tells what a click will do, so open details get
// "Collapses".
TEST(ResultsText, DetailsHint) {
  EXPECT_EQ(R::detailsHint(true), "Collapses the verification details.");
  EXPECT_EQ(R::detailsHint(false), "Expands the verification details.");
}

// The text is put in capitals whatever the action, but the colour needs an exact match: "Refuse"
// reads "REFUSE" and still gets the default blue. An empty action gives an empty badge.
TEST(NoticeText, BadgeTextAndColour) {
  struct Case {
    std::string action;
    std::string text;
    UiColor color;
  };
  for (const Case& c :
       {Case{"proceed", "PROCEED", UiColor::blue}, Case{"strict", "STRICT", UiColor::orange},
        Case{"refuse", "REFUSE", UiColor::red}, Case{"Refuse", "REFUSE", UiColor::blue},
        Case{"", "", UiColor::blue}}) {
    EXPECT_EQ(NoticeText::badgeText(c.action), c.text);
    EXPECT_EQ(NoticeText::badgeColor(c.action), c.color);
  }
}

}  // namespace
}  // namespace velkano
