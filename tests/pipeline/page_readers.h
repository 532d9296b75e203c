#pragma once

// The three readers whose page text the export tests compare, each by a name for messages:
// PDFium (as the run's own check reads it), poppler (`pdftotext -raw`, content order) and
// MuPDF (`mutool draw -F txt`).

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "support/external_tools.h"

namespace velkano::testing {

// One reader's text of a 0-based page; "" when it cannot read the page.
using PageText = std::function<std::string(const std::filesystem::path&, int)>;

inline const std::vector<std::pair<std::string, PageText>>& pageReaders() {
  static const std::vector<std::pair<std::string, PageText>> all{
      {"PDFium",
       [](const std::filesystem::path& pdf, int page) {
         const std::vector<std::string> texts = PDFiumVerifier::pageTexts(pdf);
         const auto index = static_cast<std::size_t>(page);
         return index < texts.size() ? texts[index] : std::string();
       }},
      {"pdftotext -raw", popplerRawPageText},
      {"mutool", mutoolPageText}};
  return all;
}

}  // namespace velkano::testing
