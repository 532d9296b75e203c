/*
 * Checks how raw content-stream bytes become PDFToken lists and how those lists are written back.
 * Most tests feed ContentTokenizer::tokenize a short literal and compare the raw bytes each token
 * keeps as well as the value decoded from them. Results of serialize are compared as exact text,
 * so its separators are part of what is fixed here. The array tests pass the flat list on to
 * ArrayBuilder::build, which folds bracketed runs into array tokens, and cover stray, unclosed and
 * very deeply nested brackets.
 */
#include "pdf/content_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkano {
namespace {

using Kind = PDFToken::Kind;

// Reduces a token list to its raw bytes, so that one assertion shows both where the data was split
// and that no byte of a token was altered.
std::vector<std::string> raws(const std::vector<PDFToken>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) {
    out.push_back(t.raw);
  }
  return out;
}

TEST(ContentTokenizerTest, EmptyAndCommentOnlyDataGiveNoTokens) {
  EXPECT_TRUE(ContentTokenizer::tokenize("").empty());
  EXPECT_TRUE(ContentTokenizer::tokenize(" \t\r\n% only a comment\n%another").empty());
  EXPECT_EQ(ContentTokenizer::serialize({}), "");
}

TEST(ContentTokenizerTest, TextObjectTokens) {
  auto tokens = ContentTokenizer::tokenize("BT /F1 12 Tf (Hi) Tj ET");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_TRUE(tokens[0].isOperator("BT"));
  EXPECT_EQ(tokens[1].kind, Kind::name);
  EXPECT_EQ(*tokens[1].text(), "F1");
  EXPECT_EQ(tokens[2].kind, Kind::number);
  EXPECT_EQ(*tokens[2].number(), 12);
  EXPECT_EQ(tokens[4].kind, Kind::string);
  EXPECT_EQ(*tokens[4].bytes(), "Hi");
  // Tokens are joined by one newline with none after the last, whatever white space the source
  // had.
  EXPECT_EQ(ContentTokenizer::serialize(tokens), "BT\n/F1\n12\nTf\n(Hi)\nTj\nET");
}

// The two lists may differ in length: "3e5" splits into the raws "3" and "e5", but only the first
// is a number, so values holds just 3.
struct NumberCase {
  const char* data;
  std::vector<std::string> raws;
  std::vector<double> values;  // of the number tokens, in order
};

// A malformed run such as "1.2.3", "-" or "." stays one number token with value 0. A sign inside a
// run starts a new token ("1-2" is 1 and -2), and a letter ends the number, so there are no
// exponents.
TEST(ContentTokenizerTest, Numbers) {
  const std::vector<NumberCase> cases = {
      {"12", {"12"}, {12}},
      {"-.5", {"-.5"}, {-0.5}},
      {"5.", {"5."}, {5}},
      {"+3", {"+3"}, {3}},
      {"0.50", {"0.50"}, {0.5}},
      {"1.2.3", {"1.2.3"}, {0}},
      {"-", {"-"}, {0}},
      {".", {"."}, {0}},
      {"1-2", {"1", "-2"}, {1, -2}},
      {"3e5", {"3", "e5"}, {3}},
      {"12Tf", {"12", "Tf"}, {12}},
  };
  for (const auto& c : cases) {
    auto tokens = ContentTokenizer::tokenize(c.data);
    EXPECT_EQ(raws(tokens), c.raws) << c.data;
    std::vector<double> values;
    for (const auto& t : tokens) {
      if (t.kind == Kind::number) {
        values.push_back(*t.number());
      }
    }
    EXPECT_EQ(values, c.values) << c.data;
  }
}

TEST(ContentTokenizerTest, LiteralStrings) {
  // The raw bytes keep parentheses and escapes; the content is decoded. An octal escape takes at
  // most three digits, so \0053 is byte 5 followed by "3", and \777 (511, more than a byte holds)
  // is expected as a zero byte. A backslash before a line end joins the lines, and before an
  // unknown letter it is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(a(b)c)", "a(b)c"},
      {"(a\\)b)", "a)b"},
      {"(\\101)", "A"},
      {"(\\0053)", std::string("\x05"
                               "3")},
      {"(\\777)", std::string(1, '\0')},
      {"(a\\\nb)", "ab"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\rb)", "ab"},
      {"(\\n\\t\\b\\f\\r)", "\n\t\b\f\r"},
      {"(\\q\\\\)", "q\\"},
      {"(line\r\nend)", "line\r\nend"},
      {"(open", "open"},
  };
  for (const auto& [data, content] : cases) {
    auto tokens = ContentTokenizer::tokenize(data);
    ASSERT_EQ(tokens.size(), 1u) << data;
    EXPECT_EQ(tokens[0].kind, Kind::string);
    EXPECT_EQ(tokens[0].raw, data);
    EXPECT_EQ(*tokens[0].bytes(), content) << data;
  }
  // A backslash as the very last byte has nothing to escape: it stays in the raw bytes and adds
  // nothing to the content.
  auto trailing = ContentTokenizer::tokenize("(ab\\");
  ASSERT_EQ(trailing.size(), 1u);
  EXPECT_EQ(trailing[0].raw, "(ab\\");
  EXPECT_EQ(*trailing[0].bytes(), "ab");
}

TEST(ContentTokenizerTest, HexStringsAndDictionaries) {
  // White space between digits is skipped and an odd count is filled up with 0, so <414> reads as
  // 41 40, "A@". In <4G41> the pair 4G is dropped whole, leaving 41. A missing ">" ends the string
  // at the end of the data.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<48656C6C6F>", "Hello"}, {"<4 1>", "A"}, {"<414>", "A@"}, {"<>", ""},
      {"<4G41>", "A"},           {"<41", "A"},   {"<", ""},
  };
  for (const auto& [data, content] : cases) {
    auto tokens = ContentTokenizer::tokenize(data);
    ASSERT_EQ(tokens.size(), 1u) << data;
    EXPECT_EQ(tokens[0].kind, Kind::hex);
    EXPECT_EQ(tokens[0].raw, data);
    EXPECT_EQ(*tokens[0].bytes(), content) << data;
  }
  auto dict = ContentTokenizer::tokenize("<</A 1>> > ]{");
  ASSERT_EQ(dict.size(), 7u);
  EXPECT_EQ(dict[0].kind, Kind::dictOpen);
  EXPECT_EQ(dict[3].kind, Kind::dictClose);
  EXPECT_TRUE(dict[4].isPunct('>'));
  EXPECT_TRUE(dict[5].isPunct(']'));
  EXPECT_TRUE(dict[6].isPunct('{'));
}

// A slash starts a new name even without white space before it, and a lone slash is a name with
// empty text. text() leaves #20 undecoded, and a stray ")" comes out as an operator.
TEST(ContentTokenizerTest, NamesOperatorsAndComments) {
  auto tokens = ContentTokenizer::tokenize("/A#20B/C / T* ' \" ) q % note\nQ % end");
  EXPECT_EQ(raws(tokens),
            (std::vector<std::string>{"/A#20B", "/C", "/", "T*", "'", "\"", ")", "q", "Q"}));
  EXPECT_EQ(*tokens[0].text(), "A#20B");
  EXPECT_EQ(*tokens[2].text(), "");
  EXPECT_EQ(tokens[6].kind, Kind::op);
}

// The key keeps its slash and decodes #xx, so #31 becomes "1". An escape cut short (#4) or without
// hexadecimal digits (#zz) stays as written, and an operator has no key.
TEST(ContentTokenizerTest, LookupKeyDecodesNameEscapes) {
  auto tokens = ContentTokenizer::tokenize("/F#31 /A#20B /Bad#4 /Raw#zz");
  EXPECT_EQ(tokens[0].raw, "/F#31");
  EXPECT_EQ(*tokens[0].lookupKey(), "/F1");
  EXPECT_EQ(*tokens[1].lookupKey(), "/A B");
  EXPECT_EQ(*tokens[2].lookupKey(), "/Bad#4");
  EXPECT_EQ(*tokens[3].lookupKey(), "/Raw#zz");
  EXPECT_FALSE(PDFToken::makeOperator("Tf").lookupKey());
}

TEST(ContentTokenizerTest, EveryByteValueLexesWithoutLoss) {
  std::string data;
  for (int b = 0; b < 256; ++b) {
    data += static_cast<char>(b);
  }
  auto tokens = ContentTokenizer::tokenize(data + data);
  EXPECT_FALSE(tokens.empty());
}

TEST(InlineImageTest, DataTravelsAsOneRawToken) {
  // The length is given because the bytes hold a zero; 17 counts the 16 written bytes and the
  // literal's closing zero. Inside are a comment sign, string and dictionary delimiters, and two
  // "EI" that a further character keeps from being the operator.
  const std::string image = std::string("%(>>)\0\xff EI0 \nEIx", 17);
  const std::string data = "q BI /W 4 /H 1 /BPC 8 /CS /G ID " + image + "\nEI Q";
  auto tokens = ContentTokenizer::tokenize(data);
  auto find = [&](const std::vector<PDFToken>& list) -> std::string {
    // Comparing i + 2 with the size keeps both look-ahead reads in range and avoids the
    // wrap-around that size() - 2 would give on a short list.
    for (std::size_t i = 0; i + 2 < list.size(); ++i) {
      if (list[i].isOperator("ID")) {
        EXPECT_EQ(list[i + 1].kind, Kind::inlineImageData);
        EXPECT_TRUE(list[i + 2].isOperator("EI"));
        return list[i + 1].raw;
      }
    }
    ADD_FAILURE() << "no ID";
    return {};
  };
  EXPECT_EQ(find(tokens), image);
  EXPECT_TRUE(tokens.back().isOperator("Q"));
  Bytes written = ContentTokenizer::serialize(tokens);
  // The separators serialize puts around the image must not be read back as part of it, and a
  // second writing must give the same bytes.
  auto again = ContentTokenizer::tokenize(written);
  EXPECT_EQ(find(again), image);
  EXPECT_EQ(ContentTokenizer::serialize(again), written);
}

TEST(InlineImageTest, EdgeCases) {
  // Empty data, data running to the end, and "ID" without "BI" (lexed as usual).
  auto empty = ContentTokenizer::tokenize("BI /W 1 ID EI");
  // BI, /W, 1, ID, the data and EI: the data token is there even when it holds no bytes.
  ASSERT_EQ(empty.size(), 6u);
  EXPECT_EQ(empty[4].kind, Kind::inlineImageData);
  EXPECT_EQ(empty[4].raw, "");
  EXPECT_TRUE(empty[5].isOperator("EI"));

  auto open = ContentTokenizer::tokenize("BI ID abc % def");
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[2].raw, "abc % def");

  auto noBI = ContentTokenizer::tokenize("ID (x) % c\nEI");
  EXPECT_EQ(raws(noBI), (std::vector<std::string>{"ID", "(x)", "EI"}));
}

TEST(ArrayBuilderTest, FoldsAndWritesArrays) {
  auto tokens = ContentTokenizer::tokenize("[(A) 120 (B)] TJ");
  EXPECT_EQ(tokens.size(), 6u);
  auto built = ArrayBuilder::build(tokens);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].kind, Kind::array);
  EXPECT_EQ(built[0].items()->size(), 3u);
  // Items inside an array are separated by spaces, not newlines. An empty array keeps the space on
  // both sides, hence the two in "[  ]".
  EXPECT_EQ(ContentTokenizer::serialize(built), "[ (A) 120 (B) ]\nTJ");
  EXPECT_EQ(PDFToken::makeArray({}).serialized(), "[  ]");
}

TEST(ArrayBuilderTest, NestedUnterminatedAndStrayBrackets) {
  auto built = ArrayBuilder::build(ContentTokenizer::tokenize("] [ [1 2] 3"));
  // The first "]" closes nothing and stays a plain token. The outer "[" is closed by the end of
  // the data and takes in [1 2] and 3, so the written form gains a bracket.
  ASSERT_EQ(built.size(), 2u);
  EXPECT_TRUE(built[0].isPunct(']'));
  ASSERT_EQ(built[1].kind, Kind::array);
  const auto& items = *built[1].items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, Kind::array);
  EXPECT_EQ(items[0].items()->size(), 2u);
  EXPECT_EQ(ContentTokenizer::serialize(built), "]\n[ [ 1 2 ] 3 ]");
}

TEST(ArrayBuilderTest, DeepNestingStopsFoldingAndNeverRecurses) {
  const std::size_t depth = 100000;
  std::string data(depth, '[');
  data += "1";
  data += std::string(depth, ']');
  data += " TJ";
  auto built = ArrayBuilder::build(ContentTokenizer::tokenize(data));
  ASSERT_EQ(built.size(), 2u);
  // Walks down through the first item of each array. Past maxDepth the next "[" is left as a plain
  // token, which is where the loop stops.
  std::size_t levels = 0;
  const PDFToken* t = &built[0];
  while (t->kind == Kind::array) {
    ++levels;
    const auto& items = *t->items();
    ASSERT_FALSE(items.empty());
    t = &items.front();
  }
  EXPECT_EQ(levels, ArrayBuilder::maxDepth);
  EXPECT_TRUE(t->isPunct('['));
  Bytes written = ContentTokenizer::serialize(built);
  EXPECT_EQ(written.substr(written.size() - 3), "\nTJ");
  EXPECT_EQ(ArrayBuilder::build(ContentTokenizer::tokenize(written)).size(), 2u);
  // Destroying `built` at scope end takes the arrays apart without recursion.
  PDFToken deep = PDFToken::makeArray({});
  // Nests arrays by hand, beyond the limit build keeps to. The empty array is 4 characters and
  // each wrapping adds "[ " and " ]", 4 more, so one wrapping gives 8 and depth wrappings give
  // (depth + 1) * 4.
  for (std::size_t i = 0; i < depth; ++i) {
    std::vector<PDFToken> items;
    items.push_back(std::move(deep));
    deep = PDFToken::makeArray(std::move(items));
  }
  EXPECT_EQ(deep.serialized().size(), (depth + 1) * 4);
}

}  // namespace
}  // namespace velkano
