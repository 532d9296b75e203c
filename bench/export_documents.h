#pragma once

// The documents the export benchmarks run on, by number: -1 the LibreOffice minutes of 60
// pages (tests/fixtures/producers/libreoffice_minutes_long.pdf) with four terms on every
// page, -2 20 scans under an invisible text layer (support/long_documents.h), any other
// number a long text document of that many pages with the term once a page. Each is written
// (or found) once per process.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace velkano::bench {

constexpr int kMinutes = -1;  // LibreOffice, 60 pages, four terms on every page
constexpr int kScans = -2;    // 20 scans under an invisible text layer
constexpr int kScanPages = 20;

inline int pageCount(int document) {
  return document == kMinutes ? 60 : document == kScans ? kScanPages : document;
}

// The terms an export of the document looks for on every page.
inline std::vector<std::string> termsOf(int document) {
  if (document == kMinutes) {
    return {"Jonathan Harker", "ACCT-4417-2291", "Transylvania", "Falcon"};
  }
  return {velkano::testing::kLongDocumentTerm};
}

class ExportDocuments {
 public:
  static ExportDocuments& shared() {
    static ExportDocuments documents;
    return documents;
  }

  const std::filesystem::path& get(int document) {
    if (auto found = byId_.find(document); found != byId_.end()) {
      return found->second;
    }
    std::filesystem::path input;
    if (document == kMinutes) {
      input = std::filesystem::path(VELKANO_SOURCE_DIR) /
              "tests/fixtures/producers/libreoffice_minutes_long.pdf";
    } else if (document == kScans) {
      input = dir_.write("scans.pdf", velkano::testing::benchmarkScans(kScanPages));
    } else {
      input = dir_.write("doc-" + std::to_string(document) + ".pdf",
                         velkano::testing::longTextDocument(document));
    }
    return byId_.emplace(document, input).first->second;
  }

  // A folder for what the benchmarks write, removed with the process.
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  velkano::testing::TempDir dir_;
  std::map<int, std::filesystem::path> byId_;
};

}  // namespace velkano::bench
