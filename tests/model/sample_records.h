/*
 * Builds four complete verification records: a run refused before any work, one with a marked
 * region, one with search terms and a region, and one whose output was held back. Each builder
 * starts from a default record and sets just the fields such a run has, so an unset optional stays
 * absent and its key is left out of the JSON. The golden files must match these records byte for
 * byte, so a value changed here has to be changed there too. Notification texts come from the
 * built-in catalog, so an edit to a catalog entry used here reaches the golden files as well.
 */
#pragma once

#include <string>

#include "model/notification_catalog.h"
#include "model/verification_record.h"

namespace velkano::samples {

// Four records as the export pipelines write them, with fixed engine texts so that the
// golden files do not depend on the libraries installed.

inline NotificationEvent notice(const std::string& code,
                                const std::optional<std::string>& detail = std::nullopt) {
  // Only the code and the detail are written in the samples; the rest of the event is taken from
  // the catalog entry for that code.
  return NotificationCatalog::event(NotificationCatalog::builtInCatalog(), code, detail);
}

// These are constants and not the values of the build, so a new program version leaves the golden
// files alone.
inline AppInfo app() {
  return AppInfo{"Velkano", "0.1.0", "1"};
}

// The decoder accepts a digest only with lower-case hex digits, so c must be 0 to 9 or a to f. The
// samples give each file its own letter, which makes swapped input and output digests show up.
inline std::string digest(char c) {
  return std::string(64, c);
}

// An empty count and a count of 0 are different: the first leaves the key out, the second writes
// 0.
inline CheckResult check(std::string id,
                         std::string status,
                         std::optional<std::int64_t> count,
                         std::string detail) {
  return CheckResult{std::move(id), std::move(status), count, std::move(detail)};
}

// The run ends in preflight, so output, terms, page_checks and pixel_checks stay unset.
inline VerificationRecord refused() {
  VerificationRecord r;
  r.record_version = "1.0";
  r.app = app();
  r.created_at = "2025-03-03T14:05:09Z";
  // The optional facts after the page count are empty, not false, so their keys are missing.
  // RefusedRecordShape relies on this for encrypted.
  r.input = FileRecord{"locked.pdf", 18422, digest('a'), 2, {}, {}, {}, {}};
  // The style fields stay empty because nothing was redacted. The empty page list is still
  // written, as [].
  r.rule_snapshot =
      RuleSnapshot{"refuse", {Rule{"refused", "cleanup", {}, 0}}, 0, {}, {}, {}, {}, {}, {}};
  r.support = Support{SupportMode::refuse, "user_password", "The PDF requires a user password."};
  r.notifications = {notice("encryption_user")};
  // Checks A to G share one status and text because none of them ran. H is added afterwards since
  // it did run, and its count of 1 is the one notification set above.
  for (const char* id : {"A", "B", "C", "D", "E", "F", "G"}) {
    r.checks.push_back(CheckResult{id, "not_run", {}, "Refused during preflight."});
  }
  r.checks.push_back(check("H", "pass", 1, "Notification messages match the bundled catalog."));
  r.outcome = Outcome::refuse;
  r.tool = ToolInfo{
      "PDFium @craftlions/pdfium-rs-linux-x64-gnu@0.0.15 sha256:246872bdd5e0 + qpdf 11.3.0",
      "qpdf 11.3.0",
      {}};
  r.diagnostics =
      std::map<std::string, std::string>{{"pipeline", "preflight"}, {"reason", "user_password"}};
  return r;
}

// Shared by the two precision records. qpdf comes first, as in ToolInfo::precisionPass, and the
// last field names a subset engine, which the refused and withheld records leave empty.
inline ToolInfo precisionTool() {
  return ToolInfo{
      "qpdf 11.3.0 + PDFium @craftlions/pdfium-rs-linux-x64-gnu@0.0.15 sha256:246872bdd5e0",
      "qpdf 11.3.0", "Velkano TrueType/CFF subsetter"};
}

// One rectangle and no search terms, so terms and pixel_checks stay unset.
inline VerificationRecord regionsOnly() {
  VerificationRecord r;
  r.record_version = "1.0";
  r.app = app();
  r.created_at = "2025-03-03T14:05:09Z";
  r.input = FileRecord{"report.pdf", 52311, digest('b'), 3, false, false, false, {}};
  r.output = FileRecord{"report_redacted.pdf", 51002, digest('c'), 3, {}, {}, {}, {}};
  // The region's count of 42 is not part of the total, which is 0 without search terms. The id
  // region-0-0 appears again in the page check below and must stay the same text.
  r.rule_snapshot = RuleSnapshot{"precision", {Rule{"region-0-0", "region", {}, 42}},
                                 0,           {0},
                                 "remove",    "solid_fill",
                                 "black",     {},
                                 {}};
  r.support = Support{SupportMode::precision, "ok", {}};
  // The size delta in D follows from the two file sizes: (51002 - 52311) / 52311 = -2.5%. H counts
  // 0 because this record has no notifications.
  r.checks = {
      check("A", "pass", 0, "Target text re-checked with PDFium on the requested pages."),
      check("B", "not_run", {},
            "Structural container checks are covered by the validation harness."),
      check("C", "not_applicable", {}, "No OCR verification in v1."),
      check("D", "pass", {}, "Precision: size delta -2.5%; unmarked pages preserved=yes"),
      check("E", "pass", 3, "Page count and page geometry must match the input."),
      check("F", "pass", {}, "Record fields and hashes are present."),
      check("G", "pass", {}, "wall_ms=412"),
      check("H", "pass", 0, "Notification messages match the bundled catalog."),
  };
  r.outcome = Outcome::pass;
  r.tool = precisionTool();
  r.diagnostics = std::map<std::string, std::string>{
      {"pipeline", "precision-region"},
      {"region_count", "1"},
      {"region_0", "page=0 x=0.1000 y=0.2000 w=0.3000 h=0.0500 shape=rectangle"},
      {"requested_pages", "0"}};
  r.page_checks = std::vector<PageCheckRecord>{PageCheckRecord{0, {}, {"region-0-0"}, false, {}}};
  return r;
}

// Two search terms and a polygon region in one run. Many decode tests edit the golden file of this
// record by position, so it needs at least one notification, two checks and a second page check
// that has a term.
inline VerificationRecord combined() {
  VerificationRecord r;
  r.record_version = "1.0";
  r.app = app();
  r.created_at = "2025-03-03T14:05:09Z";
  r.input = FileRecord{"contract.pdf", 204800, digest('d'), 4, true, false, true, {}};
  r.output = FileRecord{"contract_redacted.pdf", 209152, digest('e'), 4, {}, {}, {}, {}};
  // The total of 4 is 3 + 1 from the two terms; the region's 17 is left out.
  r.rule_snapshot =
      RuleSnapshot{"precision",
                   {Rule{"term-1", "search_term", {}, 3}, Rule{"term-2", "search_term", {}, 1},
                    Rule{"region-2-0", "region", {}, 17}},
                   4,
                   {0, 2},
                   "black_bar",
                   "solid_fill",
                   "dark_gray",
                   {},
                   "medium_gray"};
  r.support = Support{SupportMode::precision, "ok", {}};
  r.notifications = {notice("encryption_owner"), notice("malformed_repaired")};
  // The delta in D leaves out the copy-on-write bytes: (209152 - 2048 - 204800) / 204800 = 2304 /
  // 204800, or about 1.1%.
  r.checks = {
      check("A", "pass", 0, "Target text and selected regions re-checked with PDFium."),
      check("B", "not_run", {},
            "Structural container checks are covered by the validation harness."),
      check("C", "not_applicable", {}, "No OCR verification in v1."),
      check("D", "pass", {},
            "Precision: size delta +1.1%; unmarked pages preserved=yes; copy-on-write bytes "
            "excluded=2048"),
      check("E", "pass", 4, "Page count and page geometry must match the input."),
      check("F", "pass", {}, "Record fields and hashes are present."),
      check("G", "pass", {}, "wall_ms=1875"),
      check("H", "pass", 2, "Notification messages match the bundled catalog."),
      check("I", "not_applicable", 0, "No OCR hit required pixel removal."),
  };
  r.outcome = Outcome::pass;
  r.tool = precisionTool();
  // Page numbers use two bases here: requested_pages and text_layer_cleared_pages count from 0,
  // term_pages from 1. So "0,2" and "1,3" mean the same two pages.
  r.diagnostics = std::map<std::string, std::string>{
      {"pipeline", "precision-combined"},
      {"region_count", "1"},
      {"region_0", "page=2 x=0.0500 y=0.7500 w=0.9000 h=0.1250 shape=polygon"},
      {"requested_pages", "0,2"},
      {"source_folder", "/home/user/Documents"},
      {"term_count", "2"},
      {"term_pages", "1,3"},
      {"text_layer_cleared_pages", "2"}};
  // The last number agrees with the pages that have hits: term-1 is on pages 0 and 2, which gives
  // 2, although it has 3 hits.
  r.terms = std::vector<TermRecord>{TermRecord{"term-1", 6, 2}, TermRecord{"term-2", 11, 1}};
  // Hits over the pages add up to the counts in the rules: 2 + 1 = 3 for term-1 and 1 for term-2.
  r.page_checks = std::vector<PageCheckRecord>{
      PageCheckRecord{0, {PageTermRecord{"term-1", 2}}, {}, false, {}},
      PageCheckRecord{2,
                      {PageTermRecord{"term-1", 1}, PageTermRecord{"term-2", 1}},
                      {"region-2-0"},
                      false,
                      true}};
  return r;
}

// No output was released, so output stays unset and checks D and E are not_run. terms and
// pixel_checks are still filled, because the search itself took place.
inline VerificationRecord withheld() {
  VerificationRecord r;
  r.record_version = "1.0";
  r.app = app();
  r.created_at = "2025-03-03T14:05:09Z";
  r.input = FileRecord{"scan.pdf", 880412, digest('f'), 2, false, false, false, {}};
  r.rule_snapshot = RuleSnapshot{"strict_only",
                                 {Rule{"term-1", "search_term", {}, 1}},
                                 1,
                                 {1},
                                 "remove",
                                 "solid_fill",
                                 "black",
                                 {},
                                 {}};
  r.support = Support{SupportMode::strictOnly, "ocr_pixel_uncertain",
                      "Pixel removal could not be proven on page 2."};
  // Texts for people count pages from 1. "Pages: 2" is the page that the snapshot above and
  // pixel.page below store as index 1.
  r.notifications = {notice("strict_ocr_layer", "Pages: 2"),
                     notice("pixel_verification_uncertain")};
  r.checks = {
      check("A", "pass", 0, "Target text re-checked with PDFium on the requested pages."),
      check("B", "not_run", {},
            "Structural container checks are covered by the validation harness."),
      check("C", "not_applicable", {}, "No OCR verification in v1."),
      check("D", "not_run", {}, "No output was released; size is not applicable."),
      check("E", "not_run", {}, "No output was released; geometry is not applicable."),
      check("F", "pass", {}, "Record fields and hashes are present."),
      check("G", "pass", {}, "wall_ms=2904"),
      check("H", "pass", 2, "Notification messages match the bundled catalog."),
      check("I", "uncertain", 1,
            "p2 text_layer+pixel uncertain ink=0.0000 changed=0.0000 candidate=found-not-applied"),
  };
  r.outcome = Outcome::uncertain;
  r.tool = ToolInfo{
      "PDFium @craftlions/pdfium-rs-linux-x64-gnu@0.0.15 sha256:246872bdd5e0 + Velkano "
      "image-page builder on qpdf 11.3.0",
      "qpdf 11.3.0",
      {}};
  r.diagnostics = std::map<std::string, std::string>{
      {"blocked_pages", "1"},       {"pipeline", "strict-combined"},
      {"pixel_check", "uncertain"}, {"requested_pages", "1"},
      {"term_count", "1"},          {"term_pages", "2"}};
  r.terms = std::vector<TermRecord>{TermRecord{"term-1", 9, 1}};
  // hit_box_after is not set, so the JSON has no key for it.
  PixelCheckRecord pixel;
  pixel.page = 1;
  pixel.path = "text_layer+pixel";
  pixel.status = "uncertain";
  // Keep this at zero: RejectsNumbersBeyondTheDoubleRange looks for the zero in the golden file's
  // text and replaces it.
  pixel.ink_fraction = 0.0;
  pixel.changed_fraction = 0.0;
  pixel.detail = "no_ink_in_hit_box";
  // Found but not accepted, in agreement with candidate=found-not-applied in check I.
  pixel.candidate_found = true;
  pixel.candidate_source = "ink_search";
  pixel.candidate_accepted = false;
  // The numbers in both boxes are exact in binary, so they print short and decode to equal values.
  pixel.hit_box_before = RecordBox{72.0, 640.5, 120.25, 14.0};
  pixel.candidate_box = RecordBox{70.5, 600.0, 130.0, 18.75};
  pixel.box_source = "text_layer";
  r.pixel_checks = std::vector<PixelCheckRecord>{pixel};
  return r;
}

}  // namespace velkano::samples
