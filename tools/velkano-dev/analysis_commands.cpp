// velkano-dev commands over the input analysis: preflight, audit, cleanup, scanpages, scan.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/cleanup_inspector.h"
#include "analysis/document_audit.h"
#include "analysis/preflight.h"
#include "analysis/scan_page_detector.h"
#include "analysis/term_scanner.h"
#include "dev_command.h"
#include "dev_text.h"
#include "model/support.h"
#include "pdf/pdfium_verifier.h"

namespace velkano::dev {

namespace {

// Prints the results of the input analysis as plain text, one command for each kind of report.
// Each DevCommand constant at the end ties a name and its help text to a run function, which
// checks its arguments, calls the analysis and writes the fields with out. Bad arguments end in
// fail, whose value becomes the command's result; a finished report returns 0. Commands with
// options share parse, while the others check the argument count themselves. All but preflight
// also make sure that FILE is a regular file before analysing it.
bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// FILE, then options: every "--term T" and "--page N"; nothing else.
struct Arguments {
  std::string file;
  std::vector<std::string> terms;
  std::vector<std::int64_t> pages;
  // Empty means that parsing succeeded. Callers must test it first, since the other fields may be
  // only partly filled when it is set.
  std::string error;
};

Arguments parse(const std::vector<std::string>& args, bool pagesAllowed) {
  Arguments a;
  if (args.empty()) {
    a.error = "missing FILE";
    return a;
  }
  // The first argument is taken as the file whatever it looks like, even if it starts with "--".
  a.file = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    // An option at the very end has no value and falls through to the last branch: "a.pdf --term"
    // gives "unexpected argument: --term". A value may itself begin with "--".
    bool hasValue = i + 1 < args.size();
    if (args[i] == "--term" && hasValue) {
      a.terms.push_back(args[++i]);
    } else if (args[i] == "--page" && hasValue && pagesAllowed) {
      // i now stands on the value, so the message below names the bad index and not the option.
      std::optional<std::int64_t> page = parseIndex(args[++i]);
      if (!page) {
        a.error = "bad page index: " + args[i];
        return a;
      }
      a.pages.push_back(*page);
    } else {
      a.error = "unexpected argument: " + args[i];
      return a;
    }
  }
  return a;
}

int runPreflight(const std::vector<std::string>& args) {
  Arguments a = parse(args, true);
  if (!a.error.empty()) {
    return fail(a.error + "\nusage: preflight FILE [--page N]... [--term T]...");
  }
  // Left unset when no --page was given, so that "no pages named" reaches the preflight as
  // something other than an empty list.
  std::optional<std::vector<std::int64_t>> pages;
  if (!a.pages.empty()) {
    pages = a.pages;
  }
  PreflightReport r = Preflight::run(a.file, pages, a.terms);
  out("pages: " + number(r.pageCount) + "\n");
  out("encrypted: " + yesNo(r.encrypted) + "\n");
  out("signed: " + yesNo(r.signed_) + "\n");
  out("pdfa: " + yesNo(r.pdfa) + "\n");
  out("forbidden permissions: " + yesNo(r.forbiddenPermissions) + "\n");
  out("support: " + std::string(rawValue(r.support.mode)) + " " + r.support.reason_code);
  // Ends the line begun above in either case, with the detail in brackets when there is one.
  out(r.support.reason_detail ? " (" + *r.support.reason_detail + ")\n" : "\n");
  out("notifications: " + number(static_cast<std::int64_t>(r.notifications.size())) + "\n");
  for (const NotificationEvent& e : r.notifications) {
    out("  " + e.code + " [" + e.action + "]" + (e.detail ? ": " + *e.detail : "") + "\n");
  }
  return 0;
}

int runAudit(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: audit FILE");
  }
  if (!isFile(args[0])) {
    return fail("no such file: " + args[0]);
  }
  DocumentAudit a = DocumentAudit::scan(args[0]);
  out("form fields: " + number(a.formFields) + "\n");
  out("xfa: " + yesNo(a.xfa) + "\n");
  out("annotations: " + number(a.annotations) + "\n");
  out("attachments: " + number(a.attachments) + "\n");
  out("javascript: " + yesNo(a.hasJavaScript) + "\n");
  out("layers: " + number(a.layerCount) + " (hidden " + number(a.hiddenLayers) + ")\n");
  out("thumbnails: " + number(a.thumbnails) + "\n");
  out("metadata items: " + number(a.metadataItemCount()) + " (info " + yesNo(a.hasInfo) + ", xmp " +
      yesNo(a.hasXMP) + ")\n");
  out("incremental updates: " + number(a.incrementalUpdates) + "\n");
  out("ocr pages: " + number(a.ocrPages) + "\n");
  out("findings: " + yesNo(a.hasFindings()) + "\n");
  return 0;
}

int runCleanup(const std::vector<std::string>& args) {
  Arguments a = parse(args, true);
  // Runs only if parse found no error, so that its more exact message is not overwritten.
  if (a.error.empty() && a.terms.empty()) {
    a.error = "at least one --term is needed";
  }
  if (!a.error.empty()) {
    return fail(a.error + "\nusage: cleanup FILE --term T... [--page N]...");
  }
  if (!isFile(a.file)) {
    return fail("no such file: " + a.file);
  }
  // A set, so a page named twice counts once. Without --page it is empty and no page counts as
  // involved.
  std::set<std::int64_t> involved(a.pages.begin(), a.pages.end());
  ExportCleanupScope s = CleanupInspector::scope(a.file, involved, a.terms);
  out("annotations: " + number(s.annotations) + " (widgets " + number(s.widgetAnnotations) + ")\n");
  out("uninvolved annotations: " + number(s.uninvolvedAnnotations) + " (widgets " +
      number(s.uninvolvedWidgets) + ")\n");
  out("form fields: " + number(s.formFields) + "\n");
  out("info: " + yesNo(s.hasInfo));
  // The keys follow on the same line, as in "info: yes Author Title"; the newline at the start of
  // the next output ends it.
  for (const std::string& key : s.infoKeys) {
    out(" " + key);
  }
  out("\nempty: " + yesNo(s.isEmpty()) + "\n");
  out("leaks: " + number(static_cast<std::int64_t>(s.leaks.size())) + "\n");
  for (const CleanupLeak& leak : s.leaks) {
    out("  " + leak.location + " [" + leak.term + "]: " + leak.value + "\n");
  }
  return 0;
}

int runScanPages(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: scanpages FILE");
  }
  if (!isFile(args[0])) {
    return fail("no such file: " + args[0]);
  }
  std::vector<PageScanAnalysis> pages = ScanPageDetector::analyze(args[0]);
  out("pages: " + number(static_cast<std::int64_t>(pages.size())) + "\n");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageScanAnalysis& p = pages[i];
    // Pages are numbered from 0 here, so the first line of a report begins with "0:".
    out(number(static_cast<std::int64_t>(i)) + ": coverage " + number(p.imageCoverage) +
        ", visible runs " + number(p.visibleTextRuns) + ", visible bytes " +
        number(p.visibleTextBytes) + ", invisible layer " + yesNo(p.hasInvisibleTextLayer) +
        ", scanned " + yesNo(p.isScanned()) + "\n");
  }
  return 0;
}

int runScan(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return fail("usage: scan FILE TERM");
  }
  if (!isFile(args[0])) {
    return fail("no such file: " + args[0]);
  }
  // Asked before the file is read, so a problem with the library ends the command before any hit
  // count is printed.
  std::string problem = PDFiumVerifier::libraryError();
  if (!problem.empty()) {
    return fail(problem);
  }
  // The command line gives FILE and then TERM, while the scanner takes the term first and then the
  // character boxes read from the file.
  std::vector<TermHit> hits = TermScanner::scan(args[1], PDFiumVerifier::charBoxes(args[0]));
  out("hits: " + number(static_cast<std::int64_t>(hits.size())) + "\n");
  for (const TermHit& hit : hits) {
    out("page " + number(hit.pageIndex) + ": \"" + hit.context + "\"");
    // A hit can have several boxes; each is added to the hit's line as [x y width height].
    for (const Rect& r : hit.boxes) {
      out(" [" + number(r.x) + " " + number(r.y) + " " + number(r.width) + " " + number(r.height) +
          "]");
    }
    out("\n");
  }
  return 0;
}

// The options are described here and in the usage line of runPreflight, while parse decides what
// is accepted; a new option has to be added in all three places.
const DevCommand preflight{"preflight", "FILE [--page N]... [--term T]...",
                           "preflight report: limits, encryption, signature, PDF/A, repairs, "
                           "support verdict and notices",
                           runPreflight};
const DevCommand audit{"audit", "FILE",
                       "inventory of forms, annotations, attachments, scripts, "
                       "layers, thumbnails, metadata, updates, OCR pages",
                       runAudit};
// parse accepts a call without --term, so the need for at least one, as stated here, is enforced
// by runCleanup.
const DevCommand cleanup{"cleanup", "FILE --term T... [--page N]...",
                         "export cleanup scope and the places where a term would survive "
                         "(--page: pages the export involves)",
                         runCleanup};
const DevCommand scanpages{"scanpages", "FILE", "image coverage and text per page, scanned or not",
                           runScanPages};
const DevCommand scan{"scan", "FILE TERM", "term hits per page with context and boxes (PDFium)",
                      runScan};

}  // namespace

}  // namespace velkano::dev
