/*
 * Decides whether a PDF may be processed and reports why not, gathering notices on the way. The
 * run opens the file with PDFium and with qpdf, and either one alone is enough to go on. Checks
 * follow a fixed order, and the first that fails returns a refusal: password lock, page count,
 * permissions, readability of the requested pages, then size limits. Only a file that passes them
 * all reaches the support analysis, whose verdict becomes the report's. The order matters, since
 * it settles which reason is given when several apply.
 */
#include "analysis/preflight.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

#include "analysis/file_bytes.h"
#include "analysis/support_analyzer.h"
#include "model/notification_catalog.h"
#include "pdf/qpdf_document.h"
#include "pdf/viewer_document_info.h"
#include "platform/number_text.h"

namespace velkano {

namespace {

// Leaves the signature and PDF/A flags untouched, so a caller that wants them reported must set
// them on the returned report.
PreflightReport refusal(std::int64_t pageCount,
                        bool encrypted,
                        std::vector<NotificationEvent> notifications,
                        const char* code,
                        const char* detail) {
  PreflightReport report;
  report.pageCount = pageCount;
  report.encrypted = encrypted;
  report.forbiddenPermissions = false;
  report.notifications = std::move(notifications);
  report.support = Support{SupportMode::refuse, code, detail};
  return report;
}

PreflightReport unreadable(std::vector<NotificationEvent> notes, const char* detail) {
  notes.push_back(NotificationCatalog::event("reject_unreadable"));
  return refusal(0, false, std::move(notes), "unreadable", detail);
}

// Called for encrypted documents only, hence the fixed true. The permission flag has to be set
// after refusal() returns, because that function clears it.
PreflightReport forbidden(std::int64_t pageCount,
                          std::vector<NotificationEvent> notes,
                          const char* detail) {
  notes.push_back(NotificationCatalog::event("forbidden_permissions"));
  PreflightReport report =
      refusal(pageCount, true, std::move(notes), "forbidden_permissions", detail);
  report.forbiddenPermissions = true;
  return report;
}

// The first notice of each code, in order.
std::vector<NotificationEvent> firstOfEachCode(std::vector<NotificationEvent> events) {
  std::vector<NotificationEvent> kept;
  std::set<std::string> seen;
  for (NotificationEvent& e : events) {
    // The insert copies the code before the event is moved from. With codes A, B, A the result is
    // A, B, and the detail text is that of the first A.
    if (seen.insert(e.code).second) {
      kept.push_back(std::move(e));
    }
  }
  return kept;
}

constexpr const char* kNoPages = "The PDF has no pages.";
constexpr const char* kNeitherOpened = "Neither PDFium nor qpdf could open the file.";

}  // namespace

// An index without a page object gives false. One unreadable entry in a /Contents array fails the
// whole page, while an empty array passes, since there is then no stream left to decode.
bool Preflight::pageReadable(const QPDFDocument& document, std::int64_t index) {
  const OptHandle page = document.page(index);
  if (!page || !document.isDictionary(*page)) {
    return false;
  }
  if (!document.hasKey(*page, "/Contents")) {
    // A blank page, unless its content is an object qpdf could not read.
    return !document.keyRefersToNothing(*page, "/Contents");
  }
  const OptHandle contents = document.get(*page, "/Contents");
  if (!contents) {
    return false;
  }
  std::vector<ObjectHandle> streams;
  if (document.isStream(*contents)) {
    streams.push_back(*contents);
  } else if (document.isArray(*contents)) {
    const std::int64_t count = document.arrayCount(*contents);
    for (std::int64_t i = 0; i < count; ++i) {
      const OptHandle item = document.arrayItem(*contents, i);
      if (!item || !document.isStream(*item)) {
        return false;
      }
      streams.push_back(*item);
    }
  } else {
    return false;
  }
  return std::all_of(streams.begin(), streams.end(),
                     [&](ObjectHandle stream) { return document.streamData(stream).has_value(); });
}

PreflightReport Preflight::run(const std::filesystem::path& url,
                               const std::optional<std::vector<std::int64_t>>& pages,
                               const std::vector<std::string>& terms) {
  // A file that cannot be read counts as empty: no signature, no PDF/A, within the ceiling.
  FileBytes::Scan bytes =
      FileBytes::scan(url, {"/ByteRange", "pdfaid"}).value_or(FileBytes::Scan{0, {0, 0}});
  std::vector<NotificationEvent> notes;

  std::optional<ViewerDocumentInfo> viewer = ViewerDocumentInfo::open(url);
  // Tested before the page count, so a locked file that reports 0 pages is refused for its
  // password and not as unreadable.
  if (viewer && viewer->isLocked) {
    return refusal(viewer->pageCount, true, {NotificationCatalog::event("encryption_user")},
                   "user_password", "The PDF requires a user password.");
  }
  if (viewer && viewer->pageCount == 0) {
    return unreadable(std::move(notes), kNoPages);
  }

  std::shared_ptr<const QPDFDocument> doc;
  // A failed open is not yet a refusal: doc stays null and PDFium's view of the file is used
  // alone.
  try {
    doc = QPDFDocument::openForReading(url);
  } catch (const std::exception&) {
    doc.reset();
  }

  std::int64_t pageCount = 0;
  if (!viewer && !doc) {
    return unreadable(std::move(notes), kNeitherOpened);
  }
  // At least one of the two is set from here on, which is what allows viewer to be dereferenced
  // whenever doc is null. When both opened the file, qpdf's page count is the one used.
  if (!doc) {
    pageCount = viewer->pageCount;
  } else if (!viewer) {
    pageCount = doc->pageCount();
    if (pageCount <= 0) {
      return unreadable(std::move(notes), kNeitherOpened);
    }
    notes.push_back(
        NotificationCatalog::event("malformed_repaired", "qpdf reconstructed the document."));
  } else {
    if (doc->wasRepaired()) {
      notes.push_back(
          NotificationCatalog::event("malformed_repaired", "qpdf repaired damaged structures."));
    }
    pageCount = doc->pageCount();
    if (pageCount <= 0) {
      return unreadable(std::move(notes), kNoPages);
    }
  }

  bool encrypted = (viewer && viewer->isEncrypted) || (doc && doc->isEncrypted());
  if (encrypted) {
    notes.push_back(NotificationCatalog::event("encryption_owner"));
    // qpdf's permission answer wins when it opened the file; PDFium's is asked only in its
    // absence. The owner notice is already in the list, so a refusal here carries both notices.
    if (doc) {
      if (!doc->allowsExtractAll()) {
        return forbidden(pageCount, std::move(notes), "qpdf permission bits disallow extraction.");
      }
    } else if (!viewer->allowsCopying) {
      return forbidden(pageCount, std::move(notes), "Permission bits disallow copying/extraction.");
    }
  }
  // A page of the run that qpdf cannot read would come out of every edit as nothing, while
  // PDFium still shows it: such a run is refused.
  if (doc && pages) {
    for (std::int64_t index : *pages) {
      // Indices outside the document are passed over here and still go on to the support analysis.
      // The message counts from 1, so index 4 is reported as page 5.
      if (index >= 0 && index < pageCount && !pageReadable(*doc, index)) {
        const std::string detail =
            "qpdf cannot read page " + NumberText::integer(index + 1) + " or its content.";
        notes.push_back(NotificationCatalog::event("reject_unreadable", detail));
        PreflightReport report = refusal(pageCount, encrypted, std::move(notes), "unreadable", "");
        // The detail is built at run time while refusal() takes a C string, so it is filled in
        // afterwards.
        report.support.reason_detail = detail;
        return report;
      }
    }
  }
  doc.reset();  // the support analysis opens the file itself (in a run, this same document)

  // Counts stand in the order of the needles given to the byte scan. Its fallback value holds two
  // zeros so that both indices exist even when the file could not be read.
  bool isSigned = bytes.counts[0] > 0;
  bool pdfa = bytes.counts[1] > 0;
  // The ceilings themselves are allowed: 2000 pages pass and 2001 are refused. Returning here also
  // bounds the page list built below.
  if (pageCount > maximumPages || bytes.size > maximumInputBytes) {
    PreflightReport report = refusal(pageCount, encrypted, std::move(notes), "limit_exceeded",
                                     "Input exceeds the v1 size/page ceiling.");
    report.signed_ = isSigned;
    report.pdfa = pdfa;
    return report;
  }
  if (isSigned) {
    notes.push_back(NotificationCatalog::event("signature_invalidated"));
  }

  std::vector<std::int64_t> analysed;
  if (pages) {
    analysed = *pages;
  } else {
    // Without a page list every page is analysed, so a document of 3 pages gives 0, 1, 2.
    analysed.resize(static_cast<std::size_t>(pageCount));
    std::iota(analysed.begin(), analysed.end(), std::int64_t{0});
  }
  SupportEvaluation evaluation = SupportAnalyzer::analyze(url, analysed, terms);
  // Appended after the notices gathered above, so when both lists hold the same code, the earlier
  // one survives the removal of duplicates below.
  notes.insert(notes.end(), evaluation.notifications.begin(), evaluation.notifications.end());

  PreflightReport report;
  report.pageCount = pageCount;
  report.encrypted = encrypted;
  report.signed_ = isSigned;
  report.pdfa = pdfa;
  report.forbiddenPermissions = false;
  report.notifications = firstOfEachCode(std::move(notes));
  report.support = evaluation.support;
  return report;
}

}  // namespace velkano
