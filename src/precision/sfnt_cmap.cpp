// Reading and rebuilding the cmap table of a TrueType font.
#include <algorithm>
#include <bit>

#include "precision/sfnt_bytes.h"
#include "precision/truetype_subsetter.h"

namespace velkano {

namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Bounds for format 12 alone. A subtable with more groups than the first is ignored whole; a group
// whose end minus start exceeds the second is skipped and the rest are still read.
constexpr std::uint32_t kMaxGroups = 0xFFFFF;
constexpr std::uint32_t kMaxGroupSpan = 0x10FFFF;

// Spends `count` codes of the budget; false when it does not hold them.
bool spend(std::size_t& budget, std::uint64_t count) {
  // A refused request takes nothing from the budget. The comparison comes first because the
  // subtraction is unsigned and would wrap.
  if (count > budget) {
    return false;
  }
  budget -= static_cast<std::size_t>(count);
  return true;
}

// Like the other format readers, returns false only when the budget runs out; a subtable that does
// not fit returns true and adds nothing, so the remaining subtables are still read. The 262 bytes
// are a 6-byte header and one glyph byte for each of 256 codes.
bool format0(std::string_view cmap,
             std::size_t s,
             TrueTypeSubsetter::CharacterMap& map,
             std::size_t& budget) {
  if (!SfntBytes::fits(cmap, s, 262)) {
    return true;
  }
  if (!spend(budget, 256)) {
    return false;
  }
  for (std::uint32_t code = 0; code < 256; ++code) {
    const std::uint8_t glyph = *SfntBytes::u8(cmap, s + 6 + code);
    if (glyph != 0) {
      map[code] = glyph;
    }
  }
  return true;
}

bool format6(std::string_view cmap,
             std::size_t s,
             TrueTypeSubsetter::CharacterMap& map,
             std::size_t& budget) {
  const auto firstCode = SfntBytes::u16(cmap, s + 6);
  const auto entryCount = SfntBytes::u16(cmap, s + 8);
  if (!firstCode || !entryCount || *entryCount < 1 ||
      !SfntBytes::fits(cmap, s + 10, 2 * static_cast<std::size_t>(*entryCount))) {
    return true;
  }
  if (!spend(budget, *entryCount)) {
    return false;
  }
  // Entry i belongs to firstCode + i: with firstCode 32, the entry at i = 3 maps code 35. Glyph 0
  // is left out, so it cannot overwrite a mapping from an earlier subtable.
  for (std::uint32_t i = 0; i < *entryCount; ++i) {
    const std::uint16_t glyph = *SfntBytes::u16(cmap, s + 10 + 2 * i);
    if (glyph != 0) {
      map[*firstCode + i] = glyph;
    }
  }
  return true;
}

bool format12(std::string_view cmap,
              std::size_t s,
              TrueTypeSubsetter::CharacterMap& map,
              std::size_t& budget) {
  const auto groups = SfntBytes::u32(cmap, s + 12);
  if (!groups || *groups < 1 || *groups > kMaxGroups ||
      !SfntBytes::fits(cmap, s + 16, 12 * static_cast<std::size_t>(*groups))) {
    return true;
  }
  for (std::size_t i = 0; i < *groups; ++i) {
    const std::size_t group = s + 16 + 12 * i;
    const std::uint32_t start = *SfntBytes::u32(cmap, group);
    const std::uint32_t end = *SfntBytes::u32(cmap, group + 4);
    const std::uint64_t startGlyph = *SfntBytes::u32(cmap, group + 8);
    if (end < start || end - start > kMaxGroupSpan) {
      continue;
    }
    // Charged before the loop, so a huge range is refused without being walked. The sum is 64-bit,
    // as a 32-bit count could wrap.
    if (!spend(budget, std::uint64_t{end} - start + 1)) {
      return false;
    }
    // The counter is 64-bit because end may be 0xFFFFFFFF, where a 32-bit one would wrap to 0 and
    // never pass it. Glyph numbers that no longer fit 32 bits are dropped.
    for (std::uint64_t code = start; code <= end; ++code) {
      const std::uint64_t glyph = startGlyph + (code - start);
      if (glyph <= 0xFFFFFFFFu) {
        map[static_cast<std::uint32_t>(code)] = static_cast<std::uint32_t>(glyph);
      }
    }
  }
  return true;
}

// Segments of consecutive codes with consecutive glyphs.
std::vector<TrueTypeSubsetter::Group> groupsOf(const Pairs& pairs) {
  std::vector<TrueTypeSubsetter::Group> groups;
  for (const auto& [code, glyph] : pairs) {
    // Needs pairs in ascending code order, which buildCmap gets from the map. With (65, 3), (66,
    // 4), (68, 6) the second pair extends the first group, since 3 + 0 + 1 is 4; code 68 leaves a
    // gap and opens a new group.
    if (!groups.empty() && groups.back().last + 1 == code &&
        groups.back().gid + (groups.back().last - groups.back().start) + 1 == glyph) {
      groups.back().last = code;
    } else {
      groups.push_back({code, code, glyph});
    }
  }
  return groups;
}

Bytes buildFormat12(const Pairs& pairs) {
  const auto groups = groupsOf(pairs);
  Bytes out;
  SfntBytes::putU16(out, 12);
  SfntBytes::putU16(out, 0);
  SfntBytes::putU32(out, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  SfntBytes::putU32(out, 0);
  SfntBytes::putU32(out, static_cast<std::uint32_t>(groups.size()));
  for (const auto& group : groups) {
    SfntBytes::putU32(out, group.start);
    SfntBytes::putU32(out, group.last);
    SfntBytes::putU32(out, group.gid);
  }
  return out;
}

struct Subtable {
  std::uint16_t platform;
  std::uint16_t encoding;
  Bytes bytes;
};

}  // namespace

// Merges the subtables of all four supported formats into one map; a nonzero glyph from a later
// subtable replaces an earlier one for the same code. Other formats and subtables that cannot be
// read are passed over. No value means that the table header or its records do not fit, or that
// the budget ran out; a map that is merely empty is still returned.
std::optional<TrueTypeSubsetter::CharacterMap> TrueTypeSubsetter::parseCmap(std::string_view font,
                                                                            std::size_t offset,
                                                                            std::size_t length) {
  if (!SfntBytes::fits(font, offset, length) || length < 4) {
    return std::nullopt;
  }
  const std::string_view cmap = font.substr(offset, length);
  const std::uint16_t numTables = *SfntBytes::u16(cmap, 2);
  if (numTables < 1 || !SfntBytes::fits(cmap, 4, 8 * static_cast<std::size_t>(numTables))) {
    return std::nullopt;
  }
  CharacterMap map;
  // One budget for all subtables together, so many records pointing at the same large subtable
  // cannot multiply the work.
  std::size_t budget = maxCmapCodes;
  for (std::size_t i = 0; i < numTables; ++i) {
    // Subtable offsets count from the start of the cmap table, not of the font, which is why the
    // readers get the cmap view.
    const std::size_t s = *SfntBytes::u32(cmap, 4 + 8 * i + 4);
    const auto format = SfntBytes::u16(cmap, s);
    bool withinBudget = true;
    if (!format) {
      continue;
    } else if (*format == 0) {
      withinBudget = format0(cmap, s, map, budget);
    } else if (*format == 4) {
      withinBudget = parseFormat4(cmap, s, cmap.size(), map, budget);
    } else if (*format == 6) {
      withinBudget = format6(cmap, s, map, budget);
    } else if (*format == 12) {
      withinBudget = format12(cmap, s, map, budget);
    }
    if (!withinBudget) {
      return std::nullopt;
    }
  }
  return map;
}

bool TrueTypeSubsetter::parseFormat4(std::string_view font,
                                     std::size_t s,
                                     std::size_t limit,
                                     CharacterMap& map,
                                     std::size_t& budget) {
  const std::string_view table = font.substr(0, std::min(limit, font.size()));
  const auto segCountX2 = SfntBytes::u16(table, s + 6);
  if (!segCountX2 || *segCountX2 < 2) {
    return true;
  }
  const std::size_t segCount = *segCountX2 / 2;
  const std::size_t ends = s + 14;
  const std::size_t starts = ends + 2 * segCount + 2;
  const std::size_t deltas = starts + 2 * segCount;
  const std::size_t rangeOffsets = deltas + 2 * segCount;
  // Four arrays of segCount 16-bit values, plus the 2 padding bytes between the end and start
  // codes. With this checked, the reads at the top of the loop have a value.
  if (!SfntBytes::fits(table, ends, 8 * segCount + 2)) {
    return true;
  }
  for (std::size_t i = 0; i < segCount; ++i) {
    const std::uint32_t end = *SfntBytes::u16(table, ends + 2 * i);
    const std::uint32_t start = *SfntBytes::u16(table, starts + 2 * i);
    const std::uint32_t delta = *SfntBytes::u16(table, deltas + 2 * i);
    const std::size_t rangeAt = rangeOffsets + 2 * i;
    const std::uint32_t rangeOffset = *SfntBytes::u16(table, rangeAt);
    // The closing 0xFFFF segment carries no mapping, so it is skipped before it costs budget.
    if ((start == 0xFFFF && end == 0xFFFF) || end < start) {
      continue;
    }
    if (!spend(budget, end - start + 1)) {
      return false;
    }
    for (std::uint32_t code = start; code <= end; ++code) {
      std::uint32_t glyph = 0;
      if (rangeOffset == 0) {
        // The delta works modulo 65536, which lets it stand for a negative step: code 65 with
        // delta 65508 gives 65573, masked to glyph 37.
        glyph = (code + delta) & 0xFFFFu;
      } else {
        // The range offset counts from the position of its own entry, not from the subtable. Once
        // one read falls outside the data, later codes of the segment would lie further out still,
        // so the loop ends there.
        const auto value = SfntBytes::u16(table, rangeAt + rangeOffset + 2 * (code - start));
        if (!value) {
          break;
        }
        glyph = *value == 0 ? 0 : (*value + delta) & 0xFFFFu;
      }
      if (glyph != 0) {
        map[code] = glyph;
      }
    }
  }
  return true;
}

bool TrueTypeSubsetter::needsFormat12(const CharacterMap& map) {
  return std::any_of(map.upper_bound(0xFFFF), map.end(),
                     [](const auto& entry) { return entry.second != 0; });
}

// Covers each run of codes that shares one delta with a single segment, so no glyph array is
// needed. With (65, 3), the delta is 3 - 65 modulo 65536, or 65474; (66, 4) gives the same delta
// and extends the segment. Pairs must come in ascending code order.
std::optional<Bytes> TrueTypeSubsetter::buildFormat4(const Pairs& pairs) {
  std::vector<Segment> segments;
  for (const auto& [code, glyph] : pairs) {
    if (!segments.empty() && segments.back().last + 1 == code &&
        ((segments.back().delta + code) & 0xFFFFu) == glyph) {
      segments.back().last = code;
    } else {
      segments.push_back({code, code, (glyph - code) & 0xFFFFu});
    }
  }
  // The closing segment that the format requires; its delta of 1 sends 0xFFFF to glyph 0.
  segments.push_back({0xFFFF, 0xFFFF, 1});
  const std::size_t segCount = segments.size();
  const std::size_t length = 16 + 8 * segCount;
  // The length field has 16 bits, so 8189 segments with the closing one are the most that fit;
  // buildCmap then turns to format 12.
  if (length > 0xFFFF) {
    return std::nullopt;
  }
  // The exponent is the base-2 logarithm of segCount, rounded down. Five segments give exponent 2,
  // searchRange 8 and a remainder of 10 - 8 = 2.
  const auto exponent = static_cast<std::uint32_t>(std::bit_width(segCount) - 1);
  const std::uint32_t searchRange = 2u << exponent;
  Bytes out;
  out.reserve(length);
  SfntBytes::putU16(out, 4);
  SfntBytes::putU16(out, static_cast<std::uint32_t>(length));
  SfntBytes::putU16(out, 0);
  SfntBytes::putU16(out, static_cast<std::uint32_t>(2 * segCount));
  SfntBytes::putU16(out, searchRange);
  SfntBytes::putU16(out, exponent);
  SfntBytes::putU16(out, static_cast<std::uint32_t>(2 * segCount) - searchRange);
  for (const auto& segment : segments) {
    SfntBytes::putU16(out, segment.last);
  }
  SfntBytes::putU16(out, 0);
  for (const auto& segment : segments) {
    SfntBytes::putU16(out, segment.start);
  }
  for (const auto& segment : segments) {
    SfntBytes::putU16(out, segment.delta);
  }
  // Zero range offsets tell the reader to use the delta alone.
  out.append(2 * segCount, '\0');
  return out;
}

std::optional<Bytes> TrueTypeSubsetter::buildCmap(const CharacterMap& map) {
  Pairs bmp;
  Pairs all;
  for (const auto& [code, glyph] : map) {
    if (glyph == 0) {
      continue;
    }
    all.emplace_back(code, glyph);
    // 0xFFFF stays out of format 4, where the closing segment already takes it.
    if (code <= 0xFFFE) {
      bmp.emplace_back(code, glyph);
    }
  }
  std::vector<Subtable> subtables;
  const auto format4 = buildFormat4(bmp);
  if (format4) {
    subtables.push_back({3, 1, *format4});
  }
  // Format 12 is added for codes above 0xFFFF or when format 4 grew too long, and then holds the
  // lower codes too. It follows format 4 because the records have to be sorted by platform and
  // encoding.
  if ((needsFormat12(map) || !format4) && !all.empty()) {
    subtables.push_back({3, 10, buildFormat12(all)});
  }
  if (subtables.empty()) {
    subtables.push_back({3, 1, *buildFormat4({})});
  }
  Bytes out;
  SfntBytes::putU16(out, 0);
  SfntBytes::putU16(out, static_cast<std::uint32_t>(subtables.size()));
  // Subtable data starts right after the header and records: at byte 12 for one subtable, at byte
  // 20 for two. The bytes must be appended in the same order as the records for these offsets to
  // hold.
  std::size_t offset = 4 + 8 * subtables.size();
  for (const auto& subtable : subtables) {
    SfntBytes::putU16(out, subtable.platform);
    SfntBytes::putU16(out, subtable.encoding);
    SfntBytes::putU32(out, static_cast<std::uint32_t>(offset));
    offset += subtable.bytes.size();
  }
  for (const auto& subtable : subtables) {
    out.append(subtable.bytes);
  }
  return out;
}

}  // namespace velkano
