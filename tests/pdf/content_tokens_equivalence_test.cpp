// The one-pass readings of content streams give the very tokens of the step-by-step ones:
// ContentTokenizer::tokenizeFolded against ArrayBuilder::build over ContentTokenizer::tokenize,
// OptionalContentStripper::stripFolded against build over strip over tokenize, stripStream
// against strip over tokenize written out, and the number
// and hexadecimal values against independent readings of the tokens' bytes.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "pdf/qpdf_document.h"
#include "platform/hex.h"

namespace velkano {
namespace {

// Every field of every token, nested arrays included, as one text.
std::string dump(const std::vector<PDFToken>& tokens) {
  std::string out;
  // An explicit stack of lists and positions stands in for recursion, so nesting depth costs no
  // call stack.
  struct Frame {
    const std::vector<PDFToken>* list;
    std::size_t next;
  };
  std::vector<Frame> work{{&tokens, 0}};
  while (!work.empty()) {
    Frame& frame = work.back();
    if (frame.next == frame.list->size()) {
      out += "}";
      work.pop_back();
      continue;
    }
    // The position moves on before a nested list is pushed, because push_back may reallocate the
    // stack and leave frame dangling.
    const PDFToken& token = (*frame.list)[frame.next++];
    // Lengths go before the raw bytes so that a ":" or newline inside a token cannot make two
    // different lists print alike. The variant's index tells apart values of different types.
    out += std::to_string(static_cast<int>(token.kind)) + ":" + std::to_string(token.raw.size()) +
           ":" + token.raw + ":" + std::to_string(token.value.index()) + ":";
    if (const std::optional<double> n = token.number()) {
      // The bit pattern rather than decimal text, so that 0.0 and -0.0 or neighbouring doubles
      // show up as different.
      out += std::to_string(std::bit_cast<std::uint64_t>(*n));
    } else if (const std::string* text = token.text()) {
      out += std::to_string(text->size()) + ":" + *text;
    } else if (const Bytes* bytes = token.bytes()) {
      out += std::to_string(bytes->size()) + ":" + *bytes;
    } else if (const std::vector<PDFToken>* items = token.items()) {
      out += "{";
      work.push_back({items, 0});
    }
    out += "\n";
  }
  return out;
}

// Runs one input through all three pairs of readings. Messages quote just the first 200 bytes, as
// real streams can be long.
void expectSameReadings(const std::string& data) {
  EXPECT_EQ(dump(ContentTokenizer::tokenizeFolded(data)),
            dump(ArrayBuilder::build(ContentTokenizer::tokenize(data))))
      << data.substr(0, 200);
  EXPECT_EQ(
      dump(OptionalContentStripper::stripFolded(data)),
      dump(ArrayBuilder::build(OptionalContentStripper::strip(ContentTokenizer::tokenize(data)))))
      << data.substr(0, 200);
  std::vector<PDFToken> flat = ContentTokenizer::tokenize(data);
  // Taken before the list is moved into strip. An unchanged token count counts as nothing
  // stripped, and stripStream must then return no value instead of a rewritten copy.
  const std::size_t before = flat.size();
  const std::vector<PDFToken> stripped = OptionalContentStripper::strip(std::move(flat));
  const std::optional<Bytes> written =
      stripped.size() == before ? std::nullopt
                                : std::optional<Bytes>(ContentTokenizer::serialize(stripped));
  EXPECT_EQ(OptionalContentStripper::stripStream(data), written) << data.substr(0, 200);
}

TEST(ContentTokensEquivalence, TrickyStreams) {
  // Mostly inputs where two structures cross or one stays open: optional content that starts
  // inside an array and ends outside it, EMC without a start, brackets within inline image data,
  // and strings cut off by the end.
  const std::vector<std::string> cases = {
      "",
      "[",
      "]",
      "] [ [1 2] 3",
      "[(A) 120 (B)] TJ [<00410042> -250 <0043>] TJ",
      "[ [ [ ] ] ] ] ] [",
      "/OC /oc1 BDC [(x)] TJ EMC (y) Tj",
      "[ /OC /oc1 BDC ] (a) Tj EMC",
      "/OC [ /oc1 BDC ] EMC",
      "/P <</MCID 3>> BDC /OC /x BDC (in) Tj EMC (out) Tj EMC",
      "/OC /a BDC /OC /b BDC (deep) Tj EMC BMC EMC (still) Tj EMC (after) Tj",
      "q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01[\x02 EI Q [1] TJ",
      "BI ID [ ( EI",
      "[(unterminated",
      "[<4142",
      "(a\\\n b\\101\\7\\777) ' 1 2 (q) \"",
      "<< /A [1 2] /B << /C (x) >> >> BDC",
      "{ } > < > >>",
  };
  for (const std::string& data : cases) {
    expectSameReadings(data);
  }
  // Deeper than folding goes, and back out.
  std::string deep(ArrayBuilder::maxDepth + 5, '[');
  // The marked content opened at the deepest point has no EMC, and the closing brackets outnumber
  // the opening ones by two, so stray closers at the top level are compared as well.
  deep += "1 /OC /x BDC";
  deep += std::string(ArrayBuilder::maxDepth + 7, ']');
  expectSameReadings(deep);
}

TEST(ContentTokensEquivalence, ProducerStreams) {
  const std::filesystem::path folder =
      std::filesystem::path(VELKANO_SOURCE_DIR) / "tests/fixtures/producers";
  std::size_t streams = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".pdf") {
      continue;
    }
    QPDFDocument document(entry.path());
    for (std::int64_t p = 0; p < document.pageCount(); ++p) {
      if (OptHandle page = document.page(p)) {
        for (ObjectHandle stream : document.contentStreamsWithForms(*page)) {
          // A stream whose data cannot be had is passed over and not counted.
          if (std::optional<Bytes> data = document.streamData(stream)) {
            expectSameReadings(*data);
            ++streams;
          }
        }
      }
    }
  }
  // Without this floor the test would pass on an empty fixture folder, having compared nothing.
  EXPECT_GT(streams, 50u);
}

TEST(ContentTokensEquivalence, RandomTokenSoup) {
  const std::vector<std::string> pieces = {
      "[",   "]",  "(",    ")", "<",  ">",  "<<",   ">>", "/OC", "/x", "BDC", "BMC",
      "EMC", "TJ", "Tj",   "'", "\"", "1",  "-2.5", ".",  " ",   "\n", "\\",  "BI",
      "ID",  "EI", "%c\n", "{", "}",  "<4", "1>",   "q",  "Q",   "#",  "\r",  "0.000001"};
  // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 random(35);
  for (int round = 0; round < 3000; ++round) {
    std::string data;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      data += pieces[random() % pieces.size()];
      // The space is left out about half the time, so pieces also run together: "<" and "<" become
      // "<<", and "1" and "-2.5" become "1-2.5".
      if (random() % 2 == 0) {
        data += ' ';
      }
    }
    expectSameReadings(data);
  }
}

// The value std::from_chars reads from a number token's bytes, a leading "+" dropped, or 0
// when it does not read all of them.
double referenceNumber(std::string_view run) {
  // std::from_chars does not accept a leading plus sign, though a number token may have one.
  if (!run.empty() && run.front() == '+') {
    run.remove_prefix(1);
  }
  double value = 0;
  const char* end = run.data() + run.size();
  auto [ptr, ec] = std::from_chars(run.data(), end, value, std::chars_format::fixed);
  // Reading must reach the end of the run: for "1.2.3" it stops at the second point, and the
  // result is 0 instead of 1.2. The fixed format rules out exponents.
  return run.empty() || ec != std::errc() || ptr != end ? 0 : value;
}

// The reference gets each token's own raw bytes, so this checks values and not where tokens are
// split. Comparing bits makes the sign of -0.0 count.
void expectNumbersAsRead(const std::string& data) {
  for (const PDFToken& token : ContentTokenizer::tokenize(data)) {
    if (token.kind == PDFToken::Kind::number) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*token.number()),
                std::bit_cast<std::uint64_t>(referenceNumber(token.raw)))
          << token.raw;
    }
  }
}

TEST(ContentTokensEquivalence, NumbersReadAsFromChars) {
  // Every run of up to six of these characters.
  const std::string alphabet = "+-.0159";
  std::vector<std::string> runs{""};
  // Each round appends each of the 7 characters to each run of the round before, giving 7, 49, 343
  // and so on up to 117649 runs of length six, 137256 in all. Each round's runs go to the
  // tokenizer as one stream, separated by spaces.
  for (int length = 0; length < 6; ++length) {
    std::vector<std::string> longer;
    for (const std::string& run : runs) {
      for (char c : alphabet) {
        longer.push_back(run + c);
      }
    }
    std::string all;
    for (const std::string& run : longer) {
      all += run + " ";
    }
    expectNumbersAsRead(all);
    runs = std::move(longer);
  }
  // Long digit runs, with and without a point, around the 15-digit and 22-place limits.
  std::mt19937 random(7);
  std::string all;
  for (int round = 0; round < 20000; ++round) {
    std::string run = random() % 3 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 30);
    // Ranges from 0 to digits + 1, while i stops at digits - 1. A point of 0 gives a leading
    // point, and the two highest values give a run without one.
    const int point = static_cast<int>(random() % (digits + 2));
    for (int i = 0; i < digits; ++i) {
      if (i == point) {
        run += '.';
      }
      // A third of the digits are forced to 0, which makes leading zeros and long inner runs of
      // zeros common.
      run += static_cast<char>('0' + (random() % 3 == 0 ? 0 : random() % 10));
    }
    all += run + " ";
  }
  // Values next to the limits, such as 15 digits against 16, a negative zero whose sign must
  // survive, and a long run of leading zeros before a number with few significant digits.
  all +=
      "0.1 0.7 1.1 2.675 123456789012345 1234567890123456 0.0000000000000000000001 "
      "0.00000000000000000000001 999999999999999.9 -0.0 00000000000000000000000001.5 ";
  expectNumbersAsRead(all);
}

// The bytes of a hexadecimal string: its characters other than white space, a "0" added to an
// odd count, read two by two, a pair with a character that is no digit giving nothing.
Bytes referenceHex(std::string_view raw) {
  std::string digits;
  // Starts after the "<" and stops at ">" or, in an unclosed string, at the end of the data.
  for (std::size_t i = 1; i < raw.size() && raw[i] != '>'; ++i) {
    if (!ContentTokenizer::whitespace.contains(static_cast<unsigned char>(raw[i]))) {
      digits += raw[i];
    }
  }
  // Padding comes after white space is gone but counts characters that are no digits: "<4 1z>"
  // leaves "41z", padded to "41z0", which gives 41 and then nothing for "z0".
  if (digits.size() % 2 != 0) {
    digits += '0';
  }
  Bytes decoded;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    int high = hexDigitValue(static_cast<unsigned char>(digits[i]));
    int low = hexDigitValue(static_cast<unsigned char>(digits[i + 1]));
    if (high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
    }
  }
  return decoded;
}

TEST(ContentTokensEquivalence, HexStringsReadPairByPair) {
  // Holds neither "<" nor ">", so the data cannot start a dictionary or end early, and the first
  // token must be a hexadecimal string spanning all of it. The letters g and z spoil pairs.
  const std::string alphabet = "0123456789abcdefABCDEFgz \n\t";
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    std::string data = "<";
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
      data += alphabet[random() % alphabet.size()];
    }
    // About one string in eight stays unclosed; its raw bytes must then run to the end, trailing
    // white space included.
    if (random() % 8 != 0) {
      data += '>';
    }
    const std::vector<PDFToken> tokens = ContentTokenizer::tokenize(data);
    ASSERT_FALSE(tokens.empty()) << data;
    ASSERT_EQ(tokens.front().kind, PDFToken::Kind::hex) << data;
    EXPECT_EQ(tokens.front().raw, data);
    EXPECT_EQ(*tokens.front().bytes(), referenceHex(data)) << data;
  }
}

}  // namespace
}  // namespace velkano
