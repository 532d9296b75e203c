#include "analysis/term_scanner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/pdfium_verifier.h"

namespace velkano {
namespace {

// One box per character of `text` (ASCII), on baseline `y`, starting at x = 0.
std::vector<PDFCharBox> line(std::string_view text, double y = 700) {
  std::vector<PDFCharBox> boxes;
  double x = 0;
  for (char c : text) {
    boxes.push_back(PDFCharBox{std::string(1, c), Rect{x, y - 2, 5, 10}, y, 10});
    x += 6;
  }
  return boxes;
}

std::vector<PDFCharBox> join(std::vector<PDFCharBox> a, const std::vector<PDFCharBox>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TermScanner, LimitsHitsPerPage) {
  std::string many;
  for (int i = 0; i < 45; ++i) {
    many += "key ";
  }
  std::vector<std::vector<PDFCharBox>> pages = {line(many), {}, line("nothing"), line("key key")};
  std::vector<TermHit> hits = TermScanner::scan("key", pages);
  ASSERT_EQ(hits.size(), 42u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(hits[i].pageIndex, 0);
  }
  EXPECT_EQ(hits[40].pageIndex, 3);
  EXPECT_EQ(hits[41].pageIndex, 3);
  EXPECT_EQ(hits[41].context, "key key");
  EXPECT_EQ(hits[0].term, "key");
  EXPECT_EQ(hits[0].boxes.size(), 1u);

  EXPECT_EQ(TermScanner::scan("key", pages, 0).size(), 0u);
  EXPECT_EQ(TermScanner::scan("key", pages, 1).size(), 2u);
  EXPECT_TRUE(TermScanner::scan("", pages).empty());
  EXPECT_TRUE(TermScanner::scan("key", {}).empty());
}

TEST(TermScanner, ContextWindow) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += static_cast<char>('a' + (i % 26));
  }
  text.replace(50, 4, "WXYZ");
  text.replace(5, 4, "PQRS");
  text.replace(93, 4, "MNOP");  // ends 3 units before the end
  std::vector<TermHit> middle = TermScanner::scan("WXYZ", {line(text)});
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].context, text.substr(30, 44));
  std::vector<TermHit> early = TermScanner::scan("PQRS", {line(text)});
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].context, text.substr(0, 29));
  std::vector<TermHit> late = TermScanner::scan("MNOP", {line(text)});
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].context, text.substr(73));
}

TEST(TermScanner, LineBreaksBecomeSpacesAndTwoLinesGiveTwoBoxes) {
  std::vector<PDFCharBox> page = join(line("first sec"), line("\r\nret line", 680));
  std::vector<TermHit> hits = TermScanner::scan("sec", {page});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].context, "first sec  ret line");
  EXPECT_EQ(hits[0].boxes.size(), 1u);
  // The "\r\n" boxes are blank and not counted: one rectangle per text line.
  std::vector<TermHit> across = TermScanner::scan("sec\r\nret", {page});
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0].boxes.size(), 2u);
}

// Names and words that the producer wrapped: a term's space matches the line break, a word
// hyphenated at the line end (PDFium marks the hyphen U+0002 in its character codes and drops
// the break) matches with or without the hyphen; each hit has a box on each line.
TEST(TermScanner, WrappedTermsAreOneHitWithABoxPerLine) {
  std::vector<PDFCharBox> page = join(line("from London was Jonathan"), line("\r\nHarker, a", 680));
  std::vector<TermHit> hits = TermScanner::scan("Jonathan Harker", {page});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].context, "from London was Jonathan  Harker, a");
  EXPECT_EQ(hits[0].boxes.size(), 2u);

  std::vector<PDFCharBox> hyphenated = join(line("sent to Transyl\x02"), line("vania to", 680));
  for (const char* term : {"Transylvania", "Transyl-vania"}) {
    std::vector<TermHit> found = TermScanner::scan(term, {hyphenated});
    ASSERT_EQ(found.size(), 1u) << term;
    EXPECT_EQ(found[0].context, "sent to Transyl-vania to") << term;
    EXPECT_EQ(found[0].boxes.size(), 2u) << term;
  }
  EXPECT_TRUE(TermScanner::scan("Jonathan Harker", {line("JonathanHarker")}).empty());
}

TEST(TermScanner, BlankBoxesStillGiveAHit) {
  std::vector<PDFCharBox> page = line("ab");
  for (PDFCharBox& box : page) {
    box.box = Rect{0, 0, 0.01, 0.01};
  }
  std::vector<TermHit> hits = TermScanner::scan("ab", {page});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].boxes.empty());
}

TEST(TermScanner, EveryHitIsNew) {
  std::vector<std::vector<PDFCharBox>> pages = {line("same same")};
  std::vector<TermHit> a = TermScanner::scan("same", pages);
  std::vector<TermHit> b = TermScanner::scan("same", pages);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NE(a[0], b[0]);
  EXPECT_NE(a[0].id, a[1].id);
  TermHit copy = a[0];
  EXPECT_EQ(copy, a[0]);
}

TEST(TermScanner, HalfOfASurrogatePairIsDropped) {
  // 19 letters, then U+1F600 (two units), then the term: the window starts inside the pair.
  std::vector<PDFCharBox> page = line("abcdefghijklmnopqrs");
  page.push_back(PDFCharBox{"\U0001F600", Rect{200, 698, 5, 10}, 700, 10});
  std::vector<PDFCharBox> tail = line("term");
  page.insert(page.end(), tail.begin(), tail.end());
  std::vector<TermHit> hits = TermScanner::scan("term", {page});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].context, "bcdefghijklmnopqrs\U0001F600term");
}

// A letter-spaced heading and name of a LibreOffice page (tests/fixtures/producers), as
// PDFium reads them ("Tr a n s y l v a n i a"): each is a hit whose box runs over its letters
// on its line; the lightly spaced line, which PDFium reads unspaced, is the second.
TEST(TermScanner, LetterSpacedWordsOfARealPage) {
  const std::filesystem::path file =
      std::filesystem::path(VELKANO_TEST_FIXTURES) / "producers" / "libreoffice_letterspaced.pdf";
  const std::vector<std::vector<PDFCharBox>> pages = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<TermHit> place = TermScanner::scan("Transylvania", pages);
  ASSERT_EQ(place.size(), 2u);
  ASSERT_EQ(place[0].boxes.size(), 1u);
  // The heading: 18 pt glyphs from x 71 to about 227 (pdftotext -bbox of its letters).
  EXPECT_NEAR(place[0].boxes[0].minX(), 71, 1.5);
  EXPECT_NEAR(place[0].boxes[0].maxX(), 227, 1.5);
  EXPECT_NE(place[0].context.find("Tr a n s y l v a n i a"), std::string::npos) << place[0].context;
  EXPECT_NE(place[1].context.find("from Transylvania came"), std::string::npos) << place[1].context;
  const std::vector<TermHit> name = TermScanner::scan("Jonathan Harker", pages);
  ASSERT_EQ(name.size(), 1u);
  EXPECT_EQ(name[0].boxes.size(), 1u);
  EXPECT_TRUE(TermScanner::scan("Transylvanian", pages).empty());
}

}  // namespace
}  // namespace velkano
