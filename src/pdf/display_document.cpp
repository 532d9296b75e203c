/*
 * Keeps one PDF open through PDFium for drawing pages and reading character boxes. Opening loads
 * the document, attaches a form-fill environment whose callbacks do nothing, and sizes a cache
 * with one slot per page. Drawing loads the page anew for each call and joins it to that
 * environment while it is drawn. Character boxes are read on first request and then served from
 * the cache, which a mutex guards. Each stretch of PDFium work runs inside its own PDFiumSession.
 */
#include "pdf/display_document.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/pdfium_renderer.h"
#include "pdf/pdfium_text_page.h"

namespace velkano {

namespace {

// The callbacks PDFium requires of an embedder, none of which has anything to do for a
// canvas that only draws: no repaint requests, no cursor, no timers, no page handles of ours,
// no named actions.
void ignoreInvalidate(FPDF_FORMFILLINFO*, FPDF_PAGE, double, double, double, double) {}
void ignoreCursor(FPDF_FORMFILLINFO*, int) {}
int noTimer(FPDF_FORMFILLINFO*, int, FPDF_TimerCallback) {
  return 0;
}
void ignoreKillTimer(FPDF_FORMFILLINFO*, int) {}
FPDF_SYSTEMTIME noTime(FPDF_FORMFILLINFO*) {
  return FPDF_SYSTEMTIME{};
}
FPDF_PAGE noPage(FPDF_FORMFILLINFO*, FPDF_DOCUMENT, int) {
  return nullptr;
}
FPDF_PAGE noCurrentPage(FPDF_FORMFILLINFO*, FPDF_DOCUMENT) {
  return nullptr;
}
int noRotation(FPDF_FORMFILLINFO*, FPDF_PAGE) {
  return 0;
}
void ignoreNamedAction(FPDF_FORMFILLINFO*, FPDF_BYTESTRING) {}

// The result must stay alive as long as the environment made from it, because PDFium keeps the
// pointer rather than a copy.
std::unique_ptr<FPDF_FORMFILLINFO> drawingOnlyFormInfo() {
  auto info = std::make_unique<FPDF_FORMFILLINFO>();
  *info = FPDF_FORMFILLINFO{};  // every optional callback null, no JavaScript platform
  info->version = 1;
  info->FFI_Invalidate = ignoreInvalidate;
  info->FFI_SetCursor = ignoreCursor;
  info->FFI_SetTimer = noTimer;
  info->FFI_KillTimer = ignoreKillTimer;
  info->FFI_GetLocalTime = noTime;
  info->FFI_GetPage = noPage;
  info->FFI_GetCurrentPage = noCurrentPage;
  info->FFI_GetRotation = noRotation;
  info->FFI_ExecuteNamedAction = ignoreNamedAction;
  return info;
}

// A page joined to the form-fill environment for as long as it lives, leaving it before the
// page closes (declare it after the page).
class FormPage {
 public:
  // A null form or a page that failed to load makes both this and the destructor do nothing, so
  // the two notifications stay paired.
  FormPage(const PDFiumAPI& api, const PDFiumPage& page, FPDF_FORMHANDLE form)
      : api_(api), page_(page.get()), form_(form) {
    if (form_ != nullptr && page_ != nullptr) {
      api_.FORM_OnAfterLoadPage(page_, form_);
    }
  }
  ~FormPage() {
    if (form_ != nullptr && page_ != nullptr) {
      api_.FORM_OnBeforeClosePage(page_, form_);
    }
  }
  FormPage(const FormPage&) = delete;
  FormPage& operator=(const FormPage&) = delete;

 private:
  const PDFiumAPI& api_;
  FPDF_PAGE page_;
  FPDF_FORMHANDLE form_;
};

}  // namespace

// Returns null when the file can't be loaded; the half-built object then has no document_, so its
// destructor skips the PDFium teardown.
std::shared_ptr<DisplayDocument> DisplayDocument::open(const std::filesystem::path& url) {
  std::shared_ptr<DisplayDocument> document(new DisplayDocument());
  document->url_ = url;
  PDFiumSession pdfium;
  document->document_ = pdfium.loadDocument(url);
  if (!document->document_) {
    return nullptr;
  }
  // Clamped at 0 because the count is cast to an unsigned size below, where a negative value would
  // become a huge one.
  document->pageCount_ = std::max(pdfium.api().FPDF_GetPageCount(document->document_.get()), 0);
  document->formInfo_ = drawingOnlyFormInfo();
  document->form_ =
      PDFiumHandle<FPDF_FORMHANDLE>(pdfium.api().FPDFDOC_InitFormFillEnvironment(
                                        document->document_.get(), document->formInfo_.get()),
                                    pdfium.api().FPDFDOC_ExitFormFillEnvironment);
  document->charCache_.resize(static_cast<std::size_t>(document->pageCount_));
  return document;
}

DisplayDocument::~DisplayDocument() {
  if (document_) {
    // Closing handles calls into PDFium, so a session is opened first and both are reset here
    // rather than left to member destruction, which would run after the session has ended.
    PDFiumSession pdfium;
    form_.reset();  // the environment leaves before its document closes
    document_.reset();
  }
}

// An absent result means the page has not been read yet; an empty vector means it has no boxes to
// give, which is also the answer for a page out of range.
std::optional<std::vector<PDFCharBox>> DisplayDocument::cachedCharBoxes(std::int64_t page) const {
  if (page < 0 || page >= pageCount()) {
    return std::vector<PDFCharBox>{};
  }
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return charCache_[static_cast<std::size_t>(page)];
}

std::vector<PDFCharBox> DisplayDocument::charBoxes(std::int64_t page) {
  if (page < 0 || page >= pageCount()) {
    return {};
  }
  if (std::optional<std::vector<PDFCharBox>> cached = cachedCharBoxes(page)) {
    return *cached;
  }
  // Read without holding cacheMutex_, so two callers that both miss may each read the page and
  // store their result. A page that fails to load is stored as empty and not tried again.
  std::vector<PDFCharBox> boxes;
  {
    PDFiumSession pdfium;
    PDFiumPage loaded = pdfium.loadPage(document_, static_cast<int>(page));
    if (loaded) {
      PDFiumTextPage text = pdfium.loadTextPage(loaded);
      boxes = PDFiumTextPageReader::charBoxes(pdfium.api(), text);
    }
  }
  std::lock_guard<std::mutex> guard(cacheMutex_);
  charCache_[static_cast<std::size_t>(page)] = boxes;
  return boxes;
}

bool DisplayDocument::render(std::int64_t page,
                             const Rect& media,
                             const AffineTransform& pageToPixel,
                             const Rect& clip,
                             RgbaCanvas& buffer) {
  if (page < 0 || page >= pageCount() || buffer.empty()) {
    return false;
  }
  PDFiumDrawSpec spec;
  spec.media = media;
  spec.pageToPixel = pageToPixel;
  spec.clip = clip;
  spec.annotations = true;
  spec.form = form_.get();
  PDFiumSession pdfium;
  PDFiumPage loaded = pdfium.loadPage(document_, static_cast<int>(page));
  if (!loaded) {
    return false;
  }
  // Declared after the loaded page, so it is destroyed first and the environment is told before
  // the page closes.
  const FormPage joined(pdfium.api(), loaded, spec.form);
  return PDFiumRenderer::draw(pdfium, loaded, spec, buffer);
}

// Opens the file itself and uses no state of an open DisplayDocument. PDFium takes whole device
// pixels, so the rectangle is rounded first (a width of 99.6 becomes 100), and the point returned
// is whole too.
std::optional<Point> DisplayDocument::pdfiumPageToDevice(const std::filesystem::path& url,
                                                         std::int64_t page,
                                                         const Rect& device,
                                                         Point pagePoint) {
  PDFiumSession pdfium;
  PDFiumDocument document = pdfium.loadDocument(url);
  if (!document || page < 0 || page >= pdfium.api().FPDF_GetPageCount(document.get())) {
    return std::nullopt;
  }
  PDFiumPage loaded = pdfium.loadPage(document, static_cast<int>(page));
  int x = 0;
  int y = 0;
  if (!loaded ||
      !pdfium.api().FPDF_PageToDevice(
          loaded.get(), static_cast<int>(std::lround(device.x)),
          static_cast<int>(std::lround(device.y)), static_cast<int>(std::lround(device.width)),
          static_cast<int>(std::lround(device.height)), 0, pagePoint.x, pagePoint.y, &x, &y)) {
    return std::nullopt;
  }
  return Point{static_cast<double>(x), static_cast<double>(y)};
}

}  // namespace velkano
