#include "pdf/pdfium_shown_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pdf/pdfium_text_parts.h"
#include "pdf/pdfium_verifier.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::SimplePage;
using testing::TempDir;

// Page 0: a line of visible text. Page 1: the same under a crop box smaller than its media box.
std::string twoPages() {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Shown line) Tj ET";
  testing::PdfBuilder b;
  return testing::buildSimpleDocument(
      b, {SimplePage{content, "", "[0 0 612 792]", ""},
          SimplePage{content, "", "[0 0 612 792]", "/CropBox [50 50 400 500]"}});
}

// Whether the canvas holds a pixel that is not white.
bool inked(const RgbaCanvas& canvas) {
  const std::uint8_t* p = canvas.data();
  const std::uint8_t* end = p + canvas.rowBytes() * static_cast<std::size_t>(canvas.height());
  return std::any_of(p, end, [](std::uint8_t v) { return v < 0xF0; });
}

struct Drawn {
  PixelSize size;
  bool inkedBefore = false;
  bool inkedHidden = false;
};

// Each page drawn over the line, before and after its text is hidden.
std::vector<Drawn> drawPages(const std::filesystem::path& file) {
  std::vector<std::vector<PDFiumShownPageRequest>> groups;
  for (std::int64_t page = 0; page < 2; ++page) {
    groups.push_back({PDFiumShownPageRequest{0, page, Rect{0, 0, 612, 792}, 1, false, false}});
  }
  std::vector<Drawn> drawn;
  PDFiumShownPages::visitGroups({file}, groups,
                                [&](std::size_t, std::vector<PDFiumShownPage>& pages) {
                                  Drawn d;
                                  if (pages.size() == 1 && pages[0].loaded()) {
                                    const PixelWindow line{60, 60, 250, 50};
                                    RgbaCanvas canvas;
                                    d.size = pages[0].size();
                                    d.inkedBefore = pages[0].draw(line, canvas) && inked(canvas);
                                    pages[0].hideText();
                                    d.inkedHidden = pages[0].draw(line, canvas) && inked(canvas);
                                  }
                                  drawn.push_back(d);
                                });
  return drawn;
}

TEST(PDFiumShownPages, PagesKeptByAReadScopeAreLeftAsTheyWereLoaded) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  TempDir dir;
  const auto file = dir.write("pages.pdf", twoPages());
  const PDFiumReadScope scope;
  // Loads both pages into the scope, as a run's first reader does.
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  ASSERT_EQ(texts.size(), 2u);

  // Drawn twice, over the media box even where the page crops it: the second visit finds
  // the text shown again, not what the first one left behind.
  for (int visit = 0; visit < 2; ++visit) {
    const std::vector<Drawn> drawn = drawPages(file);
    ASSERT_EQ(drawn.size(), 2u);
    for (const Drawn& d : drawn) {
      EXPECT_EQ(d.size.width, 612) << visit;
      EXPECT_EQ(d.size.height, 792) << visit;
      EXPECT_TRUE(d.inkedBefore) << visit;
      EXPECT_FALSE(d.inkedHidden) << visit;
    }
  }
  // The text objects hidden for the draws paint again for the scope's other readers.
  EXPECT_TRUE(PDFiumTextParts::invisible(file, {0, 1}).empty());
  EXPECT_EQ(PDFiumVerifier::pageTexts(file), texts);
}

// Each page's characters as a visit gives them, with or without their ink; each page is
// drawn with its text hidden after, as the proof does.
std::vector<std::vector<PDFCharBox>> visitCharacters(const std::filesystem::path& file, bool ink) {
  std::vector<std::vector<PDFiumShownPageRequest>> groups;
  for (std::int64_t page = 0; page < 2; ++page) {
    groups.push_back({PDFiumShownPageRequest{0, page, Rect{0, 0, 612, 792}, 1, true, ink}});
  }
  std::vector<std::vector<PDFCharBox>> characters;
  PDFiumShownPages::visitGroups(
      {file}, groups, [&](std::size_t, std::vector<PDFiumShownPage>& pages) {
        characters.push_back(pages.empty() ? std::vector<PDFCharBox>{} : pages[0].charBoxes());
        if (!pages.empty()) {
          RgbaCanvas canvas;
          pages[0].hideText();
          pages[0].draw(PixelWindow{60, 60, 250, 50}, canvas);
        }
      });
  return characters;
}

TEST(PDFiumShownPages, PagesKeptByAReadScopeGiveTheCharactersOfAPageLoadedAgain) {
  if (!PDFiumVerifier::libraryError().empty()) {
    GTEST_SKIP() << PDFiumVerifier::libraryError();
  }
  TempDir dir;
  const auto file = dir.write("pages.pdf", twoPages());
  for (bool ink : {true, false}) {
    const std::vector<std::vector<PDFCharBox>> loaded = visitCharacters(file, ink);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].size(), std::string("Shown line").size());
    const PDFiumReadScope scope;
    PDFiumVerifier::pageTexts(file);
    // Read from the scope's text pages, twice: the first visit's hidden text changes nothing.
    EXPECT_EQ(visitCharacters(file, ink), loaded) << ink;
    EXPECT_EQ(visitCharacters(file, ink), loaded) << ink;
  }
}

}  // namespace
}  // namespace velkano
