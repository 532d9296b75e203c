#pragma once

#include <cstdint>
#include <filesystem>

#include "pdf/qpdf_document.h"

namespace velkano {

// What an input carries besides its page content: form fields, XFA, annotations,
// attachments, scripts, layers, thumbnails, metadata, incremental updates and pages with an
// invisible text layer. An unreadable file gives an inventory of zeros.
struct DocumentAudit {
  std::int64_t formFields = 0;
  std::int64_t annotations = 0;
  std::int64_t attachments = 0;
  bool xfa = false;
  std::int64_t layerCount = 0;
  std::int64_t hiddenLayers = 0;
  std::int64_t ocrPages = 0;
  bool hasInfo = false;
  bool hasXMP = false;
  bool hasJavaScript = false;
  std::int64_t thumbnails = 0;
  std::int64_t incrementalUpdates = 0;

  // 1 for the document information plus 1 for XMP.
  std::int64_t metadataItemCount() const;
  bool hasIncrementalUpdates() const { return incrementalUpdates > 1; }
  // Anything worth showing; layers that are all visible are not a finding.
  bool hasFindings() const;

  friend bool operator==(const DocumentAudit&, const DocumentAudit&) = default;

  // Never throws.
  static DocumentAudit scan(const std::filesystem::path& url);
  // Nodes below `node` in the field tree (/Fields then /Kids), down to depth 23.
  static std::int64_t countFormFields(ObjectHandle node, const QPDFDocument& doc, int depth);
  // The page's own content streams set text render mode 3 ("3 Tr").
  static bool pageHasInvisibleText(ObjectHandle page, const QPDFDocument& doc);
};

}  // namespace velkano
