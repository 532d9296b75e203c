/*
 * Checks when a document may be redacted precisely and when only strict rasterization is offered.
 * The deciding case is a selected page that contains a search term and also shows text in a Type0
 * font without a ToUnicode map, since such text cannot be read reliably. Each test writes a
 * one-page document with a mapped or unmapped font, runs the analysis with page indexes and terms,
 * and compares the verdict. A strict verdict comes with a notification, which the tests of the
 * failed open and of the unmapped font examine.
 */
#include "analysis/support_analyzer.h"

#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"

namespace velkano {
namespace {

using testing::buildDocument;
using testing::PageSpec;
using testing::PdfBuilder;
using testing::TempDir;

// Maps each two-byte code from 0000 to 00FF to the same Unicode value, so <0073> reads as "s".
const char* kIdentityCMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
    "1 begincodespacerange <0000> <FFFF> endcodespacerange "
    "1 beginbfrange <0000> <00FF> <0000> endbfrange endcmap end end";

// A Type0 font named `base`, with or without a ToUnicode map; answers its object number.
int addType0(PdfBuilder& b, const std::string& base, bool toUnicode) {
  std::string map;
  if (toUnicode) {
    map = " /ToUnicode " + PdfBuilder::ref(b.addStream("", kIdentityCMap));
  }
  // Identity-H makes each code two bytes and takes it as the glyph selector, so without the map
  // nothing here tells which character a code means.
  return b.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + base +
               " /Encoding /Identity-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 "
               "/BaseFont /" +
               base +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
               "/DW 500 >>]" +
               map + " >>");
}

// One page with /F1 (Helvetica) and /C0 (Type0) in its own resources, and optionally a form.
std::filesystem::path writeDocument(const TempDir& dir,
                                    const std::string& content,
                                    bool toUnicode,
                                    const std::string& formContent = "",
                                    bool formHasResources = true) {
  PdfBuilder b;
  int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int type0 = addType0(b, "Ming", toUnicode);
  std::string fonts =
      "/Font << /F1 " + PdfBuilder::ref(helvetica) + " /C0 " + PdfBuilder::ref(type0) + " >>";
  std::string xobjects;
  // Empty form content means no form at all. Without its own resources the form still uses /C0, a
  // name then defined only by the page.
  if (!formContent.empty()) {
    std::string own = formHasResources ? "/Resources << " + fonts + " >>" : "";
    int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + own, formContent);
    xobjects = " /XObject << /Fm " + PdfBuilder::ref(form) + " >>";
  }
  std::string pdf = buildDocument(b, {PageSpec{content, "", "<< " + fonts + xobjects + " >>"}});
  // The file name is fixed, so a test that writes two documents into one directory has to analyze
  // the first before writing the second.
  return dir.write("doc.pdf", pdf);
}

const Support kOk{SupportMode::precision, "ok", std::nullopt};

// With no terms a readable file would be OK, so the failure to open must be decided before the
// terms are looked at.
TEST(SupportAnalyzer, QpdfFailureIsStrictEvenWithoutTerms) {
  TempDir dir;
  SupportEvaluation e = SupportAnalyzer::analyze(dir.write("x.pdf", "no pdf here"), {0}, {});
  EXPECT_EQ(e.support.mode, SupportMode::strictOnly);
  EXPECT_EQ(e.support.reason_code, "unreliable_font");
  EXPECT_EQ(e.support.reason_detail, "qpdf could not open the input; Strict rasterization only.");
  ASSERT_EQ(e.notifications.size(), 1u);
  EXPECT_EQ(e.notifications[0].code, "strict_unsupported_font");
  ASSERT_TRUE(e.notifications[0].detail);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // library's own message open.
  EXPECT_EQ(e.notifications[0].detail->rfind("qpdf: ", 0), 0u);
}

TEST(SupportAnalyzer, NothingToExamineIsOk) {
  TempDir dir;
  auto url = writeDocument(dir, "BT /C0 12 Tf <00410042> Tj /F1 12 Tf (secret) Tj ET", false);
  // The page does show an unmapped font; only the missing terms, missing pages or indexes outside
  // the one-page document make these three verdicts OK.
  EXPECT_EQ(SupportAnalyzer::analyze(url, {0}, {}).support, kOk);
  EXPECT_EQ(SupportAnalyzer::analyze(url, {}, {"secret"}).support, kOk);
  EXPECT_EQ(SupportAnalyzer::analyze(url, {-1, 1, 7}, {"secret"}).support, kOk);
}

TEST(SupportAnalyzer, MappedType0ShowingTheTermIsOk) {
  TempDir dir;
  // The codes spell "secr" and "et". The page shows the term in a Type0 font, but the map removes
  // the reason for strict mode.
  auto url = writeDocument(dir, "BT /C0 12 Tf <0073006500630072> Tj <00650074> Tj ET", true);
  SupportEvaluation e = SupportAnalyzer::analyze(url, {0}, {"secret"});
  EXPECT_EQ(e.support, kOk);
  EXPECT_TRUE(e.notifications.empty());
}

TEST(SupportAnalyzer, UnmappedType0OnAPageWithTheTermIsStrict) {
  TempDir dir;
  auto url = writeDocument(dir, "BT /C0 12 Tf <00410042> Tj /F1 12 Tf (the secret) Tj ET", false);
  // One matching term is enough; "missing" is not on the page.
  SupportEvaluation e = SupportAnalyzer::analyze(url, {0}, {"missing", "secret"});
  Support expected{SupportMode::strictOnly, "unreliable_font",
                   "Font /Ming is Type0 without ToUnicode."};
  EXPECT_EQ(e.support.mode, SupportMode::strictOnly);
  EXPECT_EQ(e.support.reason_code, "unreliable_font");
  ASSERT_TRUE(e.support.reason_detail);
  // Only the end of the sentence is compared, so the text in front of the font's name may vary.
  EXPECT_NE(e.support.reason_detail->find("Ming is Type0 without ToUnicode."), std::string::npos);
  ASSERT_EQ(e.notifications.size(), 1u);
  EXPECT_EQ(e.notifications[0].code, "strict_unsupported_font");
  EXPECT_EQ(e.notifications[0].detail, e.support.reason_detail);
}

TEST(SupportAnalyzer, UnmappedType0WithoutTheTermOnThePageIsOk) {
  TempDir dir;
  auto url = writeDocument(dir, "BT /C0 12 Tf <00410042> Tj /F1 12 Tf (public) Tj ET", false);
  // The unmapped font is shown here too, but a page without the term needs no verdict.
  EXPECT_EQ(SupportAnalyzer::analyze(url, {0}, {"secret"}).support, kOk);
  // Selected but showing nothing: no text, no verdict.
  auto quiet = writeDocument(dir, "BT /C0 12 Tf /F1 12 Tf (secret) Tj ET", false);
  EXPECT_EQ(SupportAnalyzer::analyze(quiet, {0}, {"secret"}).support, kOk);
}

TEST(SupportAnalyzer, ReplacementCharacterTermFindsTheUnmappedFontItself) {
  TempDir dir;
  auto url = writeDocument(dir, "BT /C0 12 Tf [<0041> -20 <0042>] TJ ET", false);
  // Each unmapped code reads as U+FFFD, so the two codes form the term, even across the -20
  // adjustment between them.
  EXPECT_EQ(SupportAnalyzer::analyze(url, {0}, {"\uFFFD\uFFFD"}).support.mode,
            SupportMode::strictOnly);
}

TEST(SupportAnalyzer, FormsCountOnlyWithTheirOwnResources) {
  TempDir dir;
  auto withOwn = writeDocument(dir, "/Fm Do BT /F1 12 Tf (secret) Tj ET", false,
                               "BT /C0 12 Tf <00410042> Tj ET", true);
  // The page index given twice leaves the verdict the same.
  EXPECT_EQ(SupportAnalyzer::analyze(withOwn, {0, 0}, {"secret"}).support.mode,
            SupportMode::strictOnly);
  auto without = writeDocument(dir, "/Fm Do BT /F1 12 Tf (secret) Tj ET", false,
                               "BT /C0 12 Tf <00410042> Tj ET", false);
  // The form draws the same unmapped text, but without its own resources it is left out of the
  // verdict.
  EXPECT_EQ(SupportAnalyzer::analyze(without, {0}, {"secret"}).support, kOk);
}

}  // namespace
}  // namespace velkano
