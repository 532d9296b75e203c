/*
 * Builds small PDFs in memory and checks how page resources, forms and fonts are unshared, pruned
 * and scrubbed, then how a term is erased from the written file. The first two fixtures call
 * PrecisionRedactor directly on a document opened from a temporary directory and inspect the live
 * object graph. The last fixture runs the velkano-dev binary on a file and judges its output with
 * poppler, qpdf and pixel comparison. Builders make the sharing explicit, because most checks ask
 * whether an edit for one page leaks into another that uses the same object.
 */
#include "precision/precision_redactor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/pdfium_verifier.h"
#include "poppler_render.h"
#include "precision/page_overlay.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

// The WinAnsi encoding keeps ASCII text readable in the content streams, so tests can compare and
// search plain strings.
constexpr const char* helvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// `pages` pages that all draw one form (stored ASCIIHex-filtered) under the name Fm1.
// With `sharedResources` every page points at one /Resources object; with `onPageTree` the
// pages have none and inherit those of the /Pages node.
std::string sharedFormDocument(int pages, bool sharedResources = false, bool onPageTree = false) {
  // The sharing lives in object numbers: the form is added once, and whatever dictionary names Fm1
  // refers to that single number.
  PdfBuilder b;
  int font = b.add(helvetica);
  // "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET" in hexadecimal.
  std::string text = "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET";
  std::string hex;
  // Each byte becomes two digits, high half first: 'B' is 0x42 and gives "42". The loop variable
  // is unsigned because a negative char shifted right would index before the start of the digit
  // table.
  for (unsigned char c : text) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // The ">" added to the data is the end marker of ASCIIHexDecode. The form has its own
  // /Resources, so its font does not depend on the page that draws it.
  int form = b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /ASCIIHexDecode "
      "/Resources << /Font << /F1 " +
          PdfBuilder::ref(font) + " >> >>",
      hex + ">");
  std::string resources = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Fm1 " +
                          PdfBuilder::ref(form) + " >> >>";
  // Without the flag the dictionary text is pasted into its user, so pages have separate
  // dictionaries that still name the same form. With it, the text is replaced by a reference and
  // the dictionary itself is shared too.
  if (sharedResources) {
    resources = PdfBuilder::ref(b.add(resources));
  }
  // Pages name their parent and the parent lists its pages, so the parent's number has to exist
  // before its body can be written. The body is set after the loop, once the kids are known.
  int pagesObj = b.reserve();
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    // The page draws the form and then a line of its own, "Page 1" for index 0, so pages differ in
    // content while sharing the form.
    int content = b.addStream(
        "", "q /Fm1 Do Q BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                     " /MediaBox [0 0 612 792]" + (onPageTree ? "" : " /Resources " + resources) +
                     " /Contents " + PdfBuilder::ref(content) + " >>");
    kids += PdfBuilder::ref(page) + " ";
  }
  b.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      (onPageTree ? " /Resources " + resources : "") + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " >>"));
}

// Holds one open document at a time. Calling open again destroys the previous document, so
// references and handles taken from it must not be used afterwards.
class PrecisionRedactorTest : public ::testing::Test {
 protected:
  QPDFDocument& open(const std::string& bytes) {
    doc = std::make_unique<QPDFDocument>(dir.write("in.pdf", bytes));
    return *doc;
  }
  // Looks the resources up through inheritance, so the same helper works for a page with its own
  // dictionary and for one that relies on the page tree. The at call throws if Fm1 is not there,
  // which fails the test.
  ObjectHandle formOf(std::int64_t page) {
    return doc->formXObjects(doc->getInherited(*doc->page(page), "/Resources")).at("Fm1");
  }
  // Identity is compared by object ID: equal IDs on two pages mean one shared form, different IDs
  // mean a copy was made.
  ObjectID formID(std::int64_t page) { return doc->objectID(formOf(page)); }

  // Members are destroyed in reverse order, so the document is released before the directory that
  // holds its file.
  TempDir dir;
  std::unique_ptr<QPDFDocument> doc;
};

// A form drawn by a single page has no other user to protect, so its ID must survive unchanged.
TEST_F(PrecisionRedactorTest, FormOfOnePageIsNotCopied) {
  QPDFDocument& d = open(sharedFormDocument(1));
  ObjectID before = formID(0);
  PrecisionRedactor::unshareForms(d, {0});
  EXPECT_EQ(formID(0), before);
}

TEST_F(PrecisionRedactorTest, ListedPageGetsAnUnfilteredCopyOthersKeepTheShared) {
  QPDFDocument& d = open(sharedFormDocument(3));
  // The reference ID comes from page 1, which is not listed, so it stands for the original both
  // before and after the call.
  ObjectID shared = formID(1);
  PrecisionRedactor::unshareForms(d, {0});
  EXPECT_NE(formID(0), shared);
  EXPECT_EQ(formID(1), shared);
  EXPECT_EQ(formID(2), shared);

  // The copy holds the decoded operators. A /Filter left on it would make a reader decode that
  // plain text as hexadecimal.
  ObjectHandle copy = formOf(0);
  EXPECT_FALSE(d.hasKey(copy, "/Filter"));
  EXPECT_FALSE(d.hasKey(copy, "/DecodeParms"));
  EXPECT_EQ(d.name(*d.get(copy, "/Subtype")), "/Form");
  EXPECT_EQ(d.streamData(copy), "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET");
  // Own /Resources and /Font dictionaries, pointing at the same font object.
  ObjectHandle copyFonts = *d.get(*d.get(copy, "/Resources"), "/Font");
  // Deleting the font from the copy's dictionary and finding it still in the original shows that
  // the two dictionaries are distinct. Comparing contents alone would not reveal a shared one.
  ObjectHandle sharedFonts = *d.get(*d.get(formOf(1), "/Resources"), "/Font");
  d.removeKey(copyFonts, "/F1");
  EXPECT_TRUE(d.hasKey(sharedFonts, "/F1"));
}

// With both users listed, neither may stay on the original, and the two copies must differ from
// each other, or an edit to page 0 would still show on page 1.
TEST_F(PrecisionRedactorTest, EveryListedPageGetsItsOwnCopy) {
  QPDFDocument& d = open(sharedFormDocument(2));
  ObjectID shared = formID(0);
  PrecisionRedactor::unshareForms(d, {0, 1});
  EXPECT_NE(formID(0), shared);
  EXPECT_NE(formID(1), shared);
  EXPECT_NE(formID(0), formID(1));
}

// Here Fm1 is looked up in one dictionary object for all three pages. Writing the new form
// reference into that object would move pages 1 and 2 along with page 0, so page 0 needs a
// dictionary of its own first.
TEST_F(PrecisionRedactorTest, SharedResourcesDictionaryIsNotRepointedForOtherPages) {
  QPDFDocument& d = open(sharedFormDocument(3, true));
  ObjectID shared = formID(1);
  PrecisionRedactor::unshareForms(d, {0});
  EXPECT_NE(formID(0), shared);
  EXPECT_EQ(formID(1), shared);
  EXPECT_EQ(formID(2), shared);
}

// Groff's layout: the form is named by the page tree's resources, which every page inherits.
TEST_F(PrecisionRedactorTest, PageInheritingItsResourcesGetsItsOwnAndItsOwnFormCopy) {
  QPDFDocument& d = open(sharedFormDocument(3, false, true));
  ObjectID shared = formID(1);
  // Fetched through page 1 before the call, so it is the tree's own font dictionary, kept for the
  // aliasing check at the end.
  ObjectHandle treeFonts = *d.get(*d.getInherited(*d.page(1), "/Resources"), "/Font");
  PrecisionRedactor::unshareForms(d, {0});
  // Asserted rather than expected, because the last steps dereference this page's own /Resources.
  ASSERT_TRUE(d.hasKey(*d.page(0), "/Resources"));
  EXPECT_NE(formID(0), shared);
  EXPECT_EQ(d.streamData(formOf(0)), "BT /F1 12 Tf 72 600 Td (Shared form text) Tj ET");
  // The other pages still inherit the tree's dictionary and its form.
  EXPECT_FALSE(d.hasKey(*d.page(1), "/Resources"));
  EXPECT_EQ(formID(1), shared);
  // Page 1's fonts came from the tree, so a deletion through page 0 that reached treeFonts would
  // have hit pages that still inherit it.
  EXPECT_EQ(formID(2), shared);
  // The page's category dictionaries are its own.
  d.removeKey(*d.get(*d.get(*d.page(0), "/Resources"), "/Font"), "/F1");
  EXPECT_TRUE(d.hasKey(treeFonts, "/F1"));
}

TEST_F(PrecisionRedactorTest, SharedContentStreamIsCopiedForTheListedPage) {
  PdfBuilder b;
  int font = b.add(helvetica);
  int content = b.addStream("", "BT /F1 12 Tf 72 700 Td (Same on both) Tj ET");
  int pagesObj = b.reserve();
  // The text stops right after /Contents, so the two pages can finish it differently: the first
  // with a plain reference, the second with a one-element array. Both forms name the same stream
  // and must be recognised as sharing it.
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
  // The streams are read again after the call, since the copy shows up as a new reference in page
  // 1's /Contents. Page 0 was not listed and must keep the original.
  auto first = d.pageContentStreams(*d.page(0));
  auto second = d.pageContentStreams(*d.page(1));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(d.objectID(first[0]), original);
  EXPECT_NE(d.objectID(second[0]), original);
  EXPECT_EQ(d.streamData(second[0]), "BT /F1 12 Tf 72 700 Td (Same on both) Tj ET");
}

// /Private is the one category here that must go. The expected keys are in sorted order, not in
// the order the dictionary was written.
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
  // All numbers are reserved before any body is set, because each dictionary names its successor.
  // The modulo closes the ring: index 19999 points to (19999 + 1) % 20000 = 0.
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
  // The ring hangs off the catalog through an array, so the walk has to pass from trailer to
  // dictionary to array to reach it.
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " /Chain [ " +
                      PdfBuilder::ref(first) + " ] >>");
  QPDFDocument& d = open(b.build(catalog));
  // The visited set is what ends a walk over a ring. A walk that recursed once per link would need
  // about 20000 nested calls here.
  std::unordered_set<ObjectID, ObjectIDHash> visited;
  PrecisionRedactor::scrubObject(d, *d.trailer(), visited);
  ObjectHandle node = *d.arrayItem(*d.get(*d.root(), "/Chain"), 0);
  // Follows /Next once per node, which covers the whole ring and ends back at the first. Asserting
  // stops at the first bad node instead of reporting thousands, and /Keep shows that the rest of
  // the dictionary was left.
  for (int i = 0; i < chain; ++i) {
    ASSERT_FALSE(d.hasKey(node, "/JS")) << i;
    ASSERT_TRUE(d.hasKey(node, "/Keep"));
    node = *d.get(node, "/Next");
  }
}

}  // namespace
}  // namespace velkano

namespace velkano {
namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own while reusing
// open and its document.
class PrecisionRedactorStreamTest : public PrecisionRedactorTest {};

std::vector<ObjectHandle> pageStreams(QPDFDocument& d, std::int64_t page) {
  return d.pageContentStreams(*d.page(page));
}

// A name counts when it stands directly before the size. "12 Tf" has no name, "3 /F4 Tf" has it in
// the size's place, and a bare "Tf" has no operands, so F4 is absent. "/A#20B" is a name with an
// escaped space and comes back as "A B", without the slash.
TEST_F(PrecisionRedactorStreamTest, SelectedFontNamesNeedANameBeforeTheSize) {
  QPDFDocument& d = open(
      testing::simpleDocument({{"BT /F1 12 Tf (a) Tj /F2 9 Tf 12 Tf 3 /F4 Tf Tf /A#20B 5 Tf ET"}}));
  EXPECT_EQ(PrecisionRedactor::selectedFontNames(d, pageStreams(d, 0)),
            (std::set<std::string>{"A B", "F1", "F2"}));
}

TEST_F(PrecisionRedactorStreamTest, UnselectedFontsArePrunedAndAnEmptyDictionaryGoes) {
  // All three names point to the same object, so pruning has to go by the name a stream selects
  // and not by the font behind it.
  std::string fonts = "<< /F1 1 0 R /F2 1 0 R /F3 1 0 R >>";
  QPDFDocument& d = open(testing::simpleDocument(
      {{"BT /F1 12 Tf (a) Tj /F2 9 Tf (b) Tj ET", "<< /Font " + fonts + " >>"},
       {"0 0 m 1 1 l S", "<< /Font " + fonts + " >>"}}));
  ObjectHandle first = *d.get(*d.page(0), "/Resources");
  PrecisionRedactor::pruneUnusedFonts(d, first, pageStreams(d, 0));
  EXPECT_EQ(d.keys(*d.get(first, "/Font")), (std::vector<std::string>{"/F1", "/F2"}));
  // This page only strokes a line and selects no font. All three entries go, and the emptied /Font
  // entry goes with them.
  ObjectHandle second = *d.get(*d.page(1), "/Resources");
  PrecisionRedactor::pruneUnusedFonts(d, second, pageStreams(d, 1));
  EXPECT_FALSE(d.hasKey(second, "/Font"));
  PrecisionRedactor::pruneUnusedFonts(d, std::nullopt, {});  // nothing to do
}

// A form without /Resources draws with those of the stream that names it: the page's, or
// those of a form that has its own. Either dictionary keeps the font such a form selects.
TEST_F(PrecisionRedactorStreamTest, FormsWithoutResourcesKeepTheFontsTheySelect) {
  PdfBuilder b;
  // Three names for three separate font objects. F3 is selected by no stream in this document, so
  // it is the one that should disappear from both dictionaries.
  const std::string fonts = "/Font << /F1 " + PdfBuilder::ref(b.add(helvetica)) + " /F2 " +
                            PdfBuilder::ref(b.add(helvetica)) + " /F3 " +
                            PdfBuilder::ref(b.add(helvetica)) + " >>";
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
  // F2 is never selected by the page's own content, so the page keeps it just because this form,
  // which has no /Resources, draws with the page's fonts.
  int bare = b.addStream(form, "BT /F2 12 Tf (in a form) Tj ET");
  int inner = b.addStream(form, "BT /F2 12 Tf (in a form in a form) Tj ET");
  // The inner form is named in the outer form's /Resources and has none itself, so its F2 is
  // looked up in the outer form's fonts.
  int outer = b.addStream(
      form + " /Resources << " + fonts + " /XObject << /In " + PdfBuilder::ref(inner) + " >> >>",
      "BT /F1 12 Tf (outer) Tj ET /In Do");
  QPDFDocument& d = open(testing::buildSimpleDocument(
      b, {{"BT /F1 12 Tf (page) Tj ET /Bare Do /Outer Do",
           "<< " + fonts + " /XObject << /Bare " + PdfBuilder::ref(bare) + " /Outer " +
               PdfBuilder::ref(outer) + " >> >>"}}));
  ObjectHandle resources = *d.get(*d.page(0), "/Resources");
  // F1 is kept for the page's text and F2 for the bare form. Looking at the page stream alone
  // would drop F2 and break the form.
  PrecisionRedactor::pruneUnusedFonts(d, resources, pageStreams(d, 0));
  EXPECT_EQ(d.keys(*d.get(resources, "/Font")), (std::vector<std::string>{"/F1", "/F2"}));
  ObjectHandle outerForm = d.pageFormXObjects(*d.page(0)).at("Outer");
  ObjectHandle outerResources = *d.get(outerForm, "/Resources");
  // Here the outer form is the starting stream. It selects F1 itself, and F2 is found by following
  // /In to the inner form.
  PrecisionRedactor::pruneUnusedFonts(d, outerResources, {outerForm});
  EXPECT_EQ(d.keys(*d.get(outerResources, "/Font")), (std::vector<std::string>{"/F1", "/F2"}));
}

// One /Font dictionary object for every page, as some generators write it.
std::string sharedFontDictionaryDocument(bool sharedResources) {
  PdfBuilder b;
  int f1 = b.add(helvetica);
  int f2 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  int fonts = b.add("<< /F1 " + PdfBuilder::ref(f1) + " /F2 " + PdfBuilder::ref(f2) + " >>");
  std::string resources = "<< /Font " + PdfBuilder::ref(fonts) + " >>";
  // Adds a second level of sharing: the pages then have the /Resources object in common, not just
  // the /Font object inside it.
  if (sharedResources) {
    resources = PdfBuilder::ref(b.add(resources));
  }
  int pagesObj = b.reserve();
  std::string kids;
  const char* contents[] = {"BT /F1 12 Tf 72 700 Td (Only F1 here) Tj ET",
                            "BT /F2 12 Tf 72 700 Td (Only F2 here) Tj ET"};
  for (const char* content : contents) {
    int c = b.addStream("", content);
    kids += PdfBuilder::ref(b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                                  " /MediaBox [0 0 612 792] /Resources " + resources +
                                  " /Contents " + PdfBuilder::ref(c) + " >>")) +
            " ";
  }
  b.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " >>"));
}

TEST_F(PrecisionRedactorStreamTest, SharedFontDictionaryKeepsWhatOtherPagesShow) {
  // In both layouts page 0 selects just F1, while page 1 needs F2 from the same dictionary object.
  // Pruning that object in place would take page 1's font away.
  for (bool sharedResources : {false, true}) {
    SCOPED_TRACE(sharedResources ? "shared /Resources" : "shared /Font");
    QPDFDocument& d = open(sharedFontDictionaryDocument(sharedResources));
    ObjectHandle resources = *d.get(*d.page(0), "/Resources");
    PrecisionRedactor::pruneUnusedFonts(d, resources, pageStreams(d, 0));
    ObjectHandle otherFonts = *d.get(*d.get(*d.page(1), "/Resources"), "/Font");
    EXPECT_TRUE(d.hasKey(otherFonts, "/F2"));
    if (!sharedResources) {
      // The edited page gets a pruned dictionary of its own.
      EXPECT_EQ(d.keys(*d.get(resources, "/Font")), (std::vector<std::string>{"/F1"}));
    }
    // Writes the document and lets poppler read page 1's text, which checks that the font is still
    // usable after saving and not just present in memory.
    d.write(dir.path() / "out.pdf");
    std::string text = testing::popplerText(dir.path() / "out.pdf");
    EXPECT_NE(text.find("Only F2 here"), std::string::npos) << text;
  }
}

TEST_F(PrecisionRedactorStreamTest, ScrubRemovesContainersAndKeepsOnlyWhatTheFlagKeeps) {
  PdfBuilder b;
  int font = b.add(helvetica);
  // One script object is reached from the annotation, the page's /AA, /OpenAction and the name
  // tree. When annotations are kept, the link still refers to it, so /JS has to be removed from
  // the object itself.
  int js = b.add("<< /S /JavaScript /JS (app.alert(1)) >>");
  // Referenced from both the catalog and the /Info dictionary. When /Info is kept, its own
  // /Metadata entry must still go.
  int xmp = b.addStream("/Type /Metadata /Subtype /XML", "<x:xmpmeta/>");
  int thumb = b.addStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "A");
  // "Layer" sits inside optional content marked /OC and must vanish in both modes, while "Visible"
  // comes after EMC and must stay.
  int content = b.addStream("",
                            "/OC /L1 BDC BT /F1 12 Tf 72 700 Td (Layer) Tj ET EMC "
                            "BT /F1 12 Tf 72 680 Td (Visible) Tj ET");
  int pagesObj = b.reserve();
  int annot =
      b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A " + PdfBuilder::ref(js) + " >>");
  int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                   " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                   " >> /Private << >> >> /Contents " + PdfBuilder::ref(content) + " /Annots [" +
                   PdfBuilder::ref(annot) + "] /Thumb " + PdfBuilder::ref(thumb) + " /AA << /O " +
                   PdfBuilder::ref(js) + " >> /PieceInfo << >> >>");
  b.set(pagesObj, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  int outline = b.add("<< /Type /Outlines /Count 0 >>");
  int info = b.add("<< /Title (Secret title) /Metadata " + PdfBuilder::ref(xmp) + " >>");
  int catalog = b.add(
      "<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " /Metadata " +
      PdfBuilder::ref(xmp) + " /OpenAction " + PdfBuilder::ref(js) + " /Outlines " +
      PdfBuilder::ref(outline) + " /Names << /JavaScript << /Names [(a) " + PdfBuilder::ref(js) +
      "] >> >> /AcroForm << /Fields [] /XFA (x) >> /OCProperties << /OCGs [] >> /MarkInfo << "
      "/Marked true >> /StructTreeRoot << >> /PieceInfo << >> /Collection << >> /AF [] /AA << >> "
      "/PageLabels << /Nums [0 << /S /D /P (Labelword-) >>] >> /Dests << /Destword [" +
      PdfBuilder::ref(page) + " /Fit] >> >>");
  std::string pdf = b.build(catalog, "/Info " + PdfBuilder::ref(info));

  // Both modes start from the same bytes. The flag decides the fate of the form fields, the
  // annotations and the document title; everything in the list below goes either way.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep" : "strip");
    auto in = dir.write("scrub.pdf", pdf);
    auto out = dir.path() / "scrubbed.pdf";
    {
      // The inner scope closes the document before qpdf opens the written file.
      QPDFDocument d(in);
      PrecisionRedactor::scrub(d, keep);
      d.write(out);
    }
    // Independent eyes: qpdf's JSON of the written file.
    std::string json;
    {
      std::string command = "qpdf --json " + out.string() + " 2>/dev/null";
      FILE* pipe = ::popen(command.c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      char buffer[4096];
      std::size_t n = 0;
      // The byte count is passed to append because the buffer has no terminator. A short read is
      // fine; the loop ends when nothing more arrives.
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        json.append(buffer, n);
      }
      ::pclose(pipe);
    }
    // If qpdf produced no output, every search for a removed key would succeed on an empty string,
    // so that case has to fail first.
    ASSERT_FALSE(json.empty());
    // Names are searched with their quotes, so that "/AF" matches that exact key and not a longer
    // one that starts the same way.
    for (const char* gone : {"\"/Metadata\"",
                             "\"/OpenAction\"",
                             "\"/Outlines\"",
                             "\"/Names\"",
                             "\"/OCProperties\"",
                             "\"/MarkInfo\"",
                             "\"/StructTreeRoot\"",
                             "\"/PieceInfo\"",
                             "\"/Collection\"",
                             "\"/AF\"",
                             "\"/AA\"",
                             "\"/Thumb\"",
                             "\"/JS\"",
                             "\"/XFA\"",
                             "\"/Private\"",
                             "xmpmeta",
                             "\"/PageLabels\"",
                             "Labelword",
                             "\"/Dests\"",
                             "Destword"}) {
      EXPECT_EQ(json.find(gone), std::string::npos) << gone;
    }
    // Comparing the search result with the flag checks both directions at once: present when
    // keeping, absent when stripping.
    EXPECT_EQ(json.find("\"/AcroForm\"") != std::string::npos, keep);
    EXPECT_EQ(json.find("\"/Annots\"") != std::string::npos, keep);
    EXPECT_EQ(json.find("Secret title") != std::string::npos, keep);
    std::string text = testing::popplerText(out);
    EXPECT_EQ(text.find("Layer"), std::string::npos);
    EXPECT_NE(text.find("Visible"), std::string::npos);
  }
}

// The double space and the comment are details that rewriting the stream from its tokens could
// lose. Equal bytes show that a stream with nothing to remove is not rewritten.
TEST_F(PrecisionRedactorStreamTest, StreamWithoutOptionalContentIsLeftAsItWas) {
  QPDFDocument& d = open(testing::simpleDocument({{"BT  /F1 12 Tf %c\n (x) Tj ET"}}));
  PrecisionRedactor::scrub(d, false);
  EXPECT_EQ(d.streamData(pageStreams(d, 0)[0]), "BT  /F1 12 Tf %c\n (x) Tj ET");
}

}  // namespace
}  // namespace velkano

// End to end through velkano-dev erase, checked with poppler and qpdf.
namespace velkano {
namespace {

// Error output is merged into the result, so a failing assertion can print the tool's own message.
// The exit status is optional for callers that just want the text.
std::string run(const std::string& command, int* status = nullptr) {
  testing::CommandResult result = testing::runCommand(command + " 2>&1");
  if (status) {
    *status = result.exitStatus;
  }
  return result.output;
}

// One page per line set; `fontEntry` is the /F1 font dictionary text (may reference `extra`).
std::string oneFontDocument(const std::string& font,
                            const std::vector<std::string>& contents,
                            const std::string& fontFile = "") {
  PdfBuilder b;
  std::string fontBody = font;
  // With a font file, the font text must be passed without its closing ">>", since the descriptor
  // entry and the brackets are appended here. Without one, it must already be a complete
  // dictionary.
  if (!fontFile.empty()) {
    int file = b.addStream("/Length1 " + std::to_string(fontFile.size()), fontFile);
    int descriptor = b.add(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
        "1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
        PdfBuilder::ref(file) + " >>");
    fontBody += " /FontDescriptor " + PdfBuilder::ref(descriptor) + " >>";
  }
  int f = b.add(fontBody);
  int pagesObj = b.reserve();
  std::string kids;
  // Each content string becomes a page with its own stream and resources, but all pages refer to
  // the same font object.
  for (const std::string& content : contents) {
    int c = b.addStream("", content);
    kids += PdfBuilder::ref(b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                  PdfBuilder::ref(f) + " >> >> /Contents " + PdfBuilder::ref(c) +
                                  " >>")) +
            " ";
  }
  b.set(pagesObj,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " >>"));
}

// The status stays -1 until the command has run, so an unset result cannot pass for success. The
// paths point into the fixture's temporary directory and last no longer than the test.
struct EraseRun {
  std::filesystem::path in, out;
  int status = -1;
  std::string log;
};

class EraseEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath())) {
      GTEST_SKIP() << "velkano-dev not built at " << testing::velkanoDevPath();
    }
    if (run("pdftotext -v").find("pdftotext") == std::string::npos) {
      GTEST_SKIP() << "poppler-utils not installed";
    }
  }
  // The page index counts from zero. The style is part of both file names, so runs with different
  // styles can be compared in one test, while a second run with the same style overwrites the
  // first. The term is quoted because the command goes through a shell.
  EraseRun erase(const std::string& pdf,
                 int page,
                 const std::string& term,
                 const std::string& style = "remove") {
    EraseRun r;
    r.in = dir.write("in-" + style + ".pdf", pdf);
    r.out = dir.path() / ("out-" + style + ".pdf");
    r.log = run(testing::velkanoDevPath().string() + " erase " + r.in.string() + " " +
                    r.out.string() + " --page " + std::to_string(page) + " --term " +
                    testing::shellQuoted(term) + " --style " + style,
                &r.status);
    return r;
  }
  // qpdf also exits with a non-zero status for warnings, so a file it can merely recover from
  // fails here.
  void expectQpdfCheckPasses(const std::filesystem::path& pdf) {
    int status = -1;
    std::string log = run("qpdf --check " + pdf.string(), &status);
    EXPECT_EQ(status, 0) << log;
  }
  // Input and output renderings agree outside the removed words' boxes (with a margin).
  void expectPixelsKeptOutside(const EraseRun& r, int page, const std::string& term) {
    // The renderer counts pages from one, while the erase command and the character boxes count
    // from zero.
    auto before = testing::renderGray(r.in, page + 1);
    auto after = testing::renderGray(r.out, page + 1);
    ASSERT_TRUE(before.valid() && after.valid());
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    // The boxes come from the input, because the erased word can no longer be located in the
    // output.
    auto boxes = PDFiumVerifier::charBoxes(r.in);
    ASSERT_GT(boxes.size(), static_cast<std::size_t>(page));
    std::vector<Rect> removed;
    for (const auto& run : PageOverlay::matchRuns(term, boxes[static_cast<std::size_t>(page)])) {
      for (const auto& box : run) {
        // The negative inset grows the box by 2 on each side, so blurred glyph edges just outside
        // the box do not count as changes elsewhere.
        removed.push_back(box.box.insetBy(-2, -2));
      }
    }
    ASSERT_FALSE(removed.empty());
    testing::PixelChanges changes = testing::pixelChanges(before, after, removed);
    EXPECT_EQ(changes.outside, 0);
    EXPECT_GT(changes.inside, 0);  // the word really went
  }
  TempDir dir;
};

// The first line has the term in one string. The second splits it as "Sec" and "ret" with kerning
// between, so it is found only if matching joins the pieces of a TJ array, and " keeps" must
// survive the edit.
const char* twoLines =
    "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj 0 -20 Td [(Sec) -20 (ret) 30 ( keeps)] TJ ET";

TEST_F(EraseEndToEndTest, StandardFontLosesTheTermAndNothingElse) {
  auto r = erase(oneFontDocument("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                 "/Encoding /WinAnsiEncoding >>",
                                 {twoLines}),
                 0, "Secret");
  ASSERT_EQ(r.status, 0) << r.log;
  std::string text = testing::popplerPageText(r.out, 0);
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  for (const char* word : {"Alpha", "Omega", "keeps"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  }
  // Searches the raw bytes as well, since text extraction would not show a copy left in an object
  // that no page draws.
  EXPECT_EQ(testing::readFile(r.out).find("Secret"), std::string::npos);
  expectPixelsKeptOutside(r, 0, "Secret");
  expectQpdfCheckPasses(r.out);
}

// A form without resources of its own draws with its page's fonts; so does a page that
// inherits its resources from the page tree.
TEST_F(EraseEndToEndTest, FormsWithoutResourcesAndInheritedResourcesAreEdited) {
  PdfBuilder b;
  const int font = b.add(helvetica);
  const int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                               "BT /F1 14 Tf 72 600 Td (Form Secret words) Tj ET");
  // The form is drawn from a page that has no /Resources either, so /Fm and the form's /F1 both
  // resolve through the /Pages node.
  const int content = b.addStream("", "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET /Fm Do");
  const int pagesObj = b.reserve();
  const int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) +
                         " /MediaBox [0 0 612 792] /Contents " + PdfBuilder::ref(content) + " >>");
  b.set(pagesObj, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) +
                      "] /Count 1 /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                      " >> /XObject << /Fm " + PdfBuilder::ref(form) + " >> >> >>");
  auto r = erase(b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " >>")), 0,
                 "Secret");
  ASSERT_EQ(r.status, 0) << r.log;
  // Two streams hold the term, the page's content and the form, and both must be reported as
  // edited.
  EXPECT_NE(r.log.find("edited streams: 2"), std::string::npos) << r.log;
  std::string text = testing::popplerPageText(r.out, 0);
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  for (const char* word : {"Alpha", "Omega", "Form", "words"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  }
}

TEST_F(EraseEndToEndTest, EmbeddedTrueTypeLosesTheTermAndNothingElse) {
  const char* ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(ttf)) {
    GTEST_SKIP() << "fonts-dejavu-core not installed";
  }
  std::string widths;
  // /Widths needs one entry for each code from /FirstChar to /LastChar, 126 - 32 + 1 = 95 in all.
  // Everything but the space gets the same width, so spacing follows this table and not the font's
  // own advances.
  for (int code = 32; code <= 126; ++code) {
    widths += code == 32 ? "318 " : "612 ";
  }
  // Left without the closing ">>" because a font file is passed along, and oneFontDocument then
  // finishes the dictionary.
  std::string font =
      "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
      "/FirstChar 32 /LastChar 126 /Widths [" +
      widths + "]";
  auto r = erase(oneFontDocument(font, {twoLines}, testing::readFile(ttf)), 0, "Secret");
  ASSERT_EQ(r.status, 0) << r.log;
  std::string text = testing::popplerPageText(r.out, 0);
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  for (const char* word : {"Alpha", "Omega", "keeps"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  }
  expectPixelsKeptOutside(r, 0, "Secret");
  expectQpdfCheckPasses(r.out);
}

TEST_F(EraseEndToEndTest, SharedFormKeepsItsTextOnTheOtherPages) {
  for (bool sharedResources : {false, true}) {
    SCOPED_TRACE(sharedResources ? "shared /Resources" : "own /Resources");
    // The term occurs in the form alone, so page 0 needs its own edited copy. "Shared" must stay
    // there, which shows that the word was cut and not the whole form, and pages 1 and 2 keep the
    // full text.
    auto r = erase(sharedFormDocument(3, sharedResources), 0, "form");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(testing::popplerPageText(r.out, 0).find("form"), std::string::npos);
    EXPECT_NE(testing::popplerPageText(r.out, 0).find("Shared"), std::string::npos);
    EXPECT_NE(testing::popplerPageText(r.out, 1).find("Shared form text"), std::string::npos);
    EXPECT_NE(testing::popplerPageText(r.out, 2).find("Shared form text"), std::string::npos);
    expectQpdfCheckPasses(r.out);
  }
}

TEST_F(EraseEndToEndTest, BarStylesDrawOverTheRemovedWord) {
  // The scale doubles everything: size 7 shows as 14, and (36, 350) lands at (72, 700). No Q
  // follows, so the scale is still active where the content ends, and a bar added after it without
  // restoring the state would be misplaced.
  std::string pdf = oneFontDocument(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      {"q 2 0 0 2 0 0 cm BT /F1 7 Tf 36 350 Td (Alpha Secret Omega) Tj ET"});
  auto r = erase(pdf, 0, "Secret", "black_bar");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("marks drawn: 1"), std::string::npos) << r.log;
  auto boxes = PDFiumVerifier::charBoxes(r.in)[0];
  auto runs = PageOverlay::matchRuns("Secret", boxes);
  // One occurrence is expected, and the assertion guards the indexing that follows. The mark's
  // place is worked out from the input's boxes, independently of what the tool drew.
  ASSERT_EQ(runs.size(), 1u);
  Rect mark = PageOverlay::lineRects(runs[0], boxes)[0];
  auto image = testing::renderGray(r.out, 1);
  ASSERT_TRUE(image.valid());
  // The page height of 792 is needed because PDF coordinates rise from the bottom while image rows
  // count from the top.
  auto centre = testing::pixelOf(mark.midX(), mark.midY(), 792);
  // Gray level 0 is black. Sampling the centre keeps the check away from the bar's blurred edges.
  EXPECT_EQ(image.at(centre[0], centre[1]), 0);
  EXPECT_EQ(testing::popplerPageText(r.out, 0).find("Secret"), std::string::npos);
  expectQpdfCheckPasses(r.out);
  // The second style is checked for a clean exit and a well-formed file; its pixels are not
  // examined.
  auto outlined = erase(pdf, 0, "Secret", "outlined_blank");
  ASSERT_EQ(outlined.status, 0) << outlined.log;
  expectQpdfCheckPasses(outlined.out);
}

}  // namespace
}  // namespace velkano
