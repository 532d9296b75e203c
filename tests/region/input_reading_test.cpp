/*
 * Checks the comparison of PDFium's text of a page with the text this program decodes itself. The
 * threshold is tested alone first, then on sound files from several producers, where the two
 * readings must agree, and last on a file with a damaged character map, where they must part. The
 * tests on files are skipped when the PDFium library cannot be loaded.
 */
#include "region/input_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "support/damaged_files.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

TEST(InputReading, DisagreeingIsMoreThanASmallShareAndAFewCharacters) {
  struct Case {
    std::int64_t differing;
    std::int64_t characters;
    bool disagree;
  };
  // Both conditions must hold, at least 3 differing characters and a share above 2 %: 2 of 10 is a
  // large share but too few, while 3 of 149 is 2.01 % and just enough.
  const std::vector<Case> cases = {
      {0, 0, false},     {0, 500, false},  {2, 10, false},   // below the few characters
      {3, 10, true},     {3, 149, true},   {3, 150, false},  // 2 % is not more than 2 %
      {20, 1000, false}, {21, 1000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputReading::disagree(c.differing, c.characters), c.disagree)
        << c.differing << " of " << c.characters;
  }
}

// Calibration: every page of every producer fixture, read both ways, agrees; measured, not a
// single character differs (share 0 on all 62 pages of the 15 files).
TEST(InputReading, NoPageOfTheProducersFilesDisagrees) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  const std::filesystem::path folder = testing::producerFixture("");
  int pages = 0;
  double largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".pdf") {
      continue;
    }
    const std::vector<std::string> texts = PDFiumVerifier::pageTexts(entry.path());
    InputReading::TermsByPage terms;
    for (std::size_t page = 0; page < texts.size(); ++page) {
      // Each page is given a term, whether or not it contains it, so that each one is read and the
      // count below can match.
      terms[static_cast<std::int64_t>(page)] = {"Falcon"};
    }
    const InputReading::Result reading = InputReading::read(entry.path(), texts, terms, {"Falcon"});
    ASSERT_TRUE(reading.opened) << entry.path();
    EXPECT_EQ(reading.pages.size(), texts.size()) << entry.path();
    for (const InputReading::Page& page : reading.pages) {
      ++pages;
      EXPECT_FALSE(page.needsStrict()) << entry.path() << " page " << page.index;
      EXPECT_LT(page.differing, InputReading::minimumDiffering)
          << entry.path() << " page " << page.index;
      // A page without text has no share, and dividing by its count would be a division by zero.
      if (page.characters > 0) {
        largest = std::max(
            largest, static_cast<double>(page.differing) / static_cast<double>(page.characters));
      }
    }
  }
  // Keeps the test from passing on an empty or incomplete folder, where the loop would check
  // nothing.
  EXPECT_GE(pages, 60);
  // Half the limit is demanded, so a drift shows here before sound files start to be refused.
  EXPECT_LT(largest, InputReading::maximumShare / 2);
}

// A ToUnicode map with an overlapping range added: PDFium's text and ours part on the page,
// which then needs Strict, with the places our decoding puts the term.
TEST(InputReading, AMapAtFaultMakesTheTermPageNeedStrict) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  testing::TempDir dir;
  const std::string bytes = testing::damage::overlappingRange(
      testing::producerFixture("libreoffice.pdf"), "beforeEntries");
  ASSERT_FALSE(bytes.empty());
  const std::filesystem::path file = dir.write("range.pdf", bytes);
  const InputReading::Result reading =
      InputReading::read(file, PDFiumVerifier::pageTexts(file), {{0, {"Falcon"}}}, {"Falcon"});
  ASSERT_TRUE(reading.opened);
  const std::vector<const InputReading::Page*> parted = reading.needingStrict();
  ASSERT_FALSE(parted.empty());
  // The index counts from 0, while the description below counts from 1.
  EXPECT_EQ(parted.front()->index, 0);
  EXPECT_TRUE(parted.front()->termPage);
  EXPECT_FALSE(parted.front()->areas.empty());
  const std::string detail = InputReading::describe(parted);
  EXPECT_NE(detail.find("page 1: "), std::string::npos) << detail;
  EXPECT_EQ(detail.find("Falcon"), std::string::npos) << "a detail never names a term";
}

}  // namespace
}  // namespace velkano
