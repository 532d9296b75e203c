// A TrueType program through the subsetter and its cmap reader. Input: four glyph indices
// (16 bits each, big-endian), then the program. Checks that a rebuilt cmap reads back to
// the map it was built from, and that a subset program subsets again to itself.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz_check.h"
#include "precision/sfnt_bytes.h"
#include "precision/truetype_subsetter.h"

namespace {

using velkano::SfntBytes;
using velkano::TrueTypeSubsetter;
using velkano::fuzz::check;

// The first "cmap" of the table directory, as (offset, length).
std::optional<std::pair<std::size_t, std::size_t>> cmapTable(std::string_view font) {
  std::optional<std::uint16_t> count = SfntBytes::u16(font, 4);
  for (std::size_t i = 0; count && i < *count; ++i) {
    std::size_t record = 12 + 16 * i;
    std::optional<std::uint32_t> offset = SfntBytes::u32(font, record + 8);
    std::optional<std::uint32_t> length = SfntBytes::u32(font, record + 12);
    if (!offset || !length) {
      break;
    }
    if (font.substr(record, 4) == "cmap") {
      return std::make_pair(std::size_t{*offset}, std::size_t{*length});
    }
  }
  return std::nullopt;
}

// The map a subset font's cmap is rebuilt from holds glyphs of a 16-bit index only; a
// rebuilt cmap gives that map back, less code U+FFFF when no code lies beyond it (the short
// format cannot hold it).
void checkCmapRoundTrip(const TrueTypeSubsetter::CharacterMap& parsed) {
  TrueTypeSubsetter::CharacterMap map;
  for (const auto& [code, glyph] : parsed) {
    if (glyph != 0 && glyph <= 0xFFFF) {
      map.emplace_hint(map.end(), code, glyph);
    }
  }
  std::optional<velkano::Bytes> built = TrueTypeSubsetter::buildCmap(map);
  check(built.has_value(), "a cmap is built for any map");
  if (map.upper_bound(0xFFFF) == map.end()) {
    map.erase(0xFFFF);
  }
  std::optional<TrueTypeSubsetter::CharacterMap> reread =
      TrueTypeSubsetter::parseCmap(*built, 0, built->size());
  check(reread.has_value(), "a built cmap reads");
  check(*reread == map, "a built cmap reads back to its map");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkano::fuzz::Input input(data, size);
  std::set<int> glyphs;
  for (int i = 0; i < 4; ++i) {
    glyphs.insert(static_cast<int>(input.take16()));
  }
  std::string_view font = input.rest();
  if (auto cmap = cmapTable(font)) {
    if (auto parsed = TrueTypeSubsetter::parseCmap(font, cmap->first, cmap->second)) {
      checkCmapRoundTrip(*parsed);
    }
  }
  std::optional<velkano::Bytes> subset = TrueTypeSubsetter::subset(font, glyphs);
  if (subset) {
    std::optional<velkano::Bytes> again = TrueTypeSubsetter::subset(*subset, glyphs);
    check(again.has_value(), "a subset program subsets again");
    check(*again == *subset, "subsetting a subset program changes nothing");
  }
  return 0;
}
