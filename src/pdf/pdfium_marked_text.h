#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velkano {

// What PDFium's page text reads inside marked-content sequences whose text properties (a
// replacement text, an alternate description or an abbreviation's expansion) spell one of
// the page's terms. The content editor removes the glyphs of such a sequence as a match, so
// this is text a term page loses beside the hits found in its text.
struct PDFiumMarkedText {
  using TermsByPage = std::map<std::int64_t, std::vector<std::string>>;

  // Page (0-based, only those of `terms`) -> the characters of PDFium's text drawn by text
  // objects inside such a sequence, in PDFium's order (UTF-8); pages without one are left
  // out. A term spells a property when the property holds it as written or as a term search
  // finds it. Empty when PDFium cannot load the file. Runs under the PDFium lock.
  static std::map<std::int64_t, std::string> spellingTerms(const std::filesystem::path& file,
                                                           const TermsByPage& terms);
};

}  // namespace velkano
