/*
 * Checks a subsetter that blanks unwanted CFF glyphs while keeping their count and numbering, for
 * bare CFF programs and OpenType wrappers. Small hand-made fonts go through subset, and the result
 * is read back with the subsetter's own INDEX and DICT readers and compared with the input piece
 * by piece. Separate cases cover the name lookup, the number encodings, the INDEX and sfnt
 * writers, and the fonts that must be refused. An installed real font, with fontconfig and
 * fontTools when present, gives a check that does not depend on those readers.
 */
#include "precision/cff_subsetter.h"

#include <gtest/gtest.h>

#include <set>

#include "font_test_support.h"
#include "precision/cff_tables.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using fonttest::CffFont;

using namespace std::string_literals;

// Not every machine has this font; the tests that read it skip themselves when it is absent.
const std::string kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Glyph 0, .notdef, is added to these names, so the font has four glyphs with A at 1, uniE000 at 2
// and B at 3. The middle name is not a CFF standard string and therefore needs an entry in the
// String INDEX.
CffFont threeGlyphFont() {
  CffFont font;
  font.names = {"A", "uniE000", "B"};
  return font;
}

// The INDEX objects are string views into the font they were read from, so that string must
// outlive a Parsed.
struct Parsed {
  CFFSubsetter::Index names, top, strings, gsubrs, charStrings;
  std::vector<CFFSubsetter::DictEntry> dict;
};

// Re-reads a subset font with the same readers, checking the layout as it goes.
Parsed reparse(const std::string& cff, bool subsetOutput = true) {
  // The header's third byte is its size, which is where the Name INDEX starts. The Top DICT,
  // String and Global Subr INDEXes follow back to back, each beginning at the end of the one
  // before; CharStrings is found through its offset in the Top DICT, counted from the start of the
  // CFF data.
  Parsed p;
  auto names = CFFSubsetter::readIndex(cff, static_cast<unsigned char>(cff.at(2)));
  EXPECT_TRUE(names);
  p.names = *names;
  p.top = *CFFSubsetter::readIndex(cff, p.names.end);
  p.strings = *CFFSubsetter::readIndex(cff, p.top.end);
  p.gsubrs = *CFFSubsetter::readIndex(cff, p.strings.end);
  p.dict = *CFFSubsetter::parseDict(p.top.objects.at(0));
  const auto cs = CFFSubsetter::operand(p.dict, CFFSubsetter::opCharStrings, 0);
  EXPECT_TRUE(cs);
  p.charStrings = *CFFSubsetter::readIndex(cff, static_cast<std::size_t>(*cs));
  if (subsetOutput) {
    EXPECT_EQ(p.charStrings.end, cff.size());  // the new CharStrings come last
  }
  return p;
}

TEST(CFFSubsetterTest, NameTablesHaveTheirFixedSizes) {
  EXPECT_EQ(CFFTables::winAnsi().size(), 215u);
  EXPECT_EQ(CFFTables::standard().size(), 149u);
  EXPECT_EQ(CFFTables::standardStrings()[0], ".notdef");
  // CFF has 391 standard strings, so 390 is the last and the font's own strings are numbered from
  // 391.
  EXPECT_EQ(CFFTables::standardStrings()[390], "Semibold");
  EXPECT_EQ(CFFTables::standardStrings()[34], "A");
}

TEST(CFFSubsetterTest, GlyphNamesFollowDifferencesThenTheBaseEncoding) {
  struct Case {
    std::set<int> codes;
    std::string encoding;
    std::map<int, std::string> differences;
    std::optional<std::set<std::string>> expected;
  };
  // A difference wins over the base encoding, and the base is consulted only for codes without
  // one. That is why MacRomanEncoding fails for a plain 65 but works once 65 has a difference, and
  // why no codes at all succeed under any encoding name. One code without a known name, such as
  // 127, voids the whole result. The leading slash is optional, and an empty encoding means the
  // standard one, where 39 is quoteright and not quotesingle.
  const std::vector<Case> cases = {
      {{65, 160, 173}, "/WinAnsiEncoding", {}, std::set<std::string>{"A", "space", "hyphen"}},
      {{65}, "WinAnsiEncoding", {}, std::set<std::string>{"A"}},
      {{178}, "WinAnsiEncoding", {}, std::nullopt},
      {{127}, "WinAnsiEncoding", {}, std::nullopt},
      {{65}, "MacRomanEncoding", {}, std::nullopt},
      {{65}, "/MacRomanEncoding", {{65, "Alpha"}}, std::set<std::string>{"Alpha"}},
      {{65, 66}, "WinAnsiEncoding", {{65, "X"}}, std::set<std::string>{"X", "B"}},
      {{39, 96}, "", {}, std::set<std::string>{"quoteright", "quoteleft"}},
      {{39, 96}, "/StandardEncoding", {}, std::set<std::string>{"quoteright", "quoteleft"}},
      {{39, 96}, "WinAnsiEncoding", {}, std::set<std::string>{"quotesingle", "grave"}},
      {{}, "Anything", {}, std::set<std::string>{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CFFSubsetter::glyphNames(c.codes, c.encoding, c.differences), c.expected)
        << c.encoding;
  }
}

TEST(CFFSubsetterTest, DroppedGlyphsBecomeEndcharAndEverythingElseIsCopied) {
  const std::string input = threeGlyphFont().build();
  // Keeps glyph 2 by name and glyph 0 regardless. Glyphs 1 and 3 shrink to the single byte 0x0E,
  // endchar, but stay in the INDEX so that glyph numbers and the charset remain valid.
  const auto output = CFFSubsetter::subset(input, {{"uniE000"}, false});
  ASSERT_TRUE(output);
  const Parsed in = reparse(input, false);
  const Parsed out = reparse(*output);
  ASSERT_EQ(out.charStrings.objects.size(), 4u);
  EXPECT_EQ(out.charStrings.objects[0], in.charStrings.objects[0]);
  EXPECT_EQ(out.charStrings.objects[1], "\x0E");
  EXPECT_EQ(out.charStrings.objects[2], in.charStrings.objects[2]);
  EXPECT_EQ(out.charStrings.objects[3], "\x0E");
  EXPECT_EQ(output->substr(0, 4), input.substr(0, 4));
  EXPECT_EQ(out.strings.objects, in.strings.objects);
  EXPECT_EQ(out.names.objects, in.names.objects);
  // Every integer of the new Top DICT is in the 5-byte form.
  for (const auto& entry : out.dict) {
    for (const auto& operand : entry.operands) {
      EXPECT_EQ(operand.raw.size(), 5u);
    }
  }
  // charset and Private with Subrs are carried over unchanged at their new positions.
  const auto charsetAt = CFFSubsetter::operand(out.dict, CFFSubsetter::opCharset, 0);
  const auto charset = CFFSubsetter::readCharset(*output, static_cast<std::size_t>(*charsetAt), 4);
  ASSERT_TRUE(charset);
  // Glyph order .notdef, A, uniE000, B: 34 and 35 are standard strings, and 391 is the first
  // string of the font's own.
  EXPECT_EQ(charset->sids, (std::vector<std::uint32_t>{0, 34, 391, 35}));
  const auto privSize = *CFFSubsetter::operand(out.dict, CFFSubsetter::opPrivate, 0);
  // Operator 18 is Private, whose operands are the size and then the offset of the Private DICT.
  const auto privAt = static_cast<std::size_t>(*CFFSubsetter::operand(out.dict, 18, 1));
  const auto priv =
      CFFSubsetter::parseDict(output->substr(privAt, static_cast<std::size_t>(privSize)));
  ASSERT_TRUE(priv);
  // Operator 19 is Subrs, and its offset counts from the start of the Private DICT, not of the
  // font, so the two have to be added.
  const auto subrs = CFFSubsetter::readIndex(
      *output, privAt + static_cast<std::size_t>(*CFFSubsetter::operand(*priv, 19, 0)));
  ASSERT_TRUE(subrs);
  EXPECT_EQ(subrs->objects, std::vector<std::string_view>{"\x0B"});
}

TEST(CFFSubsetterTest, AMissingNameKeepsOnlyGlyphZeroAndSharedNamesKeepAllTheirGlyphs) {
  // A name the font lacks is not an error: the result is a font in which only .notdef still has
  // its outline.
  const auto lacking = CFFSubsetter::subset(threeGlyphFont().build(), {{"Zeta"}, false});
  ASSERT_TRUE(lacking);
  const Parsed p = reparse(*lacking);
  ASSERT_EQ(p.charStrings.objects.size(), 4u);
  EXPECT_NE(p.charStrings.objects[0], "\x0E");
  for (std::size_t g = 1; g < 4; ++g) {
    EXPECT_EQ(p.charStrings.objects[g], "\x0E");
  }

  CffFont twice;
  // Two glyphs share the name A. Since a name cannot tell them apart, both are kept and only B
  // between them is blanked.
  twice.names = {"A", "B", "A"};
  const auto both = CFFSubsetter::subset(twice.build(), {{"A"}, false});
  ASSERT_TRUE(both);
  const Parsed q = reparse(*both);
  EXPECT_NE(q.charStrings.objects[1], "\x0E");
  EXPECT_EQ(q.charStrings.objects[2], "\x0E");
  EXPECT_NE(q.charStrings.objects[3], "\x0E");
}

TEST(CFFSubsetterTest, DictKeepsRealBytesAndWritesIntegersInFiveBytes) {
  // 0 FontMatrix-like real (0.001 = 1e 0a 00 1c 3f... simplified: "0.5" = 1e 0a 5f), then 0.
  const std::string dict("\x1e\x0a\x5f\x8b\x8b\x0c\x07", 7);
  const auto parsed = CFFSubsetter::parseDict(dict);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 1u);
  // Two-byte operators are stored as 12 * 256 plus the second byte, so 0c 07 becomes 3072 + 7 =
  // 3079.
  EXPECT_EQ((*parsed)[0].op, 3079);
  EXPECT_TRUE((*parsed)[0].operands[0].isReal);
  // The real number's three bytes are copied as they stand, while each one-byte zero (0x8b) grows
  // to 0x1d and four zero bytes: 3 + 5 + 5 + 2 = 15 bytes.
  EXPECT_EQ(CFFSubsetter::writeDict(*parsed),
            std::string("\x1e\x0a\x5f\x1d\0\0\0\0\x1d\0\0\0\0\x0c\x07", 15));

  struct Case {
    std::string bytes;
    std::optional<std::int64_t> value;
  };
  // The edges of each integer form. One byte holds b - 139, so 0x20 is 32 - 139 = -107 and 0xf6 is
  // 107. Two bytes take over from 108 to 1131 on either side: fa ff is 3 * 256 + 255 + 108 = 1131.
  // After 0x1c come two signed bytes, after 0x1d four.
  const std::vector<Case> ints = {{"\xf7\x00"s, 108},    {"\xfa\xff"s, 1131},
                                  {"\xfb\x00"s, -108},   {"\xfe\xff"s, -1131},
                                  {"\x1c\xff\xfe"s, -2}, {"\x1d\x00\x01\x00\x00"s, 65536},
                                  {"\x20"s, -107},       {"\xf6"s, 107}};
  for (const auto& c : ints) {
    const auto entries = CFFSubsetter::parseDict(c.bytes + std::string("\x11", 1));
    ASSERT_TRUE(entries);
    EXPECT_EQ(CFFSubsetter::operand(*entries, 17, 0), c.value);
  }
  // In turn: two reserved lead bytes around another, 0x1f; a 16-bit integer cut short; a real
  // number without its end nibble; and an escape without its second byte.
  for (const std::string& bad :
       {std::string("\x16"), std::string("\xff"), std::string("\x1f"), std::string("\x1c\x01"),
        std::string("\x1e\x11"), std::string("\x0c")}) {
    EXPECT_FALSE(CFFSubsetter::parseDict(bad));
  }
  // Operands after the last operator are dropped.
  EXPECT_EQ(CFFSubsetter::parseDict("\x8b\x11\x8b")->size(), 1u);
}

// FreeType reads a 5-byte DICT integer without sign extension on 64-bit systems: a
// negative value (a FontBBox corner) must go out in a form every reader takes as signed.
TEST(CFFSubsetterTest, NegativeIntegersAreWrittenInTheirShortForms) {
  struct Case {
    std::int64_t value;
    std::string bytes;
  };
  // Values sit on both sides of each switch in length: -107 is the last in one byte, -1131 the
  // last in two and -32768 the last in three. For -1132 the bytes after 0x1c are 0xfb94, which is
  // 64404 - 65536. Only -32769 and below have no choice but the five-byte form.
  const std::vector<Case> cases = {{-1, "\x8a"s},
                                   {-107, "\x20"s},
                                   {-108, "\xfb\x00"s},
                                   {-1131, "\xfe\xff"s},
                                   {-1132, "\x1c\xfb\x94"s},
                                   {-32768, "\x1c\x80\x00"s},
                                   {-32769, "\x1d\xff\xff\x7f\xff"s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<CFFSubsetter::DictEntry> entries = {
        {5, {CFFSubsetter::DictOperand{Bytes(), c.value, false}}}};
    const Bytes dict = CFFSubsetter::writeDict(entries);
    EXPECT_EQ(dict, c.bytes + "\x05"s);
    const auto back = CFFSubsetter::parseDict(dict);
    ASSERT_TRUE(back);
    EXPECT_EQ(CFFSubsetter::operand(*back, 5, 0), c.value);
  }
}

// Every Top DICT value of a real font that is not an offset comes back with its value, and
// no negative one in the 5-byte form; the offsets still take five bytes each.
TEST(CFFSubsetterTest, RealFontTopDictKeepsItsValuesAndSignedForms) {
  if (!std::filesystem::exists(kNimbus)) {
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }
  const std::string bare = fonttest::tableOf(fonttest::readBytes(kNimbus), "CFF ");
  const auto subset = CFFSubsetter::subset(bare, {{"A", "B"}, false});
  ASSERT_TRUE(subset);
  const Parsed in = reparse(bare, false);
  const Parsed out = reparse(*subset);
  ASSERT_EQ(in.dict.size(), out.dict.size());
  const std::set<int> offsets = {CFFSubsetter::opCharset, CFFSubsetter::opEncoding,
                                 CFFSubsetter::opCharStrings, CFFSubsetter::opPrivate};
  int negatives = 0;
  for (std::size_t e = 0; e < in.dict.size(); ++e) {
    const auto& before = in.dict[e];
    const auto& after = out.dict[e];
    ASSERT_EQ(before.op, after.op);
    ASSERT_EQ(before.operands.size(), after.operands.size());
    for (std::size_t i = 0; i < after.operands.size(); ++i) {
      const auto& value = after.operands[i].intValue;
      // Of Private's two operands only the second is an offset; the first is the DICT's size and
      // has to come back unchanged. Offsets are exempt from the value comparison because the
      // tables move.
      const bool offset =
          offsets.contains(after.op) && (after.op != CFFSubsetter::opPrivate || i == 1);
      if (offset) {
        EXPECT_EQ(after.operands[i].raw.size(), 5u) << "op " << after.op;
        continue;
      }
      EXPECT_EQ(value, before.operands[i].intValue) << "op " << after.op;
      if (value && *value < 0) {
        ++negatives;
        EXPECT_NE(after.operands[i].raw.at(0), '\x1d') << "op " << after.op;
      }
    }
  }
  EXPECT_GE(negatives, 3);  // UnderlinePosition and two FontBBox corners
}

TEST(CFFSubsetterTest, IndexOffsetSizeFollowsTheLastOffset) {
  // INDEX offsets start at 1, so 254 bytes end at offset 255, which fits one byte, and 255 bytes
  // end at 256, which needs two. The offset size is the third byte, after the two-byte count; an
  // empty INDEX is that count alone.
  const std::string a(254, 'a');
  const std::string b(255, 'b');
  EXPECT_EQ(CFFSubsetter::writeIndex({a})->at(2), 1);
  EXPECT_EQ(CFFSubsetter::writeIndex({b})->at(2), 2);
  EXPECT_EQ(*CFFSubsetter::writeIndex({}), std::string(2, '\0'));
  const std::string written = *CFFSubsetter::writeIndex({a, b});
  const auto back = CFFSubsetter::readIndex(written, 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->objects, (std::vector<std::string_view>{a, b}));
  // Decreasing offsets, offSize 0 and offsets past the end are refused.
  EXPECT_FALSE(CFFSubsetter::readIndex(std::string("\0\x02\x01\x01\x03\x02xy", 8), 0));
  EXPECT_FALSE(CFFSubsetter::readIndex(std::string("\0\x01\x00\x01\x02x", 6), 0));
  EXPECT_FALSE(CFFSubsetter::readIndex(std::string("\0\x01\x01\x01\x09x", 6), 0));
  // The first offset is 0 here although INDEX offsets begin at 1, so this one is refused even
  // though its last offset stays within the data.
  EXPECT_FALSE(CFFSubsetter::readIndex(std::string("\0\x01\x01\x00\x01", 5), 0));
}

TEST(CFFSubsetterTest, UnsupportedOrDamagedFontsGiveNoResult) {
  struct Case {
    const char* what;
    CffFont font;
    CFFSubsetter::Request request;
  };
  std::vector<Case> cases;
  // Applies one change to a fresh copy of the good font, so that each case can be refused only for
  // that change. The request asks for A, which the unchanged font has.
  auto add = [&](const char* what, auto change, bool cid = false) {
    CffFont f = threeGlyphFont();
    change(f);
    cases.push_back({what, f, {{"A"}, cid}});
  };
  add("no charset", [](CffFont& f) { f.writeCharset = false; });
  for (int predefined : {0, 1, 2}) {
    add("predefined charset", [=](CffFont& f) { f.charsetOverride = predefined; });
  }
  add(
      "cid request", [](CffFont&) {}, true);
  // Hand-encoded Top DICT entries: 0x8b, 0x8c and 0x8d are the integers 0, 1 and 2, and 0x0c opens
  // a two-byte operator. ROS and FDSelect belong to CID-keyed fonts, which are refused like a
  // request with the cid flag set.
  add("ROS", [](CffFont& f) { f.extraTopDict = std::string("\x8c\x8c\x8b\x0c\x1e", 5); });
  add("FDSelect", [](CffFont& f) { f.extraTopDict = std::string("\x8c\x0c\x25", 3); });
  add("CharstringType 1", [](CffFont& f) { f.extraTopDict = std::string("\x8c\x0c\x06", 3); });
  add("version 2", [](CffFont& f) { f.version = 2; });
  add("one glyph", [](CffFont& f) { f.names.clear(); });
  add("encoding format 2", [](CffFont& f) { f.encoding = std::string("\x02\x01\x41", 3); });
  add("Subrs inside the Private DICT", [](CffFont& f) { f.subrsOffsetDelta = -6; });
  add("Subrs past the end", [](CffFont& f) { f.subrsOffsetDelta = 100000; });
  for (const auto& c : cases) {
    EXPECT_FALSE(CFFSubsetter::subset(c.font.build(), c.request)) << c.what;
  }
  CffFont type2 = threeGlyphFont();
  // The counterpart of the CharstringType 1 case: an explicit type 2 is accepted, so the refusal
  // depends on the value and not on the entry being there.
  type2.extraTopDict = std::string("\x8d\x0c\x06", 3);
  EXPECT_TRUE(CFFSubsetter::subset(type2.build(), {{"A"}, false}));
  EXPECT_FALSE(CFFSubsetter::subset("\x01\x00\x04", {{"A"}, false}));
}

TEST(CFFSubsetterTest, EveryTruncationOrByteFlipIsRefusedOrReparses) {
  const std::string input = threeGlyphFont().build();
  for (std::size_t n = 0; n < input.size(); ++n) {
    EXPECT_FALSE(CFFSubsetter::subset(input.substr(0, n), {{"A"}, false})) << n;
  }
  for (std::size_t i = 0; i < input.size(); ++i) {
    // The values steer the parsers down different paths: a zero, the escape byte, the lead byte of
    // a five-byte integer and a reserved byte. Damage may go unnoticed, as in a glyph's outline,
    // so a result is allowed, but its Name INDEX after the four-byte header must be readable.
    for (const int v : {0x00, 0x0c, 0x1d, 0xff}) {
      std::string damaged = input;
      damaged[i] = static_cast<char>(v);
      if (const auto out = CFFSubsetter::subset(damaged, {{"A"}, false})) {
        EXPECT_TRUE(CFFSubsetter::readIndex(*out, 4)) << i;
      }
    }
  }
}

TEST(CFFSubsetterTest, CustomEncodingIsCopiedAndItsOffsetMoved) {
  CffFont font = threeGlyphFont();
  // Format 0 with three codes, 0x41 to 0x43, five bytes in all. The search for B goes by glyph
  // name, so the encoding is not trimmed to match.
  font.encoding = std::string("\x00\x03\x41\x42\x43", 5);
  const auto output = CFFSubsetter::subset(font.build(), {{"B"}, false});
  ASSERT_TRUE(output);
  const Parsed p = reparse(*output);
  const auto at = CFFSubsetter::operand(p.dict, CFFSubsetter::opEncoding, 0);
  ASSERT_TRUE(at);
  EXPECT_EQ(output->substr(static_cast<std::size_t>(*at), 5), font.encoding);
  EXPECT_EQ(static_cast<std::size_t>(*at), p.gsubrs.end);  // right after the Global Subrs
}

TEST(CFFSubsetterTest, PredefinedEncodingValuesStay) {
  CffFont font = threeGlyphFont();
  font.extraTopDict = std::string("\x8c\x10", 2);  // Encoding 1 (Expert)
  const auto output = CFFSubsetter::subset(font.build(), {{"B"}, false});
  ASSERT_TRUE(output);
  // Encoding values 0 and 1 name predefined encodings and are not offsets; treating this 1 as a
  // position to be moved would point into the header.
  EXPECT_EQ(CFFSubsetter::operand(reparse(*output).dict, CFFSubsetter::opEncoding, 0), 1);
}

TEST(CFFSubsetterTest, BytesBetweenPrivateDictAndSubrsAreNotCarriedOver) {
  CffFont font = threeGlyphFont();
  // Fills the space between the Private DICT and its Subrs. Copying the range from one to the
  // other whole would carry these bytes along, so the Subrs are moved and their offset rewritten;
  // the end of the test confirms that they are still found.
  font.privateGap = "SECRET-OUTLINE-BYTES";
  const std::string input = font.build();
  const auto output = CFFSubsetter::subset(input, {{"A"}, false});
  ASSERT_TRUE(output);
  EXPECT_NE(input.find("SECRET"), std::string::npos);
  EXPECT_EQ(output->find("SECRET"), std::string::npos);
  const Parsed p = reparse(*output);
  const auto privAt = static_cast<std::size_t>(*CFFSubsetter::operand(p.dict, 18, 1));
  const auto priv = CFFSubsetter::parseDict(output->substr(privAt, 12));
  const auto subrs = CFFSubsetter::readIndex(
      *output, privAt + static_cast<std::size_t>(*CFFSubsetter::operand(*priv, 19, 0)));
  ASSERT_TRUE(subrs);
  EXPECT_EQ(subrs->objects, std::vector<std::string_view>{"\x0B"});
}

// An OpenType wrapper around the hand-made CFF, with a bitmap strike and unsorted records.
std::string openTypeFont(const std::string& cff) {
  std::map<std::string, std::string> tables;
  tables["head"] = std::string(54, '\x01');
  // Version 0.5, the form used with CFF outlines, and a glyph count of 4 to match the CFF program.
  tables["maxp"] = std::string("\x00\x00\x50\x00\x00\x04", 6);
  tables["name"] = "abc";
  tables["CFF "] = cff;
  tables["EBDT"] = "bitmaps of every glyph";
  std::string font = fonttest::TrueTypeFont::assemble(0x4F54544F, tables);
  return font;
}

TEST(CFFSubsetterTest, OpenTypeChangesOnlyTheCffTableAndChecksumsTheFile) {
  const std::string input = openTypeFont(threeGlyphFont().build());
  const auto output = CFFSubsetter::subset(input, {{"A"}, false});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->substr(0, 4), "OTTO");
  // The checksum adjustment in head is chosen so that the whole file, summed as big-endian 32-bit
  // words, gives this constant.
  EXPECT_EQ(fonttest::wholeChecksum(*output), 0xB1B0AFBAu);
  const auto dir = fonttest::directory(*output);
  std::vector<std::string> tags;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    // Directory records are 16 bytes each after a 12-byte header: the tag first, the table's
    // offset at byte 8. Offsets must be multiples of four.
    tags.push_back(output->substr(12 + 16 * i, 4));
    EXPECT_EQ(fonttest::be32(*output, 12 + 16 * i + 8) % 4, 0u);
  }
  // Sorted by tag, and without EBDT: its bitmaps would still show the glyphs that were blanked in
  // the CFF table.
  EXPECT_EQ(tags, (std::vector<std::string>{"CFF ", "head", "maxp", "name"}));
  EXPECT_EQ(fonttest::tableOf(*output, "name"), "abc");
  EXPECT_EQ(fonttest::tableOf(*output, "maxp"), fonttest::tableOf(input, "maxp"));
  EXPECT_EQ(fonttest::tableOf(*output, "CFF "),
            *CFFSubsetter::subsetCFF(threeGlyphFont().build(), {"A"}, false));
  const std::string head = fonttest::tableOf(*output, "head");
  // The adjustment occupies bytes 8 to 11 of head, so the comparison starts after it; the
  // remaining 42 of the 54 bytes must be untouched.
  EXPECT_EQ(head.substr(12), std::string(42, '\x01'));
  // Without a CFF table, or with the CFF refused, nothing comes back.
  EXPECT_FALSE(CFFSubsetter::subset(openTypeFont("junk"), {{"A"}, false}));
}

TEST(CFFSubsetterTest, SfntWriterNeedsHeadAndPadsEveryTable) {
  // The file checksum is stored in head, so without that table there is nowhere to put it and the
  // writer gives no result.
  EXPECT_FALSE(CFFSubsetter::writeSFNT(0x00010000, {}));
  EXPECT_FALSE(CFFSubsetter::writeSFNT(0x00010000, {{"name", "x"}}));
  const auto out = CFFSubsetter::writeSFNT(
      0x00010000, {{"zz", "12345"}, {"head", std::string(54, '\0')}, {"OS/2", "ab"}});
  ASSERT_TRUE(out);
  // The largest power of two not above 3 is 2, which gives a search range of 2 * 16 = 32, an
  // exponent of 1 and a remainder of 3 * 16 - 32 = 16.
  EXPECT_EQ(fonttest::be16(*out, 6), 32u);  // searchRange for 3 tables
  EXPECT_EQ(fonttest::be16(*out, 8), 1u);
  EXPECT_EQ(fonttest::be16(*out, 10), 16u);
  // The third record, since OS/2 and head sort before it; the short tag is padded to four
  // characters with spaces.
  EXPECT_EQ(out->substr(12 + 32, 4), "zz  ");
  EXPECT_EQ(out->size() % 4, 0u);
  EXPECT_EQ(fonttest::wholeChecksum(*out), 0xB1B0AFBAu);
  // The fifth byte is padded with zeros on the right to a full word, so it counts as 0x05000000
  // and not as 5.
  EXPECT_EQ(CFFSubsetter::tableChecksum("\x01\x02\x03\x04\x05"), 0x01020304u + 0x05000000u);
}

// A real CFF font: the bare program (as a /FontFile3 /Type1C stream holds it) and its
// OpenType wrapper, subset to two names, checked with fontTools when it is installed.
TEST(CFFSubsetterTest, RealFontSubsetParsesWithTheSameGlyphCount) {
  if (!std::filesystem::exists(kNimbus)) {
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }
  const std::string otf = fonttest::readBytes(kNimbus);
  const std::string bare = fonttest::tableOf(otf, "CFF ");
  const auto subsetBare = CFFSubsetter::subset(bare, {{"A", "B"}, false});
  const auto subsetOtf = CFFSubsetter::subset(otf, {{"A", "B"}, false});
  ASSERT_TRUE(subsetBare);
  ASSERT_TRUE(subsetOtf);
  const Parsed in = reparse(bare, false);
  const Parsed out = reparse(*subsetBare);
  ASSERT_EQ(out.charStrings.objects.size(), in.charStrings.objects.size());
  std::size_t kept = 0;
  for (std::size_t g = 0; g < in.charStrings.objects.size(); ++g) {
    if (out.charStrings.objects[g] != "\x0E") {
      ++kept;
      EXPECT_EQ(out.charStrings.objects[g], in.charStrings.objects[g]);
    }
  }
  // The glyphs for A and B plus .notdef, which is kept without being asked for.
  EXPECT_EQ(kept, 3u);
  EXPECT_EQ(fonttest::wholeChecksum(*subsetOtf), 0xB1B0AFBAu);
  EXPECT_LT(subsetBare->size(), bare.size());

  testing::TempDir dir;
  const auto barePath = dir.write("subset.cff", *subsetBare);
  const auto otfPath = dir.write("subset.otf", *subsetOtf);
  // FreeType, through fontconfig, opens the OpenType subset (it reports a truncated or
  // damaged font with no family).
  if (std::filesystem::exists("/usr/bin/fc-scan")) {
    const auto scan = fonttest::run("/usr/bin/fc-scan --format '%{family}' " + otfPath.string());
    ASSERT_TRUE(scan);
    EXPECT_EQ(*scan, "Nimbus Sans");
  }
  if (!fonttest::haveFontTools()) {
    // The checks above have run by now, so skipping here loses only the fontTools part.
    GTEST_SKIP() << "fontTools is not installed; outside check skipped";
  }
  const std::string script =
      "import sys\n"
      "from fontTools.cffLib import CFFFontSet\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.pens.recordingPen import RecordingPen\n"
      "def check(top):\n"
      "  cs = top.CharStrings\n"
      "  kept = []\n"
      "  for name in top.charset:\n"
      "    c = cs[name]; c.decompile()\n"
      "    if c.program not in (['endchar'],): kept.append(name)\n"
      "  print(len(top.charset), ' '.join(kept))\n"
      "s = CFFFontSet(); s.decompile(open(sys.argv[1], 'rb'), None)\n"
      "check(s.topDictIndex[0])\n"
      "f = TTFont(sys.argv[2])\n"
      "check(f['CFF '].cff.topDictIndex[0])\n"
      "p = RecordingPen(); f.getGlyphSet()['A'].draw(p); print(len(p.value) > 2)\n";
  const auto scriptPath = dir.write("check.py", script);
  const auto result = fonttest::run("/usr/bin/python3 " + scriptPath.string() + " " +
                                    barePath.string() + " " + otfPath.string());
  ASSERT_TRUE(result);
  const std::string count = std::to_string(in.charStrings.objects.size());
  // One line for the bare program and one for the wrapped font, each with the unchanged glyph
  // count and the names whose program is more than a lone endchar. The final True means that
  // drawing A recorded more than two pen operations, so its outline can still be drawn.
  EXPECT_EQ(*result, count + " .notdef A B\n" + count + " .notdef A B\nTrue\n");
}

}  // namespace
}  // namespace velkano
