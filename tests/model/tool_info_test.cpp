/*
 * Checks that the engine texts written into records follow the libraries in use, and that the
 * precision, strict and refused variants name the engines they should. EngineNames supplies the
 * parts, and ToolInfo joins them into the fields of a record.
 */
#include <gtest/gtest.h>

#include <qpdf/qpdf-c.h>

#include <regex>
#include <string>

#include "model/verification_record.h"
#include "pdf/engine_names.h"

namespace velkano {
namespace {

TEST(EngineNames, NameTheLibrariesOfThisBuild) {
  // The version is asked of the linked qpdf at run time, so a library update needs no edit here.
  EXPECT_EQ(EngineNames::qpdf(), std::string("qpdf ") + qpdf_get_qpdf_version());
  // regex_match must cover the whole text, so the digest has exactly 12 lower-case hex digits and
  // nothing follows it.
  EXPECT_TRUE(std::regex_match(EngineNames::pdfium(),
                               std::regex("PDFium @craftlions/pdfium-rs-linux-x64-gnu@[0-9.]+ "
                                          "sha256:[0-9a-f]{12}")))
      << EngineNames::pdfium();
  EXPECT_EQ(EngineNames::fileEngine(), EngineNames::qpdf());
}

TEST(ToolInfo, PassesNameTheirEngines) {
  ToolInfo precision = ToolInfo::precisionPass();
  EXPECT_EQ(precision.pdf_engine, EngineNames::qpdf() + " + " + EngineNames::pdfium());
  EXPECT_EQ(precision.file_engine, EngineNames::qpdf());
  EXPECT_TRUE(precision.subset_engine);

  ToolInfo strict = ToolInfo::strictPass();
  EXPECT_NE(strict.pdf_engine.find(EngineNames::pdfium()), std::string::npos);
  EXPECT_NE(strict.pdf_engine.find("image-page builder"), std::string::npos);
  EXPECT_FALSE(strict.subset_engine);

  ToolInfo refused = ToolInfo::refused();
  EXPECT_FALSE(refused.subset_engine);
  // npos means that the text does not occur.
  for (const ToolInfo& t : {precision, strict, refused}) {
    EXPECT_EQ(t.pdf_engine.find("PDFKit"), std::string::npos);
    EXPECT_EQ(t.pdf_engine.find("CoreGraphics"), std::string::npos);
    EXPECT_EQ(t.pdf_engine.find("12.4.2"), std::string::npos);
  }
}

}  // namespace
}  // namespace velkano
