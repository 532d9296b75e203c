/*
 * Checks the steps that turn UTF-8 text into PDF pages: mapping characters to Windows-1252 bytes,
 * replacing what cannot be shown, measuring, wrapping and writing. showable() comes first in that
 * chain, since drawLine() is given its output here. The last test writes the same two pages twice,
 * compares the bytes and reads one file back through QPDFDocument and, where installed, pdftotext.
 */
#include "pdf/text_page_writer.h"

#include <gtest/gtest.h>

#include "pdf/code_page_1252.h"
#include "pdf/qpdf_document.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using Face = TextPageWriter::Face;

TEST(CodePage1252, BytesAndScalarsRoundTrip) {
  int defined = 0;
  for (int b = 0; b < 256; ++b) {
    char32_t scalar = CodePage1252::scalar(static_cast<std::uint8_t>(b));
    // Zero marks a byte without a character, except for byte 0 itself, which really maps to scalar
    // 0.
    if (scalar == 0 && b != 0) {
      continue;
    }
    ++defined;
    EXPECT_EQ(CodePage1252::byte(scalar), b) << b;
  }
  // Windows-1252 leaves 5 of its 256 bytes undefined. The count keeps the loop from passing by
  // skipping too much.
  EXPECT_EQ(defined, 251);
  EXPECT_EQ(CodePage1252::scalar(0x80), U'\u20AC');
  EXPECT_EQ(CodePage1252::byte(U'\u2014'), 0x97);
  EXPECT_FALSE(CodePage1252::byte(U'\u65E5'));
}

TEST(TextPageWriter, ShowableTextIsNfcWinAnsiWithQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* shown;
  };
  // Each character that cannot be shown gives one question mark, not one per UTF-8 byte: the emoji
  // takes four bytes and becomes a single "?". A code page byte alone is not enough, as the euro
  // has 0x80 and is still replaced.
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\u65E5\u672C", "??"},
      {"Cafe\u0301", "Caf\xE9"},                            // composed by NFC
      {"q\u0303", "q?"},                                    // no composed form
      {"\u20AC \u2014 \u201Cx\u201D", "? \x97 \x93x\x94"},  // the metrics have no euro
      {"a\tb\x01", "a?b?"},
      {"\u00A0\u00AD", "??"},  // no glyph in the standard fonts
      {"\U0001F600", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextPageWriter::showable(c.utf8), c.shown) << c.utf8;
  }
}

TEST(TextPageWriter, WidthsComeFromTheStandardMetrics) {
  // Helvetica H e l l o = 722 556 222 222 556.
  EXPECT_DOUBLE_EQ(TextPageWriter::width(Face::helvetica, 10, "Hello"), 22.78);
  EXPECT_DOUBLE_EQ(TextPageWriter::width(Face::courier, 10, "Hello"), 30);
  EXPECT_GT(TextPageWriter::width(Face::helveticaBold, 10, "Hello"),
            TextPageWriter::width(Face::helvetica, 10, "Hello"));
}

TEST(TextPageWriter, WrapsAtSpacesAndInsideOverlongWords) {
  // Courier: every glyph 600/1000 em, so at size 10 a line of width 60 holds 10 characters.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A line may fill the width exactly, and spaces inside it are kept: 4 + 4 + 2 = 10 fits. Spaces
  // at a break or at the end are dropped, and leading ones stay. An overlong word starts on a line
  // of its own and is cut every 10 characters. Empty text still gives one empty line.
  const Case cases[] = {
      {"", {""}},
      {"short", {"short"}},
      {"0123456789", {"0123456789"}},
      {"aaaa bbbb cccc", {"aaaa bbbb", "cccc"}},
      {"aaaa    bb", {"aaaa    bb"}},
      {"aaaa     bbbb", {"aaaa", "bbbb"}},
      {"0123456789abcdefghijXY", {"0123456789", "abcdefghij", "XY"}},
      {"ab 0123456789abc", {"ab", "0123456789", "abc"}},
      {"  indented text", {"  indented", "text"}},
      {"trailing   ", {"trailing"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextPageWriter::wrap(Face::courier, 10, c.text, 60), c.lines) << c.text;
  }
}

TEST(TextPageWriter, WritesA4PagesWithInfoAndTheSameBytesTwice) {
  testing::TempDir dir;
  auto make = [&](const std::filesystem::path& out) {
    TextPageWriter pages(595, 842);
    pages.setInfo("Title \u00E9", "Velkano 1.4.2");
    pages.beginPage();
    // Parentheses and the backslash are special inside PDF strings, so this line comes back intact
    // only if the writer escapes them.
    pages.drawLine(Face::helvetica, 9.5, 0, 44, 44, TextPageWriter::showable("First (page) \\"));
    pages.beginPage();
    pages.drawLine(Face::courier, 8.5, 0.3333, 44, 44, TextPageWriter::showable("\u65E5\u672C"));
    pages.write(out);
    EXPECT_EQ(pages.pageCount(), 2u);
  };
  make(dir.path() / "a.pdf");
  make(dir.path() / "b.pdf");
  EXPECT_EQ(testing::readFile(dir.path() / "a.pdf"), testing::readFile(dir.path() / "b.pdf"));
  QPDFDocument doc(dir.path() / "a.pdf");
  ASSERT_EQ(doc.pageCount(), 2);
  for (std::int64_t i = 0; i < 2; ++i) {
    OptHandle box = doc.get(*doc.page(i), "/MediaBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(arrayNumbers(0, 4, doc, *box), (std::vector<double>{0, 0, 595, 842}));
  }
  std::string content = *doc.streamData(doc.pageContentStreams(*doc.page(1))[0]);
  // Ties the arguments of the second drawLine() to the page content: size 8.5 and gray 0.3333,
  // with /F3 as the font resource for Courier.
  EXPECT_NE(content.find("/F3 8.5 Tf 0.3333 g"), std::string::npos) << content;
  OptHandle info = doc.get(*doc.trailer(), "/Info");
  ASSERT_TRUE(info);
  EXPECT_EQ(doc.stringBytes(*doc.get(*info, "/Creator")), "Velkano 1.4.2");
  if (testing::haveProgram("pdftotext")) {
    // pdftotext ends a page with a form feed, hence the \f after the line breaks.
    EXPECT_EQ(testing::popplerPageText(dir.path() / "a.pdf", 0), "First (page) \\\n\n\f");
    EXPECT_NE(testing::popplerPageText(dir.path() / "a.pdf", 1).find("??"), std::string::npos);
  }
}

}  // namespace
}  // namespace velkano
