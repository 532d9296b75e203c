// The four record builders of RecordWriter: combined, region, strict (blocked) and refused.

#include <string_view>

#include "model/notification_catalog.h"
#include "pdf/engine_names.h"
#include "platform/number_text.h"
#include "record/record_writer.h"

namespace velkano {

namespace {

constexpr double kSizeLimit = 0.25;

using Diagnostics = std::map<std::string, std::string>;

// `count` stays absent for a check that has nothing to count, which is not the same as 0: check A
// with no hits left stores 0.
CheckResult check(std::string id,
                  std::string status,
                  std::optional<std::int64_t> count,
                  std::string detail) {
  return CheckResult{std::move(id), std::move(status), count, std::move(detail)};
}

// Takes the failing condition, so a caller holding a "good" flag has to negate it first, as checks
// D, E and H do.
std::string failOrPass(bool failed) {
  return failed ? "fail" : "pass";
}

// Numbers separated by commas without spaces, each raised by `offset`: {0, 2} with offset 1 gives
// "1,3". An empty list gives an empty string, so its diagnostics key is still written.
std::string joined(const std::vector<std::int64_t>& numbers, std::int64_t offset) {
  std::string text;
  for (std::int64_t number : numbers) {
    if (!text.empty()) {
      text += ',';
    }
    text += NumberText::integer(number + offset);
  }
  return text;
}

// The cast drops the fraction of a second, so record times have whole-second resolution.
std::string createdAt(RecordWriter::Clock::time_point now) {
  return RecordTimestamp::format(
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

// The input's record with the preflight's flags (every record but the refused one).
RecordWriter::FileDescription flaggedInput(const std::filesystem::path& input,
                                           const PreflightReport& preflight) {
  // readFully travels along in the returned description, which lets check F report a failed read
  // later.
  RecordWriter::FileDescription description = RecordWriter::fileRecord(input, preflight.pageCount);
  description.record.encrypted = preflight.encrypted;
  description.record.signed_ = preflight.signed_;
  description.record.pdfa = preflight.pdfa;
  return description;
}

// hit_count is taken from hitsBefore, not summed from `rules`, so changing one does not carry over
// to the other. bar_tone stays unset when the summary has none.
RuleSnapshot snapshotOf(const RedactionSummary& summary,
                        std::vector<Rule> rules,
                        const std::vector<std::int64_t>& requestedPages) {
  RuleSnapshot snapshot;
  snapshot.mode = std::string(rawValue(summary.mode));
  snapshot.rules = std::move(rules);
  snapshot.hit_count = summary.hitsBefore;
  snapshot.pages = requestedPages;
  snapshot.text_style = std::string(rawValue(summary.textStyle));
  snapshot.image_style = std::string(rawValue(summary.imageStyle));
  snapshot.image_fill = std::string(rawValue(summary.imageFill));
  if (summary.barTone) {
    snapshot.bar_tone = std::string(rawValue(*summary.barTone));
  }
  return snapshot;
}

// Placeholder entry with no hits, for a snapshot that has no search term to list ("no-terms") or
// that comes from a refusal ("refused").
Rule standAloneRule(std::string id) {
  return Rule{std::move(id), "cleanup", std::nullopt, 0};
}

// `ordered` has to come from pageOrder, because the index k ends each rule id: the first two
// selections, both with page index 3, become "region-3-0" and "region-3-1". Counts are looked up
// by selection id, so sorting does not detach a count from its region.
std::vector<Rule> regionRules(const std::vector<RegionSelection>& ordered,
                              const std::map<UUID, std::int64_t>& regionCounts) {
  std::vector<Rule> rules;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    rules.push_back(RecordWriter::regionRule(k, ordered[k], regionCounts));
  }
  return rules;
}

// Keys are numbered from 0 in the order of the given list, so the caller's order decides which
// selection becomes region_0. An empty list adds no key.
void addRegionTexts(const std::vector<RegionSelection>& selections, Diagnostics& diagnostics) {
  for (std::size_t i = 0; i < selections.size(); ++i) {
    diagnostics["region_" + NumberText::integer(static_cast<std::int64_t>(i))] =
        RecordWriter::regionText(selections[i]);
  }
}

// Both keys are written even for false and 0, so a reader can tell a count of zero from a value
// that was not recorded.
void addContainerKeys(bool keepContainers, std::int64_t leaks, Diagnostics& diagnostics) {
  diagnostics["keep_containers"] = keepContainers ? "true" : "false";
  diagnostics["container_leaks"] = NumberText::integer(leaks);
}

// The count is the number of notifications, not of mismatches. H does not enter the outcome
// computed in releasedChecks, so a mismatch shows up in this check alone.
CheckResult notificationCheck(const std::vector<NotificationEvent>& notifications) {
  return check("H", failOrPass(!NotificationCatalog::isConsistent(notifications)),
               static_cast<std::int64_t>(notifications.size()),
               "Notification messages match the bundled catalog.");
}

// This check cannot fail; it only carries the measurement. An elapsed value of 1.5 is written as
// "wall_ms=1500".
CheckResult timingCheck(const RedactionSummary& summary) {
  return check("G", "pass", std::nullopt,
               "wall_ms=" + NumberText::fixed(summary.elapsed * 1000, 0));
}

// F: the record states a size and digest only for bytes that were read to the end.
CheckResult completenessCheck(bool inputRead, std::optional<bool> outputRead) {
  // An absent `outputRead` means that there is no output to judge, as in strictRecord, and then
  // only the input counts. If both files failed, the text names the input.
  if (!inputRead || (outputRead && !*outputRead)) {
    const std::string which = !inputRead ? "input" : "output";
    return check("F", "fail", std::nullopt,
                 "The " + which + " file could not be read; its size and digest are missing.");
  }
  return check("F", "pass", std::nullopt, "Record fields and hashes are present.");
}

// Checks A to H of a record whose output was released, and its outcome. The outcome is
// "fail" whenever the output is not what the record claims: a target hit left, target text
// in its containers, unmarked pages changed, a page count or page geometry that differs, or
// a file that could not be read. A size beyond the limit on its own stays informational.
struct ReleasedChecks {
  std::vector<CheckResult> checks;
  // Starts as fail, so a result whose outcome was not set yet does not claim success.
  Outcome outcome = Outcome::fail;
};

ReleasedChecks releasedChecks(std::string detailOfA,
                              const PreflightReport& preflight,
                              const RedactionSummary& summary,
                              const std::vector<NotificationEvent>& notifications,
                              std::int64_t containerLeaks,
                              bool inputRead,
                              bool outputRead) {
  ReleasedChecks result;
  std::vector<CheckResult>& checks = result.checks;
  checks.push_back(
      check("A", failOrPass(summary.hitsAfter != 0), summary.hitsAfter, std::move(detailOfA)));
  // A positive leak count fails B, but zero gives "not_run" and not "pass": the count alone does
  // not stand for the structural checks that the detail text assigns to the harness.
  if (containerLeaks > 0) {
    checks.push_back(check("B", "fail", containerLeaks,
                           "Containers of the output still carry target text in " +
                               NumberText::integer(containerLeaks) + " place(s)."));
  } else {
    checks.push_back(check("B", "not_run", std::nullopt,
                           "Structural container checks are covered by the validation harness."));
  }
  checks.push_back(check("C", "not_applicable", std::nullopt, "No OCR verification in v1."));

  const bool precision = summary.mode == SupportMode::precision;
  // Strict raster output passes at any size; its delta is still printed in the text below.
  const bool sizeWithinBounds = !precision || summary.sizeDelta() <= kSizeLimit;
  std::string sizeText =
      std::string(precision ? "Precision:" : "Strict raster:") + " size delta " +
      NumberText::signedFixed(summary.sizeDelta() * 100, 1) +
      "%; unmarked pages preserved=" + (summary.unmarkedPagesPreserved ? "yes" : "no");
  if (summary.sizeCreditBytes >= 1) {
    sizeText += "; copy-on-write bytes excluded=" + NumberText::integer(summary.sizeCreditBytes);
  }
  // D folds two conditions into one status, so the text states both values to show which one
  // failed. In precision mode a delta of 0.30 with unmarked pages preserved fails on size alone.
  checks.push_back(check("D", failOrPass(!(sizeWithinBounds && summary.unmarkedPagesPreserved)),
                         std::nullopt, sizeText));

  // Both parts are needed: 9 output pages against 10 input pages fail even if geometryPreserved is
  // true. The count stored with E is the summary's, not the preflight's.
  const bool geometryMatches =
      summary.pageCount == preflight.pageCount && summary.geometryPreserved;
  checks.push_back(check("E", failOrPass(!geometryMatches), summary.pageCount,
                         "Page count and page geometry must match the input."));
  CheckResult completeness = completenessCheck(inputRead, outputRead);
  // Has to be read before the next line moves `completeness` into the list, which leaves its
  // strings unspecified.
  const bool complete = completeness.status == "pass";
  checks.push_back(std::move(completeness));
  checks.push_back(timingCheck(summary));
  checks.push_back(notificationCheck(notifications));

  // These are the facts behind A, B, D, E and F, without the size limit. A precision output with a
  // delta of 0.30 therefore shows D as "fail" while the outcome can still be pass. A new condition
  // that should decide the outcome must be added here as well as to its check.
  const bool proven = summary.hitsAfter == 0 && containerLeaks == 0 &&
                      summary.unmarkedPagesPreserved && geometryMatches && complete;
  // Not proven is fail in either mode; proven is pass in precision mode and strict otherwise.
  result.outcome = !proven ? Outcome::fail : precision ? Outcome::pass : Outcome::strict;
  return result;
}

// The last step shared by all four builders. It does not fill terms, pixel_checks or page_checks;
// combinedRecord and strictRecord set those they need on the returned record.
VerificationRecord assemble(RecordWriter::Clock::time_point now,
                            FileRecord input,
                            std::optional<FileRecord> output,
                            RuleSnapshot snapshot,
                            Support support,
                            const std::vector<NotificationEvent>& notifications,
                            std::vector<CheckResult> checks,
                            Outcome outcome,
                            ToolInfo tool,
                            Diagnostics diagnostics) {
  VerificationRecord record;
  record.record_version = std::string(VerificationRecord::currentVersion);
  record.app = RecordWriter::appInfo();
  record.created_at = createdAt(now);
  record.input = std::move(input);
  record.output = std::move(output);
  record.rule_snapshot = std::move(snapshot);
  record.support = std::move(support);
  record.notifications = notifications;
  record.checks = std::move(checks);
  record.outcome = outcome;
  record.tool = std::move(tool);
  record.diagnostics = std::move(diagnostics);
  return record;
}

// The engines of a pass: the summary names the PDF engines and the subsetter, the file
// engine is this build's qpdf.
ToolInfo toolOf(const RedactionSummary& summary) {
  // The values are positional, so their order must follow the fields of ToolInfo.
  return ToolInfo{summary.pdfEngine, EngineNames::fileEngine(), summary.subsetEngine};
}

}  // namespace

// Builds the record of a released output from terms, regions or both. The two files are read here
// for size and digest, so `output` must already hold its final bytes: a later change to it would
// no longer match the record.
VerificationRecord RecordWriter::combinedRecord(
    const std::filesystem::path& input,
    const std::filesystem::path& output,
    const PreflightReport& preflight,
    const RedactionSummary& summary,
    const std::vector<std::string>& terms,
    const std::vector<std::int64_t>& termPages,
    const std::vector<RegionSelection>& selections,
    const std::map<UUID, std::int64_t>& regionCounts,
    const std::vector<std::int64_t>& requestedPages,
    const std::optional<Support>& support,
    const std::vector<NotificationEvent>& notifications,
    const std::optional<std::vector<PageCheckRecord>>& pageChecks,
    bool keepContainers,
    std::int64_t containerLeaks,
    Clock::time_point now) {
  const FileDescription inputFile = flaggedInput(input, preflight);
  const FileDescription outputFile = fileRecord(output, summary.pageCount);
  // Sorted once and used for both the rules and the region texts, which number by position. With
  // one shared list, region_1 in the diagnostics and the rule id ending in "-1" mean the same
  // selection.
  const std::vector<RegionSelection> ordered = pageOrder(selections);

  std::vector<Rule> rules;
  // Terms come before regions and keep the caller's order. Index 0 becomes "term-1", and
  // termRecords derives the same ids from the same list, which ties each rule to its term entry.
  for (std::size_t i = 0; i < terms.size(); ++i) {
    rules.push_back(termRule(i, terms[i], summary));
  }
  for (Rule& rule : regionRules(ordered, regionCounts)) {
    rules.push_back(std::move(rule));
  }
  // Reached only when there are neither terms nor regions, so the rule list is not left empty.
  if (rules.empty()) {
    rules.push_back(standAloneRule("no-terms"));
  }

  ReleasedChecks checks =
      releasedChecks("Target text and selected regions re-checked with PDFium.", preflight, summary,
                     notifications, containerLeaks, inputFile.readFully, outputFile.readFully);
  std::string pixelLines;
  for (const PixelCheckRecord& pixel : summary.pixelChecks) {
    pixelLines += (pixelLines.empty() ? "" : "; ") + pixelCheckLine(pixel, false);
  }
  // The status depends only on whether there are pixel checks, and the count is their number.
  // Their individual statuses are given in the text and are not weighed here.
  checks.checks.push_back(
      check("I", summary.pixelChecks.empty() ? "not_applicable" : "pass",
            static_cast<std::int64_t>(summary.pixelChecks.size()),
            summary.pixelChecks.empty() ? "No OCR hit required pixel removal." : pixelLines));

  // Starts from the entries of the pass; a key set below replaces an entry of the same name.
  Diagnostics diagnostics = summary.diagnostics;
  diagnostics["requested_pages"] = joined(requestedPages, 0);
  diagnostics["term_count"] = NumberText::integer(static_cast<std::int64_t>(terms.size()));
  // Raised by one, while requested_pages is written unchanged: a page value of 0 reads "1" here
  // and "0" there.
  diagnostics["term_pages"] = joined(termPages, 1);
  diagnostics["region_count"] = NumberText::integer(static_cast<std::int64_t>(selections.size()));
  addRegionTexts(ordered, diagnostics);
  addContainerKeys(keepContainers, containerLeaks, diagnostics);

  // A verdict given by the caller wins over the one from the preflight. Moving checks.checks
  // leaves checks.outcome intact, so the evaluation order of the arguments does not matter.
  VerificationRecord record =
      assemble(now, inputFile.record, outputFile.record, snapshotOf(summary, rules, requestedPages),
               support.value_or(preflight.support), notifications, std::move(checks.checks),
               checks.outcome, toolOf(summary), std::move(diagnostics));
  record.terms = termRecords(terms, pageChecks);
  // With no pixel checks the field is left unset instead of being set to an empty list.
  if (!summary.pixelChecks.empty()) {
    record.pixel_checks = summary.pixelChecks;
  }
  record.page_checks = pageChecks;
  return record;
}

VerificationRecord RecordWriter::regionRecord(const std::filesystem::path& input,
                                              const std::filesystem::path& output,
                                              const PreflightReport& preflight,
                                              const RedactionSummary& summary,
                                              const std::vector<RegionSelection>& selections,
                                              const std::map<UUID, std::int64_t>& regionCounts,
                                              const std::vector<std::int64_t>& requestedPages,
                                              const std::optional<Support>& support,
                                              const std::vector<NotificationEvent>& notifications,
                                              bool keepContainers,
                                              std::int64_t containerLeaks,
                                              Clock::time_point now) {
  const FileDescription inputFile = flaggedInput(input, preflight);
  const FileDescription outputFile = fileRecord(output, summary.pageCount);
  const std::vector<RegionSelection> ordered = pageOrder(selections);

  ReleasedChecks checks = releasedChecks(
      "Target text re-checked with PDFium on the requested pages.", preflight, summary,
      notifications, containerLeaks, inputFile.readFully, outputFile.readFully);

  Diagnostics diagnostics = summary.diagnostics;
  diagnostics["requested_pages"] = joined(requestedPages, 0);
  diagnostics["region_count"] = NumberText::integer(static_cast<std::int64_t>(selections.size()));
  addRegionTexts(ordered, diagnostics);
  addContainerKeys(keepContainers, containerLeaks, diagnostics);

  return assemble(now, inputFile.record, outputFile.record,
                  snapshotOf(summary, regionRules(ordered, regionCounts), requestedPages),
                  support.value_or(preflight.support), notifications, std::move(checks.checks),
                  checks.outcome, toolOf(summary), std::move(diagnostics));
}

// Records a pass whose output was held back. There is no output path to pass, the output entry
// stays absent, and the outcome is uncertain whatever the single checks say. The support verdict
// is required here, with no fallback to the preflight.
VerificationRecord RecordWriter::strictRecord(
    const std::filesystem::path& input,
    const PreflightReport& preflight,
    const RedactionSummary& summary,
    const std::vector<std::string>& terms,
    const std::vector<std::int64_t>& requestedPages,
    const Support& support,
    const std::map<std::string, std::int64_t>& pagesPerTerm,
    const std::vector<NotificationEvent>& notifications,
    const std::vector<RegionSelection>& selections,
    const std::map<UUID, std::int64_t>& regionCounts,
    Clock::time_point now) {
  const FileDescription inputFile = flaggedInput(input, preflight);

  std::vector<Rule> rules;
  // Depends on the terms alone: with regions only, "no-terms" is listed ahead of the region rules.
  if (terms.empty()) {
    rules.push_back(standAloneRule("no-terms"));
  }
  for (std::size_t i = 0; i < terms.size(); ++i) {
    rules.push_back(termRule(i, terms[i], summary));
  }
  for (Rule& rule : regionRules(pageOrder(selections), regionCounts)) {
    rules.push_back(std::move(rule));
  }

  std::string pixelLines;
  std::vector<std::int64_t> blocked;
  // One loop gathers the text and the blocked pages. Every pixel check adds its line with detail,
  // but only status "uncertain" adds a page. An uncertain check with page value 2 appears as "p3"
  // in the text and as "2" in blocked_pages, since pixelCheckLine adds one and joined gets offset
  // 0.
  for (const PixelCheckRecord& pixel : summary.pixelChecks) {
    pixelLines += (pixelLines.empty() ? "" : "; ") + pixelCheckLine(pixel, true);
    if (pixel.status == "uncertain") {
      blocked.push_back(pixel.page);
    }
  }
  std::vector<CheckResult> checks;
  checks.push_back(check("A", failOrPass(summary.hitsAfter != 0), summary.hitsAfter,
                         "Target text re-checked with PDFium on the requested pages."));
  checks.push_back(check("B", "not_run", std::nullopt,
                         "Structural container checks are covered by the validation harness."));
  checks.push_back(check("C", "not_applicable", std::nullopt, "No OCR verification in v1."));
  checks.push_back(
      check("D", "not_run", std::nullopt, "No output was released; size is not applicable."));
  checks.push_back(
      check("E", "not_run", std::nullopt, "No output was released; geometry is not applicable."));
  // With no output, F is judged on the input alone.
  checks.push_back(completenessCheck(inputFile.readFully, std::nullopt));
  checks.push_back(timingCheck(summary));
  checks.push_back(notificationCheck(notifications));
  // The status is fixed, and the count covers all pixel checks, not just the uncertain ones.
  checks.push_back(
      check("I", "uncertain", static_cast<std::int64_t>(summary.pixelChecks.size()), pixelLines));

  Diagnostics diagnostics = summary.diagnostics;
  diagnostics["requested_pages"] = joined(requestedPages, 0);
  diagnostics["term_count"] = NumberText::integer(static_cast<std::int64_t>(terms.size()));
  // The key is left out when there are no selections, whereas combinedRecord writes it as 0.
  if (!selections.empty()) {
    diagnostics["region_count"] = NumberText::integer(static_cast<std::int64_t>(selections.size()));
  }
  addRegionTexts(selections, diagnostics);
  diagnostics["blocked_pages"] = joined(blocked, 0);
  diagnostics["pixel_check"] = "uncertain";

  VerificationRecord record =
      assemble(now, inputFile.record, std::nullopt, snapshotOf(summary, rules, requestedPages),
               support, notifications, std::move(checks), Outcome::uncertain, toolOf(summary),
               std::move(diagnostics));
  // Page counts are looked up by the term's text in pagesPerTerm, not by id in the page checks as
  // in combinedRecord. Without terms the field stays unset.
  if (!terms.empty()) {
    std::vector<TermRecord> termList;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      termList.push_back(termRecord(i, terms[i], pagesPerTerm));
    }
    record.terms = std::move(termList);
  }
  record.pixel_checks = summary.pixelChecks;
  return record;
}

// No redaction summary exists for a refusal, so the rules, checks and tool entry are fixed values.
// The input is still read for its size and digest, but the preflight's flags are not copied into
// its entry.
VerificationRecord RecordWriter::refusedRecord(const std::filesystem::path& input,
                                               const PreflightReport& preflight,
                                               const std::optional<Support>& support,
                                               const std::vector<NotificationEvent>& notifications,
                                               Clock::time_point now) {
  // One verdict supplies both the support entry and the "reason" diagnostic, so the two cannot
  // disagree.
  const Support verdict = support.value_or(preflight.support);
  RuleSnapshot snapshot;
  snapshot.mode = std::string(rawValue(SupportMode::refuse));
  snapshot.rules = {standAloneRule("refused")};

  std::vector<CheckResult> checks;
  // F is among them, so an input that could not be read shows only in its file entry, not as a
  // failed check.
  for (const char* id : {"A", "B", "C", "D", "E", "F", "G"}) {
    checks.push_back(check(id, "not_run", std::nullopt, "Refused during preflight."));
  }
  // The one check evaluated for a refusal, as it needs only the notifications.
  checks.push_back(notificationCheck(notifications));

  Diagnostics diagnostics{{"pipeline", "preflight"}, {"reason", verdict.reason_code}};
  return assemble(now, fileRecord(input, preflight.pageCount).record, std::nullopt,
                  std::move(snapshot), verdict, notifications, std::move(checks), Outcome::refuse,
                  ToolInfo::refused(), std::move(diagnostics));
}

}  // namespace velkano
