// What exports of the producer fixtures write, held against the digests in
// tests/fixtures/producers/export_digests.txt: for every case, the SHA-256 of the released
// output's bytes (or "-" when nothing was released) and of the verification record with its
// two times taken out (`created_at`, and check G's wall time). Reading the input and the output
// fewer times must not change a byte of either. The cases cover the Precision road (terms alone,
// terms with a region, every text style, the keep option), the region-only run, and the Strict
// roads (OCR-layer hits on scans, turned pages, Type 3 fonts).
//
// The digests hold for the qpdf and PDFium the file names; with others (another output writer)
// the test is skipped. To write the file anew from this build:
//   VELKANO_WRITE_EXPORT_DIGESTS=1 build/tests/velkano_pipeline_tests
//   --gtest_filter='ExportDigests*'

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/region_selection.h"
#include "pdf/file_digest.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "record/record_writer.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

const std::filesystem::path kProducers = std::filesystem::path(VELKANO_TEST_FIXTURES) / "producers";
const std::filesystem::path kDigests = kProducers / "export_digests.txt";

const std::vector<std::string> kThreePageTerms{"Jonathan Harker", "ACCT-4417-2291", "Transylvania",
                                               "Falcon", "Carfax"};
const std::vector<std::string> kMinutesTerms{"Jonathan Harker", "ACCT-4417-2291", "Transylvania",
                                             "Falcon"};
const std::vector<std::string> kTurnedTerms{"Jonathan Harker", "ACCT-4417-2291", "SECRET",
                                            "Falcon"};

// One export: `terms` on every page, the `regions` (PAGE:x,y,w,h normalised to the displayed
// page, origin top left).
struct DigestCase {
  std::string name;
  std::string file;
  int pages = 0;
  std::vector<std::string> terms;
  std::vector<std::string> regions;
  TextRedactionStyle style = TextRedactionStyle::remove;
  bool keep = false;
};

std::vector<double> numbersOf(const std::string& text) {
  std::vector<double> numbers;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    numbers.push_back(std::stod(part));
  }
  return numbers;
}

RegionSelection regionOf(const std::string& spec) {
  const std::size_t colon = spec.find(':');
  const std::vector<double> v = numbersOf(spec.substr(colon + 1));
  return RegionSelection::rectangle(std::stoll(spec.substr(0, colon)), Point{v[0], v[1]},
                                    Point{v[0] + v[2], v[1] + v[3]}, std::nullopt, true, false);
}

std::vector<DigestCase> digestCases() {
  struct ThreePage {
    std::string name, file, paragraph, image;
  };
  const std::vector<ThreePage> threePage{
      {"LibreOffice", "libreoffice.pdf", "0:0.1159,0.1310,0.7554,0.0521",
       "0:0.1173,0.1874,0.1646,0.0879"},
      {"PdfTeX", "pdftex.pdf", "0:0.2063,0.1980,0.5841,0.0437", "0:0.2080,0.2488,0.1646,0.0879"},
      {"Ps2pdf", "ps2pdf.pdf", "0:0.1176,0.1328,0.5380,0.0672", "0:0.1193,0.2245,0.1647,0.0879"},
      {"Groff", "groff.pdf", "0:0.1176,0.1004,0.7617,0.0498", "0:0.1193,0.1698,0.1647,0.0879"},
      {"Cairo", "cairo.pdf", "0:0.1176,0.1304,0.6187,0.0698", "0:0.1193,0.2245,0.1647,0.0879"},
      {"ReportLab", "reportlab.pdf", "0:0.1176,0.1331,0.5380,0.0667",
       "0:0.1193,0.2245,0.1647,0.0879"},
      {"MuPDF", "mupdf.pdf", "0:0.1176,0.1304,0.6187,0.0698", "0:0.1193,0.2245,0.1647,0.0879"},
  };
  std::vector<DigestCase> cases;
  for (const ThreePage& p : threePage) {
    cases.push_back({p.name + "TermsRemove", p.file, 3, kThreePageTerms, {}});
    cases.push_back({p.name + "TermsBarImageRegion",
                     p.file,
                     3,
                     kThreePageTerms,
                     {p.image},
                     TextRedactionStyle::blackBar});
    cases.push_back({p.name + "TermsOutlinedKeep",
                     p.file,
                     3,
                     {"Falcon"},
                     {},
                     TextRedactionStyle::outlinedBlank,
                     true});
    cases.push_back({p.name + "Regions", p.file, 3, {}, {p.paragraph, p.image}});
  }
  cases.push_back({"LetterSpacedTerms",
                   "libreoffice_letterspaced.pdf",
                   1,
                   {"Transylvania", "Jonathan Harker"},
                   {},
                   TextRedactionStyle::blackBar});
  cases.push_back({"ColumnsTerms", "libreoffice_columns.pdf", 1, kTurnedTerms, {}});
  cases.push_back({"LandscapeTerms",
                   "pdftex_landscape.pdf",
                   3,
                   kTurnedTerms,
                   {},
                   TextRedactionStyle::blackBar});
  cases.push_back({"WatermarkTerms", "ps2pdf_watermark.pdf", 1, kTurnedTerms, {}});
  cases.push_back({"ScanTerms", "tesseract_scan.pdf", 1, kThreePageTerms, {}});
  cases.push_back(
      {"ScanTermsBar", "tesseract_scan.pdf", 1, kThreePageTerms, {}, TextRedactionStyle::blackBar});
  cases.push_back({"TurnedScanTerms", "tesseract_turned.pdf", 1, kThreePageTerms, {}});
  cases.push_back({"MinutesTerms", "libreoffice_minutes.pdf", 33, kMinutesTerms, {}});
  cases.push_back({"MinutesTermsBar",
                   "libreoffice_minutes.pdf",
                   33,
                   kMinutesTerms,
                   {},
                   TextRedactionStyle::blackBar});
  cases.push_back({"LongMinutesTerms", "libreoffice_minutes_long.pdf", 60, kMinutesTerms, {}});
  return cases;
}

// The record without its times, as text: the JSON the record file holds with `created_at`
// and the detail of check G ("wall_ms=...") removed.
std::string timelessRecord(const std::filesystem::path& recordFile) {
  nlohmann::json record = nlohmann::json::parse(testing::readFile(recordFile));
  record.erase("created_at");
  if (record.contains("checks")) {
    for (nlohmann::json& check : record["checks"]) {
      if (check.value("id", "") == "G") {
        check.erase("detail");
      }
    }
  }
  return record.dump(2);
}

struct Digests {
  std::string road;    // the record's outcome and pipeline: "pass/precision-combined"
  std::string output;  // "-" when nothing was released
  std::string record;
  std::string engines;  // the record's tool.pdf_engine
};

Digests exportDigests(const DigestCase& c, const std::filesystem::path& dir) {
  TermHits::TermMap terms;
  if (!c.terms.empty()) {
    for (int p = 0; p < c.pages; ++p) {
      terms[p] = c.terms;
    }
  }
  std::vector<RegionSelection> regions;
  for (const std::string& spec : c.regions) {
    regions.push_back(regionOf(spec));
  }
  const std::filesystem::path output = dir / "out.pdf";
  const CombinedPipelineResult result =
      CombinedPipeline::run(kProducers / c.file, output, terms, regions, c.style, BarTone::black,
                            ImageFillColor::black, c.keep);
  Digests digests;
  const auto& diagnostics = result.record.diagnostics;
  digests.road =
      std::string(rawValue(result.record.outcome)) + "/" +
      (diagnostics && diagnostics->count("pipeline") ? diagnostics->at("pipeline") : "-");
  digests.output =
      result.outputURL ? FileDigest::sha256Hex(*result.outputURL).value_or("unreadable") : "-";
  digests.record = hexDigest(FileDigest::sha256OfBytes(timelessRecord(result.recordURL)));
  digests.engines = result.record.tool.pdf_engine;
  return digests;
}

// name -> "road output record"; the engines line under the key "engines".
std::map<std::string, std::string> readDigests() {
  std::map<std::string, std::string> lines;
  std::stringstream in(testing::readFile(kDigests));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t space = line.find(' ');
    lines[line.substr(0, space)] = line.substr(space + 1);
  }
  return lines;
}

TEST(ExportDigests, EveryCaseWritesTheSameOutputAndRecord) {
  ASSERT_EQ(PDFiumVerifier::libraryError(), "");
  const bool write = std::getenv("VELKANO_WRITE_EXPORT_DIGESTS") != nullptr;
  const std::map<std::string, std::string> expected =
      write ? std::map<std::string, std::string>{} : readDigests();
  std::string written =
      "# Written by tests/pipeline/export_digests_test.cpp: case, outcome/pipeline, SHA-256 of\n"
      "# the output (- for none) and of the record without its times.\n";
  std::string engines;
  for (const DigestCase& c : digestCases()) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const Digests digests = exportDigests(c, dir.path());
    if (engines.empty()) {
      engines = digests.engines;
      written += "engines " + engines + "\n";
      if (!write) {
        const auto recorded = expected.find("engines");
        ASSERT_NE(recorded, expected.end());
        if (recorded->second != engines) {
          GTEST_SKIP() << "the digests were made with " << recorded->second << ", this build has "
                       << engines;
        }
      }
    }
    const std::string line = digests.road + " " + digests.output + " " + digests.record;
    written += c.name + " " + line + "\n";
    if (!write) {
      const auto found = expected.find(c.name);
      ASSERT_NE(found, expected.end()) << "no digests for " << c.name;
      EXPECT_EQ(line, found->second)
          << "record:\n"
          << timelessRecord(RecordWriter::recordURL(dir.path() / "out.pdf"));
    }
  }
  if (write) {
    testing::writeFile(kDigests, written);
  }
}

}  // namespace
}  // namespace velkano
