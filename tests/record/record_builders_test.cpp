/*
 * Builds verification records of the combined, region, strict and refused kinds through
 * RecordWriter and compares them with golden files or field by field. The helpers supply fixed
 * files, summaries, reports, selections and a fixed time, so that a record varies with nothing but
 * the build's engine and version texts, which are put into the golden text before comparing. A
 * golden test hands its record to expectGolden, which writes it, compares the bytes and decodes
 * them again. The later tests start from the same summary, change a few values and look at the
 * lettered checks, the diagnostics and the outcome.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "model/notification_catalog.h"
#include "model/verification_record_coding.h"
#include "pdf/engine_names.h"
#include "record/record_writer.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"
#include "support/record_checks.h"

namespace velkano {
namespace {

using testing::TempDir;

// 2025-03-03T14:05:09Z.
const RecordWriter::Clock::time_point kFixedTime{std::chrono::seconds{1741010709}};

// The macro has to come from the build and expand to something a path can be made from; the golden
// files lie in the record folder below it.
std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_TEST_FIXTURES) / "record" / name;
}

// Edits the text in place. The searched text must not be empty: find would then match at the
// current position again and again, and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Goes on behind the inserted text. Without this step a replacement that contains the searched
    // text, such as "a" by "aa", would be found again for ever.
    at += to.size();
  }
}

// The golden file with this build's engine and version texts put in.
std::string golden(const std::string& name) {
  // A golden file without placeholders comes back as it is. A new value that depends on the build
  // needs a placeholder in the files and a replacement here, or the comparison holds for one build
  // alone.
  std::string text = testing::readFile(fixture(name));
  const AppInfo app = RecordWriter::appInfo();
  replaceAll(text, "@FILE_ENGINE@", EngineNames::fileEngine());
  replaceAll(text, "@PREFLIGHT_ENGINE@", EngineNames::preflight());
  replaceAll(text, "@APP_VERSION@", app.version);
  replaceAll(text, "@APP_BUILD@", app.build);
  return text;
}

// Takes a zero-based page, the first corner and a size, and lists the corners around the
// rectangle: x 0.1, y 0.25, w 0.3, h 0.05 gives (0.1, 0.25), (0.4, 0.25), (0.4, 0.3), (0.1, 0.3).
// The id must be a single digit, since it fills the last place of the UUID text. Fixed ids let a
// test key hit counts by selection.
RegionSelection rectOn(std::int64_t page, double x, double y, double w, double h, int id) {
  return RegionSelection(
      UUID::parse("00000000-0000-4000-8000-00000000000" + std::to_string(id)).value(), page,
      RegionSelection::Shape::rectangle,
      {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}}, std::nullopt, true,
      false);
}

// Describes a signed, unencrypted file that can be handled with precision. Tests of other cases
// overwrite the support or the flags, or hand a separate support to the builder.
PreflightReport preflightOf(std::int64_t pages) {
  PreflightReport report;
  report.pageCount = pages;
  report.encrypted = false;
  report.signed_ = true;
  report.pdfa = false;
  report.support = Support{SupportMode::precision, "ok", std::nullopt};
  return report;
}

// The starting point for the tests that need a summary: no target hit is left, and pages and
// geometry are kept. The page count of 6 has to agree with preflightOf(6), since a differing count
// makes check E fail. Without the credit the output has 112300 bytes against 100000, which is
// +12.3% and below the limit of check D.
RedactionSummary precisionSummary() {
  RedactionSummary s;
  s.mode = SupportMode::precision;
  s.pageCount = 6;
  s.hitsBefore = 9;
  s.hitsAfter = 0;
  s.termHits = {{"alpha", 4}, {"beta gamma", 2}};
  s.elapsed = 1.2345;
  s.inputBytes = 100000;
  s.outputBytes = 112300 + 4096;
  s.sizeCreditBytes = 4096;
  s.unmarkedPagesPreserved = true;
  s.geometryPreserved = true;
  s.pdfEngine = "test pdf engines";
  s.subsetEngine = "test subsetter";
  // The region_count given here is a marker. The combined record has to put its own count in its
  // place, which shows as "0" in the test without selections.
  s.diagnostics = {{"pipeline", "precision-combined"}, {"region_count", "replaced"}};
  s.textStyle = TextRedactionStyle::blackBar;
  s.imageFill = ImageFillColor::darkGray;
  s.barTone = BarTone::darkGray;
  return s;
}

// The detail text follows from the status, and the source and box of a candidate are set only when
// one was found. The accepted flag is set in both cases, so it is false rather than absent when
// there is no candidate.
PixelCheckRecord pixelCheck(std::int64_t page, std::string status, bool found, bool accepted) {
  PixelCheckRecord r;
  r.page = page;
  r.path = "text_layer+pixel";
  r.status = std::move(status);
  // Both fractions are sums of powers of two, so a double holds them exactly and their text in the
  // golden file does not hang on rounding.
  r.ink_fraction = 0.25;
  r.changed_fraction = 0.0625;
  // Reads the member, because the parameter has been moved from by now.
  r.detail = r.status == "pass" ? "ink_pixels_changed" : "ink_remains";
  r.candidate_found = found;
  if (found) {
    r.candidate_source = "ink_search";
    r.candidate_box = RecordBox{10, 20, 30, 8};
  }
  r.candidate_accepted = accepted;
  r.box_source = "text_layer";
  return r;
}

// Input and output files with fixed bytes, so that sizes and digests are fixed.
struct Files {
  // Has to stay the first member: members are initialised in the order of declaration, and the two
  // paths below are made by calls on this folder.
  TempDir dir;
  std::filesystem::path input = dir.write("contract.pdf", "%PDF-1.7 input bytes\n");
  std::filesystem::path output = dir.write("contract_redacted.pdf", "%PDF-1.7 output bytes\n");
};

using testing::checkOf;

// Writes the record as the runs do and checks it against the golden file and the strict
// reader of velkano-dev.
void expectGolden(const VerificationRecord& record, const std::string& name) {
  // A folder of its own keeps the target path free, since a write without the replace flag fails
  // on an existing file. The name serves both for the written file and for the golden file.
  TempDir dir;
  const std::filesystem::path location = dir.path() / name;
  RecordWriter::write(record, location);
  EXPECT_EQ(testing::readFile(location), golden(name)) << name;
  // A failed assertion here leaves this helper but not the calling test, which goes on with its
  // next statement.
  ASSERT_TRUE(VerificationRecordCoding::decode(testing::readFile(location)).record) << name;
  // The tool may not have been built, in which case its part of the check is passed over without a
  // message.
  if (std::filesystem::exists(testing::velkanoDevPath())) {
    // Error output is merged into the captured text, so the comparison below also fails when the
    // tool prints a message beside the outcome.
    testing::CommandResult decoded =
        testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) +
                            " record-check " + testing::shellQuoted(location.string()) + " 2>&1");
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.output;
    EXPECT_EQ(decoded.output, std::string(rawValue(record.outcome)) + "\n");
  }
}

// Builds a combined record in which the defaults fit together, so that a test passes only what it
// wants to differ. The default selections are handed over with page 2 before page 0, which lets
// tests see where the record sorts them by page.
VerificationRecord combinedOf(const Files& files,
                              const RedactionSummary& summary,
                              std::int64_t leaks = 0,
                              const std::vector<std::string>& terms = {"alpha", "beta gamma"},
                              const std::vector<RegionSelection>& selections = {
                                  rectOn(2, 0.1, 0.25, 0.3, 0.05, 1),
                                  rectOn(0, 0.5, 0.5, 0.25, 0.125, 2)}) {
  // These counts agree with precisionSummary: term-1 has 3 + 1 = 4 hits as "alpha" does, term-2
  // has 2 as "beta gamma" does. The region ids hold the page and the position in page order, so
  // page 2 gets region-2-1 although its selection comes first in the list.
  std::vector<PageCheckRecord> pageChecks = {
      PageCheckRecord{0, {{"term-1", 3}}, {"region-0-0"}, false, std::nullopt},
      PageCheckRecord{2, {{"term-1", 1}, {"term-2", 2}}, {"region-2-1"}, false, std::nullopt},
  };
  // The 7 hits go to the first selection; with an empty list they are keyed by a default UUID, as
  // front() must not be called on an empty vector. Without terms the page checks built above are
  // held back, and the record then carries none.
  return RecordWriter::combinedRecord(
      files.input, files.output, preflightOf(6), summary, terms, {0, 4}, selections,
      {{selections.empty() ? UUID() : selections.front().id, 7}}, {0, 4, 2}, std::nullopt,
      {NotificationCatalog::event("strict_ocr_layer", std::string("page 3"))},
      terms.empty() ? std::nullopt : std::optional(pageChecks), false, leaks, kFixedTime);
}

TEST(RecordBuilders, CombinedRecordMatchesItsGoldenFile) {
  Files files;
  RedactionSummary summary = precisionSummary();
  // One check with an accepted candidate and one without a candidate, so that the golden file
  // covers the entry both with and without the source and box.
  summary.pixelChecks = {pixelCheck(2, "pass", true, true), pixelCheck(4, "pass", false, false)};
  expectGolden(combinedOf(files, summary), "combined.record.json");
}

TEST(RecordBuilders, RegionRecordMatchesItsGoldenFile) {
  Files files;
  // Turns the precision summary into one of a Strict run without terms. The 5 hits before are the
  // 3 and 2 hits given to the two selections below, and the optional fields that do not apply are
  // reset rather than left with precision values.
  RedactionSummary summary = precisionSummary();
  summary.mode = SupportMode::strictOnly;
  summary.hitsBefore = 5;
  summary.termHits.clear();
  summary.outputBytes = 900000;  // a Strict output: size is not judged
  summary.sizeCreditBytes = 0;
  summary.subsetEngine.reset();
  summary.textStyle = TextRedactionStyle::remove;
  summary.barTone.reset();
  summary.diagnostics = {{"pipeline", "strict-region-raster"}};
  const std::vector<RegionSelection> selections = {rectOn(2, 0.1, 0.25, 0.3, 0.05, 1),
                                                   rectOn(0, 0.5, 0.5, 0.25, 0.125, 2)};
  VerificationRecord record =
      RecordWriter::regionRecord(files.input, files.output, preflightOf(6), summary, selections,
                                 {{selections[0].id, 3}, {selections[1].id, 2}}, {2, 0},
                                 Support{SupportMode::strictOnly, "image_region",
                                         std::string("An image lies under a region.")},
                                 {}, true, 0, kFixedTime);
  // With nothing failed, the mode alone turns the outcome from pass into strict.
  EXPECT_EQ(record.outcome, Outcome::strict);
  expectGolden(record, "regions_only.record.json");
}

TEST(RecordBuilders, StrictRecordMatchesItsGoldenFile) {
  Files files;
  RedactionSummary summary = precisionSummary();
  summary.mode = SupportMode::strictOnly;
  // No output path is handed to strictRecord, so the summary's output size and credit are zero
  // too.
  summary.outputBytes = 0;
  summary.sizeCreditBytes = 0;
  summary.subsetEngine.reset();
  summary.diagnostics = {{"pipeline", "strict-combined"}};
  // Page 3 has two checks with different results and page 5 has one, so that counts of checks, of
  // pages and of uncertain results can be told apart.
  summary.pixelChecks = {pixelCheck(3, "uncertain", true, false),
                         pixelCheck(3, "pass", false, false),
                         pixelCheck(5, "uncertain", false, false)};
  const std::vector<RegionSelection> selections = {rectOn(2, 0.1, 0.25, 0.3, 0.05, 1),
                                                   rectOn(0, 0.5, 0.5, 0.25, 0.125, 2)};
  VerificationRecord record = RecordWriter::strictRecord(
      files.input, preflightOf(6), summary, {"alpha"}, {3, 5},
      Support{SupportMode::strictOnly, "ocr_pixel_uncertain", std::nullopt}, {{"alpha", 2}},
      {NotificationCatalog::event("pixel_verification_uncertain", std::string("page 4"))},
      selections, {{selections[1].id, 4}}, kFixedTime);
  // Page numbers in the diagnostics stay zero-based: 3 here is the page that the notice calls page
  // 4.
  EXPECT_EQ(record.diagnostics->at("blocked_pages"), "3,5");
  // Counts the checks listed, 3 in all, and not the 2 uncertain ones or the 2 blocked pages.
  EXPECT_EQ(checkOf(record, "I").count, 3);
  expectGolden(record, "withheld.record.json");
}

TEST(RecordBuilders, RefusedRecordMatchesItsGoldenFile) {
  Files files;
  // The refusal rests on the report alone: there is neither a summary nor an output. The support
  // and the encrypted flag are set by hand because preflightOf describes a file that can be
  // handled.
  PreflightReport report = preflightOf(2);
  report.support =
      Support{SupportMode::refuse, "user_password", "The PDF requires a user password."};
  report.encrypted = true;
  VerificationRecord record =
      RecordWriter::refusedRecord(files.input, report, std::nullopt,
                                  {NotificationCatalog::event("encryption_user")}, kFixedTime);
  EXPECT_EQ(record.support, report.support);
  expectGolden(record, "refused.record.json");
}

TEST(RecordBuilders, CombinedRecordWithoutTermsOrSelections) {
  Files files;
  // With neither terms nor selections a single no-terms rule with 0 hits stands in, so the rule
  // list is not empty. The terms and page checks are absent rather than empty lists.
  VerificationRecord record = combinedOf(files, precisionSummary(), 0, {}, {});
  ASSERT_EQ(record.rule_snapshot.rules.size(), 1u);
  EXPECT_EQ(record.rule_snapshot.rules[0], (Rule{"no-terms", "cleanup", std::nullopt, 0}));
  EXPECT_EQ(record.diagnostics->at("term_count"), "0");
  EXPECT_EQ(record.diagnostics->at("region_count"), "0");
  EXPECT_FALSE(record.terms);
  EXPECT_FALSE(record.page_checks);
  // No pixel checks: I is not applicable and the list stays out.
  EXPECT_EQ(checkOf(record, "I"),
            (CheckResult{"I", "not_applicable", 0, "No OCR hit required pixel removal."}));
  EXPECT_FALSE(record.pixel_checks);

  // Now the page lists and the notices are empty as well. The diagnostics must keep their keys
  // with an empty text, since at() throws for a missing key, and check H passes with a count of 0.
  RedactionSummary summary = precisionSummary();
  VerificationRecord empty =
      RecordWriter::combinedRecord(files.input, files.output, preflightOf(6), summary, {}, {}, {},
                                   {}, {}, std::nullopt, {}, std::nullopt, false, 0, kFixedTime);
  EXPECT_EQ(empty.diagnostics->at("term_pages"), "");
  EXPECT_EQ(empty.diagnostics->at("requested_pages"), "");
  EXPECT_EQ(checkOf(empty, "H"),
            (CheckResult{"H", "pass", 0, "Notification messages match the bundled catalog."}));
}

TEST(RecordBuilders, StrictRecordRulesAndRegionCount) {
  Files files;
  RedactionSummary summary = precisionSummary();
  summary.mode = SupportMode::strictOnly;
  // Emptied so that the region_count found below can come only from the builder, and so that its
  // absence in the record without selections means something.
  summary.diagnostics.clear();
  const std::vector<RegionSelection> selections = {rectOn(2, 0.1, 0.1, 0.2, 0.2, 1),
                                                   rectOn(0, 0.1, 0.1, 0.2, 0.2, 2)};
  const Support support{SupportMode::strictOnly, "ocr_pixel_uncertain", std::nullopt};
  VerificationRecord noTerms = RecordWriter::strictRecord(
      files.input, preflightOf(6), summary, {}, {}, support, {}, {}, selections, {}, kFixedTime);
  // The no-terms rule comes first and the regions follow in page order, although page 2 was handed
  // over first. The region texts below keep the order of handing over, so region_0 does not belong
  // to the first region rule.
  ASSERT_EQ(noTerms.rule_snapshot.rules.size(), 3u);
  EXPECT_EQ(noTerms.rule_snapshot.rules[0].rule_id, "no-terms");
  EXPECT_EQ(noTerms.rule_snapshot.rules[1].rule_id, "region-0-0");
  EXPECT_EQ(noTerms.rule_snapshot.rules[2].rule_id, "region-2-1");
  EXPECT_EQ(noTerms.diagnostics->at("term_count"), "0");
  EXPECT_EQ(noTerms.diagnostics->at("region_count"), "2");
  // The strict record numbers its region texts in the order handed over.
  EXPECT_EQ(noTerms.diagnostics->at("region_0").substr(0, 7), "page=2 ");
  EXPECT_FALSE(noTerms.terms);
  // The strict record carries its list of pixel checks even when it is empty, whereas the combined
  // record leaves an empty one out.
  EXPECT_TRUE(noTerms.pixel_checks);

  // Done after the first record was built. The records made from here on lack the input's size and
  // digest, which the first of them is checked for; the others are read for their diagnostics
  // only.
  std::filesystem::remove(files.input);
  EXPECT_EQ(checkOf(RecordWriter::strictRecord(files.input, preflightOf(6), summary, {}, {},
                                               support, {}, {}, {}, {}, kFixedTime),
                    "F"),
            (CheckResult{"F", "fail", std::nullopt,
                         "The input file could not be read; its size and digest are missing."}));

  VerificationRecord noSelections = RecordWriter::strictRecord(
      files.input, preflightOf(6), summary, {"alpha"}, {}, support, {}, {}, {}, {}, kFixedTime);
  EXPECT_FALSE(noSelections.diagnostics->contains("region_count"));

  // The combined record names its region texts in page order.
  VerificationRecord combined = combinedOf(files, precisionSummary(), 0, {"alpha"}, selections);
  EXPECT_EQ(combined.diagnostics->at("region_0").substr(0, 7), "page=0 ");
  // The seven characters take in the space behind the number, so a text for page 20 could not pass
  // for page 2.
  EXPECT_EQ(combined.diagnostics->at("region_1").substr(0, 7), "page=2 ");
}

// The delta leaves out the credit: (11001 - 1 - 10000) / 10000 is +10.0%. Growth of 25% still
// passes in precision mode. One byte more fails although the text still reads +25.0%, so the limit
// is applied to the unrounded size. In Strict mode growth is reported but not judged, while a lost
// unmarked page fails the check and the outcome in both modes.
TEST(RecordBuilders, SizeRuleOfCheckD) {
  Files files;
  struct Case {
    SupportMode mode;
    std::int64_t output;
    std::int64_t credit;
    bool unmarked;
    std::string status;
    std::string detail;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {SupportMode::precision, 12500, 0, true, "pass",
       "Precision: size delta +25.0%; unmarked pages preserved=yes", Outcome::pass},
      // Grown beyond the limit: D fails, which on its own does not make the output fail.
      {SupportMode::precision, 12501, 0, true, "fail",
       "Precision: size delta +25.0%; unmarked pages preserved=yes", Outcome::pass},
      {SupportMode::precision, 11001, 1, true, "pass",
       "Precision: size delta +10.0%; unmarked pages preserved=yes; copy-on-write bytes "
       "excluded=1",
       Outcome::pass},
      {SupportMode::precision, 10000, 0, false, "fail",
       "Precision: size delta +0.0%; unmarked pages preserved=no", Outcome::fail},
      {SupportMode::strictOnly, 90000, 0, true, "pass",
       "Strict raster: size delta +800.0%; unmarked pages preserved=yes", Outcome::strict},
      {SupportMode::strictOnly, 9000, 0, false, "fail",
       "Strict raster: size delta -10.0%; unmarked pages preserved=no", Outcome::fail},
  };
  for (const Case& c : cases) {
    RedactionSummary summary = precisionSummary();
    summary.mode = c.mode;
    // The sizes judged by D are those of the summary; the input file on disk has 21 bytes.
    summary.inputBytes = 10000;
    summary.outputBytes = c.output;
    summary.sizeCreditBytes = c.credit;
    summary.unmarkedPagesPreserved = c.unmarked;
    VerificationRecord record = combinedOf(files, summary);
    EXPECT_EQ(checkOf(record, "D"), (CheckResult{"D", c.status, std::nullopt, c.detail}))
        << c.output;
    EXPECT_EQ(record.outcome, c.outcome) << c.output;
  }
}

// Each case breaks one thing and names the check that has to report it. The same fault must also
// make the outcome fail, both in a combined and in a region record.
TEST(RecordBuilders, WhatMakesAReleasedOutputFail) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*change)(RedactionSummary&);
    std::int64_t leaks;
    const char* removeFile;  // "input", "output" or nullptr
    std::string checkId;
    CheckResult expected;
  };
  // The count of a failed check depends on its letter: A gives the hits left, B the places with
  // target text, and E the page count of the output, so 6 when only the geometry changed and 5
  // when a page was lost. F has no count.
  const std::vector<Case> cases = {
      {"a target hit left", [](RedactionSummary& s) { s.hitsAfter = 1; }, 0, nullptr, "A",
       CheckResult{"A", "fail", 1, "Target text and selected regions re-checked with PDFium."}},
      {"target text in kept containers", [](RedactionSummary&) {}, 2, nullptr, "B",
       CheckResult{"B", "fail", 2,
                   "Containers of the output still carry target text in 2 place(s)."}},
      {"page geometry changed", [](RedactionSummary& s) { s.geometryPreserved = false; }, 0,
       nullptr, "E",
       CheckResult{"E", "fail", 6, "Page count and page geometry must match the input."}},
      {"a page lost", [](RedactionSummary& s) { s.pageCount = 5; }, 0, nullptr, "E",
       CheckResult{"E", "fail", 5, "Page count and page geometry must match the input."}},
      {"output unreadable", [](RedactionSummary&) {}, 0, "output", "F",
       CheckResult{"F", "fail", std::nullopt,
                   "The output file could not be read; its size and digest are missing."}},
      {"input unreadable", [](RedactionSummary&) {}, 0, "input", "F",
       CheckResult{"F", "fail", std::nullopt,
                   "The input file could not be read; its size and digest are missing."}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because a case may delete one of the files.
    Files files;
    // Must come before the conversion below, since a std::string may not be built from a null
    // pointer.
    if (c.removeFile != nullptr) {
      std::filesystem::remove(std::string(c.removeFile) == "input" ? files.input : files.output);
    }
    RedactionSummary summary = precisionSummary();
    c.change(summary);
    VerificationRecord combined = combinedOf(files, summary, c.leaks);
    EXPECT_EQ(checkOf(combined, c.checkId), c.expected) << c.name;
    EXPECT_EQ(combined.outcome, Outcome::fail) << c.name;
    EXPECT_EQ(combined.diagnostics->at("container_leaks"), std::to_string(c.leaks)) << c.name;
    EXPECT_EQ(combined.diagnostics->at("keep_containers"), "false") << c.name;

    // Here keep_containers is true, unlike in the combined record above, and the leaks still make
    // the outcome fail: asking to keep the containers does not excuse target text in them.
    VerificationRecord region = RecordWriter::regionRecord(
        files.input, files.output, preflightOf(6), summary, {rectOn(0, 0.1, 0.1, 0.2, 0.2, 1)}, {},
        {0}, std::nullopt, {}, true, c.leaks, kFixedTime);
    EXPECT_EQ(region.outcome, Outcome::fail) << c.name;
    EXPECT_EQ(region.diagnostics->at("keep_containers"), "true") << c.name;
  }
  // Nothing wrong: pass, and B stays with the harness.
  Files files;
  VerificationRecord clean = combinedOf(files, precisionSummary());
  EXPECT_EQ(clean.outcome, Outcome::pass);
  EXPECT_EQ(checkOf(clean, "B").status, "not_run");
  EXPECT_EQ(checkOf(clean, "F"),
            (CheckResult{"F", "pass", std::nullopt, "Record fields and hashes are present."}));
}

TEST(RecordBuilders, NoticeChangedAfterTheCatalogFailsH) {
  Files files;
  // Takes a genuine notice and alters its message alone, so the check has to compare the text and
  // not just whether the notice is known. The count of 1 is the number of altered notices.
  NotificationEvent changed = NotificationCatalog::event("strict_ocr_layer");
  changed.message += " (edited)";
  VerificationRecord record =
      RecordWriter::refusedRecord(files.input, preflightOf(1), std::nullopt, {changed}, kFixedTime);
  EXPECT_EQ(checkOf(record, "H").status, "fail");
  EXPECT_EQ(checkOf(record, "H").count, 1);
  // The reason is copied from the report, here "ok", while the rule snapshot has the mode refuse
  // although the report's support says precision.
  EXPECT_EQ(record.diagnostics->at("reason"), "ok");
  EXPECT_EQ(record.rule_snapshot.mode, "refuse");
  EXPECT_TRUE(record.rule_snapshot.pages.empty());
  EXPECT_EQ(record.rule_snapshot.hit_count, 0);
}

}  // namespace
}  // namespace velkano
