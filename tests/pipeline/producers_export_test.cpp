// velkano-dev export over documents of real producers (tests/fixtures/producers): a released
// output must have lost every term and everything inside the regions, checked with
// pdftotext, velkano-dev text and qpdf; anything else must end in a record and no output.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/pdfium_verifier.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

struct Producer {
  std::string file;
  std::string paragraphRegion;  // page 0
  std::string imageRegion;      // page 0
};

const std::vector<Producer>& producers() {
  static const std::vector<Producer> all{
      {"libreoffice.pdf", "0:0.1159,0.1310,0.7554,0.0521", "0:0.1173,0.1874,0.1646,0.0879"},
      {"pdftex.pdf", "0:0.2063,0.1980,0.5841,0.0437", "0:0.2080,0.2488,0.1646,0.0879"},
      {"ps2pdf.pdf", "0:0.1176,0.1328,0.5380,0.0672", "0:0.1193,0.2245,0.1647,0.0879"},
      {"groff.pdf", "0:0.1176,0.1004,0.7617,0.0498", "0:0.1193,0.1698,0.1647,0.0879"},
      {"cairo.pdf", "0:0.1176,0.1304,0.6187,0.0698", "0:0.1193,0.2245,0.1647,0.0879"},
      {"reportlab.pdf", "0:0.1176,0.1331,0.5380,0.0667", "0:0.1193,0.2245,0.1647,0.0879"},
  };
  return all;
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

// The four numbers of "PAGE:x,y,w,h".
std::vector<double> regionNumbers(const std::string& region) {
  std::vector<double> numbers(4);
  std::sscanf(region.c_str() + region.find(':') + 1, "%lf,%lf,%lf,%lf", &numbers[0], &numbers[1],
              &numbers[2], &numbers[3]);
  return numbers;
}

// pdftotext of page 0 inside a region (72 dpi: pixels are points, origin top left).
std::string textInside(const std::filesystem::path& pdf, const std::string& region) {
  const std::vector<PDFPageGeometry> geometries = PDFiumVerifier::pageGeometries(pdf);
  if (geometries.empty() || geometries[0].media.size() < 4) {
    return "<no page>";
  }
  const double width = geometries[0].media[2] - geometries[0].media[0];
  const double height = geometries[0].media[3] - geometries[0].media[1];
  const std::vector<double> n = regionNumbers(region);
  const auto px = [](double value) { return std::to_string(static_cast<long>(value)); };
  return testing::runCommand("pdftotext -f 1 -l 1 -x " + px(n[0] * width) + " -y " +
                             px(n[1] * height) + " -W " + px(n[2] * width + 1) + " -H " +
                             px(n[3] * height + 1) + " " + quoted(pdf) + " -")
      .output;
}

bool hasVisibleText(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r' && c != '\t') {
      return true;
    }
  }
  return false;
}

class ProducersExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
    for (const char* program : {"pdftotext", "qpdf"}) {
      if (!testing::haveProgram(program)) {
        GTEST_SKIP() << program << " missing";
      }
    }
  }

  // One export; checks its ending. Answers the exit status.
  int exportAndCheck(const std::string& file,
                     const std::string& marks,
                     const std::vector<std::string>& terms,
                     const std::vector<std::string>& regions) {
    const std::filesystem::path in = fixture(file);
    const std::filesystem::path out = dir.path() / ("out" + std::to_string(++runs) + ".pdf");
    const std::filesystem::path record =
        dir.path() / ("out" + std::to_string(runs) + ".record.json");
    const std::string tool = quoted(testing::velkanoDevPath());
    const testing::CommandResult result =
        testing::runCommand(tool + " export " + quoted(in) + " " + quoted(out) + " " + marks);
    const std::string label = file + " " + marks + "\n" + result.output;
    EXPECT_TRUE(std::filesystem::exists(record)) << label;
    if (result.exitStatus != 0) {
      EXPECT_TRUE(result.exitStatus == 3 || result.exitStatus == 4) << label;
      EXPECT_FALSE(std::filesystem::exists(out)) << label;
      return result.exitStatus;
    }
    const std::string poppler = testing::runCommand("pdftotext " + quoted(out) + " -").output;
    const std::string pdfium = testing::runCommand(tool + " text " + quoted(out)).output;
    for (const std::string& term : terms) {
      EXPECT_EQ(poppler.find(term), std::string::npos) << term << " left (pdftotext): " << label;
      EXPECT_EQ(pdfium.find(term), std::string::npos) << term << " left (PDFium): " << label;
    }
    for (const std::string& region : regions) {
      const std::string inside = textInside(out, region);
      EXPECT_FALSE(hasVisibleText(inside)) << "text in " << region << ": " << inside << label;
    }
    const testing::CommandResult check = testing::runCommand("qpdf --check " + quoted(out));
    EXPECT_EQ(check.exitStatus, 0) << check.output << label;
    EXPECT_EQ(PDFiumVerifier::pageCount(out), PDFiumVerifier::pageCount(in)) << label;
    return 0;
  }

  testing::TempDir dir;
  int runs = 0;
};

TEST_F(ProducersExport, TermsRegionsAndBothAreGoneOrRefused) {
  for (const Producer& producer : producers()) {
    for (const std::string style : {"remove", "black_bar"}) {
      const std::string terms =
          "--term 0:Falcon --term 2:Falcon --term 0:ACCT-4417-2291 --term 2:ACCT-4417-2291 ";
      const std::string regions =
          "--region " + producer.paragraphRegion + " --region " + producer.imageRegion + " ";
      const std::vector<std::string> termList{"Falcon", "ACCT-4417-2291"};
      const std::vector<std::string> regionList{producer.paragraphRegion, producer.imageRegion};
      // A released output is the rule for these plain documents.
      EXPECT_EQ(exportAndCheck(producer.file, terms + "--style " + style, termList, {}), 0)
          << producer.file << " terms, " << style;
      EXPECT_EQ(exportAndCheck(producer.file, regions + "--style " + style, {}, regionList), 0)
          << producer.file << " regions, " << style;
      EXPECT_EQ(
          exportAndCheck(producer.file, terms + regions + "--style " + style, termList, regionList),
          0)
          << producer.file << " both, " << style;
    }
  }
}

// The marked pages of these files keep all their text but what the marks took: no run of
// regions, or of regions and terms, goes to Strict for text lost beside its marks.
TEST_F(ProducersExport, NoTextBesideTheMarksIsLost) {
  for (const Producer& producer : producers()) {
    for (const std::string marks :
         {"--region " + producer.paragraphRegion + " --region " + producer.imageRegion,
          "--region " + producer.paragraphRegion + " --term 0:Falcon --term 2:Falcon"}) {
      exportAndCheck(producer.file, marks, {}, {producer.paragraphRegion});
      const std::string record =
          testing::readFile(dir.path() / ("out" + std::to_string(runs) + ".record.json"));
      EXPECT_EQ(record.find("text_outside_marks_lost"), std::string::npos)
          << producer.file << " " << marks << "\n"
          << record;
    }
  }
}

// A region over a scanned page clears the page's whole invisible OCR layer, in Precision.
TEST_F(ProducersExport, ARegionOverAScanClearsItsTextLayer) {
  ASSERT_EQ(exportAndCheck("tesseract_scan.pdf", "--region 0:0.1,0.1,0.5,0.3", {}, {}), 0);
  const nlohmann::json record =
      nlohmann::json::parse(testing::readFile(dir.path() / "out1.record.json"));
  EXPECT_EQ(record["outcome"], "pass") << record.dump(1);
  EXPECT_EQ(record["diagnostics"]["pipeline"], "precision-region") << record.dump(1);
  EXPECT_EQ(record["diagnostics"]["text_layer_cleared_pages"], "0") << record.dump(1);
  // The layer's font goes with its glyphs, yet every font the content names is there.
  const testing::CommandResult poppler = testing::runCommand(
      "pdftotext " + testing::shellQuoted((dir.path() / "out1.pdf").string()) + " - 2>&1");
  EXPECT_EQ(poppler.output.find("Syntax Error"), std::string::npos) << poppler.output;
}

// An OCR-layer hit over the page image: released only with the pixel check's keys, else
// blocked with its record and no output.
TEST_F(ProducersExport, ScannedPageWithAnOcrLayer) {
  const int status = exportAndCheck("tesseract_scan.pdf", "--term 0:Falcon", {"Falcon"}, {});
  EXPECT_TRUE(status == 0 || status == 4) << status;
  const std::string record = testing::readFile(dir.path() / "out1.record.json");
  if (status == 0) {
    EXPECT_NE(record.find("\"pixel_check\": \"pass\""), std::string::npos) << record;
    EXPECT_NE(record.find("strict-combined"), std::string::npos) << record;
  } else {
    EXPECT_NE(record.find("\"uncertain\""), std::string::npos) << record;
  }
}

}  // namespace
}  // namespace velkano
