#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/qpdf_document.h"

namespace velkano {

// Cuts an embedded CFF font program (a bare CFF font, or an OpenType font with CFF
// outlines) down to the glyphs still shown: every glyph keeps its slot and index, and each
// glyph that is not kept gets the one-byte charstring endchar. Names, strings, subroutines,
// charset, encoding and private data are copied; only the Top DICT and the CharStrings
// INDEX are rebuilt. Anything that cannot be subset safely gives no result, and the caller
// leaves the program unchanged.
struct CFFSubsetter {
  struct Request {
    std::set<std::string> glyphNames;
    bool cidKeyed = false;  // CID-keyed fonts are always refused.
  };

  struct DictOperand {
    Bytes raw;  // the operand's own bytes; empty for a value set by the subsetter
    std::optional<std::int64_t> intValue;
    bool isReal = false;
  };

  // Operators 0-21 as their value; an escaped operator 12 x as 3072 + x.
  struct DictEntry {
    int op = 0;
    std::vector<DictOperand> operands;
  };

  // One INDEX where it lies: its objects and the byte range [start, end) it occupies.
  struct Index {
    std::vector<std::string_view> objects;
    std::size_t start = 0;
    std::size_t end = 0;
  };

  // The SID of every glyph (glyph 0 has SID 0) and the bytes the charset occupies.
  struct Charset {
    std::vector<std::uint32_t> sids;
    std::size_t length = 0;
  };

  // One sfnt table: tag and bytes.
  using Table = std::pair<std::string, Bytes>;

  static constexpr int opCharset = 15;
  static constexpr int opEncoding = 16;
  static constexpr int opCharStrings = 17;
  static constexpr int opPrivate = 18;
  static constexpr int opSubrs = 19;
  static constexpr int opCharstringType = 3078;
  static constexpr int opROS = 3102;
  static constexpr int opFDArray = 3108;
  static constexpr int opFDSelect = 3109;

  // Glyph names of a simple font's used codes: /Differences first, then the table of the
  // base encoding ("WinAnsiEncoding", or "StandardEncoding" / empty for the Standard table).
  // No result when any code has no name.
  static std::optional<std::set<std::string>> glyphNames(
      const std::set<int>& codes,
      std::string_view encodingName,
      const std::map<int, std::string>& differences);

  static std::optional<Bytes> subset(std::string_view program, const Request& request);
  static std::optional<Bytes> subsetCFF(std::string_view cff,
                                        const std::set<std::string>& glyphNames,
                                        bool cidKeyed);
  static std::optional<Bytes> subsetOpenType(std::string_view font,
                                             const std::set<std::string>& glyphNames,
                                             bool cidKeyed);

  // Assembles an sfnt file: tables sorted by tag, checksummed records, 4-byte padding and
  // the head table's checkSumAdjustment. No result without tables or without "head".
  static std::optional<Bytes> writeSFNT(std::uint32_t version, std::vector<Table> tables);

  static std::optional<Index> readIndex(std::string_view data, std::size_t pos);
  static std::optional<Bytes> writeIndex(const std::vector<std::string_view>& objects);
  static std::optional<std::vector<DictEntry>> parseDict(std::string_view dict);
  // Integers that are not negative (offsets among them) take the 5-byte form; negative
  // ones the shortest form, which every reader takes as signed; reals their raw bytes.
  static Bytes writeDict(const std::vector<DictEntry>& entries);
  static std::optional<Charset> readCharset(std::string_view data,
                                            std::size_t pos,
                                            std::size_t glyphCount);
  static std::uint32_t tableChecksum(std::string_view table);
  // The integer value of operand `index` of the first entry with `op`.
  static std::optional<std::int64_t> operand(const std::vector<DictEntry>& entries,
                                             int op,
                                             std::size_t index);
};

}  // namespace velkano
