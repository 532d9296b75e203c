// Exports of small built documents whose cause of Strict, or lack of one, used to be
// misjudged: a layer on a page no mark touches, a page background or cell shading under a
// region, a drawn shape under a region, and a font whose program cannot be rebuilt. Each
// case checks the record's verdict and looks at the output with other readers: PDFium,
// poppler and mutool text, and poppler renders inside and outside the region.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/region_pipeline_fixtures.h"
#include "pipeline/unmarked_baseline.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::insideRegion;
using testing::PdfBuilder;
using testing::TempDir;

// Page 0: "Inside words" under the region of insideRegion() (x 61.2 to 306, y 633.6 to
// 712.8 in points), "Right side" and "Below the region" beside it, "Secret term" lower down;
// `under` is drawn first. Page 1: "Second page stays", and with a layer "Layer words" in an
// optional-content section, the layer on or off.
struct CauseDocument {
  std::string under;
  enum class Layer { none, on, off } layer = Layer::none;
  bool brokenFont = false;  // page 0's text in a Type0 font whose program is not a font

  std::string build() const {
    PdfBuilder b;
    int helvetica =
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string firstFont = PdfBuilder::ref(helvetica);
    std::string firstText = line(72, 680, "Inside words") + line(400, 680, "Right side") +
                            line(72, 600, "Below the region") + line(72, 500, "Secret term");
    if (brokenFont) {
      const std::string text = "Alpha Secret Omega";
      std::string cmap =
          "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << "
          "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS "
          "def /CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange " +
          std::to_string(text.size()) + " beginbfchar\n";
      std::string codes;
      for (std::size_t i = 0; i < text.size(); ++i) {
        char code[8];
        char unicode[8];
        std::snprintf(code, sizeof code, "%04zX", i + 1);
        std::snprintf(unicode, sizeof unicode, "%04X", static_cast<unsigned>(text[i]));
        cmap += std::string("<") + code + "> <" + unicode + ">\n";
        codes += code;
      }
      cmap += "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
      int program = b.addStream("", std::string("\x00\x01\x00\x00", 4) + "not a font program");
      int descriptor = b.add(
          "<< /Type /FontDescriptor /FontName /Broken /Flags 4 /FontBBox [0 -200 1000 800] "
          "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
          PdfBuilder::ref(program) + " >>");
      int cid = b.add(
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Broken /CIDSystemInfo << /Registry "
          "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          PdfBuilder::ref(descriptor) + " /DW 600 /CIDToGIDMap /Identity >>");
      firstFont = PdfBuilder::ref(b.add(
          "<< /Type /Font /Subtype /Type0 /BaseFont /Broken /Encoding /Identity-H "
          "/DescendantFonts [" +
          PdfBuilder::ref(cid) + "] /ToUnicode " + PdfBuilder::ref(b.addStream("", cmap)) + " >>"));
      firstText = "BT /F1 14 Tf 72 500 Td <" + codes + "> Tj ET\n";
    }
    std::string secondText = line(72, 700, "Second page stays");
    std::string secondResources = "/Font << /F1 " + PdfBuilder::ref(helvetica) + " >>";
    std::string catalogExtra;
    if (layer != Layer::none) {
      int group = b.add("<< /Type /OCG /Name (Notes) >>");
      secondText += "/OC /L1 BDC\n" + line(72, 650, "Layer words") + "EMC\n";
      secondResources += " /Properties << /L1 " + PdfBuilder::ref(group) + " >>";
      catalogExtra = " /OCProperties << /OCGs [" + PdfBuilder::ref(group) + "] /D << " +
                     (layer == Layer::on ? "/ON [" : "/OFF [") + PdfBuilder::ref(group) + "] >> >>";
    }
    int pages = b.reserve();
    int first =
        b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
              " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + firstFont + " >> >> " +
              "/Contents " + PdfBuilder::ref(b.addStream("", under + firstText)) + " >>");
    int second = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                       " /MediaBox [0 0 612 792] /Resources << " + secondResources +
                       " >> /Contents " + PdfBuilder::ref(b.addStream("", secondText)) + " >>");
    b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(first) + " " +
                     PdfBuilder::ref(second) + "] /Count 2 >>");
    return b.build(
        b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + catalogExtra + " >>"));
  }

  static std::string line(int x, int y, const std::string& text) {
    return "BT /F1 14 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
           ") Tj ET\n";
  }
};

struct CauseCase {
  std::string name;
  CauseDocument document;
  TermHits::TermMap terms;  // none: the region-only run
  bool region;              // insideRegion() on page 0
  // Expected record.
  std::string pipeline;
  std::string reasonCode;
  std::string reasonDetail;  // "" unchecked
  std::string notice;        // a notice the record holds, "" none
  Outcome outcome;
  std::string layersRemoved;  // "layers_removed", "<absent>" when none
  // Page 0 rendered at 72 dpi: inside the region the output shows one flat tone (the
  // background's) where the input had ink, and outside it the output equals the input.
  bool rendersCleared;
};

const char* const kVector =
    "A selected region covers vector drawing (a path, shading or pattern) that Precision "
    "cannot remove.";

std::vector<CauseCase> causeCases() {
  using Layer = CauseDocument::Layer;
  const TermHits::TermMap secret{{0, {"Secret"}}};
  const TermHits::TermMap inside{{0, {"Inside"}}};
  const std::string white = "1 g 0 0 612 792 re f 0 g\n";
  const std::string cell = "0.85 g 50 620 270 110 re f 0 g\n";
  const std::string turned = "q 0 1 -1 0 612 0 cm 0.9 g 0 0 792 612 re f Q 0 g\n";
  const std::string shape = "q 0 0 1 rg 80 640 150 60 re f Q\n";
  return {
      // A layer on the page no mark touches: every output loses it, so the page is compared
      // with the input as the strip leaves it.
      {"LayerOnAnUnmarkedPage",
       {"", Layer::on},
       secret,
       false,
       "precision-combined",
       "ok",
       "",
       "",
       Outcome::pass,
       "layers=1; pages=2",
       false},
      {"LayerSwitchedOff",
       {"", Layer::off},
       secret,
       false,
       "precision-combined",
       "ok",
       "",
       "",
       Outcome::pass,
       "layers=1; pages=2",
       false},
      {"LayerRegionOnly",
       {"", Layer::on},
       {},
       true,
       "precision-region",
       "ok",
       "",
       "",
       Outcome::pass,
       "layers=1; pages=2",
       false},
      {"LayerSwitchedOffRegionOnly",
       {"", Layer::off},
       {},
       true,
       "precision-region",
       "ok",
       "",
       "",
       Outcome::pass,
       "layers=1; pages=2",
       false},
      {"LayerBesideAStrictPage",
       {shape, Layer::on},
       {},
       true,
       "strict-region-raster",
       "vector_content",
       kVector,
       "strict_vector_content",
       Outcome::strict,
       "layers=1; pages=2",
       false},
      // A plain fill that contains the whole region shows only its colour there.
      {"WhitePageBackground",
       {white},
       {},
       true,
       "precision-region",
       "ok",
       "",
       "",
       Outcome::pass,
       "<absent>",
       true},
      {"CellShading",
       {cell},
       inside,
       true,
       "precision-combined",
       "ok",
       "",
       "",
       Outcome::pass,
       "<absent>",
       true},
      {"TurnedBackground",
       {turned},
       {},
       true,
       "precision-region",
       "ok",
       "",
       "",
       Outcome::pass,
       "<absent>",
       true},
      // Anything else under a region is vector content, and named so.
      {"DrawnShape",
       {shape},
       {},
       true,
       "strict-region-raster",
       "vector_content",
       kVector,
       "strict_vector_content",
       Outcome::strict,
       "<absent>",
       false},
      {"DrawnShapeWithATerm",
       {shape},
       inside,
       true,
       "strict-combined",
       "vector_content",
       kVector,
       "strict_vector_content",
       Outcome::strict,
       "<absent>",
       false},
      {"BackgroundClippedInsideTheRegion",
       {"q 0 0 200 792 re W n " + cell + "Q\n"},
       {},
       true,
       "strict-region-raster",
       "vector_content",
       kVector,
       "strict_vector_content",
       Outcome::strict,
       "<absent>",
       false},
      {"BackgroundWithAHole",
       {"0.85 g 0 0 612 792 re 100 650 50 20 re f* 0 g\n"},
       {},
       true,
       "strict-region-raster",
       "vector_content",
       kVector,
       "strict_vector_content",
       Outcome::strict,
       "<absent>",
       false},
      // A font that lost glyphs and cannot be rebuilt is named as that.
      {"DamagedFontProgram",
       {"", Layer::none, true},
       secret,
       false,
       "strict-combined",
       "font_subset_rebuild",
       "A font that lost glyphs could not be rebuilt: its program is damaged or of a kind "
       "Precision does not subset.",
       "strict_font_rebuild",
       Outcome::strict,
       "<absent>",
       false},
  };
}

void PrintTo(const CauseCase& c, std::ostream* os) {
  *os << c.name;
}

std::string diagnostic(const VerificationRecord& record, const std::string& key) {
  if (!record.diagnostics || record.diagnostics->count(key) == 0) {
    return "<absent>";
  }
  return record.diagnostics->at(key);
}

bool hasNotice(const VerificationRecord& record, const std::string& code) {
  for (const NotificationEvent& notice : record.notifications) {
    if (notice.code == code) {
      return true;
    }
  }
  return false;
}

// The region of insideRegion() in points from the top left of page 0.
const testing::PopplerWord kRegionBox{"region", 61.2, 79.2, 306, 158.4};

class FallbackCauses : public ::testing::TestWithParam<CauseCase> {};

TEST_P(FallbackCauses, AreJudgedAndNamed) {
  const CauseCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path in = dir.write("in.pdf", c.document.build());
  const std::filesystem::path out = dir.path() / "out.pdf";
  std::vector<RegionSelection> selections;
  if (c.region) {
    selections.push_back(insideRegion());
  }
  const CombinedPipelineResult result =
      CombinedPipeline::run(in, out, c.terms, selections, TextRedactionStyle::remove,
                            BarTone::black, ImageFillColor::black, false);

  const VerificationRecord& record = result.record;
  EXPECT_EQ(diagnostic(record, "pipeline"), c.pipeline);
  EXPECT_EQ(record.support.reason_code, c.reasonCode);
  if (!c.reasonDetail.empty()) {
    EXPECT_EQ(record.support.reason_detail.value_or(""), c.reasonDetail);
  }
  if (!c.notice.empty()) {
    EXPECT_TRUE(hasNotice(record, c.notice)) << c.notice;
  }
  // A fallback never names a cause that is not there.
  EXPECT_FALSE(hasNotice(record, "strict_unsupported_font"));
  EXPECT_EQ(record.outcome, c.outcome);
  EXPECT_EQ(diagnostic(record, "layers_removed"), c.layersRemoved);
  ASSERT_TRUE(result.outputURL.has_value()) << record.support.reason_detail.value_or("");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos)
        << entry.path().filename();
  }

  // Nothing marked is left for any reader, and the unmarked page reads as the input without
  // its layer.
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(out);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "Second page stays");
  for (const std::string& reader :
       {texts[0] + texts[1], testing::popplerText(out), testing::mutoolText(out)}) {
    EXPECT_EQ(reader.find("Layer"), std::string::npos) << reader;
    if (c.region) {
      EXPECT_EQ(reader.find("Inside"), std::string::npos) << reader;
    }
    if (c.terms.count(0) != 0) {
      EXPECT_EQ(reader.find(c.terms.at(0).front()), std::string::npos) << reader;
    }
  }
  EXPECT_NE(testing::popplerPageText(out, 1).find("Second page stays"), std::string::npos);
  if (c.outcome == Outcome::pass && !c.document.brokenFont) {
    EXPECT_NE(texts[0].find("Below the region"), std::string::npos) << texts[0];
  }

  if (c.rendersCleared) {
    constexpr int dpi = 150;
    const testing::GrayImage before = testing::popplerGray(in, 0, dpi, false);
    const testing::GrayImage after = testing::popplerGray(out, 0, dpi, false);
    ASSERT_TRUE(before.valid() && after.valid());
    const testing::InkLeft ink = testing::inkLeftInBoxes(before, after, {kRegionBox}, dpi);
    EXPECT_GT(ink.edges, 20) << "the input has text in the region";
    EXPECT_EQ(ink.edgesLeft, 0);
    EXPECT_EQ(testing::changedOutsideBoxes(before, after, {kRegionBox}, dpi, 2, 0), 0);
    // Inside, the region shows the background's one tone and nothing else.
    const double scale = dpi / 72.0;
    const std::uint8_t tone = before.at(static_cast<int>(65 * scale), static_cast<int>(83 * scale));
    int others = 0;
    for (int y = static_cast<int>(kRegionBox.yMin * scale) + 2;
         y < static_cast<int>(kRegionBox.yMax * scale) - 2; ++y) {
      for (int x = static_cast<int>(kRegionBox.xMin * scale) + 2;
           x < static_cast<int>(kRegionBox.xMax * scale) - 2; ++x) {
        others += after.at(x, y) != tone ? 1 : 0;
      }
    }
    EXPECT_EQ(others, 0) << "tone " << static_cast<int>(tone);
  }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         FallbackCauses,
                         ::testing::ValuesIn(causeCases()),
                         [](const auto& info) { return info.param.name; });

// The baseline is read from a stripped copy only when the strip removed something; the
// input's own texts stand otherwise, and for an input qpdf cannot open.
TEST(UnmarkedBaseline, ReadsAStrippedCopyOnlyWhenLayersGo) {
  TempDir dir;
  int reads = 0;
  const PipelineEngines::PageTexts texts = [&](const std::filesystem::path& file) {
    ++reads;
    return PDFiumVerifier::pageTexts(file);
  };
  const std::vector<std::string> given{"given 1", "given 2"};

  const UnmarkedBaseline plain = UnmarkedBaseline::read(
      dir.write("plain.pdf", CauseDocument{}.build()), given, dir.path(), texts);
  EXPECT_EQ(plain.texts, given);
  EXPECT_FALSE(plain.layersRemoved());
  EXPECT_EQ(reads, 0);

  const UnmarkedBaseline broken =
      UnmarkedBaseline::read(dir.write("broken.pdf", "not a pdf"), given, dir.path(), texts);
  EXPECT_EQ(broken.texts, given);
  EXPECT_EQ(reads, 0);

  CauseDocument layered;
  layered.layer = CauseDocument::Layer::off;
  const UnmarkedBaseline stripped =
      UnmarkedBaseline::read(dir.write("layered.pdf", layered.build()), given, dir.path(), texts);
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(stripped.texts.size(), 2u);
  EXPECT_EQ(stripped.texts[1], "Second page stays");
  EXPECT_EQ(stripped.strippedPages, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(stripped.layersText(), "layers=1; pages=2");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"broken.pdf", "layered.pdf", "plain.pdf"}));
}

}  // namespace
}  // namespace velkano
