// The editor reads word breaks where PDFium's page text has them: on pages of real producers
// (tests/fixtures/producers), every two words that PDFium shows side by side on a line are
// found by the editor as those words with a space between, and, where both are real words of
// three letters or more, never as one word glued together.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"

namespace velkano {
namespace {

std::vector<std::vector<std::string>> linesOfWords(const std::string& text) {
  std::vector<std::vector<std::string>> lines(1);
  std::string word;
  auto endWord = [&] {
    if (!word.empty()) {
      lines.back().push_back(word);
    }
    word.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      endWord();
      if (!lines.back().empty()) {
        lines.emplace_back();
      }
    } else if (c == ' ' || c == '\t') {
      endWord();
    } else {
      word.push_back(c);
    }
  }
  endWord();
  return lines;
}

bool plainWord(const std::string& word) {
  for (char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '-' || c == '\x02') {
      return false;  // PDFium's line-end hyphen marks, and anything else beyond ASCII
    }
  }
  return true;
}

std::size_t letters(const std::string& word) {
  std::size_t n = 0;
  for (char c : word) {
    n += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 1 : 0;
  }
  return n;
}

// Whether the editor finds `term` on the page (on copies of its streams).
bool editorFinds(const QPDFDocument& document, ObjectHandle page, const std::string& term) {
  std::vector<Bytes> streams;
  for (ObjectHandle stream : document.pageContentStreams(page)) {
    if (std::optional<Bytes> data = document.streamData(stream)) {
      streams.push_back(std::move(*data));
    }
  }
  FontScope fonts(document, document.get(page, "/Resources"));
  ContentEditor::FontSet matched;
  const std::vector<bool> changed = ContentEditor::editPageTerms(streams, {term}, fonts, matched);
  return std::find(changed.begin(), changed.end(), true) != changed.end();
}

TEST(ContentEditorAgreement, WordBreaksAreWherePDFiumReadsThem) {
  const std::filesystem::path folder = std::filesystem::path(VELKANO_TEST_FIXTURES) / "producers";
  for (const char* file : {"pdftex.pdf", "libreoffice.pdf", "reportlab.pdf", "cairo.pdf",
                           "ps2pdf.pdf", "libreoffice_letterspaced.pdf"}) {
    const std::filesystem::path path = folder / file;
    const std::vector<std::string> texts = PDFiumVerifier::pageTexts(path);
    ASSERT_FALSE(texts.empty()) << file;
    QPDFDocument document(path);
    int pairs = 0;
    for (std::size_t p = 0; p < texts.size(); ++p) {
      const OptHandle page = document.page(static_cast<std::int64_t>(p));
      ASSERT_TRUE(page) << file;
      for (const std::vector<std::string>& line : linesOfWords(texts[p])) {
        for (std::size_t w = 0; w + 1 < line.size(); ++w) {
          const std::string& left = line[w];
          const std::string& right = line[w + 1];
          if (!plainWord(left) || !plainWord(right)) {
            continue;
          }
          const std::string label =
              std::string(file) + " page " + std::to_string(p) + ": " + left + " | " + right;
          EXPECT_TRUE(editorFinds(document, *page, left + " " + right)) << label;
          const std::string glued = left + right;
          if (letters(left) >= 3 && letters(right) >= 3 &&
              texts[p].find(glued) == std::string::npos) {
            EXPECT_FALSE(editorFinds(document, *page, glued)) << label;
          }
          ++pairs;
        }
      }
    }
    EXPECT_GT(pairs, 10) << file;
  }
}

}  // namespace
}  // namespace velkano
