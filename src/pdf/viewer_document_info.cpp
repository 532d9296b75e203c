/*
 * Opens a file through PDFium and turns its answers, or its password error, into one summary
 * value.
 */
#include "pdf/viewer_document_info.h"

#include "pdf/pdfium_library.h"

namespace velkano {

namespace {
constexpr unsigned long kCopyPermission = 0x10;  // bit 5: copy or extract text and graphics
}

std::optional<ViewerDocumentInfo> ViewerDocumentInfo::open(const std::filesystem::path& file) {
  // Declared before the document and so destroyed after it.
  PDFiumSession session;
  if (!session.available()) {
    return std::nullopt;
  }
  PDFiumDocument document = session.loadDocument(file);
  if (!document) {
    // PDFium keeps just the latest error, so it is read before any other call.
    if (session.api().FPDF_GetLastError() == FPDF_ERR_PASSWORD) {
      return ViewerDocumentInfo{true, 0, true, false};
    }
    return std::nullopt;
  }
  const PDFiumAPI& api = session.api();
  ViewerDocumentInfo info;
  int pages = api.FPDF_GetPageCount(document.get());
  info.pageCount = pages < 0 ? 0 : pages;
  // PDFium reports revision -1 for a file without encryption.
  info.isEncrypted = api.FPDF_GetSecurityHandlerRevision(document.get()) != -1;
  info.allowsCopying = (api.FPDF_GetDocPermissions(document.get()) & kCopyPermission) != 0;
  return info;
}

}  // namespace velkano
