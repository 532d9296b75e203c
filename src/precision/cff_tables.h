#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string_view>

namespace velkano {

// Fixed name tables for glyph naming in simple fonts with CFF programs: two PDF base
// encodings (code -> glyph name) and the predefined strings of the CFF format (SID -> name).
// All of it is immutable; the maps are built once, on first use.
struct CFFTables {
  struct CodeName {
    int code;
    std::string_view name;
  };

  static constexpr std::size_t standardStringCount = 391;

  // WinAnsiEncoding without codes 178, 179 and 185: 215 codes.
  static const std::map<int, std::string_view>& winAnsi();
  // StandardEncoding: 149 codes.
  static const std::map<int, std::string_view>& standard();
  // SID 0 ".notdef" to SID 390 "Semibold".
  static std::span<const std::string_view, standardStringCount> standardStrings();
};

}  // namespace velkano
