/*
 * Cuts TrueType fonts down to requested glyphs and reads the result back from its bytes; the cmap
 * parser and builders are also tested on their own. Synthetic fonts, whole or damaged, go through
 * subset(), and helpers then list which glyphs still have outlines and which codes still map.
 * Glyph ids are never renumbered: a dropped glyph keeps its place in loca with zero length, and
 * the checks rely on that. The last test repeats this on an installed font and asks outside tools
 * to open the result.
 */
#include "precision/truetype_subsetter.h"

#include <gtest/gtest.h>

#include "font_test_support.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using fonttest::be16;
using fonttest::be32;
using fonttest::TrueTypeFont;

using namespace std::string_literals;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The cmap reaches only glyphs 3, 5 and 7, so a test can see a mapping disappear when its glyph is
// not requested. The extra tables hold placeholder text; the first test expects all five to be
// dropped.
TrueTypeFont tenGlyphs() {
  TrueTypeFont font;
  for (int g = 0; g < 10; ++g) {
    font.glyphs.push_back(TrueTypeFont::simpleGlyph(10 + g));
  }
  font.cmap = {{65, 3}, {66, 5}, {67, 7}};
  font.extraTables["GSUB"] = "gsub";
  font.extraTables["GPOS"] = "gpos";
  font.extraTables["GDEF"] = "gdef";
  font.extraTables["EBDT"] = "bitmaps";
  font.extraTables["EBLC"] = "strikes";
  return font;
}

// Glyph locations of a subset font (always long loca).
std::vector<std::uint32_t> locations(const std::string& font) {
  const std::string loca = fonttest::tableOf(font, "loca");
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 4 <= loca.size(); i += 4) {
    out.push_back(be32(loca, i));
  }
  return out;
}

// Glyph g occupies the bytes from loc[g] up to loc[g + 1], so equal offsets mean no outline.
// Testing g + 1 against the size, rather than g against size - 1, keeps an empty loca from
// wrapping round.
std::set<std::size_t> glyphsWithData(const std::string& font) {
  const auto loc = locations(font);
  std::set<std::size_t> out;
  for (std::size_t g = 0; g + 1 < loc.size(); ++g) {
    if (loc[g + 1] > loc[g]) {
      out.insert(g);
    }
  }
  return out;
}

// The font must have a readable cmap: at() throws when the table is absent, and the parse result
// is used without a check.
TrueTypeSubsetter::CharacterMap cmapOf(const std::string& font) {
  const auto dir = fonttest::directory(font);
  const auto cmap = dir.at("cmap");
  return *TrueTypeSubsetter::parseCmap(font, cmap.first, cmap.second);
}

TEST(TrueTypeSubsetterTest, KeepsRequestedGlyphsAndGlyphZeroInAFullLengthLongLoca) {
  const TrueTypeFont font = tenGlyphs();
  const std::string input = font.build();
  const auto output = TrueTypeSubsetter::subset(input, {3, 5});
  ASSERT_TRUE(output);
  // Glyph 0 was not asked for but is kept, as it is what a font shows for an unmapped code.
  EXPECT_EQ(glyphsWithData(*output), (std::set<std::size_t>{0, 3, 5}));
  const auto loc = locations(*output);
  // Ten glyphs need eleven offsets; the last one marks the end of glyf.
  ASSERT_EQ(loc.size(), 11u);
  const std::string glyf = fonttest::tableOf(*output, "glyf");
  EXPECT_EQ(glyf.substr(loc[3], font.glyphs[3].size()), font.glyphs[3]);
  EXPECT_EQ(loc[3] % 4, 0u);
  EXPECT_EQ(loc[10], glyf.size());

  const std::string head = fonttest::tableOf(*output, "head");
  // Offset 50 of head is indexToLocFormat, where 1 means 32-bit offsets.
  EXPECT_EQ(be16(head, 50), 1u);
  // A font's 32-bit words add up to this constant when the adjustment stored in head is right, so
  // the check covers every table in the file.
  EXPECT_EQ(fonttest::wholeChecksum(*output), 0xB1B0AFBAu);
  for (const char* dropped : {"GSUB", "GPOS", "GDEF", "EBDT", "EBLC"}) {
    EXPECT_FALSE(fonttest::directory(*output).contains(dropped)) << dropped;
  }
  for (const char* same : {"hmtx", "maxp", "post", "hhea"}) {
    EXPECT_EQ(fonttest::tableOf(*output, same), fonttest::tableOf(input, same)) << same;
  }
  // The first 12 bytes are left out because they include the checksum adjustment, which has to
  // change. Bytes 12 to 49 must match the input, and the last four are the long loca format
  // followed by a zero glyph data format.
  EXPECT_EQ(head.substr(12), fonttest::tableOf(input, "head").substr(12, 38) + "\0\x01\0\0"s);
  // Code 67 led to glyph 7, which was dropped, so its mapping goes too.
  EXPECT_EQ(cmapOf(*output), (TrueTypeSubsetter::CharacterMap{{65, 3}, {66, 5}}));
  EXPECT_EQ(output->substr(0, 4), input.substr(0, 4));
}

TEST(TrueTypeSubsetterTest, LongLocaInputAndTrueVersionAreAccepted) {
  TrueTypeFont font = tenGlyphs();
  font.shortLoca = false;
  font.version = 0x74727565;
  // The version spells "true" in ASCII. Ids outside the font, here -4 and 70000, are ignored as
  // long as a valid one remains.
  const auto output = TrueTypeSubsetter::subset(font.build(), {9, -4, 70000});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->substr(0, 4), "true");
  EXPECT_EQ(glyphsWithData(*output), (std::set<std::size_t>{0, 9}));
}

TEST(TrueTypeSubsetterTest, CompositeClosureFollowsComponentsOfEveryFlagLayout) {
  TrueTypeFont font = tenGlyphs();
  // Glyph 1: word args + more + use-my-metrics (0x0223) then a 2x2 transform part.
  font.glyphs[1] = TrueTypeFont::compositeGlyph({{0x0203, 2}, {0x0080, 4}, {0x0008, 6}});
  // Glyph 7: a component past the glyph count, then glyph 8 through an xy-scale part.
  font.glyphs[7] = TrueTypeFont::compositeGlyph({{0x0000, 200}, {0x0041, 8}});
  // Glyph 8 and 9 point at each other: the walk ends.
  font.glyphs[8] = TrueTypeFont::compositeGlyph({{0x0000, 9}});
  font.glyphs[9] = TrueTypeFont::compositeGlyph({{0x0000, 8}, {0x0000, 9}});
  // The flags follow the ten-byte glyph header. This confirms that the helper added the
  // more-components bit 0x0020 to 0x0203, so the parts after the first are really reached.
  EXPECT_EQ(font.glyphs[1].substr(10, 2), "\x02\x23"s);
  const auto output = TrueTypeSubsetter::subset(font.build(), {1, 7});
  ASSERT_TRUE(output);
  // Glyph 1 brings in 2, 4 and 6; glyph 7 brings in 8, which brings in 9. Only 3 and 5 are left
  // empty.
  EXPECT_EQ(glyphsWithData(*output), (std::set<std::size_t>{0, 1, 2, 4, 6, 7, 8, 9}));
}

TEST(TrueTypeSubsetterTest, DeepCompositeChainsAreWalkedWithoutRecursion) {
  TrueTypeFont font;
  font.glyphs.push_back(TrueTypeFont::simpleGlyph(5));
  // Glyph 1 needs 2, which needs 3, and so on up to the simple glyph 20000. Together with glyph 0
  // that makes 20,001 kept glyphs, and a walk that called itself per level would go 20,000 calls
  // deep.
  constexpr unsigned kDepth = 20000;
  for (unsigned g = 1; g < kDepth; ++g) {
    font.glyphs.push_back(TrueTypeFont::compositeGlyph({{0x0000, g + 1}}));
  }
  font.glyphs.push_back(TrueTypeFont::simpleGlyph(6));
  // Short loca entries reach only 131,070 bytes, and 20,000 composites of at least 16 bytes each
  // go well past that.
  font.shortLoca = false;
  const auto output = TrueTypeSubsetter::subset(font.build(), {1});
  ASSERT_TRUE(output);
  EXPECT_EQ(glyphsWithData(*output).size(), kDepth + 1);
}

TEST(TrueTypeSubsetterTest, MalformedFontsGiveNoResult) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // with() changes the font before its tables are built; withTables() edits finished table bytes
  // and assembles them again.
  auto with = [](auto change) {
    TrueTypeFont font = tenGlyphs();
    change(font);
    return font.build();
  };
  auto withTables = [](auto change) {
    auto tables = tenGlyphs().tables();
    change(tables);
    return TrueTypeFont::assemble(0x00010000, tables);
  };
  std::string tablePastEnd = tenGlyphs().build();
  // After the 12-byte file header a record holds tag, checksum, offset and length, four bytes
  // each. Byte 24 is therefore the top byte of the first table's length, which becomes at least
  // 0x7F000000.
  tablePastEnd[12 + 12] = '\x7f';  // first record's offset far past the end
  std::string decreasing = withTables([](auto& t) { t["loca"][3] = '\x7f'; });
  // Several sizes stop just short of what is needed: head has 54 bytes, the glyph count in maxp
  // ends at byte 6, and eleven glyphs would need twelve loca entries where ten glyphs supply
  // eleven. Byte 51 of head is the low byte of the loca format, for which only 0 and 1 are
  // defined.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"short header", "\0\x01\0\0\0\x01"s},
      {"OTTO", with([](TrueTypeFont& f) { f.version = 0x4F54544F; })},
      {"table past the end", tablePastEnd},
      {"no head", withTables([](auto& t) { t.erase("head"); })},
      {"no glyf", withTables([](auto& t) { t.erase("glyf"); })},
      {"no loca", withTables([](auto& t) { t.erase("loca"); })},
      {"short head", withTables([](auto& t) { t["head"].resize(53); })},
      {"short maxp", withTables([](auto& t) { t["maxp"].resize(5); })},
      {"no glyphs", with([](TrueTypeFont& f) { f.numGlyphsOverride = 0; })},
      {"0xFFFF glyphs", with([](TrueTypeFont& f) { f.numGlyphsOverride = 0xFFFF; })},
      {"loca format 2", withTables([](auto& t) { t["head"][51] = 2; })},
      {"loca too short", with([](TrueTypeFont& f) { f.numGlyphsOverride = 11; })},
      {"loca decreasing", decreasing},
      {"loca past glyf", withTables([](auto& t) { t["glyf"].resize(40); })},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TrueTypeSubsetter::subset(c.bytes, {1, 2})) << c.what;
  }
  // With no valid id in the request there is no result, not a font holding glyph 0 alone.
  EXPECT_FALSE(TrueTypeSubsetter::subset(tenGlyphs().build(), {10, 11, -1}));
  EXPECT_FALSE(TrueTypeSubsetter::subset(tenGlyphs().build(), {}));
}

TEST(TrueTypeSubsetterTest, EveryTruncationOrByteFlipIsRefusedOrStillAFont) {
  TrueTypeFont font = tenGlyphs();
  // A composite among the kept glyphs lets the damage reach the component walk as well as the
  // tables.
  font.glyphs[1] = TrueTypeFont::compositeGlyph({{0x0001, 2}, {0x0008, 4}});
  const std::string input = font.build();
  for (std::size_t n = 0; n < input.size(); n += 3) {
    const auto out = TrueTypeSubsetter::subset(input.substr(0, n), {1, 3});
    if (out) {
      EXPECT_EQ(fonttest::wholeChecksum(*out), 0xB1B0AFBAu) << n;
    }
  }
  for (std::size_t i = 0; i < input.size(); ++i) {
    for (const int v : {0x00, 0x7f, 0xff}) {
      // A fresh copy each round, so a single byte is damaged at a time. Where the value equals the
      // original byte the font is intact and must still pass the checksum.
      std::string damaged = input;
      damaged[i] = static_cast<char>(v);
      if (const auto out = TrueTypeSubsetter::subset(damaged, {1, 3})) {
        EXPECT_EQ(fonttest::wholeChecksum(*out), 0xB1B0AFBAu) << i;
      }
    }
  }
}

TEST(TrueTypeSubsetterTest, Format4BuildsMergedSegmentsAndTheClosingSegment) {
  // Glyph minus code is -29 for all three codes, so they share one segment. Two segments of eight
  // bytes plus 16 fixed bytes give the length of 32, and the delta is stored modulo 65536 as
  // 65507. The closing segment's delta of 1 turns 0xFFFF into glyph 0.
  const auto sub = TrueTypeSubsetter::buildFormat4({{65, 36}, {66, 37}, {67, 38}});
  ASSERT_TRUE(sub);
  EXPECT_EQ(be16(*sub, 0), 4u);
  EXPECT_EQ(be16(*sub, 2), 16u + 16u);
  EXPECT_EQ(be16(*sub, 6), 4u);  // segCountX2
  EXPECT_EQ(be16(*sub, 8), 4u);  // searchRange
  EXPECT_EQ(be16(*sub, 10), 1u);
  EXPECT_EQ(be16(*sub, 12), 0u);
  EXPECT_EQ(be16(*sub, 14), 67u);
  EXPECT_EQ(be16(*sub, 16), 0xFFFFu);
  EXPECT_EQ(be16(*sub, 20), 65u);
  EXPECT_EQ(be16(*sub, 22), 0xFFFFu);
  EXPECT_EQ(be16(*sub, 24), 65507u);
  EXPECT_EQ(be16(*sub, 26), 1u);
  // A cmap holding that subtable reads back to the same map.
  const std::string cmap = TrueTypeFont::cmapTable({{{3, 1}, *sub}});
  EXPECT_EQ(*TrueTypeSubsetter::parseCmap(cmap, 0, cmap.size()),
            (TrueTypeSubsetter::CharacterMap{{65, 36}, {66, 37}, {67, 38}}));
}

TEST(TrueTypeSubsetterTest, CmapBuildChoosesFormatsByTheCodesItHolds) {
  // A supplementary-plane code: (3,1) format 4 then (3,10) format 12 with the BMP codes too.
  const auto both = TrueTypeSubsetter::buildCmap({{65, 3}, {66, 4}, {0x1F600, 5}});
  ASSERT_TRUE(both);
  ASSERT_EQ(be16(*both, 2), 2u);
  // Platform and encoding are folded into one number: 301 is (3,1) and 310 is (3,10). Records are
  // eight bytes long and start at offset 4, so the second starts at 12 and its subtable offset is
  // at 16.
  EXPECT_EQ(be16(*both, 4) * 100 + be16(*both, 6), 301u);
  EXPECT_EQ(be16(*both, 12) * 100 + be16(*both, 14), 310u);
  EXPECT_EQ(*TrueTypeSubsetter::parseCmap(*both, 0, both->size()),
            (TrueTypeSubsetter::CharacterMap{{65, 3}, {66, 4}, {0x1F600, 5}}));
  const std::size_t f12 = be32(*both, 16);
  EXPECT_EQ(be16(*both, f12), 12u);
  EXPECT_EQ(be32(*both, f12 + 12), 2u);  // groups 65-66 and 0x1F600

  // 8,190 segments do not fit format 4: only format 12.
  TrueTypeSubsetter::CharacterMap sparse;
  // Every other code is used, so no two can share a segment. 8,189 codes and the closing segment
  // take 16 + 8 * 8190 = 65,536 bytes, one more than the 16-bit length field can state. With one
  // code fewer the size is 65,528.
  for (std::uint32_t i = 0; i < 8189; ++i) {
    sparse[2 * i] = 1;
  }
  const auto wide = TrueTypeSubsetter::buildCmap(sparse);
  ASSERT_EQ(be16(*wide, 2), 1u);
  EXPECT_EQ(be16(*wide, 6), 10u);
  EXPECT_EQ(TrueTypeSubsetter::parseCmap(*wide, 0, wide->size())->size(), 8189u);
  sparse.erase(sparse.begin());
  EXPECT_EQ(be16(*TrueTypeSubsetter::buildCmap(sparse), 6), 1u);  // 8,189 segments fit

  // Nothing mapped: a format 4 subtable with only the closing segment.
  const auto empty = TrueTypeSubsetter::buildCmap({{70, 0}});
  ASSERT_EQ(be16(*empty, 2), 1u);
  EXPECT_EQ(be16(*empty, 12 + 6), 2u);
}

TEST(TrueTypeSubsetterTest, OldSubtablesOfAnyPlatformComeOutUnderWindowsUnicode) {
  std::string format0;
  fonttest::u16(format0, 0);
  fonttest::u16(format0, 262);
  fonttest::u16(format0, 0);
  format0 += std::string(256, '\0');
  format0[6 + 'A'] = 3;
  format0[6 + 'B'] = 4;
  std::string format6;
  fonttest::u16(format6, 6);
  fonttest::u16(format6, 14);
  fonttest::u16(format6, 0);
  // First code 0x100 with two entries: 0x100 leads to glyph 5 and 0x101 to glyph 6.
  fonttest::u16(format6, 0x100);
  fonttest::u16(format6, 2);
  fonttest::u16(format6, 5);
  fonttest::u16(format6, 6);
  TrueTypeFont font = tenGlyphs();
  font.extraTables["cmap"] = TrueTypeFont::cmapTable({{{1, 0}, format0}, {{0, 3}, format6}});
  const auto output = TrueTypeSubsetter::subset(font.build(), {3, 6});
  ASSERT_TRUE(output);
  const std::string cmap = fonttest::tableOf(*output, "cmap");
  EXPECT_EQ(be16(cmap, 4) * 100 + be16(cmap, 6), 301u);
  // Both subtables end up in one map, less the codes of dropped glyphs: 'B' led to 4 and 0x100 to
  // 5, and neither was requested.
  EXPECT_EQ(cmapOf(*output), (TrueTypeSubsetter::CharacterMap{{'A', 3}, {0x101, 6}}));
}

TEST(TrueTypeSubsetterTest, WithoutCmapOrWithADamagedOneTheTableIsNotRebuilt) {
  TrueTypeFont none = tenGlyphs();
  none.withCmap = false;
  const auto plain = TrueTypeSubsetter::subset(none.build(), {3});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(fonttest::directory(*plain).contains("cmap"));

  TrueTypeFont damaged = tenGlyphs();
  damaged.extraTables["cmap"] = "\0\0\0\x09junk"s;  // nine records that are not there
  const auto copied = TrueTypeSubsetter::subset(damaged.build(), {3});
  ASSERT_TRUE(copied);
  EXPECT_EQ(fonttest::tableOf(*copied, "cmap"), "\0\0\0\x09junk"s);

  // Subtables that do not fit add nothing; the rest of the table still counts.
  std::string cut = TrueTypeFont::format4Cmap({{65, 3}});
  // In format 4 the segment for 65 and the closing one take 32 bytes; cut to 20, the segment
  // arrays are incomplete.
  cut.resize(20);
  damaged.extraTables["cmap"] =
      TrueTypeFont::cmapTable({{{3, 1}, TrueTypeFont::format4Cmap({{66, 5}})}, {{3, 1}, cut}});
  // Glyph 3 is requested so that a mapping from 65, had it been read out of the cut subtable,
  // would show in the result.
  const auto partial = TrueTypeSubsetter::subset(damaged.build(), {3, 5});
  EXPECT_EQ(cmapOf(*partial), (TrueTypeSubsetter::CharacterMap{{66, 5}}));
}

TEST(TrueTypeSubsetterTest, CmapsBuiltToExplodeAreCopiedNotExpanded) {
  // 2,000 format 12 groups, each over the whole code space.
  std::string sub;
  const std::uint32_t groups = 2000;
  fonttest::u16(sub, 12);
  fonttest::u16(sub, 0);
  fonttest::u32(sub, 16 + 12 * groups);
  fonttest::u32(sub, 0);
  fonttest::u32(sub, groups);
  // Each group covers 1,114,112 codes, so a table of about 24 KB asks for over two billion steps.
  // The groups overlap, so the size of the resulting map would not reveal that cost.
  for (std::uint32_t i = 0; i < groups; ++i) {
    fonttest::u32(sub, 0);
    fonttest::u32(sub, 0x10FFFF);
    fonttest::u32(sub, 1);
  }
  const std::string cmap = TrueTypeFont::cmapTable({{{3, 10}, sub}});
  EXPECT_FALSE(TrueTypeSubsetter::parseCmap(cmap, 0, cmap.size()));
  TrueTypeFont font = tenGlyphs();
  font.extraTables["cmap"] = cmap;
  const auto output = TrueTypeSubsetter::subset(font.build(), {3});
  ASSERT_TRUE(output);
  EXPECT_EQ(fonttest::tableOf(*output, "cmap"), cmap);
}

TEST(TrueTypeSubsetterTest, Format4WithGlyphArrayAndOutOfRangeReads) {
  // One segment 65-67 using idRangeOffset into a glyph array of two entries: 67 reads past
  // the table and ends the segment; a stored 0 stays unmapped.
  std::string sub;
  fonttest::u16(sub, 4);
  fonttest::u16(sub, 0);
  fonttest::u16(sub, 0);
  fonttest::u16(sub, 4);
  fonttest::u16(sub, 0);
  fonttest::u16(sub, 0);
  fonttest::u16(sub, 0);
  // The segment runs from 65 to 68, one code more than the three glyph ids stored at the end.
  fonttest::u16(sub, 68);
  fonttest::u16(sub, 0xFFFF);
  fonttest::u16(sub, 0);
  fonttest::u16(sub, 65);
  fonttest::u16(sub, 0xFFFF);
  fonttest::u16(sub, 2);  // idDelta
  fonttest::u16(sub, 1);
  // The offset counts from this slot at byte 28, so code 65 reads byte 32, finds 7 and adds the
  // delta 2 to give 9. Code 66 finds 0, to which no delta is added. Code 67 finds 3 and gives 5,
  // and code 68 would read at byte 38, where the subtable ends.
  fonttest::u16(sub, 4);  // idRangeOffset: from its own slot, past the second slot
  fonttest::u16(sub, 0);
  fonttest::u16(sub, 7);  // code 65 -> 9
  fonttest::u16(sub, 0);  // code 66 -> none
  fonttest::u16(sub, 3);  // code 67 -> 5
  const std::string cmap = TrueTypeFont::cmapTable({{{3, 1}, sub}});
  EXPECT_EQ(*TrueTypeSubsetter::parseCmap(cmap, 0, cmap.size()),
            (TrueTypeSubsetter::CharacterMap{{65, 9}, {67, 5}}));
}

TEST(TrueTypeSubsetterTest, DejaVuSansSubsetToTwoGlyphsOpensAndMapsTheKeptLetters) {
  if (!std::filesystem::exists(kDejaVu)) {
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  const std::string input = fonttest::readBytes(kDejaVu);
  const auto map = cmapOf(input);
  const int a = static_cast<int>(map.at('A'));
  const int b = static_cast<int>(map.at('B'));
  const auto output = TrueTypeSubsetter::subset(input, {a, b});
  ASSERT_TRUE(output);
  EXPECT_EQ(fonttest::wholeChecksum(*output), 0xB1B0AFBAu);
  EXPECT_EQ(fonttest::tableOf(*output, "maxp"), fonttest::tableOf(input, "maxp"));
  // A and B bring in no component glyphs, so only they and glyph 0 keep outlines.
  EXPECT_EQ(glyphsWithData(*output),
            (std::set<std::size_t>{0, static_cast<std::size_t>(a), static_cast<std::size_t>(b)}));
  EXPECT_EQ(cmapOf(*output),
            (TrueTypeSubsetter::CharacterMap{{'A', static_cast<std::uint32_t>(a)},
                                             {'B', static_cast<std::uint32_t>(b)}}));
  EXPECT_LT(output->size(), input.size() / 4);

  testing::TempDir dir;
  const auto path = dir.write("subset.ttf", *output);
  // FreeType, through fontconfig: the font opens and covers exactly A and B.
  if (std::filesystem::exists("/usr/bin/fc-scan")) {
    const auto scan = fonttest::run("/usr/bin/fc-scan --format '%{charset}' " + path.string());
    ASSERT_TRUE(scan);
    // fc-scan prints the covered codes in hexadecimal; 41 to 42 is A to B.
    EXPECT_EQ(*scan, "41-42");
  }
  // The checks above have already run by now, so skipping here gives up only the fontTools part.
  if (!fonttest::haveFontTools()) {
    GTEST_SKIP() << "fontTools is not installed; outside check skipped";
  }
  // A composite has a contour count of -1 and an emptied glyph 0, so comparing with 0 lists both
  // simple and composite glyphs that still have outlines.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "g = f['glyf']\n"
      "order = f.getGlyphOrder()\n"
      "drawn = [n for n in order if g[n].numberOfContours != 0]\n"
      "print(len(order), f['maxp'].numGlyphs, ' '.join(drawn),\n"
      "      any(t in f for t in ('GSUB', 'GPOS', 'GDEF')),\n"
      "      sorted(f.getBestCmap().items()))\n";
  const auto scriptPath = dir.write("check.py", script);
  const auto result =
      fonttest::run("/usr/bin/python3 " + scriptPath.string() + " " + path.string());
  ASSERT_TRUE(result);
  // The count comes from the input because subsetting must not change it. It is expected twice,
  // once from the glyph order and once from maxp.
  const std::string count = std::to_string(be16(fonttest::tableOf(input, "maxp"), 4));
  EXPECT_EQ(*result, count + " " + count + " .notdef A B False [(65, 'A'), (66, 'B')]\n");
}

}  // namespace
}  // namespace velkano
