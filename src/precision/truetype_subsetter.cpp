/*
 * Reduces a font to the requested glyphs by emptying the outlines of the rest, so indices used
 * elsewhere still hold. The table directory is bounds-checked first, and later steps slice the
 * font by those ranges without checking them again. A vector of flags, one per glyph, carries the
 * selection: it is filled from the request, extended with composite components, and then decides
 * what goes into glyf and cmap. The closure must be finished before either table is written. The
 * new loca, glyf and head belong together, and the result goes to the shared sfnt writer.
 */
#include "precision/truetype_subsetter.h"

#include "precision/sfnt_bytes.h"

namespace velkano {

namespace {

constexpr std::uint32_t kVersionTrueType = 0x00010000u;
constexpr std::uint32_t kVersionTrue = 0x74727565u;  // "true"

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

using TableMap = std::map<std::string, TrueTypeSubsetter::Table>;

// Maps each tag to its range in the font. When a tag occurs twice, the later record replaces the
// earlier one. One range outside the font rejects the whole font, which is what lets tableBytes()
// slice without a test of its own.
std::optional<TableMap> readTables(std::string_view font) {
  const auto version = SfntBytes::u32(font, 0);
  const auto numTables = SfntBytes::u16(font, 4);
  // The whole directory is checked to fit here, so the record reads in the loop can be
  // dereferenced directly.
  if (font.size() < 12 || !version || (*version != kVersionTrueType && *version != kVersionTrue) ||
      !numTables || *numTables < 1 ||
      !SfntBytes::fits(font, 12, 16 * static_cast<std::size_t>(*numTables))) {
    return std::nullopt;
  }
  TableMap tables;
  for (std::size_t i = 0; i < *numTables; ++i) {
    const std::size_t record = 12 + 16 * i;
    const std::size_t offset = *SfntBytes::u32(font, record + 8);
    const std::size_t length = *SfntBytes::u32(font, record + 12);
    if (!SfntBytes::fits(font, offset, length)) {
      return std::nullopt;
    }
    tables[std::string(font.substr(record, 4))] = {offset, length};
  }
  return tables;
}

// numGlyphs + 1 glyph locations inside glyf, or none when loca is short, decreasing or
// points past glyf.
std::optional<std::vector<std::size_t>> glyphLocations(std::string_view loca,
                                                       std::size_t glyfLength,
                                                       std::size_t numGlyphs,
                                                       bool longFormat) {
  const std::size_t width = longFormat ? 4 : 2;
  // A glyph ends where the next one starts, so one entry more than the glyph count is needed: 3
  // glyphs in the short format take 8 bytes.
  if (loca.size() / width < numGlyphs + 1) {
    return std::nullopt;
  }
  std::vector<std::size_t> locations;
  locations.reserve(numGlyphs + 1);
  for (std::size_t g = 0; g <= numGlyphs; ++g) {
    std::size_t location = *SfntBytes::unsignedAt(loca, g * width, width);
    // Short entries hold half the byte offset, so a stored 50 means byte 100.
    if (!longFormat) {
      location *= 2;
    }
    // Rising locations within glyf keep the later length subtractions from wrapping around and the
    // slices inside the table.
    if (location > glyfLength || (!locations.empty() && location < locations.back())) {
      return std::nullopt;
    }
    locations.push_back(location);
  }
  return locations;
}

// Adds the components of every composite glyph in `kept`, transitively. Each glyph enters
// the work list once, so cycles and deep nesting end.
void closeComposites(std::string_view glyf,
                     const std::vector<std::size_t>& locations,
                     std::vector<bool>& kept) {
  const std::size_t numGlyphs = kept.size();
  std::vector<std::size_t> work;
  for (std::size_t g = 0; g < numGlyphs; ++g) {
    if (kept[g]) {
      work.push_back(g);
    }
  }
  while (!work.empty()) {
    const std::size_t g = work.back();
    work.pop_back();
    const std::string_view glyph = glyf.substr(locations[g], locations[g + 1] - locations[g]);
    // A glyph starts with a 10-byte header whose first field is the contour count. A count of -1,
    // read here as 0xFFFF, marks a composite; simple and empty glyphs have no components to
    // follow.
    if (glyph.size() < 10 || SfntBytes::u16(glyph, 0) != 0xFFFF) {
      continue;
    }
    std::size_t pos = 10;
    while (SfntBytes::fits(glyph, pos, 4)) {
      const std::uint16_t flags = *SfntBytes::u16(glyph, pos);
      const std::uint16_t component = *SfntBytes::u16(glyph, pos + 2);
      // A component index beyond the glyph count is passed over, and the walk goes on with the
      // next record.
      if (component < numGlyphs && !kept[component]) {
        kept[component] = true;
        work.push_back(component);
      }
      // A component record has no length field, so its size follows from the flags: 4 bytes for
      // flags and index, 2 or 4 for the arguments, then 0, 2, 4 or 8 for the scale. Word arguments
      // with separate x and y scales make 4 + 4 + 4 = 12. A wrong step would read scale data as
      // the next component.
      pos += 4 + ((flags & kArgsAreWords) ? 4 : 2);
      if (flags & kHaveScale) {
        pos += 2;
      } else if (flags & kHaveXYScale) {
        pos += 4;
      } else if (flags & kHaveTwoByTwo) {
        pos += 8;
      }
      if (!(flags & kMoreComponents)) {
        break;
      }
    }
  }
}

std::string_view tableBytes(std::string_view font, const TrueTypeSubsetter::Table& table) {
  return font.substr(table.offset, table.length);
}

// The cmap for the kept glyphs, or the input's cmap when it cannot be read or rebuilt.
Bytes subsetCmap(std::string_view font,
                 const TrueTypeSubsetter::Table& cmap,
                 const std::vector<bool>& kept) {
  const auto map = TrueTypeSubsetter::parseCmap(font, cmap.offset, cmap.length);
  if (map) {
    TrueTypeSubsetter::CharacterMap filtered;
    for (const auto& [code, glyph] : *map) {
      if (glyph < kept.size() && kept[glyph]) {
        // The source map is walked in ascending code order, so the end is the right hint and each
        // insertion is cheap.
        filtered.emplace_hint(filtered.end(), code, glyph);
      }
    }
    if (auto built = TrueTypeSubsetter::buildCmap(filtered)) {
      return std::move(*built);
    }
  }
  return Bytes(tableBytes(font, cmap));
}

}  // namespace

std::optional<Bytes> TrueTypeSubsetter::subset(std::string_view font, const std::set<int>& glyphs) {
  const auto tables = readTables(font);
  if (!tables) {
    return std::nullopt;
  }
  const auto head = tables->find("head");
  const auto maxp = tables->find("maxp");
  const auto loca = tables->find("loca");
  const auto glyf = tables->find("glyf");
  // The minimum lengths cover the fields read and patched below: the location format at byte 50 of
  // head and the glyph count at byte 4 of maxp.
  if (head == tables->end() || maxp == tables->end() || loca == tables->end() ||
      glyf == tables->end() || head->second.length < 54 || maxp->second.length < 6) {
    return std::nullopt;
  }
  const std::size_t numGlyphs = *SfntBytes::u16(font, maxp->second.offset + 4);
  const std::uint16_t locFormat = *SfntBytes::u16(font, head->second.offset + 50);
  // With no glyphs at all there would be no entry for glyph 0 to mark below.
  if (numGlyphs == 0 || numGlyphs == 0xFFFF || locFormat > 1) {
    return std::nullopt;
  }
  const std::string_view glyfBytes = tableBytes(font, glyf->second);
  const auto locations =
      glyphLocations(tableBytes(font, loca->second), glyfBytes.size(), numGlyphs, locFormat == 1);
  if (!locations) {
    return std::nullopt;
  }

  std::vector<bool> kept(numGlyphs, false);
  bool any = false;
  for (const int glyph : glyphs) {
    // Requested indices outside the font are ignored, but if none is inside, there is no result.
    if (glyph >= 0 && static_cast<std::size_t>(glyph) < numGlyphs) {
      kept[static_cast<std::size_t>(glyph)] = true;
      any = true;
    }
  }
  if (!any) {
    return std::nullopt;
  }
  // Glyph 0 is marked after the test above, so that it does not count as a request, and before the
  // closure, so that its own components are kept too.
  kept[0] = true;
  closeComposites(glyfBytes, *locations, kept);

  Bytes newGlyf;
  newGlyf.reserve(glyfBytes.size());
  Bytes newLoca;
  newLoca.reserve(4 * (numGlyphs + 1));
  for (std::size_t g = 0; g < numGlyphs; ++g) {
    // The location is written before the outline is added, so a dropped glyph starts where the
    // next one does and reads as empty. If glyph 0 has 10 bytes and glyph 1 is dropped, the
    // entries are 0, 12, 12.
    SfntBytes::putU32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
    if (kept[g]) {
      newGlyf.append(glyfBytes.substr((*locations)[g], (*locations)[g + 1] - (*locations)[g]));
      // Zero bytes bring the outline's end to a multiple of four: a size of 10 gets 2, a size of
      // 12 gets none.
      newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
    }
  }
  // The closing entry gives the last glyph its end.
  SfntBytes::putU32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

  Bytes newHead(tableBytes(font, head->second));
  SfntBytes::setU32(newHead, 8, 0);
  // Marks loca as long format. With the old value of a short-format font, readers would take the
  // 4-byte entries for 2-byte ones.
  SfntBytes::setU16(newHead, 50, 1);

  std::vector<CFFSubsetter::Table> out;
  for (const auto& [tag, table] : *tables) {
    // The tables rebuilt below are skipped here, or their tags would appear twice in the new font.
    if (tag == "GSUB" || tag == "GPOS" || tag == "GDEF" || tag == "head" || tag == "loca" ||
        tag == "glyf" || tag == "cmap" || SfntBytes::holdsGlyphBitmaps(tag)) {
      continue;
    }
    out.emplace_back(tag, Bytes(tableBytes(font, table)));
  }
  if (const auto cmap = tables->find("cmap"); cmap != tables->end()) {
    out.emplace_back("cmap", subsetCmap(font, cmap->second, kept));
  }
  out.emplace_back("head", std::move(newHead));
  out.emplace_back("loca", std::move(newLoca));
  out.emplace_back("glyf", std::move(newGlyf));
  // The order of the additions does not matter, because writeSFNT() sorts by tag.
  return writeSFNT(*SfntBytes::u32(font, 0), std::move(out));
}

}  // namespace velkano
