#include "pdf/pdfium_text_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/pdfium_verifier.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

const std::string kFont =
    "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Page 0: a figure whose alternate description spells the term (inline properties), a line
// outside it. Page 1: the same drawn by a form that names its properties, and an
// abbreviation whose expansion does not spell it. Page 2: a replacement text holding it.
std::string taggedPages() {
  PdfBuilder b;
  const std::string form = PdfBuilder::ref(
      b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << " +
                      kFont + " >> /Properties << /MC0 << /Alt (A Secret chart) >> >> >>",
                  "/Figure /MC0 BDC BT /F1 12 Tf 72 500 Td (Chart) Tj ET EMC"));
  return testing::buildSimpleDocument(
      b, {SimplePage{"/Figure << /Alt (Secret) >> BDC BT /F1 12 Tf 72 500 Td (Bars) Tj ET EMC "
                     "BT /F1 12 Tf 72 400 Td (Kept line) Tj ET",
                     "<< /Font << " + kFont + " >> >>"},
          SimplePage{"/Fm1 Do /Span << /E (Sector) >> BDC BT /F1 12 Tf 72 400 Td (Sec.) Tj ET EMC",
                     "<< /Font << " + kFont + " >> /XObject << /Fm1 " + form + " >> >>"},
          SimplePage{"/Span << /ActualText (Top Secret) >> BDC BT /F1 12 Tf 72 400 Td (TS) Tj ET "
                     "EMC BT /F1 12 Tf 72 300 Td (Other) Tj ET",
                     "<< /Font << " + kFont + " >> >>"}});
}

TEST(PDFiumTextParts, TheTextOfSequencesWhosePropertiesSpellATerm) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  TempDir dir;
  const auto file = dir.write("tagged.pdf", taggedPages());
  const std::map<std::int64_t, std::string> found = PDFiumTextParts::spellingTerms(
      file, {{0, {"Secret"}}, {1, {"Secret"}}, {2, {"Secret"}}, {7, {"Secret"}}});
  ASSERT_EQ(found.count(0), 1u);
  EXPECT_EQ(found.at(0), "Bars");
  ASSERT_EQ(found.count(1), 1u);
  EXPECT_EQ(found.at(1), "Chart");  // not "Sec.": "Sector" is no "Secret"
  ASSERT_EQ(found.count(2), 1u);
  EXPECT_NE(found.at(2).find("Top Secret"), std::string::npos) << found.at(2);
  EXPECT_EQ(found.at(2).find("Other"), std::string::npos) << found.at(2);
  EXPECT_EQ(found.size(), 3u);  // page 7 does not exist

  // Only the listed pages and their own terms.
  EXPECT_TRUE(PDFiumTextParts::spellingTerms(file, {{0, {"Chart"}}}).empty());
  EXPECT_EQ(PDFiumTextParts::spellingTerms(file, {{1, {"Sector"}}}).at(1), "Sec.");
  EXPECT_TRUE(PDFiumTextParts::spellingTerms(file, {}).empty());
  EXPECT_TRUE(
      PDFiumTextParts::spellingTerms(dir.write("junk.pdf", "no PDF"), {{0, {"Secret"}}}).empty());
}

TEST(PDFiumTextParts, TheTextOfObjectsThatPaintNothing) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  TempDir dir;
  // Page 0: an invisible line (mode 3), a clipping one (mode 7) and a filled one; page 1 only
  // filled text.
  const auto file = dir.write(
      "layers.pdf",
      testing::simpleDocument(
          {SimplePage{"BT /F1 12 Tf 3 Tr 72 700 Td (Hidden words) Tj ET BT /F1 12 Tf 7 Tr 72 600 "
                      "Td (Clip) Tj ET BT /F1 12 Tf 0 Tr 72 500 Td (Shown) Tj ET"},
           SimplePage{"BT /F1 12 Tf 72 500 Td (Shown) Tj ET"}}));
  const std::map<std::int64_t, std::string> found = PDFiumTextParts::invisible(file, {0, 1, 9});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.at(0), "Hidden wordsClip");
  EXPECT_TRUE(PDFiumTextParts::invisible(file, {1}).empty());
}

}  // namespace
}  // namespace velkano
