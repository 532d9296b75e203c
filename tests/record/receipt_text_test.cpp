/*
 * Checks the plain-text summary of a record. Whole summaries are compared with golden files first;
 * then a table changes the refused sample one case at a time and looks at a single line of the
 * result. Further tests cover the small formatting functions and run the file name from the
 * "Recompute: " line through bash. Much of this is about values taken from a record: they must not
 * start a new line, reveal a search term or run a command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "model/sample_records.h"
#include "record/receipt_writer.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;

// Splits at line feeds alone, so a carriage return stays inside its line, and a text that ends in
// a line feed gives an empty last element.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    // When no line feed is left, `end` is npos and the length is huge; `substr` cuts it off at the
    // end of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) {
      return out;
    }
    start = end + 1;
  }
}

// The line that starts with `prefix`, or "" when there is none.
std::string lineStarting(const std::string& text, std::string_view prefix) {
  for (const std::string& line : lines(text)) {
    // `rfind` from position 0 can match only at the start, so this is a prefix test.
    if (line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return "";
}

bool hasLineStarting(const std::string& text, std::string_view prefix) {
  return !lineStarting(text, prefix).empty();
}

// The base for the pixel check cases. The stored page 2 is printed as page 3, and 0.421 as 0.4210.
// No candidate is set here; the cases add what they need.
PixelCheckRecord pixelCheck() {
  PixelCheckRecord check;
  check.page = 2;
  check.path = "text_layer+pixel";
  check.status = "pass";
  check.ink_fraction = 0;
  check.changed_fraction = 0.421;
  check.detail = "ink_pixels_changed";
  return check;
}

TEST(SummaryText, GoldenSummariesOfTheFixtureRecords) {
  struct Golden {
    const char* name;
    VerificationRecord (*make)();
  };
  const Golden goldens[] = {{"combined", samples::combined},
                            {"refused", samples::refused},
                            {"regions_only", samples::regionsOnly},
                            {"withheld", samples::withheld}};
  for (const Golden& g : goldens) {
    const auto file = std::filesystem::path(VELKANO_TEST_FIXTURES) / "record" /
                      (std::string(g.name) + ".summary.txt");
    // The golden files end in a line feed and the summary does not, so one is added before
    // comparing.
    EXPECT_EQ(ReceiptWriter::summaryText(g.make()) + "\n", readFile(file)) << g.name;
  }
}

TEST(SummaryText, EdgeCases) {
  struct Case {
    const char* what;
    std::function<void(VerificationRecord&)> change;
    const char* prefix;    // the line to look at
    const char* expected;  // its text; "" when the line must be absent
  };
  const Case cases[] = {
      {"refused output", [](VerificationRecord&) {},
       "Output: ", "Output: none (processing was refused)"},
      {"refused has no digest line", [](VerificationRecord&) {}, "Output SHA-256: ", ""},
      {"refused has no recompute line", [](VerificationRecord&) {}, "Recompute: ", ""},
      {"uncertain without output", [](VerificationRecord& r) { r.outcome = Outcome::uncertain; },
       "Output: ", "Output: none (withheld: pixel removal uncertain)"},
      {"empty checks", [](VerificationRecord& r) { r.checks.clear(); }, "Checks:", "Checks: "},
      {"rule pages as stored",
       [](VerificationRecord& r) {
         // Rule pages are printed as stored, counted from 0, unlike the page numbers in the page
         // and pixel check lines.
         r.rule_snapshot.pages = {0, 2};
       },
       "Rules: ", "Rules: hit_count=0  pages=0,2"},
      {"pixel check with every box",
       [](VerificationRecord& r) {
         PixelCheckRecord c = pixelCheck();
         c.candidate_found = true;
         c.candidate_accepted = true;
         c.candidate_box = RecordBox{10, 20, 30, 8};
         c.hit_box_before = RecordBox{9.5, 19.5, 31, 9};
         c.hit_box_after = RecordBox{10, 20, 30, 8};
         r.pixel_checks = std::vector<PixelCheckRecord>{c};
       },
       "Pixel check ",
       "Pixel check page 3: text_layer+pixel pass ink=0.0000 changed=0.4210 ink_pixels_changed "
       "candidate=ink_search candidate_box(x=10.0 y=20.0 w=30.0 h=8.0) accepted=yes "
       "before(x=9.5 y=19.5 w=31.0 h=9.0) after(x=10.0 y=20.0 w=30.0 h=8.0)"},
      {"pixel check ink remains",
       [](VerificationRecord& r) {
         PixelCheckRecord c = pixelCheck();
         c.page = 0;
         // With this status a missing candidate is not mentioned at all, while the uncertain case
         // below must print "candidate=none".
         c.status = "ink_remains";
         c.candidate_found = false;
         r.pixel_checks = std::vector<PixelCheckRecord>{c};
       },
       "Pixel check ",
       "Pixel check page 1: text_layer+pixel ink_remains ink=0.0000 changed=0.4210 "
       "ink_pixels_changed"},
      {"pixel check uncertain",
       [](VerificationRecord& r) {
         PixelCheckRecord c = pixelCheck();
         c.status = "uncertain";
         r.pixel_checks = std::vector<PixelCheckRecord>{c};
       },
       "Pixel check ",
       "Pixel check page 3: text_layer+pixel uncertain ink=0.0000 changed=0.4210 "
       "ink_pixels_changed candidate=none"},
      {"candidate without acceptance",
       [](VerificationRecord& r) {
         PixelCheckRecord c = pixelCheck();
         // Neither acceptance nor a box is set, so the line ends at "accepted=no" with no
         // coordinates.
         c.candidate_found = true;
         r.pixel_checks = std::vector<PixelCheckRecord>{c};
       },
       "Pixel check ",
       "Pixel check page 3: text_layer+pixel pass ink=0.0000 changed=0.4210 ink_pixels_changed "
       "candidate=ink_search accepted=no"},
      {"term rule with a text id",
       [](VerificationRecord& r) {
         // The id is not "term-" followed by digits and could be the searched text itself, so the
         // summary must not show it.
         r.rule_snapshot.rules = {Rule{"Invoice 2023", "search_term", {}, 2}};
       },
       "- ", "- term (legacy id withheld) [search_term] hits=2"},
      {"term rule with an id",
       [](VerificationRecord& r) {
         r.rule_snapshot.rules = {Rule{"term-12", "search_term", {}, 2}};
       },
       "- ", "- term-12 [search_term] hits=2"},
      {"region rule as stored",
       [](VerificationRecord& r) {
         // An id of the same form is printed unchanged here, because the withholding applies to
         // term rules.
         r.rule_snapshot.rules = {Rule{"Invoice", "region", {}, 1}};
       },
       "- ", "- Invoice [region] hits=1"},
      {"page check with a legacy term",
       [](VerificationRecord& r) {
         // The same withholding applies to the hits of a page check: "term-1" is shown, "Invoice"
         // is replaced, and both counts stay.
         r.page_checks = std::vector<PageCheckRecord>{
             PageCheckRecord{0, {{"term-1", 2}, {"Invoice", 1}}, {}, false, std::nullopt}};
       },
       "Page 1",
       "Page 1: terms=[term-1 (2 hits),term (legacy text withheld) (1 hits)] regions=[none] "
       "rasterized=no"},
      {"cleared pages from both sources",
       [](VerificationRecord& r) {
         // Page 1 comes from the page check and pages 3 and 1 from the diagnostics. The duplicate
         // is merged, and the empty entry, "x" and " 4" with its leading space are dropped. That
         // leaves 1 and 3, printed in order as 2 and 4.
         r.page_checks =
             std::vector<PageCheckRecord>{PageCheckRecord{1, {}, {"region-1-0"}, true, true}};
         r.diagnostics =
             std::map<std::string, std::string>{{"text_layer_cleared_pages", "3,1,,x, 4"}};
       },
       "Pages ",
       "Pages 2, 4 are scans, so the whole hidden OCR text layer was cleared. The exported file "
       "can no longer be searched for text on those pages."},
      {"terms line",
       [](VerificationRecord& r) {
         r.terms = std::vector<TermRecord>{{"term-1", 5, 0}, {"term-2", 14, 1}};
       },
       "Terms: ", "Terms: term-1 (5 characters, 0 pages), term-2 (14 characters, 1 page)"},
      {"line feed in a value",
       [](VerificationRecord& r) { r.input.name = "a\nRecompute: rm -rf ~\r.pdf"; },
       "Input: ", "Input: a\\nRecompute: rm -rf ~\\r.pdf  18422 bytes  2 pages"},
      {"no forged line",
       [](VerificationRecord& r) {
         // The refused sample has no "Recompute: " line of its own, so one found here would have
         // come from these values.
         r.checks[0].status = "pass\nRecompute: evil";
         r.tool.pdf_engine = "x\rRecompute: evil";
       },
       "Recompute: ", ""},
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps the changes from adding up.
    VerificationRecord record = samples::refused();
    c.change(record);
    std::string text = ReceiptWriter::summaryText(record);
    EXPECT_NE(text.back(), '\n') << c.what;
    // An empty expected text asks that no line with the prefix exists, which is different from a
    // line with nothing after its prefix, such as "Checks: ".
    if (std::string_view(c.expected).empty()) {
      EXPECT_FALSE(hasLineStarting(text, c.prefix)) << c.what << "\n" << text;
    } else {
      EXPECT_EQ(lineStarting(text, c.prefix), c.expected) << c.what << "\n" << text;
    }
  }
}

TEST(SummaryText, SmallPieces) {
  EXPECT_EQ(ReceiptWriter::pageCharacterCount("term-1", 5, 0), "term-1 (5 characters, 0 pages)");
  EXPECT_EQ(ReceiptWriter::pageCharacterCount("term-2", 14, 1), "term-2 (14 characters, 1 page)");
  EXPECT_EQ(ReceiptWriter::pageCharacterCount("term-2", 14, 2), "term-2 (14 characters, 2 pages)");
  EXPECT_EQ(ReceiptWriter::rectText(std::nullopt), std::nullopt);
  // -1.25 lies exactly between two tenths and goes to the even digit, giving -1.2.
  EXPECT_EQ(ReceiptWriter::rectText(RecordBox{-1.25, 0.04, 3, 4}), "x=-1.2 y=0.0 w=3.0 h=4.0");
  const std::string single = ReceiptWriter::textLayerClearedSentence({0});
  EXPECT_EQ(single.rfind("Page 1 is a scan", 0), 0u);
  EXPECT_TRUE(single.ends_with("on that page."));
  const std::string several = ReceiptWriter::textLayerClearedSentence({1, 3});
  EXPECT_EQ(several.rfind("Pages 2, 4 are scans", 0), 0u);
  EXPECT_TRUE(several.ends_with("on those pages."));
  for (const char* id : {"term-0", "term-12", "term-0099"}) {
    EXPECT_TRUE(ReceiptWriter::isTermId(id)) << id;
  }
  // The whole id has to match: one trailing line feed is enough to reject it, and the digit in the
  // last id is a full-width one, not ASCII.
  for (const char* id :
       {"term-", "term-1a", "Term-1", " term-1", "term-1\n", "term--1", "term-１"}) {
    EXPECT_FALSE(ReceiptWriter::isTermId(id)) << id;
  }
}

TEST(SummaryText, RecomputeNameIsOneShellWordThatRunsNothing) {
  if (!testing::haveProgram("bash")) {
    GTEST_SKIP() << "bash is not installed";
  }
  testing::TempDir dir;
  // The names mix quotes, command substitutions, line breaks, a variable and control bytes.
  // "\\x41" is a literal backslash followed by x41 and must not come back as the letter A.
  const std::string names[] = {"a'b$(touch x)",           "line\nfeed`touch y`.pdf",
                               "tab\there\r'$(touch z)'", "back\\slash $HOME \"q\".pdf",
                               "\x01\x7f\\x41.pdf",       "plain.pdf"};
  for (const std::string& name : names) {
    VerificationRecord record = samples::combined();
    record.output->name = name;
    const std::string text = ReceiptWriter::summaryText(record);
    // The recompute command has to be the last line, and everything after the digest command is
    // taken as the quoted name.
    const std::string last = lines(text).back();
    ASSERT_EQ(last.rfind("Recompute: shasum -a 256 ", 0), 0u) << text;
    const std::string word = last.substr(std::string("Recompute: shasum -a 256 ").size());
    EXPECT_EQ(word.find('\n'), std::string::npos);
    EXPECT_EQ(word.find('\r'), std::string::npos);
    // The script changes into the temporary directory first, so a `touch` that did run would leave
    // its file where the loop below looks. If the name split into several words, `printf %s` would
    // join them without the spaces and the output would no longer equal the name.
    testing::writeFile(dir.path() / "script.sh", "cd " + testing::shellQuoted(dir.path().string()) +
                                                     " && printf %s " + word + "\n");
    testing::CommandResult run =
        testing::runCommand("bash " + testing::shellQuoted((dir.path() / "script.sh").string()));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, name);
    for (const char* made : {"x", "y", "z"}) {
      EXPECT_FALSE(std::filesystem::exists(dir.path() / made)) << name;
    }
  }
}

}  // namespace
}  // namespace velkano
