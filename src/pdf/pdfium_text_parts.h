#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velkano {

// Parts of PDFium's page text that a pass takes beside what it matched, read by PDFium
// itself so that an output's text can be held to the input's. Each operation reads the file
// under the PDFium lock (inside a PDFiumReadScope, through the pages the run's other readers
// loaded) and never throws.
struct PDFiumTextParts {
  using TermsByPage = std::map<std::int64_t, std::vector<std::string>>;

  // Page (0-based, only those of `terms`) -> the characters of PDFium's text drawn by text
  // objects inside a marked-content sequence whose text properties (a replacement text, an
  // alternate description or an abbreviation's expansion) spell one of the page's terms, in
  // PDFium's order (UTF-8): the content editor removes the glyphs of such a sequence as a
  // match. A property spells a term when it holds it as written or as a term search finds
  // it. Pages without such a sequence are left out; empty when PDFium cannot load the file.
  static std::map<std::int64_t, std::string> spellingTerms(const std::filesystem::path& file,
                                                           const TermsByPage& terms);

  // Page (0-based, only those of `pages`) -> the characters of PDFium's text drawn by text
  // objects that paint nothing (render mode 3 or 7): an invisible text layer, such as OCR
  // puts over a scan, which a region pass clears on a page it judges scanned. Pages without
  // such text are left out; empty when PDFium cannot load the file.
  static std::map<std::int64_t, std::string> invisible(const std::filesystem::path& file,
                                                       const std::vector<std::int64_t>& pages);
};

}  // namespace velkano
