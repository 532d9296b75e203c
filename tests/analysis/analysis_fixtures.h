#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pdf_builder.h"

namespace velkano::testing {

// One page of a fixture built with buildDocument.
struct PageSpec {
  std::string content;
  std::string extra;      // further page dictionary entries
  std::string resources;  // "" = /Font << /F1 Helvetica >>
  std::string mediaBox = "[0 0 612 792]";
};

// Adds the pages, the page tree and a catalog (with `catalogExtra` entries) to `b`, which may
// already hold objects the pages or the catalog refer to, and answers the whole file.
std::string buildDocument(PdfBuilder& b,
                          const std::vector<PageSpec>& pages,
                          std::string_view catalogExtra = "",
                          std::string_view trailerExtra = "");

// Appends a real incremental update to `pdf`: the given objects (number, body), a new
// cross-reference section for them and a trailer with /Prev pointing at the previous one.
std::string appendRevision(const std::string& pdf,
                           const std::vector<std::pair<int, std::string>>& objects,
                           int size,
                           int root,
                           std::string_view trailerExtra = "");

// True when the qpdf command-line tool can be run.
bool haveQpdfTool();
// Runs `qpdf <args> in out`; true on exit status 0 or 3 (warnings).
bool runQpdf(const std::vector<std::string>& args,
             const std::filesystem::path& in,
             const std::filesystem::path& out);

}  // namespace velkano::testing
