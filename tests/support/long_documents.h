#pragma once

#include <string>

namespace velkano::testing {

// The long text documents the benchmarks run on: `pages` Letter pages of 50 lines of 9 pt
// text each, line 20 of every page carrying kLongDocumentTerm once, in one embedded TrueType
// font (DejaVu Sans), or Helvetica when that font is not installed.
inline constexpr const char* kLongDocumentTerm = "Confidential";
std::string longTextDocument(int pages);
// Whether longTextDocument embeds DejaVu Sans (else it uses Helvetica).
bool longDocumentsEmbedFont();

}  // namespace velkano::testing
