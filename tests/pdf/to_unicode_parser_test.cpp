#include "pdf/to_unicode_parser.h"

#include <gtest/gtest.h>

#include <charconv>

namespace velkano {
namespace {

std::string cmap(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
         body + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

TEST(ToUnicodeParserTest, Table) {
  using Map = ToUnicodeMap;
  const std::vector<std::pair<std::string, Map>> cases = {
      {"1 beginbfchar <0003> <00660069> endbfchar", {{3, "fi"}}},
      {"1 beginbfchar <01> <D83DDE00> endbfchar", {{1, "\U0001F600"}}},
      {"1 beginbfchar <02> <D83D> endbfchar", {{2, "\uFFFD"}}},
      {"1 beginbfchar <04> <041> endbfchar", {{4, "\u0410"}}},
      {"1 beginbfchar <123456789> <0041> <05><0042> endbfchar", {{5, "B"}}},
      {"1 beginbfrange <0020> <0022> <0041> endbfrange", {{32, "A"}, {33, "B"}, {34, "C"}}},
      {"1 beginbfrange <0022> <0020> <0041> endbfrange", {}},
      {"1 beginbfrange <0001> <0003> [<0061> <0062>] endbfrange", {{1, "a"}, {2, "b"}}},
      {"1 beginbfrange <0001> <0002> [<zz> <0061>] endbfrange", {{1, "a"}}},
      {"1 beginbfrange <01> <02> <00FF> endbfrange", {{1, "\u00FF"}, {2, "\u0100"}}},
      // Beyond eight bytes the leading units stay as they are.
      {"1 beginbfrange <10> <11> <00660066006600660069> endbfrange",
       {{16, "ffffi"}, {17, "ffffj"}}},
      {"beginbfchar <05> <0061> endbfchar beginbfrange <05> <05> <0062> endbfrange", {{5, "b"}}},
      {"beginbfrange <05> <05> <0062> endbfrange beginbfchar <05> <0061> endbfchar", {{5, "b"}}},
      {"beginbfrange <01> <02> <0061> <02> <02> <0078> endbfrange", {{1, "a"}, {2, "x"}}},
      {"beginbfchar <05> <0061>", {}},
      {"beginbfchar <4G> <0061> < 05> <0062> endbfchar", {}},
      {"begincidrange <00> <FF> 1 endcidrange", {}},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(ToUnicodeParser::parse(cmap(body)), expected) << body;
  }
  EXPECT_TRUE(ToUnicodeParser::parse("not a cmap (at all)").empty());
}

TEST(ToUnicodeParserTest, RangesStopAtTheLastTwoByteCode) {
  // A range claiming all 2^32 codes defines at most the 65,536 codes a lookup can ask for.
  auto map = ToUnicodeParser::parse(cmap("beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange"));
  EXPECT_EQ(map.size(), 65536u);
  EXPECT_EQ(map.at(0), "A");
  EXPECT_EQ(map.rbegin()->first, 0xFFFF);
  EXPECT_TRUE(
      ToUnicodeParser::parse(cmap("beginbfrange <00010000> <00010005> <0041> endbfrange")).empty());
}

TEST(ToUnicodeParserTest, LargeMapsParseWithoutDeepRecursion) {
  // About 5 MB: many bfchar entries and many overlapping full-width ranges.
  std::string body = "beginbfchar\n";
  char buf[32];
  for (int i = 0; i < 200000; ++i) {
    auto end = std::to_chars(buf, buf + sizeof buf, i & 0xFFFF, 16).ptr;
    body += "<" + std::string(buf, end) + "> <0041>\n";
  }
  body += "endbfchar\nbeginbfrange\n";
  for (int i = 0; i < 150000; ++i) {
    body += "<0000> <FFFF> <0042>\n";
  }
  body += "endbfrange\n";
  ASSERT_GT(body.size(), 5'000'000u);
  auto map = ToUnicodeParser::parse(cmap(body));
  EXPECT_EQ(map.size(), 65536u);
  EXPECT_EQ(map.at(7), "I");
}

// Read as written, a later entry replaces an earlier one whatever their kinds, and a last
// section the data ends inside is read up to the end; a map without such faults reads the
// same both ways.
TEST(ToUnicodeParserTest, AsWrittenReading) {
  using Map = ToUnicodeMap;
  struct Case {
    std::string body;
    Map standard;
    Map asWritten;
  };
  const std::vector<Case> cases = {
      // An overlapping range added before the bfchar entries (the standard reading lets the
      // range win; the file's order lets the entries after it win).
      {"1 beginbfrange <00> <02> <0041> endbfrange 2 beginbfchar <01> <0046> <02> <0061> "
       "endbfchar",
       {{0, "A"}, {1, "B"}, {2, "C"}},
       {{0, "A"}, {1, "F"}, {2, "a"}}},
      // The same range after them: both readings let it win.
      {"2 beginbfchar <01> <0046> <02> <0061> endbfchar 1 beginbfrange <00> <02> <0041> "
       "endbfrange",
       {{0, "A"}, {1, "B"}, {2, "C"}},
       {{0, "A"}, {1, "B"}, {2, "C"}}},
      // Inside one range section, the later entry wins in both.
      {"beginbfrange <01> <02> <0061> <02> <02> <0078> endbfrange",
       {{1, "a"}, {2, "x"}},
       {{1, "a"}, {2, "x"}}},
      // A stream cut off inside its bfchar section.
      {"3 beginbfchar <01> <0046> <02> <0061> <03> <006C", {}, {{1, "F"}, {2, "a"}}},
      // A section left open where the next one begins.
      {"beginbfchar <01> <0046> beginbfrange <05> <06> <0061> endbfrange",
       {{5, "a"}, {6, "b"}},
       {{1, "F"}, {5, "a"}, {6, "b"}}},
      // Codes beyond the range limit: the last entry for each.
      {"beginbfchar <00012345> <0041> <00012345> <0042> endbfchar",
       {{0x12345, "B"}},
       {{0x12345, "B"}}},
      {"begincidrange <00> <FF> 1 endcidrange", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUnicodeParser::parse(cmap(c.body)), c.standard) << c.body;
    // The test's CMap wrapper ends every body with "endcmap", so the cut-off cases are also
    // tried as the data's very end.
    EXPECT_EQ(ToUnicodeParser::parseAsWritten(c.body), c.asWritten) << c.body;
    EXPECT_EQ(ToUnicodeParser::parse(c.body, ToUnicodeReading::asWritten), c.asWritten) << c.body;
  }
  // A range over every code costs no more than the standard reading.
  const Map wide = ToUnicodeParser::parseAsWritten(
      cmap("beginbfchar <0041> <0061> endbfchar beginbfrange <00000000> <FFFFFFFF> <0041> "
           "endbfrange beginbfchar <0042> <0062> endbfchar"));
  EXPECT_EQ(wide.size(), 65536u);
  EXPECT_EQ(wide.at(0x41), "\xC2\x82");  // U+0082
  EXPECT_EQ(wide.at(0x42), "b");
}

TEST(ToUnicodeParserTest, UnclosedArraysEndTheirRangeOnly) {
  // A "[" without a "]" after it makes no array: the entry is skipped and the parse goes on.
  auto map = ToUnicodeParser::parse(
      cmap("beginbfrange <01> <02> [<0061> <0062>] <05> <05> <0065> <03> <03> [<0063> "
           "endbfrange"));
  EXPECT_EQ(map, (ToUnicodeMap{{1, "a"}, {2, "b"}, {5, "e"}}));
  // About 6 MB of entries whose arrays are never closed, then one that is well formed: one
  // pass over the text, not one per entry.
  std::string body = "beginbfrange\n";
  for (int i = 0; i < 750000; ++i) {
    body += "<0><0>[\n";
  }
  body += "<07> <07> <0067>\nendbfrange\n";
  EXPECT_EQ(ToUnicodeParser::parse(cmap(body)), (ToUnicodeMap{{7, "g"}}));
}

TEST(ToUnicodeParserTest, DestinationsAreCutAt512Bytes) {
  // 300 UTF-16 units of "A": a destination holds at most 512 bytes (256 units), so a range
  // over every code with a long destination cannot make the map take gigabytes.
  std::string units;
  for (int i = 0; i < 300; ++i) {
    units += "0041";
  }
  const std::string cut(256, 'A');
  auto chars = ToUnicodeParser::parse(cmap("beginbfchar <01> <" + units + "> endbfchar"));
  EXPECT_EQ(chars.at(1), cut);
  auto array = ToUnicodeParser::parse(cmap("beginbfrange <01> <01> [<" + units + ">] endbfrange"));
  EXPECT_EQ(array.at(1), cut);
  auto range =
      ToUnicodeParser::parse(cmap("beginbfrange <0000> <FFFF> <" + units + "> endbfrange"));
  ASSERT_EQ(range.size(), 65536u);
  EXPECT_EQ(range.at(0), cut);
  std::size_t total = 0;
  for (const auto& [code, text] : range) {
    total += text.size();
  }
  EXPECT_LE(total, 65536u * 3 * 256);
}

TEST(ToUnicodeParserTest, HexBytesAndUtf16) {
  EXPECT_EQ(ToUnicodeParser::hexBytes(""), Bytes());
  EXPECT_EQ(ToUnicodeParser::hexBytes("041"), Bytes("\x04\x10", 2));
  EXPECT_FALSE(ToUnicodeParser::hexBytes("4G"));
  EXPECT_EQ(ToUnicodeParser::utf16BE(Bytes("\x00\x41\x42", 3)), "A\u4200");
  EXPECT_EQ(ToUnicodeParser::utf16BE(Bytes("\xDE\x00", 2)), "\uFFFD");
}

}  // namespace
}  // namespace velkano
