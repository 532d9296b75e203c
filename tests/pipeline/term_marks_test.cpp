// The marks of term hits seen with independent eyes: producer pages (turned by /Rotate, with
// text turned in page space, in columns whose baselines do not line up, wrapped by the
// producer), pages turned by qpdf, a crop box away from the media box, and watermarks set at an
// angle. Each Strict output, in Remove and in Black bar, keeps no glyph edge of a term inside
// the input's poppler word boxes of that term (tests/support/ink_check.h), and outside them
// stays as the same page rasterized without a mark. The Precision overlay's bars on turned
// text lie along the words.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "platform/geometry.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

constexpr int kDpi = 150;

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

struct PageTerms {
  int page = 0;
  std::vector<std::string> terms;
};

std::string termArguments(const std::vector<PageTerms>& pages) {
  std::string arguments;
  for (const PageTerms& page : pages) {
    for (const std::string& term : page.terms) {
      arguments += " --term " + testing::shellQuoted(std::to_string(page.page) + ":" + term);
    }
  }
  return arguments;
}

testing::CommandResult strict(const std::filesystem::path& input,
                              const std::filesystem::path& output,
                              const std::vector<PageTerms>& pages,
                              const std::string& style) {
  return testing::runCommand(quoted(testing::velkanoDevPath()) + " strict " + quoted(input) + " " +
                             quoted(output) + termArguments(pages) + " --style " + style + " 2>&1");
}

class TermMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveProgram("pdftotext") || !testing::haveProgram("pdftoppm")) {
      GTEST_SKIP() << "poppler-utils missing";
    }
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
  }

  // Rasterizes `input` in Remove and in Black bar with the terms of `pages`, and checks every
  // listed page of each output (see the file comment). `name` names the case in failures.
  void expectMarksCover(const std::string& name,
                        const std::filesystem::path& input,
                        const std::vector<PageTerms>& pages) {
    // The same pages rasterized with a term found nowhere: the page as Strict draws it, with
    // nothing painted, to compare with outside the term boxes.
    std::vector<PageTerms> nowhere;
    for (const PageTerms& page : pages) {
      nowhere.push_back({page.page, {"Qzxv9"}});
    }
    const std::filesystem::path blank = dir.path() / (name + "-blank.pdf");
    const testing::CommandResult unmarked = strict(input, blank, nowhere, "black_bar");
    ASSERT_EQ(unmarked.exitStatus, 0) << name << ": " << unmarked.output;
    for (const std::string style : {"remove", "black_bar"}) {
      const std::filesystem::path out = dir.path() / (name + "-" + style + ".pdf");
      const testing::CommandResult run = strict(input, out, pages, style);
      ASSERT_EQ(run.exitStatus, 0) << name << " " << style << ": " << run.output;
      for (const PageTerms& page : pages) {
        SCOPED_TRACE(name + " " + style + " page " + std::to_string(page.page));
        const testing::TermInkCheck check =
            testing::checkTermInk(input, out, page.page, page.terms, kDpi);
        ASSERT_TRUE(check.rendered);
        ASSERT_FALSE(check.boxes.empty());
        EXPECT_GT(check.ink.edges, 50);
        // A mark may end exactly where a glyph's outline ends: a few edges of it, never a
        // shape (half a glyph is a third of its edges or more).
        EXPECT_LE(check.ink.share(), 0.01) << check.ink.edgesLeft << " of " << check.ink.edges;
        const testing::GrayImage before = testing::popplerGray(blank, page.page, kDpi, false);
        const testing::GrayImage after = testing::popplerGray(out, page.page, kDpi, false);
        // The marks reach the font's full ascent (PDFium's metrics, up to the font's
        // bounding box: 0.95 em for the standard Helvetica), 2.5 raster pixels (0.9 pt) more,
        // while poppler's boxes stop near 0.74 em: 3.2 pt at 11 pt, hence the margin.
        EXPECT_EQ(testing::changedOutsideBoxes(before, after, check.boxes, kDpi, 3.5, 48), 0);
      }
    }
  }

  // `source` turned by qpdf --rotate=ANGLE, checked on its first two pages. Page 1's terms
  // are words our search finds at every turn: the name broken at a line end is no hit of it,
  // nor is "Transyl-" / "vania" once /Rotate 90 makes PDFium read the lines in another order.
  void turnAndCheck(const std::string& source, const std::string& angle) {
    const std::string name = source.substr(0, source.size() - 4) + angle.substr(angle.size() - 2);
    const std::filesystem::path turned = dir.path() / (name + ".pdf");
    const testing::CommandResult rotate = testing::runCommand(
        "qpdf " + quoted(fixture(source)) + " --rotate=" + angle + " " + quoted(turned) + " 2>&1");
    ASSERT_EQ(rotate.exitStatus, 0) << rotate.output;
    expectMarksCover(name, turned,
                     {{0, {"Falcon", "ACCT-4417-2291"}}, {1, {"solicitor", "winter"}}});
  }

  testing::TempDir dir;
};

const std::vector<std::string> kLandscapeTerms = {"SECRET", "ACCT-4417-2291", "Jonathan Harker"};

TEST_F(TermMarks, TurnedTextOnALandscapePage) {
  // pdfTeX with pdflscape: /Rotate 90, the text turned by a quarter in page space; page 1 in
  // Type 1 fonts, page 2 in Type 3 bitmap fonts.
  expectMarksCover("landscape", fixture("pdftex_landscape.pdf"),
                   {{1, kLandscapeTerms}, {2, kLandscapeTerms}});
}

TEST_F(TermMarks, ColumnsAndNamesTheProducerWrapped) {
  // The right column's baselines lie between the left column's; "Jonathan" / "Harker" wrapped
  // by LibreOffice itself, there and on page 2 of libreoffice.pdf.
  expectMarksCover("columns", fixture("libreoffice_columns.pdf"),
                   {{0, {"Jonathan Harker", "SECRET", "ACCT-4417-2291", "Falcon"}}});
  expectMarksCover(
      "wrapped", fixture("libreoffice.pdf"),
      {{1, {"Jonathan Harker"}}, {2, {"Jonathan Harker", "Falcon", "ACCT-4417-2291"}}});
}

TEST_F(TermMarks, ChromiumColumnsAndALetterSpacedHeading) {
  // Chromium's print of a page in two CSS columns under a letter-spaced heading; the name
  // wrapped by the browser at the column's edge.
  expectMarksCover(
      "chromium", fixture("chromium_columns.pdf"),
      {{0, {"Transylvania", "Jonathan Harker", "SECRET", "ACCT-4417-2291", "Falcon"}}});
}

TEST_F(TermMarks, PagesTurnedByQpdf) {
  if (!testing::haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf missing";
  }
  for (const std::string angle : {"+90", "180", "270"}) {
    turnAndCheck("reportlab.pdf", angle);
  }
}

TEST_F(TermMarks, PdfTeXPageTurnedByQpdf) {
  if (!testing::haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf missing";
  }
  turnAndCheck("pdftex.pdf", "+90");
}

TEST_F(TermMarks, CropBoxAwayFromTheMediaBox) {
  // reportlab.pdf's first two pages with a crop box inside the media box, one page turned.
  const std::filesystem::path cropped = dir.path() / "cropped.pdf";
  {
    QPDFDocument document(fixture("reportlab.pdf"));
    for (std::int64_t index : {0, 1}) {
      const OptHandle page = document.page(index);
      ASSERT_TRUE(page.has_value());
      const ObjectHandle box = document.newArray();
      for (std::int64_t value : {40, 300, 560, 800}) {
        document.appendItem(document.newInteger(value), box);
      }
      document.setKey(*page, "/CropBox", box);
    }
    document.setKey(*document.page(1), "/Rotate", document.newInteger(270));
    document.write(cropped);
  }
  expectMarksCover("cropped", cropped,
                   {{0, {"Falcon", "ACCT-4417-2291"}}, {1, {"solicitor", "winter"}}});
}

// The upright bounds of a watermark line (PDF points, origin bottom left) as poppler word boxes
// of the page as displayed, for pages without /Rotate: poppler gives no word boxes for text
// set at an angle, so the box comes from the PostScript that drew it.
testing::PopplerWord watermarkBox(Point origin,
                                  double degrees,
                                  double length,
                                  double size,
                                  double pageHeight) {
  const double a = degrees * M_PI / 180;
  const Point along{std::cos(a), std::sin(a)};
  const Point across{-along.y, along.x};
  Rect bounds = Rect::null();
  for (double u : {0.0, length}) {
    for (double v : {-0.3 * size, 1.0 * size}) {
      const Point p{origin.x + u * along.x + v * across.x, origin.y + u * along.y + v * across.y};
      bounds = bounds.unionWith(Rect{p.x, p.y, 0, 0});
    }
  }
  return {"watermark", bounds.minX(), pageHeight - bounds.maxY(), bounds.maxX(),
          pageHeight - bounds.minY()};
}

TEST_F(TermMarks, WatermarksSetAtAnAngle) {
  // ps2pdf_watermark.pdf: "SECRET Falcon" from (150, 380) at 30 degrees in Helvetica-Bold 40
  // (302 pt long), "ACCT-4417-2291" from (170, 300) at -45 degrees in 28 (206 pt long).
  const std::filesystem::path input = fixture("ps2pdf_watermark.pdf");
  const std::vector<testing::PopplerWord> marks = {watermarkBox({150, 380}, 30, 310, 40, 842),
                                                   watermarkBox({170, 300}, -45, 215, 28, 842)};
  const testing::GrayImage before = testing::popplerGray(input, 0, kDpi, false);
  for (const std::string style : {"remove", "black_bar"}) {
    SCOPED_TRACE(style);
    const std::filesystem::path out = dir.path() / ("watermark-" + style + ".pdf");
    const testing::CommandResult run =
        strict(input, out, {{0, {"SECRET", "Falcon", "ACCT-4417-2291"}}}, style);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const testing::GrayImage after = testing::popplerGray(out, 0, kDpi, false);
    const testing::InkLeft ink = testing::inkLeftInBoxes(before, after, marks, kDpi);
    EXPECT_GT(ink.edges, 500);
    EXPECT_LE(ink.share(), 0.01) << ink.edgesLeft << " of " << ink.edges;
    // The body text's words stay (poppler sees no angled word, only those).
    const testing::TermInkCheck body =
        testing::checkTermInk(input, out, 0, {"Falcon", "ACCT-4417-2291"}, kDpi);
    ASSERT_TRUE(body.rendered);
    EXPECT_LE(body.ink.share(), 0.01);
    if (style == "black_bar") {
      // Bars along the words: a turned line covers about a fifth of its upright bounds; a
      // staircase of upright boxes would cover most of them.
      for (const testing::PopplerWord& box : marks) {
        int dark = 0, all = 0;
        for (int y = static_cast<int>(box.yMin * kDpi / 72); y < box.yMax * kDpi / 72; ++y) {
          for (int x = static_cast<int>(box.xMin * kDpi / 72); x < box.xMax * kDpi / 72; ++x) {
            ++all;
            dark += after.at(x, y) < 40 ? 1 : 0;
          }
        }
        EXPECT_GT(dark, all / 10);
        EXPECT_LT(dark, all * 2 / 5);
      }
    }
  }
}

TEST_F(TermMarks, LandscapeExportIsReleasedWithoutInk) {
  // The whole run on both landscape pages, whichever way it goes (Precision, or Strict).
  const std::filesystem::path input = fixture("pdftex_landscape.pdf");
  for (const std::string style : {"remove", "black_bar"}) {
    const std::filesystem::path out = dir.path() / ("export-" + style + ".pdf");
    const testing::CommandResult run = testing::runCommand(
        quoted(testing::velkanoDevPath()) + " export " + quoted(input) + " " + quoted(out) +
        termArguments({{1, kLandscapeTerms}, {2, kLandscapeTerms}}) + " --style " + style +
        " 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    for (int page : {1, 2}) {
      const testing::TermInkCheck check =
          testing::checkTermInk(input, out, page, kLandscapeTerms, kDpi);
      ASSERT_TRUE(check.rendered);
      ASSERT_EQ(check.boxes.size(), 8u);  // SECRET, the account and the name's two words, twice
      EXPECT_LE(check.ink.share(), 0.01) << style << " page " << page;
    }
  }
}

// The share of dark pixels (below 40) of a box of a 150 dpi render.
double darkShare(const testing::GrayImage& image, const testing::PopplerWord& box) {
  int dark = 0, all = 0;
  for (int y = static_cast<int>(box.yMin * kDpi / 72); y < box.yMax * kDpi / 72; ++y) {
    for (int x = static_cast<int>(box.xMin * kDpi / 72); x < box.xMax * kDpi / 72; ++x) {
      ++all;
      dark += image.at(x, y) < 40 ? 1 : 0;
    }
  }
  return all == 0 ? 0 : static_cast<double>(dark) / all;
}

TEST_F(TermMarks, PrecisionBarsFollowTurnedWords) {
  // The watermarks go through Precision: their glyphs are deleted and each is barred along its
  // baseline, not with upright boxes.
  const std::filesystem::path input = fixture("ps2pdf_watermark.pdf");
  const std::vector<testing::PopplerWord> marks = {watermarkBox({150, 380}, 30, 310, 40, 842),
                                                   watermarkBox({170, 300}, -45, 215, 28, 842)};
  const testing::GrayImage before = testing::popplerGray(input, 0, kDpi, false);
  for (const std::string style : {"remove", "black_bar"}) {
    SCOPED_TRACE(style);
    const std::filesystem::path out = dir.path() / ("precision-watermark-" + style + ".pdf");
    const testing::CommandResult run = testing::runCommand(
        quoted(testing::velkanoDevPath()) + " export " + quoted(input) + " " + quoted(out) +
        termArguments({{0, {"SECRET", "Falcon", "ACCT-4417-2291"}}}) + " --style " + style +
        " 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    ASSERT_NE(run.output.find("\"pipeline\": \"precision-combined\""), std::string::npos)
        << run.output;
    const testing::GrayImage after = testing::popplerGray(out, 0, kDpi, false);
    const testing::InkLeft ink = testing::inkLeftInBoxes(before, after, marks, kDpi);
    EXPECT_GT(ink.edges, 500);
    if (style == "remove") {
      EXPECT_EQ(ink.edgesLeft, 0);
      continue;
    }
    // The bars' edges lie flush with the glyphs' tops (the subset's ascent is its glyphs'
    // own) along turned lines, where the check's rule for a flush mark, which looks along rows
    // and columns, cannot see it: a few edges, no shape.
    EXPECT_LE(ink.share(), 0.03) << ink.edgesLeft << " of " << ink.edges;
    for (const testing::PopplerWord& box : marks) {
      const double share = darkShare(after, box);
      EXPECT_GT(share, 0.1);
      EXPECT_LT(share, 0.45);
    }
  }
}

TEST_F(TermMarks, PrecisionBarsOnTextTurnedByAQuarter) {
  // The landscape page in Type 1 fonts: a bar over each turned word (not a strip per
  // character), the rest of the table as it was.
  const std::vector<std::string> terms = {"SECRET", "ACCT-4417-2291"};
  const std::filesystem::path landscape = fixture("pdftex_landscape.pdf");
  const std::filesystem::path table = dir.path() / "precision-landscape.pdf";
  const testing::CommandResult run =
      testing::runCommand(quoted(testing::velkanoDevPath()) + " export " + quoted(landscape) + " " +
                          quoted(table) + termArguments({{1, terms}}) + " --style black_bar 2>&1");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  ASSERT_NE(run.output.find("\"pipeline\": \"precision-combined\""), std::string::npos)
      << run.output;
  const testing::TermInkCheck check = testing::checkTermInk(landscape, table, 1, terms);
  ASSERT_TRUE(check.rendered);
  ASSERT_EQ(check.boxes.size(), 4u);
  EXPECT_LE(check.ink.share(), 0.01);
  const testing::GrayImage before = testing::popplerGray(landscape, 1, kDpi, false);
  const testing::GrayImage after = testing::popplerGray(table, 1, kDpi, false);
  EXPECT_EQ(testing::changedOutsideBoxes(before, after, check.boxes, kDpi, 1.0, 48), 0);
  for (const testing::PopplerWord& word : check.boxes) {
    EXPECT_GT(darkShare(after, word), 0.8) << word.text;  // each word barred whole
  }
}

TEST_F(TermMarks, TermsDrawnByATilingPatternAreCoveredWhereThePatternPaints) {
  // "Mina Murray ACCT-7731" in a tiling pattern's cell, painted over 72,500 .. 372,580: four
  // tiles, none of it in PDFium's page text. The run goes to Strict, which paints the area the
  // pattern fills; the text of the page around it stays.
  testing::PdfBuilder b;
  const std::string pattern = testing::PdfBuilder::ref(b.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 150 40] /XStep 150 /YStep 40 "
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >> >> >>",
      "BT /F1 11 Tf 4 14 Td (Mina Murray ACCT-7731) Tj ET"));
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Account holder: see the stamp below.) Tj ET "
      "q /Pattern cs /P1 scn 72 500 300 80 re f Q";
  const std::string resources =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
      "/WinAnsiEncoding >> >> /Pattern << /P1 " +
      pattern + " >> >>";
  const std::filesystem::path input = dir.path() / "pattern.pdf";
  testing::writeFile(input, testing::buildSimpleDocument(
                                b, {testing::SimplePage{content, resources, "[0 0 612 792]"}}));
  const testing::PopplerWord area{"pattern", 72, 792 - 580, 372, 792 - 500};
  const testing::GrayImage before = testing::popplerGray(input, 0, kDpi, false);
  for (const std::string style : {"remove", "black_bar"}) {
    SCOPED_TRACE(style);
    const std::filesystem::path out = dir.path() / ("pattern-" + style + ".pdf");
    const testing::CommandResult run = testing::runCommand(
        quoted(testing::velkanoDevPath()) + " export " + quoted(input) + " " + quoted(out) +
        termArguments({{0, {"Mina Murray", "ACCT-7731"}}}) + " --style " + style + " 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("\"usedStrict\": true"), std::string::npos) << run.output;
    const testing::GrayImage after = testing::popplerGray(out, 0, kDpi, false);
    const testing::InkLeft ink = testing::inkLeftInBoxes(before, after, {area}, kDpi);
    EXPECT_GT(ink.edges, 500);  // four tiles of text
    EXPECT_EQ(ink.edgesLeft, 0);
    // Nothing else changed: the page as Strict draws it with no mark, outside the area.
    const std::filesystem::path blank = dir.path() / "pattern-blank.pdf";
    if (!std::filesystem::exists(blank)) {
      ASSERT_EQ(strict(input, blank, {{0, {"Qzxv9"}}}, "black_bar").exitStatus, 0);
    }
    const testing::GrayImage unmarked = testing::popplerGray(blank, 0, kDpi, false);
    EXPECT_EQ(testing::changedOutsideBoxes(unmarked, after, {area}, kDpi, 1.0, 48), 0);
  }
}

}  // namespace
}  // namespace velkano
