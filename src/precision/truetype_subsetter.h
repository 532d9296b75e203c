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

#include "precision/cff_subsetter.h"

namespace velkano {

// Cuts a TrueType font program (glyf outlines) down to a set of glyph indices: every glyph
// keeps its index, the outlines of the others become empty, the cmap is rebuilt for the kept
// glyphs, loca is written in the long format, GSUB, GPOS and GDEF are dropped and every other
// table is copied. A font that cannot be subset safely gives no result; the caller then
// leaves the program unchanged.
struct TrueTypeSubsetter {
  struct Table {
    std::size_t offset = 0;
    std::size_t length = 0;
  };

  // Character code -> glyph index.
  using CharacterMap = std::map<std::uint32_t, std::uint32_t>;

  struct Segment {
    std::uint32_t start = 0;
    std::uint32_t last = 0;
    std::uint32_t delta = 0;  // (glyph - code) modulo 65536
  };

  struct Group {
    std::uint32_t start = 0;
    std::uint32_t last = 0;
    std::uint32_t gid = 0;
  };

  // Code points a cmap may visit in one parse, over all its subtables; a table that asks
  // for more (overlapping ranges built to blow up) counts as unreadable.
  static constexpr std::size_t maxCmapCodes = 4 * 0x110000;

  // `glyphs` are glyph indices. The glyphs kept are those below the font's glyph count,
  // glyph 0, and the components of kept composite glyphs. The caller maps character codes
  // to glyph indices itself (identity for Identity-encoded fonts without a CIDToGIDMap).
  static std::optional<Bytes> subset(std::string_view font, const std::set<int>& glyphs);

  static std::optional<CharacterMap> parseCmap(std::string_view font,
                                               std::size_t offset,
                                               std::size_t length);
  // Adds one format 4 subtable at `subtable` (ending no later than `limit`) to `map`;
  // counts visited codes in `budget` and returns false when the budget runs out.
  static bool parseFormat4(std::string_view font,
                           std::size_t subtable,
                           std::size_t limit,
                           CharacterMap& map,
                           std::size_t& budget);
  static std::optional<Bytes> buildCmap(const CharacterMap& map);
  static std::optional<Bytes> buildFormat4(
      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs);
  static bool needsFormat12(const CharacterMap& map);
  static std::optional<Bytes> writeSFNT(std::uint32_t version,
                                        std::vector<CFFSubsetter::Table> tables) {
    return CFFSubsetter::writeSFNT(version, std::move(tables));
  }
};

}  // namespace velkano
