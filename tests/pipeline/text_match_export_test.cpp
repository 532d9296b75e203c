// Terms drawn the ways producers draw them, exported with velkano-dev and looked at with
// other eyes: words set apart by TJ numbers or moves instead of space glyphs (pdfTeX), one
// text object per line (LibreOffice, ReportLab), a word split over two text objects or two
// content streams, and letter-spaced words (LibreOffice character spacing, Tc, TJ numbers).
// A released output holds no term for pdftotext or PDFium, keeps every other word, shows no
// ink of the term in poppler's renders and is unchanged outside the term's words; the run is
// Precision, with no page rasterized. Near misses keep their text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/pdfium_verifier.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using PageTerms = std::map<int, std::vector<std::string>>;

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" / name;
}

std::string quoted(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

// PDFium's marks for a hyphen at a line end (U+FFFE, U+0002) written as the hyphen.
std::string plainHyphens(std::string text) {
  for (const std::string mark : {"\xEF\xBF\xBE", "\x02"}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), "-");
    }
  }
  return text;
}

// The text without white space and hyphens, so that a term is found however it is spaced
// out or broken.
std::string folded(const std::string& text) {
  std::string out;
  for (char c : plainHyphens(text)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '-') {
      out.push_back(c);
    }
  }
  return out;
}

// The words of a text, each with a box of its own place (so that equal words differ).
std::vector<testing::PopplerWord> wordsOf(const std::string& text) {
  std::vector<testing::PopplerWord> words;
  std::string word;
  for (char c : plainHyphens(text) + " ") {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (!word.empty()) {
        const auto place = static_cast<double>(words.size());
        words.push_back({word, place, 0, place + 1, 1});
      }
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  return words;
}

bool isLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The letters and digits of words line by line, top to bottom and left to right (by their
// boxes), so that a reader's choice of reading order does not count.
std::string lettersOf(std::vector<testing::PopplerWord> words) {
  std::stable_sort(words.begin(), words.end(),
                   [](const testing::PopplerWord& a, const testing::PopplerWord& b) {
                     const double lineA = std::round(a.yMax);
                     const double lineB = std::round(b.yMax);
                     return lineA != lineB ? lineA < lineB : a.xMin < b.xMin;
                   });
  std::string out;
  for (const testing::PopplerWord& word : words) {
    std::copy_if(word.text.begin(), word.text.end(), std::back_inserter(out), isLetterOrDigit);
  }
  return out;
}

// Every word of the input that belongs to no occurrence of a term is in the output, in the
// same order, and the output holds no other letter or digit. Compared letter by letter, so
// that a reader joining or splitting letter-spaced words differently, or the full stop that
// stays of "Harker.", changes nothing.
void expectOtherWordsKept(const std::vector<testing::PopplerWord>& input,
                          const std::vector<testing::PopplerWord>& output,
                          const std::vector<std::string>& terms,
                          const std::string& label) {
  const auto same = [](const testing::PopplerWord& a, const testing::PopplerWord& b) {
    return a.text == b.text && a.xMin == b.xMin && a.yMin == b.yMin && a.xMax == b.xMax &&
           a.yMax == b.yMax;
  };
  std::vector<bool> inTerm(input.size(), false);
  for (const std::string& term : terms) {
    for (const std::vector<testing::PopplerWord>& found : testing::termWords(input, term)) {
      for (const testing::PopplerWord& word : found) {
        for (std::size_t i = 0; i < input.size(); ++i) {
          inTerm[i] = inTerm[i] || same(input[i], word);
        }
      }
    }
  }
  std::vector<testing::PopplerWord> kept;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!inTerm[i]) {
      kept.push_back(input[i]);
    }
  }
  EXPECT_EQ(lettersOf(output), lettersOf(kept)) << label;
}

// The term's word boxes without the characters at their ends that the term does not hold
// (the comma of "Harker,", which stays), cut in proportion to the characters.
std::vector<testing::PopplerWord> trimmedToTerms(const std::vector<testing::PopplerWord>& boxes,
                                                 const std::vector<std::string>& terms) {
  const auto inTerms = [&](char c) {
    return std::any_of(terms.begin(), terms.end(),
                       [c](const std::string& term) { return term.find(c) != std::string::npos; });
  };
  std::vector<testing::PopplerWord> trimmed;
  for (testing::PopplerWord box : boxes) {
    const std::string& text = box.text;
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && !inTerms(text[from])) {
      ++from;
    }
    while (to > from && !inTerms(text[to - 1])) {
      --to;
    }
    if (from == to || text.empty()) {
      continue;
    }
    const double perCharacter = (box.xMax - box.xMin) / static_cast<double>(text.size());
    box.xMax = box.xMin + perCharacter * static_cast<double>(to);
    box.xMin += perCharacter * static_cast<double>(from);
    trimmed.push_back(box);
  }
  return trimmed;
}

class TextMatchExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built";
    }
    for (const char* program : {"pdftotext", "pdftoppm"}) {
      if (!testing::haveProgram(program)) {
        GTEST_SKIP() << program << " missing";
      }
    }
  }

  std::string tool() const { return quoted(testing::velkanoDevPath()); }

  // Exports `input` with the terms in `style`; answers the output (empty when none).
  std::filesystem::path exportTerms(const std::filesystem::path& input,
                                    const PageTerms& terms,
                                    const std::string& style,
                                    nlohmann::json& record) {
    const std::string name = "out" + std::to_string(++runs_);
    const std::filesystem::path out = dir.path() / (name + ".pdf");
    std::string marks;
    for (const auto& [page, list] : terms) {
      for (const std::string& term : list) {
        marks += " --term " + testing::shellQuoted(std::to_string(page) + ":" + term);
      }
    }
    const testing::CommandResult run = testing::runCommand(
        tool() + " export " + quoted(input) + " " + quoted(out) + marks + " --style " + style);
    EXPECT_EQ(run.exitStatus, 0) << input << " " << style << run.output;
    const std::filesystem::path recordPath = dir.path() / (name + ".record.json");
    if (std::filesystem::exists(recordPath)) {
      record = nlohmann::json::parse(testing::readFile(recordPath));
    }
    return std::filesystem::exists(out) ? out : std::filesystem::path();
  }

  // One export looked at page by page.
  void expectRemovedInPlace(const std::filesystem::path& input, const PageTerms& terms) {
    for (const std::string style : {"remove", "black_bar"}) {
      const std::string label = input.filename().string() + " " + style;
      nlohmann::json record;
      const std::filesystem::path out = exportTerms(input, terms, style, record);
      ASSERT_FALSE(out.empty()) << label;
      ASSERT_TRUE(record.is_object()) << label;
      EXPECT_EQ(record.at("outcome"), "pass") << label << record.dump();
      const nlohmann::json& diagnostics = record.at("diagnostics");
      EXPECT_EQ(diagnostics.at("pipeline"), "precision-combined") << label << record.dump();
      EXPECT_TRUE(!diagnostics.contains("rasterized_pages") ||
                  diagnostics.at("rasterized_pages") == "")
          << label << record.dump();

      const std::vector<std::string> pdfiumIn = PDFiumVerifier::pageTexts(input);
      const std::vector<std::string> pdfiumOut = PDFiumVerifier::pageTexts(out);
      ASSERT_EQ(pdfiumOut.size(), pdfiumIn.size()) << label;
      for (const auto& [page, list] : terms) {
        const std::string at = label + ", page " + std::to_string(page);
        const std::string popplerOut = testing::popplerPageText(out, page);
        const auto p = static_cast<std::size_t>(page);
        for (const std::string& term : list) {
          EXPECT_EQ(folded(popplerOut).find(folded(term)), std::string::npos)
              << term << " left for pdftotext: " << at << "\n"
              << popplerOut;
          EXPECT_EQ(folded(pdfiumOut[p]).find(folded(term)), std::string::npos)
              << term << " left for PDFium: " << at << "\n"
              << pdfiumOut[p];
        }
        expectOtherWordsKept(testing::popplerWords(input, page), testing::popplerWords(out, page),
                             list, at + " (pdftotext)");
        expectOtherWordsKept(wordsOf(pdfiumIn[p]), wordsOf(pdfiumOut[p]), list, at + " (PDFium)");

        if (style != "remove") {
          continue;  // the bars cover more than the words, by design
        }
        const testing::TermInkCheck ink = testing::checkTermInk(input, out, page, list);
        ASSERT_TRUE(ink.rendered) << at;
        EXPECT_FALSE(ink.boxes.empty()) << at;
        const testing::GrayImage before = testing::popplerGray(input, page, 150, false);
        const testing::GrayImage after = testing::popplerGray(out, page, 150, false);
        const testing::InkLeft left =
            testing::inkLeftInBoxes(before, after, trimmedToTerms(ink.boxes, list), 150);
        EXPECT_GT(left.edges, 0) << at;
        EXPECT_EQ(left.edgesLeft, 0) << at;
        EXPECT_EQ(testing::changedOutsideBoxes(before, after, ink.boxes, 150, 2, 0), 0) << at;
      }
    }
  }

  testing::TempDir dir;

 private:
  int runs_ = 0;
};

// pdfTeX sets words apart with TJ numbers ("[(Jonathan)-333(Hark)28(er.)]"), LibreOffice and
// ReportLab write each line in its own text object: the name on one line, the name wrapped
// across two lines (and two text objects), the hyphenated word and number.
TEST_F(TextMatchExport, ProducersWordGapsAndLinesInTheirOwnTextObjects) {
  const std::vector<std::string> page1 = {"Jonathan Harker", "Transylvania", "ACCT-4417-2291"};
  expectRemovedInPlace(fixture("pdftex.pdf"), {{1, page1}, {2, {"Jonathan Harker"}}});
  expectRemovedInPlace(fixture("libreoffice.pdf"), {{1, page1}, {2, {"Jonathan Harker"}}});
  expectRemovedInPlace(fixture("reportlab.pdf"), {{1, page1}});
}

// LibreOffice character spacing: the spaced heading, the spaced name and the lightly spaced
// line are all removed; the plain line stays.
TEST_F(TextMatchExport, LetterSpacedWordsOfLibreOffice) {
  expectRemovedInPlace(fixture("libreoffice_letterspaced.pdf"),
                       {{0, {"Transylvania", "Jonathan Harker"}}});
}

// Chromium's print of CSS letter-spacing (each glyph placed on its own, no space glyphs) and
// of two columns, with the name wrapped at the column's edge.
TEST_F(TextMatchExport, LetterSpacedHeadingAndColumnsOfChromium) {
  expectRemovedInPlace(fixture("chromium_columns.pdf"),
                       {{0, {"Transylvania", "Jonathan Harker", "SECRET", "ACCT-4417-2291"}}});
}

// Built pages: letter-spacing by Tc and by TJ numbers (wide enough for PDFium to read spaces,
// and narrower), a word split over two text objects on one line, and one split over two
// content streams.
TEST_F(TextMatchExport, BuiltLetterSpacingAndSplitWords) {
  testing::PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::string first =
      "BT /F1 18 Tf 72 720 Td 4 Tc (Transylvania) Tj 0 Tc ET\n"
      "BT /F1 12 Tf 72 690 Td [(Letters) -250 (from) -250 (T) -300 (r) -300 (a) -300 (n) -300 (s) "
      "-300 (y) -300 (l) -300 (v) -300 (a) -300 (n) -300 (i) -300 (a) -250 (came.)] TJ ET\n"
      "BT /F1 12 Tf 72 670 Td [(Small) -250 (steps) -250 (to) -250 (T) -60 (r) -60 (a) -60 (n) "
      "-60 (s) -60 (y) -60 (l) -60 (v) -60 (a) -60 (n) -60 (i) -60 (a) -250 (too.)] TJ ET\n"
      "q 0 0 0 rg BT /F1 12 Tf 72 640 Td (The SEC) Tj ET Q q 0 0 0 rg BT /F1 12 Tf 120.684 640 Td "
      "(RET plan was kept.) Tj ET Q\n"
      "BT /F1 12 Tf 72 610 Td (Top SEC) Tj";
  const std::string second =
      "(RET file stays.) Tj ET\nBT /F1 12 Tf 72 580 Td (Nothing else.) Tj ET";
  const int s1 = b.addStream("", first);
  const int s2 = b.addStream("", second);
  const int pages = b.reserve();
  const int page =
      b.add("<< /Type /Page /Parent " + testing::PdfBuilder::ref(pages) +
            " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
            testing::PdfBuilder::ref(font) + " >> >> /Contents [" + testing::PdfBuilder::ref(s1) +
            " " + testing::PdfBuilder::ref(s2) + "] >>");
  b.set(pages, "<< /Type /Pages /Kids [" + testing::PdfBuilder::ref(page) + "] /Count 1 >>");
  const std::filesystem::path input = dir.write(
      "built.pdf",
      b.build(b.add("<< /Type /Catalog /Pages " + testing::PdfBuilder::ref(pages) + " >>")));
  // What PDFium reads: the wide spacing as spaces, the word pieces as one word.
  const std::string text = PDFiumVerifier::pageTexts(input).at(0);
  EXPECT_NE(text.find("T r a n s y l v a n i a"), std::string::npos) << text;
  EXPECT_NE(text.find("The SECRET plan"), std::string::npos) << text;
  EXPECT_NE(text.find("Top SECRET file"), std::string::npos) << text;
  expectRemovedInPlace(input, {{0, {"Transylvania", "SECRET"}}});
}

// The near misses: a name drawn with no gap, two pieces of a word far apart on one line, and
// two words in two fonts drawn together. PDFium reads no term there, and neither does the
// editor: an export with those terms removes the one real occurrence and leaves the rest.
TEST_F(TextMatchExport, NearMissesKeepTheirText) {
  testing::PdfBuilder b;
  const int regular =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int bold = b.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Signed JonathanHarker today.) Tj ET\n"
      "BT /F1 12 Tf 72 680 Td (Left SEC) Tj ET BT /F1 12 Tf 300 680 Td (RET right) Tj ET\n"
      "BT /F1 12 Tf 72 660 Td (By Jonathan) Tj /F2 12 Tf (Harker) Tj /F1 12 Tf ( again.) Tj ET\n"
      "BT /F1 12 Tf 72 640 Td [(Real) -250 (Jonathan) -333 (Harker) -250 (here.)] TJ ET";
  const std::filesystem::path input = dir.write(
      "near.pdf", testing::simpleDocument(
                      {{content, "<< /Font << /F1 " + testing::PdfBuilder::ref(regular) + " /F2 " +
                                     testing::PdfBuilder::ref(bold) + " >> >>"}}));
  const std::string before = PDFiumVerifier::pageTexts(input).at(0);
  EXPECT_NE(before.find("JonathanHarker today"), std::string::npos) << before;
  EXPECT_NE(before.find("SEC RET"), std::string::npos) << before;
  EXPECT_NE(before.find("By JonathanHarker again"), std::string::npos) << before;
  EXPECT_NE(before.find("Real Jonathan Harker here"), std::string::npos) << before;

  nlohmann::json record;
  const std::filesystem::path out =
      exportTerms(input, {{0, {"Jonathan Harker", "SECRET"}}}, "remove", record);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(record.at("outcome"), "pass") << record.dump();
  EXPECT_EQ(record.at("diagnostics").at("pipeline"), "precision-combined") << record.dump();
  const std::string after = PDFiumVerifier::pageTexts(out).at(0);
  EXPECT_NE(after.find("Signed JonathanHarker today."), std::string::npos) << after;
  EXPECT_NE(after.find("Left SEC RET right"), std::string::npos) << after;
  EXPECT_NE(after.find("By JonathanHarker again."), std::string::npos) << after;
  EXPECT_EQ(after.find("Real Jonathan"), std::string::npos) << after;
  EXPECT_NE(after.find("here."), std::string::npos) << after;
  const std::string poppler = testing::popplerPageText(out, 0);
  for (const char* kept : {"JonathanHarker", "SEC", "RET", "again."}) {
    EXPECT_NE(poppler.find(kept), std::string::npos) << kept << "\n" << poppler;
  }
}

// The scanner and the hit counts find the letter-spaced heading, the spaced name and the
// lightly spaced line (which PDFium reads unspaced).
TEST_F(TextMatchExport, HitsCountLetterSpacedWords) {
  const testing::CommandResult hits =
      testing::runCommand(tool() + " hits " + quoted(fixture("libreoffice_letterspaced.pdf")) +
                          " Transylvania 'Jonathan Harker'");
  ASSERT_EQ(hits.exitStatus, 0) << hits.output;
  const nlohmann::json counts = nlohmann::json::parse(hits.output);
  EXPECT_EQ(counts.at("perTerm").at("Transylvania"), 2) << hits.output;
  EXPECT_EQ(counts.at("perTerm").at("Jonathan Harker"), 1) << hits.output;
}

}  // namespace
}  // namespace velkano
