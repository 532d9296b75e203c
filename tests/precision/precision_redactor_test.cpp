#include "precision/precision_redactor.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

constexpr const char* helvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// `pages` pages that all draw one form (stored ASCIIHex-filtered) under the name Fm1.
// With `sharedResources` every page points at one /Resources object.
std::string sharedFormDocument(int pages, bool sharedResources = false) {
  PdfBuilder b;
  int font = b.add(helvetica);
  // "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET" in hexadecimal.
  std::string text = "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET";
  std::string hex;
  for (unsigned char c : text) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  int form = b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /ASCIIHexDecode "
      "/Resources << /Font << /F1 " +
          PdfBuilder::ref(font) + " >> >>",
      hex + ">");
  std::string resources = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Fm1 " +
                          PdfBuilder::ref(form) + " >> >>";
  if (sharedResources) {
    resources = PdfBuilder::ref(b.add(resources));
  }
  int pagesObj = b.reserve();
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    int content = b.addStream(
        "", "q /Fm1 Do Q BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                     " /MediaBox [0 0 612 792] /Resources " + resources + " /Contents " +
                     PdfBuilder::ref(content) + " >>");
    kids += PdfBuilder::ref(page) + " ";
  }
  b.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " >>"));
}

class PrecisionRedactorTest : public ::testing::Test {
 protected:
  QPDFDocument& open(const std::string& bytes) {
    doc = std::make_unique<QPDFDocument>(dir.write("in.pdf", bytes));
    return *doc;
  }
  ObjectHandle formOf(std::int64_t page) {
    return doc->pageFormXObjects(*doc->page(page)).at("Fm1");
  }
  ObjectID formID(std::int64_t page) { return doc->objectID(formOf(page)); }

  TempDir dir;
  std::unique_ptr<QPDFDocument> doc;
};

TEST_F(PrecisionRedactorTest, FormOfOnePageIsNotCopied) {
  QPDFDocument& d = open(sharedFormDocument(1));
  ObjectID before = formID(0);
  PrecisionRedactor::unshareForms(d, {0});
  EXPECT_EQ(formID(0), before);
}

TEST_F(PrecisionRedactorTest, ListedPageGetsAnUnfilteredCopyOthersKeepTheShared) {
  QPDFDocument& d = open(sharedFormDocument(3));
  ObjectID shared = formID(1);
  PrecisionRedactor::unshareForms(d, {0});
  EXPECT_NE(formID(0), shared);
  EXPECT_EQ(formID(1), shared);
  EXPECT_EQ(formID(2), shared);

  ObjectHandle copy = formOf(0);
  EXPECT_FALSE(d.hasKey(copy, "/Filter"));
  EXPECT_FALSE(d.hasKey(copy, "/DecodeParms"));
  EXPECT_EQ(d.name(*d.get(copy, "/Subtype")), "/Form");
  EXPECT_EQ(d.streamData(copy), "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET");
  // Own /Resources and /Font dictionaries, pointing at the same font object.
  ObjectHandle copyFonts = *d.get(*d.get(copy, "/Resources"), "/Font");
  ObjectHandle sharedFonts = *d.get(*d.get(formOf(1), "/Resources"), "/Font");
  d.removeKey(copyFonts, "/F1");
  EXPECT_TRUE(d.hasKey(sharedFonts, "/F1"));
}

TEST_F(PrecisionRedactorTest, EveryListedPageGetsItsOwnCopy) {
  QPDFDocument& d = open(sharedFormDocument(2));
  ObjectID shared = formID(0);
  PrecisionRedactor::unshareForms(d, {0, 1});
  EXPECT_NE(formID(0), shared);
  EXPECT_NE(formID(1), shared);
  EXPECT_NE(formID(0), formID(1));
}

TEST_F(PrecisionRedactorTest, SharedResourcesDictionaryIsNotRepointedForOtherPages) {
  QPDFDocument& d = open(sharedFormDocument(3, true));
  ObjectID shared = formID(1);
  PrecisionRedactor::unshareForms(d, {0});
  EXPECT_NE(formID(0), shared);
  EXPECT_EQ(formID(1), shared);
  EXPECT_EQ(formID(2), shared);
}

TEST_F(PrecisionRedactorTest, SharedContentStreamIsCopiedForTheListedPage) {
  PdfBuilder b;
  int font = b.add(helvetica);
  int content = b.addStream("", "BT /F1 12 Tf 72 700 Td (Same on both) Tj ET");
  int pagesObj = b.reserve();
  std::string page = "<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                     " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                     PdfBuilder::ref(font) + " >> >> /Contents ";
  int p1 = b.add(page + PdfBuilder::ref(content) + " >>");
  int p2 = b.add(page + "[" + PdfBuilder::ref(content) + "] >>");
  b.set(pagesObj, "<< /Type /Pages /Kids [" + PdfBuilder::ref(p1) + " " + PdfBuilder::ref(p2) +
                      "] /Count 2 >>");
  QPDFDocument& d =
      open(b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " >>")));
  ObjectID original = d.objectID(d.pageContentStreams(*d.page(0))[0]);
  PrecisionRedactor::unshareForms(d, {1});
  auto first = d.pageContentStreams(*d.page(0));
  auto second = d.pageContentStreams(*d.page(1));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(d.objectID(first[0]), original);
  EXPECT_NE(d.objectID(second[0]), original);
  EXPECT_EQ(d.streamData(second[0]), "BT /F1 12 Tf 72 700 Td (Same on both) Tj ET");
}

TEST_F(PrecisionRedactorTest, ResourceCategoriesOutsideTheKeptSetGo) {
  QPDFDocument& d = open(testing::simpleDocument(
      {{"", "<< /Font << >> /XObject << >> /Private << >> /ProcSet [/PDF] >>"}}));
  ObjectHandle resources = *d.get(*d.page(0), "/Resources");
  PrecisionRedactor::pruneResourceCategories(d, resources);
  EXPECT_EQ(d.keys(resources), (std::vector<std::string>{"/Font", "/ProcSet", "/XObject"}));
}

TEST_F(PrecisionRedactorTest, ObjectWalkSurvivesLongChainsAndCycles) {
  // 20000 dictionaries linked one to the next, the last pointing back to the first.
  PdfBuilder b;
  const int chain = 20000;
  int first = b.reserve();
  std::vector<int> numbers{first};
  for (int i = 1; i < chain; ++i) {
    numbers.push_back(b.reserve());
  }
  for (int i = 0; i < chain; ++i) {
    b.set(numbers[static_cast<std::size_t>(i)],
          "<< /JS (app.alert(1)) /Keep 1 /Next " +
              PdfBuilder::ref(numbers[static_cast<std::size_t>((i + 1) % chain)]) + " >>");
  }
  int pagesObj = b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " /Chain [ " +
                      PdfBuilder::ref(first) + " ] >>");
  QPDFDocument& d = open(b.build(catalog));
  std::unordered_set<ObjectID, ObjectIDHash> visited;
  PrecisionRedactor::scrubObject(d, *d.trailer(), visited);
  ObjectHandle node = *d.arrayItem(*d.get(*d.root(), "/Chain"), 0);
  for (int i = 0; i < chain; ++i) {
    ASSERT_FALSE(d.hasKey(node, "/JS")) << i;
    ASSERT_TRUE(d.hasKey(node, "/Keep"));
    node = *d.get(node, "/Next");
  }
}

}  // namespace
}  // namespace velkano
