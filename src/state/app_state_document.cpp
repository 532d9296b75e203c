// Opening a document, scanned pages, term rescans and the preview's temporary files.

#include <charconv>
#include <chrono>

#include "analysis/preflight.h"
#include "analysis/scan_page_detector.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/viewer_document_info.h"
#include "platform/number_text.h"
#include "state/app_state.h"
#include "state/refusal_text.h"
#include "state/security_scoped_access.h"

namespace velkano {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) {
      text += separator;
    }
    text += part;
  }
  return text;
}

// An int64 needs at most 20 characters with its sign, so the buffer always suffices; to_chars adds
// no terminator, hence the explicit end.
std::string decimal(std::int64_t value) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

}  // namespace

// Preflight is given the active terms, so the term list must be in place before this is called. A
// locked or unopenable document gets a page count of 0. The order inside matters too: the audit
// step reads the preflight stored just before it.
void AppState::analyse(const Path& url) {
  std::optional<ViewerDocumentInfo> viewer = ViewerDocumentInfo::open(url);
  pageCount = viewer && !viewer->isLocked ? viewer->pageCount : 0;
  preflight = Preflight::run(url, std::nullopt, activeTerms());
  // A file that could not be read has no inventory to show (not an empty one).
  audit = RefusalText::unreadable(*preflight()) ? std::nullopt
                                                : std::optional(DocumentAudit::scan(url));
  detectScannedPages(url);
}

void AppState::openDocument() {
  // A run in the background would otherwise land its record, block, plan or preview on
  // the newly opened file.
  if (isRunning()) {
    status = "Wait for the running export to finish before opening another file.";
    return;
  }
  if (regionPreviewURL()) {
    status = "Exit preview to open another file.";
    return;
  }
  std::optional<Path> chosen = services_.dialogs.openPDF();
  if (!chosen || chosen->empty()) {
    return;
  }
  const Path url = *chosen;

  // Access to the previous file is ended while scopedURL still names it; the assignment below
  // overwrites the only reference kept here.
  if (scopedURL) {
    SecurityScopedAccess::stop(*scopedURL);
  }
  SecurityScopedAccess::start(url);
  scopedURL = url;
  // This saved reference is what restoreSavedState looks up at the next start.
  SecurityScopedAccess::remember(url, services_.settings, services_.logger);

  inputURL = url;
  outputURL = std::nullopt;
  recordURL = std::nullopt;
  discardPreview();
  selectionStore.reset();

  analyse(url);

  lastRecord = std::nullopt;
  exportBlock = std::nullopt;
  // The pending fields describe an export of the previous file, so none may survive into the new
  // one.
  pendingOutputURL.reset();
  pendingPlan.reset();
  pendingBlockID.reset();
  pendingRecordStamp.reset();
  pendingKeepAnnotationsAndForms = false;
  outputNameNote = "";
  progressStep = "";
  progressValue = 0.0;
  focusedHitID = std::nullopt;
  previewPage = 0;
  pageTextCounts = {};

  notifications = RefusalText::shownNotices(*preflight());
  // Makes the new file count as never scanned. If no terms exist yet, rescan returns before
  // setting the flag, and the first real scan then selects all hits even when asked to preserve a
  // selection.
  didScanOnce = false;
  rescan();

  // Read after the rescan, because the labels count the entries of termHits.
  std::vector<std::string> active = activeTerms();
  std::string terms = active.empty() ? "no search terms" : joined(termMatchLabels(active), ", ");
  const PreflightReport& report = *preflight();
  if (report.support.mode == SupportMode::refuse) {
    status = "Refused: " + RefusalText::headline(report);
  } else {
    status = "Ready: " + NumberText::counted(report.pageCount, "page", "pages") +
             ". Re-scanned on the new file: " + terms + ".";
  }
}

// Page numbers here are zero-based positions in the detector's result, the same numbering
// isScannedPage looks up.
void AppState::detectScannedPages(const Path& url) {
  std::vector<PageScanAnalysis> pages = ScanPageDetector::analyze(url);
  std::set<std::int64_t> scanned;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].isScanned()) {
      scanned.insert(static_cast<std::int64_t>(i));
    }
  }
  scannedPages = std::move(scanned);
}

// Scans the input for each distinct text and replaces hits, counts and selection together. Without
// preservation all listed hits end up selected. With it, a hit is selected when its term and page
// had a selected hit before, or when it belongs to newTerm. Preservation applies only after a
// completed scan, since before that there is no selection to carry over.
void AppState::rescan(bool preserveSelection, const std::optional<std::string>& newTerm) {
  const bool preserve = preserveSelection && didScanOnce;
  std::set<HitSelectionKey> selectedGroups;
  if (preserve) {
    // Collected before termHits is replaced. The key is term and page, not the hit's id, so if one
    // of three hits on a page was selected, all three are selected afterwards.
    for (const TermHit& hit : termHits()) {
      if (selectedHitIDs().contains(hit.id)) {
        selectedGroups.insert(HitSelectionKey{SearchTerm::textKey(hit.term), hit.pageIndex});
      }
    }
  }

  // Without an input the counts are left alone, so restored counts stay visible; the branch for an
  // empty term list below clears and saves them instead.
  if (!inputURL()) {
    termHits = {};
    selectedHitIDs = {};
    pageTextCounts = {};
    focusedHitID = std::nullopt;
    return;
  }

  // Every text is counted, enabled or not; each once, under the spelling of its first term.
  std::vector<std::string> texts;
  std::set<std::string> seen;
  for (const SearchTerm& term : searchTerms()) {
    if (!SearchTerm::isBlank(term.text) && seen.insert(SearchTerm::textKey(term.text)).second) {
      texts.push_back(term.text);
    }
  }
  if (texts.empty()) {
    termHits = {};
    selectedHitIDs = {};
    termMatchCounts = {};
    saveMatchCounts();
    focusedHitID = std::nullopt;
    return;
  }

  std::vector<std::vector<PDFCharBox>> pages = PDFiumVerifier::charBoxes(*inputURL());
  std::vector<std::int64_t> counts;
  counts.reserve(pages.size());
  for (const std::vector<PDFCharBox>& page : pages) {
    counts.push_back(static_cast<std::int64_t>(page.size()));
  }
  pageTextCounts = std::move(counts);

  std::set<std::string> enabled;
  for (const std::string& text : activeTerms()) {
    enabled.insert(SearchTerm::textKey(text));
  }
  std::vector<TermHit> hits;
  std::map<std::string, std::int64_t> matchCounts;
  for (const std::string& text : texts) {
    std::vector<TermHit> found = TermScanner::scan(text, pages, TermScanner::defaultLimit);
    matchCounts[text] = static_cast<std::int64_t>(found.size());
    // Disabled texts contribute a count but no hits. The test uses the key, so when a disabled
    // spelling precedes an enabled one with the same key, the hits are still listed, under the
    // first spelling.
    if (enabled.contains(SearchTerm::textKey(text))) {
      hits.insert(hits.end(), std::make_move_iterator(found.begin()),
                  std::make_move_iterator(found.end()));
    }
  }

  const std::optional<std::string> newKey =
      newTerm ? std::optional<std::string>(SearchTerm::textKey(*newTerm)) : std::nullopt;
  std::set<UUID> selected;
  for (const TermHit& hit : hits) {
    const std::string key = SearchTerm::textKey(hit.term);
    bool keep = !preserve || selectedGroups.contains(HitSelectionKey{key, hit.pageIndex}) ||
                (newKey && key == *newKey);
    if (keep) {
      selected.insert(hit.id);
    }
  }

  termHits = std::move(hits);
  termMatchCounts = std::move(matchCounts);
  saveMatchCounts();
  selectedHitIDs = std::move(selected);
  didScanOnce = true;

  // The focus is dropped when its id is not among the new hits, so it cannot point at an entry
  // that is gone.
  if (focusedHitID()) {
    bool found = false;
    for (const TermHit& hit : termHits()) {
      found = found || hit.id == *focusedHitID();
    }
    if (!found) {
      focusedHitID = std::nullopt;
    }
  }
}

// Each call restarts the wait: three edits 100 ms apart lead to one scan, 250 ms after the last.
// The task captures this, which is why the destructor cancels it.
void AppState::scheduleRescan() {
  if (scanTask) {
    scanTask->cancel();
  }
  scanTask = services_.clock.after(std::chrono::milliseconds(rescanDelayMilliseconds),
                                   [this] { rescan(); });
}

// Since termHits holds only hits of enabled terms, a disabled text is labelled with 0 matches
// whatever its stored count.
std::vector<std::string> AppState::termMatchLabels(const std::vector<std::string>& texts) const {
  std::vector<std::string> labels;
  for (const std::string& text : texts) {
    std::int64_t n = 0;
    for (const TermHit& hit : termHits()) {
      n += SearchTerm::sameText(hit.term, text) ? 1 : 0;
    }
    labels.push_back(text + " " + decimal(n) + (n == 1 ? " match" : " matches"));
  }
  return labels;
}

// Removal uses the error_code overload, so a file that is already gone does not throw. The
// progress step and value are cleared as well, so a caller that shows its own progress must set it
// after this call.
void AppState::discardPreview() {
  std::error_code ignored;
  if (previewRecordURL) {
    std::filesystem::remove(*previewRecordURL, ignored);
  }
  if (previewTempURL) {
    std::filesystem::remove(*previewTempURL, ignored);
  }
  previewRecordURL.reset();
  previewTempURL.reset();
  regionPreviewURL = std::nullopt;
  regionPreviewMode = "";
  progressStep = "";
  progressValue = 0.0;
}

}  // namespace velkano
