/*
 * Checks the PDF receipt at its three stages: the paragraphs made from a record, their placement
 * on pages, and the written file. Written files are read back with PDFium and qpdf's library, and
 * also with the qpdf and poppler programs where they are installed. The layout tests work in
 * points from the top of the page, with text kept between 44 and 798. The last test covers writes
 * that fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "model/sample_records.h"
#include "pdf/code_page_1252.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "pdf/text_page_writer.h"
#include "platform/temp_file.h"
#include "record/receipt_writer.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using Paragraph = ReceiptWriter::Paragraph;
using testing::TempDir;

// Whitespace runs as one space, no space at either end.
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool space = c == ' ' || c == '\n' || c == '\r' || c == '\f' || c == '\t';
    if (space) {
      // A space is added just after a non-space, which drops leading whitespace and shortens runs.
      // One trailing space can still be left, and the check after the loop removes it.
      if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return out;
}

// A shown WinAnsi text back as UTF-8, the way a text extractor reads it.
std::string utf8OfShown(std::string_view shown) {
  std::string out;
  for (char c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where `char` is signed.
    char32_t u = CodePage1252::scalar(static_cast<unsigned char>(c));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // Two bytes for scalars below 0x800: U+00E9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Three bytes for the rest: the euro sign U+20AC gives 0xE2 0x82 0xAC. Code page 1252 has no
      // character above U+FFFF, so a four-byte form isn't needed.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> texts(const std::vector<Paragraph>& paragraphs) {
  std::vector<std::string> out;
  for (const Paragraph& p : paragraphs) {
    out.push_back(p.text);
  }
  return out;
}

// Compares whole texts, so leading and trailing spaces in the expected strings count.
bool hasText(const std::vector<Paragraph>& paragraphs, std::string_view text) {
  return std::any_of(paragraphs.begin(), paragraphs.end(),
                     [&](const Paragraph& p) { return p.text == text; });
}

// Takes the combined sample and replaces its page checks. Hit counts cycle through 0, 1 and 2, and
// the flag is true on every fifth page, so the lines are not all alike.
VerificationRecord withPageChecks(int count) {
  VerificationRecord record = samples::combined();
  std::vector<PageCheckRecord> checks;
  for (int i = 0; i < count; ++i) {
    checks.push_back(PageCheckRecord{i, {{"term-1", i % 3}}, {}, i % 5 == 0, std::nullopt});
  }
  record.page_checks = checks;
  return record;
}

TEST(Receipt, FixtureReceiptsShowTheirParagraphsInOrderOnCheckedA4Pages) {
  const std::pair<const char*, VerificationRecord (*)()> records[] = {
      {"combined", samples::combined},
      {"refused", samples::refused},
      {"regions_only", samples::regionsOnly},
      {"withheld", samples::withheld}};
  TempDir dir;
  for (const auto& [name, make] : records) {
    const VerificationRecord record = make();
    const auto out = dir.path() / (std::string(name) + ".receipt.pdf");
    const std::size_t pages = ReceiptWriter::writePDF(record, out);
    EXPECT_GE(pages, 1u);
    std::vector<PDFPageGeometry> geometries = PDFiumVerifier::pageGeometries(out);
    // Ties the count returned by `writePDF` to the pages PDFium finds in the file.
    ASSERT_EQ(geometries.size(), pages) << name;
    for (const PDFPageGeometry& g : geometries) {
      EXPECT_EQ(g.media, (std::vector<double>{0, 0, 595, 842})) << name;
    }
    if (testing::haveProgram("qpdf")) {
      testing::CommandResult check =
          testing::runCommand("qpdf --check " + testing::shellQuoted(out.string()) + " 2>&1");
      EXPECT_EQ(check.exitStatus, 0) << check.output;
    }
    if (testing::haveProgram("pdftotext")) {
      std::string expected;
      for (const std::string& text : texts(ReceiptWriter::paragraphs(record))) {
        // The expected text takes the same way as the receipt's: first reduced to what the font
        // can show, then turned back into UTF-8. Both sides are squeezed because line wraps and
        // page breaks change the whitespace that pdftotext returns.
        expected += utf8OfShown(TextPageWriter::showable(text)) + " ";
      }
      EXPECT_EQ(squeezed(testing::popplerText(out)), squeezed(expected)) << name;
    }
    // The same record gives the same bytes.
    const auto again = dir.path() / (std::string(name) + ".again.pdf");
    // Nothing that differs from run to run, such as the current time or a random file identifier,
    // may get into the PDF.
    ReceiptWriter::writePDF(record, again);
    EXPECT_EQ(testing::readFile(out), testing::readFile(again)) << name;
  }
}

TEST(Receipt, CreatorNamesTheRecordsVersionAndUnshowableTextBecomesQuestionMarks) {
  TempDir dir;
  VerificationRecord record = samples::refused();
  record.app.version = "1.4.2";
  // Two characters outside code page 1252; each becomes one question mark in the text checked
  // below.
  record.input.name = "\u65E5\u672C.pdf";
  const auto out = dir.path() / "r.pdf";
  ReceiptWriter::writePDF(record, out);
  QPDFDocument doc(out);
  OptHandle info = doc.get(*doc.trailer(), "/Info");
  ASSERT_TRUE(info);
  EXPECT_EQ(doc.stringBytes(*doc.get(*info, "/Creator")), "Velkano 1.4.2");
  EXPECT_EQ(doc.stringBytes(*doc.get(*info, "/Title")), "Velkano Redaction Verification Receipt");
  if (testing::haveProgram("pdftotext")) {
    EXPECT_NE(testing::popplerText(out).find("Input: ??.pdf"), std::string::npos);
  }
}

TEST(Receipt, ParagraphEdgeCases) {
  VerificationRecord refused = samples::refused();
  std::vector<Paragraph> p = ReceiptWriter::paragraphs(refused);
  auto output = std::find_if(p.begin(), p.end(),
                             [](const Paragraph& x) { return x.text.rfind("Output: ", 0) == 0; });
  // Has to stop the test, because the iterator is dereferenced next.
  ASSERT_NE(output, p.end());
  EXPECT_EQ(output->text, "Output: none (processing was refused)");
  EXPECT_EQ(output->spacing, 8);
  // The input's digest comes directly before the output paragraph, and the single "Size: "
  // paragraph counted below shows that a refused record lists no output size.
  EXPECT_EQ(std::prev(output)->text, "SHA-256: " + refused.input.sha256);
  EXPECT_EQ(std::count_if(p.begin(), p.end(),
                          [](const Paragraph& x) { return x.text.rfind("Size: ", 0) == 0; }),
            1);
  EXPECT_TRUE(hasText(p, "Check Details"));
  for (const char* heading : {"Terms", "Per-Page Result", "Text Layer Cleared", "Pixel Checks"}) {
    EXPECT_FALSE(hasText(p, heading)) << heading;
  }
  EXPECT_TRUE(hasText(p, "Notifications and Downgrades"));
  // Changes the record in place, so the copy made for the uncertain case below has no
  // notifications or diagnostics either.
  refused.notifications.clear();
  refused.diagnostics.reset();
  p = ReceiptWriter::paragraphs(refused);
  EXPECT_FALSE(hasText(p, "Notifications and Downgrades"));
  EXPECT_FALSE(hasText(p, "Diagnostics"));
  EXPECT_TRUE(hasText(p, "Check Details"));

  VerificationRecord uncertain = refused;
  uncertain.outcome = Outcome::uncertain;
  EXPECT_TRUE(hasText(ReceiptWriter::paragraphs(uncertain),
                      "Output: none (withheld: pixel removal uncertain)"));

  VerificationRecord r = samples::refused();
  // A has a count of 0 and an empty detail, B has no count and a detail with line breaks. The zero
  // must be printed and the missing count left out. The empty detail adds no paragraph, so B
  // follows A directly, and the line breaks in B's detail become spaces.
  r.checks = {CheckResult{"A", "pass", 0, std::string("")},
              CheckResult{"B", "fail", {}, std::string("first\nsecond\rthird")}};
  // An empty detail still leaves the dash and the space after it in the support reason.
  r.support.reason_detail = "";
  // The map orders its keys, so the entries are expected as a, b, c although they are listed as b,
  // a, c.
  r.diagnostics = std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}, {"c", "3"}};
  PixelCheckRecord accepted;
  accepted.page = 0;
  accepted.path = "text_layer+pixel";
  accepted.status = "pass";
  accepted.detail = "ink_pixels_changed";
  accepted.candidate_found = true;
  accepted.candidate_accepted = true;
  // Only the box before is set, so the accepted check has to print "n/a" for the box after.
  accepted.hit_box_before = RecordBox{1, 2, 3, 4};
  PixelCheckRecord declined = accepted;
  declined.candidate_accepted = false;
  PixelCheckRecord none = accepted;
  none.candidate_found = false;
  none.status = "uncertain";
  r.pixel_checks = std::vector<PixelCheckRecord>{accepted, declined, none};
  p = ReceiptWriter::paragraphs(r);
  std::vector<std::string> t = texts(p);
  // Gives the index of the first paragraph with this text, or the size of the list when there is
  // none.
  auto at = [&](std::string_view text) { return std::find(t.begin(), t.end(), text) - t.begin(); };
  EXPECT_TRUE(hasText(p, "Support reason: user_password \u2014 "));
  EXPECT_TRUE(hasText(p, "A: pass  count=0"));
  EXPECT_EQ(t[static_cast<std::size_t>(at("A: pass  count=0")) + 1], "B: fail");
  EXPECT_TRUE(hasText(p, "  first second third"));
  EXPECT_LT(at("a = 1"), at("b = 2"));
  EXPECT_LT(at("b = 2"), at("c = 3"));
  EXPECT_TRUE(hasText(p, "Pixel Checks"));
  EXPECT_TRUE(hasText(p, "Page 1: text_layer+pixel \u2014 pass"));
  EXPECT_TRUE(hasText(p, "  Candidate: source=ink_search accepted=yes "));
  EXPECT_TRUE(hasText(p, "  Before: x=1.0 y=2.0 w=3.0 h=4.0"));
  EXPECT_TRUE(hasText(p, "  After: n/a"));
  EXPECT_TRUE(hasText(p, "  Candidate: source=ink_search accepted=no "));
  // All three checks have a box before and none after, yet the line is expected once: the boxes
  // are printed for the accepted candidate and left out for the declined and the missing one.
  EXPECT_EQ(std::count(t.begin(), t.end(), "  After: n/a"), 1);
  EXPECT_TRUE(hasText(p, "  Candidate: none found; draw a region over the visible content."));
  for (const Paragraph& x : p) {
    EXPECT_EQ(x.text.find_first_of("\r\n"), std::string::npos) << x.text;
  }
}

TEST(Receipt, LayoutBreaksPagesAtTheBottomMarginWithoutSplitting) {
  // Body paragraphs: one line of 9.5 pt is 11.4 pt high, rounded up to 12.
  auto body = [](double spacing) {
    return Paragraph{"x", ReceiptWriter::Font::body, ReceiptWriter::Color::black, spacing};
  };
  // Ends exactly at 798: stays.
  auto exact = ReceiptWriter::layout({body(798 - 44 - 12 - 12), body(0)});
  // The first paragraph runs from 44 to 56 and its spacing is 730, so the second starts at 786 and
  // ends at 798, just on the margin.
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[1].page, 0u);
  EXPECT_EQ(exact[1].top, 786);
  EXPECT_EQ(exact[1].height, 12);
  // One point further: the paragraph moves whole to the next page, at 44.
  auto over = ReceiptWriter::layout({body(798 - 44 - 12 - 12 + 1), body(5), body(0)});
  // With a spacing of 731 the second paragraph would end at 799. It moves to the next page, and
  // the spacing before it is dropped there.
  EXPECT_EQ(over[1].page, 1u);
  EXPECT_EQ(over[1].top, 44);
  EXPECT_EQ(over[2].top, 44 + 12 + 5);

  // Taller than a page (70 lines of 11.4 pt = 798 pt): a new page first, even as the first
  // paragraph, and then it runs past the margin.
  std::string words;
  // Each word is 120 wide letters, meant to take up at least a line of its own; the line count is
  // asserted below.
  for (int i = 0; i < 70; ++i) {
    words += std::string(120, 'W') + " ";
  }
  Paragraph tall{words, ReceiptWriter::Font::body, ReceiptWriter::Color::black, 2};
  auto first = ReceiptWriter::layout({tall, body(0)});
  ASSERT_GE(first[0].lines.size(), 70u);
  // 754 is the usable height of a page, 798 - 44.
  EXPECT_GT(first[0].height, 754);
  // Page 0 stays empty in this case, and the paragraph after the tall one goes to page 2 because
  // page 1 is already past its margin.
  EXPECT_EQ(first[0].page, 1u);
  EXPECT_EQ(first[0].top, 44);
  EXPECT_EQ(first[1].page, 2u);
  auto later = ReceiptWriter::layout({body(0), tall});
  EXPECT_EQ(later[1].page, 1u);
  EXPECT_EQ(later[1].top, 44);
}

TEST(Receipt, ThreeHundredPageChecksRunOntoSeveralPagesWithWhiteBottomMargins) {
  const VerificationRecord record = withPageChecks(300);
  std::vector<ReceiptWriter::Placement> placed =
      ReceiptWriter::layout(ReceiptWriter::paragraphs(record));
  std::size_t lastPage = 0;
  for (const auto& p : placed) {
    // Holds because no single paragraph of this record is taller than a page; a taller one would
    // run past 798.
    EXPECT_LE(p.top + p.height, 798);
    EXPECT_GE(p.top, 44);
    EXPECT_GE(p.page, lastPage);
    lastPage = p.page;
  }
  EXPECT_GE(lastPage, 2u);
  TempDir dir;
  const auto out = dir.path() / "long.pdf";
  // `lastPage` counts from 0, so the number of pages is one more.
  EXPECT_EQ(ReceiptWriter::writePDF(record, out), lastPage + 1);
  if (!testing::haveProgram("pdftoppm")) {
    GTEST_SKIP() << "poppler is not installed";
  }
  for (std::size_t page = 0; page <= lastPage; ++page) {
    // At 72 dpi one pixel is one point, so the margins of the layout can be used directly as pixel
    // limits. The right limit, 551, is the page width of 595 less 44.
    testing::GrayImage image = testing::popplerGray(out, static_cast<int>(page), 72);
    ASSERT_TRUE(image.valid());
    ASSERT_EQ(image.height, 842);
    int inked = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y) != 255) {
          EXPECT_GE(y, 44) << "page " << page;
          EXPECT_LT(y, 798) << "page " << page;
          EXPECT_GE(x, 44) << "page " << page;
          EXPECT_LT(x, 551) << "page " << page;
          ++inked;
          // Stops at the first pixel outside the margins, which would otherwise be followed by a
          // failure for each further one.
          if (y < 44 || y >= 798 || x < 44 || x >= 551) {
            return;
          }
        }
      }
    }
    EXPECT_GT(inked, 0) << "page " << page;
  }
}

TEST(Receipt, FailedWritesThrowAndLeaveNothing) {
  TempDir dir;
  const auto missing = dir.path() / "missing" / "r.pdf";
  try {
    ReceiptWriter::writePDF(samples::combined(), missing);
    // Reached just when `writePDF` returns without throwing.
    FAIL() << "no error";
  } catch (const ReceiptWriter::ReceiptError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to create the PDF receipt.");
    EXPECT_EQ(e.kind(), ReceiptWriter::ReceiptError::Kind::cannotCreate);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto url = dir.path() / "r.pdf";
  // The switch stays on until it is turned off again. EXPECT_THROW lets the test go on after a
  // failure, so the reset below runs either way and later tests can write files.
  TempFile::failClosesForTesting(true);
  EXPECT_THROW(ReceiptWriter::writePDF(samples::combined(), url), ReceiptWriter::ReceiptError);
  TempFile::failClosesForTesting(false);
  EXPECT_FALSE(std::filesystem::exists(url));
  // An empty directory shows that no temporary file was left behind and that the "missing"
  // directory was not created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            0);
}

}  // namespace
}  // namespace velkano
