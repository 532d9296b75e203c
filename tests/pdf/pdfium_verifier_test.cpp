/*
 * Reads generated PDFs through PDFiumVerifier and compares texts, character boxes, term rectangles
 * and page geometries with values worked out from the content streams and page dictionaries. The
 * whole-document readers serve as the reference for the page-by-page visitors, and Poppler's text
 * is a second opinion on the plain case. The later tests start the built velkano-dev program as a
 * child process and check its exit status, standard output and standard error. runDev finds the
 * tool and hands over to runProgram, which collects the output in files inside the test's
 * temporary folder.
 */
#include "pdf/pdfium_verifier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/executable_path.h"
#include "support/pdf_builder.h"

// Declared outside the namespace so that it names the C library's own variable; runProgram passes
// it on so that the child gets this process's environment.
extern char** environ;

namespace velkano {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of PDFPageGeometry. Inside the unnamed namespace below it would not be found, and failures would
// lose the readable JSON.
void PrintTo(const PDFPageGeometry& g, std::ostream* os) {
  *os << nlohmann::json(g).dump();
}

namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// The literal goes between the parentheses unescaped, so callers must pass valid PDF string
// syntax. "\\351" reaches the PDF as an octal escape, "\351" as the raw byte. The height is cut to
// a whole number.
std::string textShow(const std::string& literal, double y = 700) {
  return "BT /F1 12 Tf 72 " + std::to_string(static_cast<int>(y)) + " Td (" + literal + ") Tj ET";
}

// One page in Helvetica (WinAnsi) whose ToUnicode maps code 1 to U+0301, so that PDFium
// extracts "e" followed by a combining acute where the content shows "e\001".
std::string combiningMarkDocument(const std::string& literal) {
  PdfBuilder b;
  int cmap = b.addStream("",
                         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                         "/CMapName /Accents def\n"
                         "1 begincodespacerange <00> <FF> endcodespacerange\n"
                         "1 beginbfchar <01> <0301> endbfchar\n"
                         "endcmap CMapName currentdict /CMap defineresource pop end end");
  int font = b.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
      "/ToUnicode " +
      PdfBuilder::ref(cmap) + " >>");
  int content = b.addStream("", textShow(literal));
  // The page and the page tree refer to each other, so the page's number is reserved first and its
  // dictionary set once the tree's number is known.
  int page = b.reserve();
  int pages = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                  " >> >> /Contents " + PdfBuilder::ref(content) + " >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
  return b.build(catalog);
}

TEST(PDFiumVerifierTest, MissingFileGivesZeroAndEmptyResults) {
  TempDir dir;
  auto missing = dir.path() / "missing.pdf";
  // Failure to open is answered with zero or an empty container, not with an exception, so callers
  // have to treat an empty result as a possible failure.
  EXPECT_EQ(PDFiumVerifier::pageCount(missing), 0);
  EXPECT_TRUE(PDFiumVerifier::pageTexts(missing).empty());
  EXPECT_TRUE(PDFiumVerifier::charBoxes(missing).empty());
  EXPECT_TRUE(PDFiumVerifier::termRects(missing, 0, {"a"}).empty());
  EXPECT_TRUE(PDFiumVerifier::pageGeometries(missing).empty());
}

TEST(PDFiumVerifierTest, NotAPdfGivesZeroAndEmptyResults) {
  TempDir dir;
  auto junk = dir.write("junk.pdf", "this is not a pdf");
  EXPECT_EQ(PDFiumVerifier::pageCount(junk), 0);
  EXPECT_TRUE(PDFiumVerifier::pageTexts(junk).empty());
  EXPECT_TRUE(PDFiumVerifier::pageGeometries(junk).empty());
}

TEST(PDFiumVerifierTest, PageTextsAgreeWithPoppler) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"Hello World", "Second line here"}));
  EXPECT_EQ(PDFiumVerifier::pageCount(file), 1);
  std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  ASSERT_EQ(texts.size(), 1u);
  // Each line is looked for on its own because the line separator is PDFium's choice; the test for
  // terms across two lines shows it as "\r\n".
  EXPECT_NE(texts[0].find("Hello World"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Second line here"), std::string::npos) << texts[0];
  std::string poppler = testing::popplerText(file);
  EXPECT_NE(poppler.find("Hello World"), std::string::npos) << poppler;
  EXPECT_NE(poppler.find("Second line here"), std::string::npos) << poppler;
}

TEST(PDFiumVerifierTest, BlankPageKeepsItsPlace) {
  TempDir dir;
  auto file =
      dir.write("in.pdf", testing::simpleDocument({SimplePage{textShow("One")}, SimplePage{""},
                                                   SimplePage{textShow("Three")}}));
  EXPECT_EQ(PDFiumVerifier::pageCount(file), 3);
  std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "One");
  // The blank page gives an empty entry instead of being dropped, so an index into the result is
  // always the page index.
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], "Three");
  auto boxes = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(boxes.size(), 3u);
  // One box per character: three for "One", none for the blank page, five for "Three".
  EXPECT_EQ(boxes[0].size(), 3u);
  EXPECT_TRUE(boxes[1].empty());
  EXPECT_EQ(boxes[2].size(), 5u);
}

TEST(PDFiumVerifierTest, VisitPagesGivesWhatTheWholeDocumentReadsGive) {
  TempDir dir;
  auto file = dir.write(
      "in.pdf", testing::simpleDocument(
                    {SimplePage{textShow("First page")}, SimplePage{""},
                     SimplePage{textShow("Third, upper") + " " + textShow("and lower", 400)},
                     SimplePage{textShow("Fourth \351t\351")}, SimplePage{textShow("Fifth")}}));
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  const std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(texts.size(), 5u);
  ASSERT_EQ(boxes.size(), 5u);

  struct Visit {
    std::int64_t page;
    std::string text;
    std::vector<PDFCharBox> boxes;
  };
  // Copies what each call receives, so that the comparison can run after the visit is over.
  const auto visitAll = [](const std::filesystem::path& path,
                           const std::vector<std::int64_t>& pages) {
    std::vector<Visit> visits;
    PDFiumVerifier::visitPages(
        path, pages,
        [&](std::int64_t page, const std::string& text, const std::vector<PDFCharBox>& pageBoxes) {
          visits.push_back(Visit{page, text, pageBoxes});
        });
    return visits;
  };
  // Only the listed pages, in the order listed; pages outside the document are skipped.
  const std::vector<Visit> visits = visitAll(file, {-1, 0, 1, 2, 4, 3, 5, 99});
  // Of the eight pages asked for, -1, 5 and 99 lie outside the five-page document, which leaves 0,
  // 1, 2, 4 and 3.
  ASSERT_EQ(visits.size(), 5u);
  const std::vector<std::int64_t> expectedOrder = {0, 1, 2, 4, 3};
  for (std::size_t k = 0; k < visits.size(); ++k) {
    const auto page = static_cast<std::size_t>(expectedOrder[k]);
    EXPECT_EQ(visits[k].page, expectedOrder[k]);
    EXPECT_EQ(visits[k].text, texts[page]) << "page " << page;
    EXPECT_EQ(visits[k].boxes, boxes[page]) << "page " << page;
  }
  // Guards the comparison above against agreeing only because both sides were empty: page 2 has
  // text, page 1 is the blank one.
  EXPECT_FALSE(visits[2].boxes.empty());
  EXPECT_TRUE(visits[1].boxes.empty());

  EXPECT_TRUE(visitAll(file, {}).empty());
  EXPECT_TRUE(visitAll(dir.path() / "missing.pdf", {0}).empty());
  EXPECT_TRUE(visitAll(dir.write("junk.pdf", "not a pdf"), {0}).empty());
}

TEST(PDFiumVerifierTest, VisitAllPagesGivesEveryTextAndTheChosenPagesBoxes) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::simpleDocument({SimplePage{textShow("First page")},
                                                           SimplePage{textShow("Second")},
                                                           SimplePage{textShow("Third")}}));
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  const std::vector<std::vector<PDFCharBox>> boxes = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(texts.size(), 3u);
  std::vector<std::int64_t> order;
  // The list chooses the pages whose boxes are wanted and does not limit the visit. Page 7 does
  // not exist and has no effect, and the answer is the document's page count.
  const std::int64_t count = PDFiumVerifier::visitAllPages(
      file, {2, 7},
      [&](std::int64_t page, const std::string& text, const std::vector<PDFCharBox>& pageBoxes) {
        const auto p = static_cast<std::size_t>(page);
        order.push_back(page);
        EXPECT_EQ(text, texts[p]) << page;
        // Pages that are not in the list still bring their text, but with an empty box vector.
        EXPECT_EQ(pageBoxes, page == 2 ? boxes[p] : std::vector<PDFCharBox>{}) << page;
      });
  EXPECT_EQ(count, 3);
  EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2}));

  bool visited = false;
  const auto visit = [&](std::int64_t, const std::string&, const std::vector<PDFCharBox>&) {
    visited = true;
  };
  // Asking for the boxes of page 0 changes nothing when the document cannot be loaded: the count
  // is 0 and the visitor stays uncalled.
  EXPECT_EQ(PDFiumVerifier::visitAllPages(dir.write("junk.pdf", "not a pdf"), {0}, visit), 0);
  EXPECT_EQ(PDFiumVerifier::visitAllPages(dir.path() / "missing.pdf", {}, visit), 0);
  EXPECT_FALSE(visited);
}

TEST(PDFiumVerifierTest, CharBoxesCarryScalarBoxBaselineAndSize) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::simpleDocument({SimplePage{textShow("Hi\351")}}));
  auto pages = PDFiumVerifier::charBoxes(file);
  ASSERT_EQ(pages.size(), 1u);
  const auto& chars = pages[0];
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].text, "H");
  EXPECT_EQ(chars[1].text, "i");
  // The byte 351 (octal) is an accented e in the font's encoding, and the text comes back as
  // UTF-8, here two bytes for one character.
  EXPECT_EQ(chars[2].text, "\xc3\xa9");
  double previousRight = 0;
  for (const PDFCharBox& c : chars) {
    EXPECT_GE(c.box.x, 72 - 1);
    // The boxes run from left to right in text order, and each may start at most a hundredth of a
    // point before the previous one ends.
    EXPECT_GE(c.box.x, previousRight - 0.01);
    EXPECT_GT(c.box.width, 0);
    EXPECT_GT(c.box.height, 0);
    // The baseline and size come straight from textShow: Td places the line at 700 and Tf sets 12.
    // The box itself depends on the glyph's shape, so it gets only loose bounds.
    EXPECT_NEAR(c.baselineY, 700, 0.01);
    EXPECT_NEAR(c.fontSize, 12, 0.01);
    EXPECT_LE(c.box.y, 700.01);
    previousRight = c.box.x + c.box.width;
  }
}

TEST(PDFiumVerifierTest, TermRectsMatchWithoutOverlapAndCaseSensitively) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"aaa Hello hello"}));
  // The search goes on after the end of a match: in "aaa" the first two letters match and the
  // single "a" left over cannot, so the count is 1 and not 2.
  EXPECT_EQ(PDFiumVerifier::termRects(file, 0, {"aa"}).size(), 1u);
  EXPECT_EQ(PDFiumVerifier::termRects(file, 0, {"Hello"}).size(), 1u);
  EXPECT_EQ(PDFiumVerifier::termRects(file, 0, {"HELLO"}).size(), 0u);
  // Found inside both "Hello" and "hello", so a match need not start at a word boundary.
  EXPECT_EQ(PDFiumVerifier::termRects(file, 0, {"ello"}).size(), 2u);
  EXPECT_TRUE(PDFiumVerifier::termRects(file, 0, {""}).empty());
  EXPECT_TRUE(PDFiumVerifier::termRects(file, 0, {}).empty());
  EXPECT_TRUE(PDFiumVerifier::termRects(file, -1, {"aa"}).empty());
  EXPECT_TRUE(PDFiumVerifier::termRects(file, 1, {"aa"}).empty());
}

TEST(PDFiumVerifierTest, TermRectsFollowTermOrderAndCoverTheCharacters) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"left middle right"}));
  auto chars = PDFiumVerifier::charBoxes(file).at(0);
  // Rectangles come in the order of the terms, not of the page: "right" is asked for first and so
  // comes first, although it stands further to the right. The empty term leaves no placeholder.
  std::vector<Rect> rects = PDFiumVerifier::termRects(file, 0, {"right", "", "left"});
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_GT(rects[0].x, rects[1].x);
  // "left" is the first four characters.
  Rect lettersOfLeft = chars[0].box;
  // Joins the boxes of the four letters into one rectangle to compare with the one reported for
  // the whole term; the two are measured differently, hence the tolerance of one point.
  for (int i = 1; i < 4; ++i) {
    lettersOfLeft = lettersOfLeft.unionWith(chars[static_cast<std::size_t>(i)].box);
  }
  EXPECT_NEAR(rects[1].x, lettersOfLeft.x, 1.0);
  EXPECT_NEAR(rects[1].maxX(), lettersOfLeft.maxX(), 1.0);
  EXPECT_GE(rects[1].width, 0);
  EXPECT_GE(rects[1].height, 0);
}

TEST(PDFiumVerifierTest, TermAcrossTwoLinesGivesOneRectPerLine) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"first Hello", "World last"}));
  std::string text = PDFiumVerifier::pageTexts(file).at(0);
  // The term below must contain exactly the separator PDFium puts between lines, so that is
  // checked first; otherwise a missing match would be hard to explain.
  ASSERT_NE(text.find("Hello\r\nWorld"), std::string::npos) << text;
  std::vector<Rect> rects = PDFiumVerifier::termRects(file, 0, {"Hello\r\nWorld"});
  ASSERT_EQ(rects.size(), 2u);
  // One match gives two rectangles. Page coordinates grow upwards, so the first line has the
  // larger y.
  EXPECT_GT(rects[0].y, rects[1].y);
}

TEST(PDFiumVerifierTest, PrecomposedAndCombiningFormsMatchEachOther) {
  TempDir dir;
  // The doubled backslashes leave the escapes to the PDF parser: \351 is the accented letter as
  // one code, \001 the code that the font's ToUnicode map turns into U+0301.
  auto file = dir.write("in.pdf", combiningMarkDocument("caf\\351 cafe\\001 end"));
  std::string text = PDFiumVerifier::pageTexts(file).at(0);
  // Both spellings must really be in the extracted text, or the counts below would not show that
  // one form finds the other.
  ASSERT_NE(text.find("caf\xc3\xa9 cafe\xcc\x81"), std::string::npos) << text;
  // Precomposed term: finds both the precomposed word and the combining sequence.
  EXPECT_EQ(PDFiumVerifier::termRects(file, 0, {"caf\xc3\xa9"}).size(), 2u);
  // Decomposed term: the same two.
  EXPECT_EQ(PDFiumVerifier::termRects(file, 0, {"cafe\xcc\x81"}).size(), 2u);
  // "cafe" must not end inside "e" + U+0301, and does not match the accented letter.
  EXPECT_TRUE(PDFiumVerifier::termRects(file, 0, {"cafe"}).empty());
}

// Builds one page per entry of `kids`, each a fragment of a page dictionary. `parentExtra` goes
// into the /Pages node above them, which is where inherited entries come from. That node's number
// is reserved first because each page names it as its /Parent.
std::string pageTree(const std::string& parentExtra, const std::vector<std::string>& kids) {
  PdfBuilder b;
  int pages = b.reserve();
  std::string refs;
  for (const std::string& kid : kids) {
    int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " " + kid + " >>");
    refs += PdfBuilder::ref(page) + " ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + refs + "] /Count " + std::to_string(kids.size()) + " " +
                   parentExtra + " >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
  return b.build(catalog);
}

// A page's own entry hides the parent's even when it is unusable: the last page's media box holds
// a string, so it becomes all zeros rather than the inherited 300 x 400, and the crop box follows
// it.
TEST(PDFiumVerifierTest, PageGeometriesInheritAndFallBack) {
  TempDir dir;
  auto file = dir.write("in.pdf", pageTree("/MediaBox [0 0 300 400] /Rotate 90",
                                           {
                                               "",
                                               "/Rotate 450 /CropBox [10 10 200]",
                                               "/MediaBox [612 792 0 0 9] /CropBox [1 2 3 4] "
                                               "/Rotate 0",
                                               "/Rotate -90.7 /CropBox [0 0 /Big 5]",
                                               "/MediaBox [0 0 (x) 5] /Rotate /R",
                                           }));
  std::vector<PDFPageGeometry> g = PDFiumVerifier::pageGeometries(file);
  ASSERT_EQ(g.size(), 5u);
  std::vector<double> parentMedia{0, 0, 300, 400};
  // Nothing of its own: media box and rotation are inherited, and the missing crop box becomes the
  // media box.
  EXPECT_EQ(g[0], (PDFPageGeometry{parentMedia, parentMedia, 90}));
  // A crop box of three numbers is unusable and gives way to the media box. The rotation is
  // reported as written, not reduced to 90.
  EXPECT_EQ(g[1], (PDFPageGeometry{parentMedia, parentMedia, 450}));
  // Only the first four of the five numbers count, and the corners keep their written order
  // instead of being sorted.
  EXPECT_EQ(g[2], (PDFPageGeometry{{612, 792, 0, 0}, {1, 2, 3, 4}, 0}));
  // The fraction is cut off towards zero, so -90.7 becomes -90; a name among the crop numbers
  // makes that box unusable.
  EXPECT_EQ(g[3], (PDFPageGeometry{parentMedia, parentMedia, -90}));
  // The page's own /Rotate is a name: it hides the parent's value and counts as 0.
  EXPECT_EQ(g[4], (PDFPageGeometry{{0, 0, 0, 0}, {0, 0, 0, 0}, 0}));
}

TEST(PDFiumVerifierTest, PageWithoutMediaBoxAnywhere) {
  TempDir dir;
  auto file = dir.write("in.pdf", pageTree("", {""}));
  std::vector<PDFPageGeometry> g = PDFiumVerifier::pageGeometries(file);
  ASSERT_EQ(g.size(), 1u);
  // With no media box on the page or above it, both boxes are zeros and no default paper size is
  // put in their place.
  EXPECT_EQ(g[0], (PDFPageGeometry{{0, 0, 0, 0}, {0, 0, 0, 0}, 0}));
}

TEST(PDFiumVerifierTest, PageGeometryJsonUsesItsKeysAndRoundTrips) {
  PDFPageGeometry geometry{{0, 0, 612.5, 792}, {1, 2, 3, 4}, 270};
  nlohmann::json json = geometry;
  EXPECT_EQ(json, nlohmann::json::parse(
                      R"({"media": [0, 0, 612.5, 792], "crop": [1, 2, 3, 4], "rotate": 270})"));
  // The comparison above would also accept 270.0, because the JSON library compares numbers across
  // types, so the integer type is checked separately.
  EXPECT_TRUE(json["rotate"].is_number_integer());
  EXPECT_EQ(json.get<PDFPageGeometry>(), geometry);
  // "crop" is absent here: a missing key is an error and is not filled in with a default.
  EXPECT_THROW(nlohmann::json::parse(R"({"media": [], "rotate": 0})").get<PDFPageGeometry>(),
               nlohmann::json::exception);
}

TEST(PDFiumVerifierTest, CharBoxEqualityComparesAllFields) {
  PDFCharBox a{"a", Rect{1, 2, 3, 4}, 2, 12};
  PDFCharBox b = a;
  EXPECT_EQ(a, b);
  // From x = 4 back by 3 gives 1 to 4, and from y = 6 back by 4 gives 2 to 6, the same area as {1,
  // 2, 3, 4}.
  b.box = Rect{4, 6, -3, -4};  // the same rectangle, not standardised
  EXPECT_EQ(a, b);
  b.fontSize = 11;
  EXPECT_NE(a, b);
}

// Must differ from the exit statuses 0 to 255 and from -1, which runProgram answers when the child
// did not end by exiting.
constexpr int kNotStarted = -2;

// Runs a program without a shell (looked up on PATH when it has no "/"); answers its exit
// status, or kNotStarted, and fills `out` and `err` with what it wrote.
int runProgram(const TempDir& dir,
               const std::string& program,
               const std::vector<std::string>& args,
               std::string& out,
               std::string& err) {
  // The file names are fixed, so a second run in the same folder overwrites the first one's output
  // and two runs must not overlap there.
  std::filesystem::path outFile = dir.path() / "run.out";
  std::filesystem::path errFile = dir.path() / "run.err";
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers refer into the strings of `argv`, so that vector must not change again before the
  // child is started.
  for (std::string& a : argv) {
    pointers.push_back(a.data());
  }
  // The argument list handed to the new program has to end with a null pointer.
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error go to files rather than pipes, so the child cannot block on
  // a full pipe while this process waits for it.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. On this path, and on the -1 below, `out` and
  // `err` keep what they held before.
  if (spawned != 0) {
    return kNotStarted;
  }
  int status = 0;
  // Also true for a child ended by a signal, which has no exit status to report.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  // Read only after the wait, when the child has finished writing.
  out = testing::readFile(outFile);
  err = testing::readFile(errFile);
  return WEXITSTATUS(status);
}

// velkano-dev as built: <build>/tools/velkano-dev beside <build>/tests.
int runDev(const TempDir& dir,
           const std::vector<std::string>& args,
           std::string& out,
           std::string& err) {
  std::filesystem::path tool = testing::velkanoDevPath();
  return runProgram(dir, tool.lexically_normal().string(), args, out, err);
}

TEST(VelkanoDevTest, TextPrintsThePageTexts) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::simpleDocument({SimplePage{textShow("First page")},
                                                           SimplePage{textShow("Second page")}}));
  std::string out, err;
  ASSERT_EQ(runDev(dir, {"text", file.string()}, out, err), 0) << err;
  // The whole output is compared: pages are numbered from 0, and each text is followed by a line
  // break.
  EXPECT_EQ(out, "--- page 0 ---\nFirst page\n--- page 1 ---\nSecond page\n");
}

TEST(VelkanoDevTest, ErrorsGoToStderrWithStatusOne) {
  TempDir dir;
  std::string missing = (dir.path() / "missing.pdf").string();
  // Each command gets a file that does not exist. The last two also have arguments that do not
  // fit: a page that is no number for chars, and no term for rects.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"text", missing},
                                             {"info", missing},
                                             {"geometry", missing},
                                             {"sha256", missing},
                                             {"chars", missing, "x"},
                                             {"rects", missing, "0"}}) {
    std::string out, err;
    EXPECT_EQ(runDev(dir, args, out, err), 1) << args[0];
    // Nothing may reach standard output on failure, so a script reading it cannot take part of an
    // error for a result.
    EXPECT_EQ(out, "") << args[0];
    EXPECT_NE(err.find("velkano-dev: "), std::string::npos) << args[0];
  }
}

TEST(VelkanoDevTest, InfoReportsForbiddenExtractionOfOwnerPasswordFile) {
  TempDir dir;
  auto plain = dir.write("plain.pdf", testing::textDocument({"Secret"}));
  auto locked = dir.path() / "locked.pdf";
  std::string out, err;
  int made = runProgram(
      dir, "qpdf",
      {"--encrypt", "", "owner", "256", "--extract=n", "--", plain.string(), locked.string()}, out,
      err);
  // Skips only when qpdf could not be started; a qpdf that runs and fails is a test failure,
  // caught by the next check.
  if (made == kNotStarted) {
    GTEST_SKIP() << "the qpdf command-line tool is not installed";
  }
  ASSERT_EQ(made, 0) << err;
  ASSERT_EQ(runDev(dir, {"info", locked.string()}, out, err), 0) << err;
  EXPECT_NE(out.find("pages: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("encrypted: yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("extract allowed: no\n"), std::string::npos) << out;
  EXPECT_NE(out.find("repaired: no\n"), std::string::npos) << out;
  // PDFium still reads the owner-password file (the user password is empty).
  EXPECT_EQ(PDFiumVerifier::pageTexts(locked), std::vector<std::string>{"Secret"});
}

TEST(VelkanoDevTest, GeometryCharsRectsAndDigest) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"abc abc"}));
  std::string out, err;
  ASSERT_EQ(runDev(dir, {"geometry", file.string()}, out, err), 0) << err;
  // Compared as parsed JSON, so spacing and the order of the keys do not matter.
  EXPECT_EQ(nlohmann::json::parse(out),
            nlohmann::json::parse(R"([{"media":[0,0,612,792],"crop":[0,0,612,792],"rotate":0}])"));
  ASSERT_EQ(runDev(dir, {"chars", file.string(), "0"}, out, err), 0) << err;
  // Looks for a line that starts with "c" and a tab; the line break in front means it is not the
  // first line, and "c" is the third character of the text.
  EXPECT_NE(out.find("\nc\t"), std::string::npos) << out;
  ASSERT_EQ(runDev(dir, {"rects", file.string(), "0", "abc"}, out, err), 0) << err;
  // One line per rectangle, and "abc" occurs twice in "abc abc".
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  auto abc = dir.write("abc.txt", "abc");
  ASSERT_EQ(runDev(dir, {"sha256", abc.string()}, out, err), 0) << err;
  // This is the well-known SHA-256 test value for the three bytes "abc", so the file must be
  // written without a line break at its end. The first 64 characters are the digest in
  // hexadecimal; what follows is not compared.
  EXPECT_EQ(out.substr(0, 64), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace velkano
