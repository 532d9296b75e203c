/*
 * Tests the parts of RegionRedactor that deal with page content and nested form XObjects: giving a
 * page its own resources, copying its forms, and scanning content for what lies under a region.
 * `Doc` builds a PDF, `scanPage` runs the scan over one page, and `Scan` gathers what it reports.
 * The order matters where forms are edited: own the resources, expand the forms, set the result on
 * the page, then scan, so that the scan meets the copies. Region polygons are given in page
 * points, with y growing upwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "platform/number_text.h"
#include "region/region_redactor.h"
#include "region/region_text_editor.h"
#include "region/region_text_support.h"
#include "region/vector_content.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

const std::string kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Corners run counter-clockwise from the lower left when x0 < x1 and y0 < y1.
PagePolygon box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Builds a document page by page; pages are given as dictionary entries besides /Type and
// /Parent.
struct Doc {
  // The member order counts: `pages` is initialised from `b`, so the builder has to be declared
  // first. The page tree's object number is reserved up front because each page refers to it as
  // /Parent before the list of pages is known.
  PdfBuilder b;
  int pages = b.reserve();
  std::vector<int> kids;

  int page(const std::string& entries) {
    int p = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " /MediaBox [0 0 612 792] " +
                  entries + " >>");
    kids.push_back(p);
    return p;
  }
  // Fills in the reserved page tree object, so it has to come after the last `page` call. Entries
  // in `pagesExtra` go on the tree node itself, from where pages inherit them.
  std::string build(const std::string& pagesExtra = "") {
    std::string list;
    for (int k : kids) {
      list += PdfBuilder::ref(k) + " ";
    }
    b.set(pages, "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(kids.size()) +
                     " " + pagesExtra + " >>");
    return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
  }
};

// One variable for each output of scanPageContent, plus the text state it starts from. The scan
// adds to these, so a new Scan is needed for every page looked at.
struct Scan {
  std::vector<RegionRedactor::FormTask> tasks;
  std::vector<ImageOccurrence> images;
  bool inlineImage = false;
  RegionRedactor::TextTally tally;
  std::vector<UnsupportedImage> vectors;
  RegionTextState state = RegionTextState::initial();
};

Scan scanPage(const QPDFDocument& doc,
              std::int64_t index,
              const std::vector<PagePolygon>& polygons) {
  Scan s;
  // The page must exist, as the optional is dereferenced unchecked. Resources are read from the
  // page dictionary itself: `get` does not look at the parent, so a page that merely inherits them
  // is scanned without any until ownResources has run.
  ObjectHandle page = *doc.page(index);
  RegionRedactor::scanPageContent(doc, doc.pageContentStreams(page), doc.get(page, "/Resources"),
                                  polygons, index, s.state, 0, {}, s.tasks, s.images, s.inlineImage,
                                  s.tally, s.vectors);
  return s;
}

// One page with `content` and `resources` (dictionary text), scanned with `polygons`.
Scan scanContent(const std::string& content,
                 const std::vector<PagePolygon>& polygons,
                 const std::string& resources = "<< >>") {
  Doc d;
  d.page("/Resources " + resources + " /Contents " + PdfBuilder::ref(d.b.addStream("", content)));
  TempDir dir;
  // The document lives only as long as this call. Callers use the tally, the inline image flag and
  // the vector entries of the result; tests that follow object handles keep the document
  // themselves and call scanPage.
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  return scanPage(doc, 0, polygons);
}

std::int32_t number(const QPDFDocument& doc, OptHandle h) {
  // An absent object gives -1, and two absent ones compare equal. Equality of two numbers says
  // something only if one of the objects is known to exist.
  return h ? doc.objectID(*h).number : -1;
}

OptHandle xobject(const QPDFDocument& doc, ObjectHandle resources, const std::string& name) {
  OptHandle x = doc.get(resources, "/XObject");
  return x ? doc.get(*x, name) : std::nullopt;
}

TEST(RegionRedactorFormsTest, EachPageGetsItsOwnCopies) {
  Doc d;
  int form = d.b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 5 5 re f");
  std::string resources = "/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " /Fy " +
                          PdfBuilder::ref(form) + " >> /Font << /F1 " + kHelvetica + " >> >>";
  int content = d.b.addStream("", "/Fx Do /Fy Do");
  d.page(resources + " /Contents " + PdfBuilder::ref(content));
  d.page(resources + " /Contents " + PdfBuilder::ref(content));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));

  std::vector<std::int32_t> copies;
  for (std::int64_t p = 0; p < 2; ++p) {
    ObjectHandle page = *doc.page(p);
    // A new map for each page. Within one page it remembers the copies already made, so /Fx and
    // /Fy, which name the same form, end up with one copy and a count of one.
    RegionRedactor::FormsMap forms;
    std::int64_t expanded = 0;
    ObjectHandle own =
        RegionRedactor::expandForms(doc, *doc.get(page, "/Resources"), forms, expanded);
    // expandForms hands back the resources but leaves it to the caller to put them on the page.
    doc.setKey(page, "/Resources", own);
    EXPECT_EQ(expanded, 1);
    ASSERT_EQ(forms.size(), 1u);
    OptHandle fx = xobject(doc, own, "/Fx");
    OptHandle fy = xobject(doc, own, "/Fy");
    EXPECT_EQ(number(doc, fx), number(doc, fy));
    // The copy must be a new object; with the original number, an edit on this page would show on
    // the other one.
    EXPECT_NE(number(doc, fx), form);
    copies.push_back(number(doc, fx));
    // The category dictionaries are the page's own now.
    EXPECT_TRUE(doc.get(own, "/Font").has_value());
  }
  // Also catches the case in which neither page got a form at all, since both numbers would then
  // be -1.
  EXPECT_NE(copies[0], copies[1]);
}

TEST(RegionRedactorFormsTest, CopyKeepsKeysAndDecodesData) {
  Doc d;
  // The hex digits stand for the 13 bytes "0 0 5 5 re f\n". The copy holds these decoded bytes, so
  // the filter keys must be gone: a reader that still found them would try to decode plain
  // operators as hex.
  int form = d.b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 3 4] /Group << /S "
      "/Transparency >> /Filter [/ASCIIHexDecode] /DecodeParms [null]",
      "3020302035203520726520660a>");
  int content = d.b.addStream("", "/Fx Do");
  d.page("/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >> /Contents " +
         PdfBuilder::ref(content));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  RegionRedactor::FormsMap forms;
  std::int64_t expanded = 0;
  ObjectHandle own =
      RegionRedactor::expandForms(doc, *doc.get(*doc.page(0), "/Resources"), forms, expanded);
  OptHandle copy = xobject(doc, own, "/Fx");
  ASSERT_TRUE(copy);
  EXPECT_EQ(doc.streamData(*copy).value_or(""), "0 0 5 5 re f\n");
  EXPECT_FALSE(doc.hasKey(*copy, "/Filter"));
  EXPECT_FALSE(doc.hasKey(*copy, "/DecodeParms"));
  // The remaining keys decide how the form is placed, clipped and blended, so a copy without them
  // would be drawn differently.
  for (const char* key : {"/Type", "/Subtype", "/BBox", "/Matrix", "/Group"}) {
    EXPECT_TRUE(doc.hasKey(*copy, key)) << key;
  }
}

TEST(RegionRedactorFormsTest, FormThatDrawsItselfIsCopiedAndScannedOnce) {
  Doc d;
  // The number is reserved first, because the form's own resources have to refer to it.
  int form = d.b.reserve();
  d.b.setStream(form,
                "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me " +
                    PdfBuilder::ref(form) + " >> >>",
                "/Me Do");
  int content = d.b.addStream("", "/Fx Do");
  d.page("/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >> /Contents " +
         PdfBuilder::ref(content));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  ObjectHandle page = *doc.page(0);
  RegionRedactor::FormsMap forms;
  std::int64_t expanded = 0;
  ObjectHandle own =
      RegionRedactor::expandForms(doc, *doc.get(page, "/Resources"), forms, expanded);
  doc.setKey(page, "/Resources", own);
  EXPECT_EQ(expanded, 1);
  OptHandle copy = xobject(doc, own, "/Fx");
  ASSERT_TRUE(copy);
  OptHandle inner = doc.get(*copy, "/Resources");
  ASSERT_TRUE(inner);
  // The inner reference must lead to the copy. If it still named the original, drawing the copy
  // would bring the unedited form back one level down.
  EXPECT_EQ(number(doc, xobject(doc, *inner, "/Me")), number(doc, copy));

  // The scan has to notice that it is already inside this form; otherwise the self-reference would
  // give a task per level until the depth limit.
  Scan s = scanPage(doc, 0, {box(0, 0, 1, 1)});
  ASSERT_EQ(s.tasks.size(), 1u);
  EXPECT_EQ(number(doc, s.tasks[0].form), number(doc, copy));
}

TEST(RegionRedactorFormsTest, DeepChainsOfFormsEnd) {
  // 80 distinct forms, each drawing the next.
  Doc d;
  std::vector<int> forms(80);
  for (int& f : forms) {
    f = d.b.reserve();
  }
  for (std::size_t i = 0; i < forms.size(); ++i) {
    std::string resources = i + 1 < forms.size() ? "/Resources << /XObject << /Fn " +
                                                       PdfBuilder::ref(forms[i + 1]) + " >> >>"
                                                 : "";
    d.b.setStream(forms[i], "/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + resources,
                  "0 0 1 1 re f /Fn Do");
  }
  int content = d.b.addStream("", "/Fn Do");
  d.page("/Resources << /XObject << /Fn " + PdfBuilder::ref(forms[0]) + " >> >> /Contents " +
         PdfBuilder::ref(content));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  ObjectHandle page = *doc.page(0);
  RegionRedactor::FormsMap map;
  std::int64_t expanded = 0;
  ObjectHandle own = RegionRedactor::expandForms(doc, *doc.get(page, "/Resources"), map, expanded);
  // Levels 0 to maxExpansionDepth are copied, one more than the constant's value. Deeper forms
  // stay as they are.
  EXPECT_EQ(expanded, RegionRedactor::maxExpansionDepth + 1);
  doc.setKey(page, "/Resources", own);

  // The scan lists the first 32 levels and says that it could not look further.
  Scan s = scanPage(doc, 0, {box(100, 100, 200, 200)});
  // The fills are unit squares at the origin, far from the region at 100 to 200, so no path entry
  // can appear. The single entry left is the one that reports the depth limit, which keeps a
  // deeper form from being overlooked silently.
  EXPECT_EQ(s.tasks.size(), 32u);
  ASSERT_EQ(s.vectors.size(), 1u);
  EXPECT_EQ(s.vectors[0], (UnsupportedImage{0, "form", "nesting_too_deep"}));
}

// The form's /Matrix applies first, then the ctm at the place of drawing. With the first case the
// form's origin goes to (10, 10) and the shift by 100 takes it to (110, 10). An array with five
// entries, or with a name among the numbers, counts as the identity, as does a missing one.
TEST(RegionRedactorFormsTest, FormTaskCarriesMatrixTimesCtm) {
  struct Case {
    std::string matrix;
    AffineTransform expected;
  } cases[] = {
      {"/Matrix [2 0 0 2 10 10]", {2, 0, 0, 2, 110, 10}},
      {"/Matrix [2 0 0 2 10]", {1, 0, 0, 1, 100, 0}},
      {"/Matrix [2 0 /X 2 10 10]", {1, 0, 0, 1, 100, 0}},
      {"", {1, 0, 0, 1, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    Doc d;
    int form = d.b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + c.matrix, "");
    Scan s;
    d.page("/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >> /Contents " +
           PdfBuilder::ref(d.b.addStream("", "/F1 9 Tf 3 Tc 1 0 0 1 100 0 cm /Fx Do")));
    TempDir dir;
    QPDFDocument doc(dir.write("in.pdf", d.build()));
    s = scanPage(doc, 0, {box(0, 0, 1, 1)});
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].graphics.ctm, c.expected);
    // Text state set before the Do carries over into the form, so font size and character spacing
    // must be part of the task.
    EXPECT_EQ(s.tasks[0].graphics.fontSize, 9);
    EXPECT_EQ(s.tasks[0].graphics.tc, 3);
    EXPECT_EQ(s.tasks[0].pageIndex, 0);
    EXPECT_EQ(s.tasks[0].polygons.size(), 1u);
    EXPECT_EQ(s.tasks[0].key.rfind("indirect(", 0), 0u) << s.tasks[0].key;
    // The form has no resources of its own: it uses those where it is drawn.
    ASSERT_TRUE(s.tasks[0].resources);
    EXPECT_TRUE(doc.hasKey(*s.tasks[0].resources, "/XObject"));
  }
}

TEST(RegionRedactorFormsTest, ImagesAreListedWhenTheirPlacementTouchesARegion) {
  std::string resources =
      "<< /XObject << /Im1 << /Type /XObject /Subtype /Image /Width 1 /Height 1 "
      "/ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >> >> >>";
  // The image spans (50, 50) .. (250, 150).
  const std::string content = "q 200 0 0 100 50 50 cm /Im1 Do Q";
  // PdfBuilder streams need their data; an inline dictionary stands in as the image object
  // here, so only the listing is checked.
  Doc d;
  int image = d.b.addStream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      std::string(1, '\0'));
  d.page("/Resources << /XObject << /Im1 " + PdfBuilder::ref(image) + " >> >> /Contents " +
         PdfBuilder::ref(d.b.addStream("", content)));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  // The polygon starts at (240, 140) and the image ends at (250, 150), so they share a corner of
  // 10 by 10 points. The next polygon starts at (260, 160) and misses it. With no polygons nothing
  // is listed.
  Scan inside = scanPage(doc, 0, {box(240, 140, 300, 300)});
  ASSERT_EQ(inside.images.size(), 1u);
  // The name is reported without the leading slash, unlike the resource keys used with `get`.
  EXPECT_EQ(inside.images[0].name, "Im1");
  EXPECT_EQ(inside.images[0].ctm, (AffineTransform{200, 0, 0, 100, 50, 50}));
  EXPECT_EQ(number(doc, inside.images[0].image), image);
  EXPECT_TRUE(scanPage(doc, 0, {box(260, 160, 300, 300)}).images.empty());
  EXPECT_TRUE(scanPage(doc, 0, {}).images.empty());
  (void)resources;
}

// An image fills the unit square, mapped through the ctm. The last matrix turns it by a quarter: x
// runs from 300 down to 100 and y from 150 to 250, which still meets the polygon. The matrix
// before it flattens the image to a line at y = 50.
TEST(RegionRedactorFormsTest, ImageTouchTest) {
  std::vector<PagePolygon> polygons = {box(240, 140, 300, 300)};
  EXPECT_TRUE(RegionRedactor::imageTouchesPolygons({200, 0, 0, 100, 50, 50}, polygons));
  EXPECT_FALSE(RegionRedactor::imageTouchesPolygons({200, 0, 0, 100, 50, 50}, {}));
  EXPECT_FALSE(RegionRedactor::imageTouchesPolygons({200, 0, 0, 0, 50, 50}, polygons));
  EXPECT_TRUE(RegionRedactor::imageTouchesPolygons({0, 100, -200, 0, 300, 150}, polygons));
}

// The first number counts text-showing operators, the second their string bytes, and the flag
// tells of text shown in mode 3. The fifth case has four operators and 3 + 2 + 2 + 1 + 2 = 10
// bytes, where <6667> is two bytes and the number 5 none. An empty string is not counted as shown,
// an empty array is, and a Tj without a string operand is ignored.
TEST(RegionRedactorFormsTest, TextTally) {
  struct Case {
    std::string content;
    RegionRedactor::TextTally expected;
  } cases[] = {
      {"BT () Tj ET", {0, 0, false}},
      {"BT [] TJ ET", {1, 0, false}},
      {"BT 3 Tr (abc) Tj ET", {0, 0, true}},
      {"BT 7 Tr [()] TJ ET", {0, 0, false}},
      {"BT (abc) Tj [(de) 5 <6667>] TJ (x) ' 1 2 (yz) \" ET", {4, 10, false}},
      {"BT Tj 5 Tj ET", {0, 0, false}},
  };
  // The tally does not depend on regions, so the polygon list is empty here.
  for (const Case& c : cases) {
    EXPECT_EQ(scanContent(c.content, {}).tally, c.expected) << c.content;
  }
}

TEST(RegionRedactorFormsTest, OptionalContentAndInlineImages) {
  Doc d;
  int form = d.b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");
  d.page("/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >> /Contents " +
         PdfBuilder::ref(d.b.addStream("", "/OC /L1 BDC /Fx Do EMC")));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  // Content marked as optional is left out of the scan, so the form drawn inside it gives no task.
  EXPECT_TRUE(scanPage(doc, 0, {box(0, 0, 1, 1)}).tasks.empty());

  const std::string inlineImage = "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q";
  // The image covers 0 to 10 and the region lies at 500, yet the flag is set: an inline image
  // counts wherever it stands as soon as the page has a region, and not at all without one.
  EXPECT_TRUE(scanContent(inlineImage, {box(500, 500, 501, 501)}).inlineImage);
  EXPECT_FALSE(scanContent(inlineImage, {}).inlineImage);
}

// Vector drawing under a region cannot be edited: the scan reports it, once per page and
// kind, so the page goes to Strict.
TEST(RegionRedactorFormsTest, VectorContentUnderRegions) {
  std::string resources =
      "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> /ColorSpace << /P0 /Pattern "
      "/P1 [/Pattern /DeviceRGB] >> >>";
  std::vector<PagePolygon> region = {box(100, 100, 200, 200)};
  struct Case {
    std::string content;
    std::vector<std::string> reasons;
  } cases[] = {
      {"120 120 m 150 180 l 180 120 l f", {"path"}},
      {"10 10 m 50 50 l S", {}},
      {"q 2 0 0 2 0 0 cm 60 60 m 70 70 l S Q", {"path"}},  // 120 .. 140 in page space
      {"3 w 97 98 m 97 300 l S", {"path"}},                // the stroke reaches into the region
      {"0 w 100 50 m 100 300 l S", {"path"}},              // a hairline on the edge
      {"10 10 100 100 re f 300 300 10 10 re B", {"path"}},
      {"150 150 10 10 re n", {}},
      {"/Sh0 sh", {"shading"}},
      {"q 0 0 50 50 re W n /Sh0 sh Q", {}},
      {"q 0 0 50 50 re W n Q /Sh0 sh", {"shading"}},
      {"q 0 0 50 50 re W n 150 150 10 10 re f Q", {}},
      {"/P0 cs /Pat scn 150 150 10 10 re f", {"pattern"}},
      {"/P1 CS 0 0 1 /Pat SCN 150 150 10 10 re S 150 150 10 10 re f", {"pattern", "path"}},
      {"/Pattern cs /Pat scn 0 g 150 150 10 10 re f", {"path"}},
      {"/OC /L1 BDC 150 150 10 10 re f EMC", {}},
      {"150 150 10 10 re f 160 160 10 10 re f", {"path"}},
  };
  for (const Case& c : cases) {
    Scan s = scanContent(c.content, region, resources);
    std::vector<std::string> reasons;
    for (const UnsupportedImage& entry : s.vectors) {
      EXPECT_EQ(entry.name, "vector");
      EXPECT_EQ(entry.pageIndex, 0);
      reasons.push_back(entry.reason);
    }
    EXPECT_EQ(reasons, c.reasons) << c.content;
    // The same content without a region must report nothing, whatever it draws.
    EXPECT_TRUE(scanContent(c.content, {}, resources).vectors.empty()) << c.content;
  }
}

// A fill in one plain colour of one convex polygon that contains the whole region, under
// clips that contain it too, shows only that colour there: it does not count. Anything the
// scan cannot follow exactly does.
TEST(RegionRedactorFormsTest, PlainFillsThatCoverTheRegionDoNotCount) {
  std::string resources =
      "<< /ColorSpace << /P0 /Pattern >> /ExtGState << /GS0 << /SMask /None >> /GS1 << /SMask "
      "<< /S /Luminosity >> >> /GS2 << /ca 0.5 >> >> >>";
  std::vector<PagePolygon> region = {box(100, 100, 200, 200)};
  struct Case {
    std::string content;
    // Empty means that the fill is passed over; otherwise one entry is expected with the kind that
    // was drawn.
    std::vector<std::string> reasons;
  } cases[] = {
      {"0.9 g 50 50 200 200 re f", {}},
      {"0.9 g 50 50 200 200 re f*", {}},
      {"1 0 0 rg 100 100 100 100 re F", {}},  // exactly the region, edges included
      {"50 50 m 250 50 l 250 250 l 50 250 l h f", {}},
      {"50 50 m 250 50 l 250 250 l 50 250 l f", {}},           // closed by the fill
      {"50 50 m 150 50 l 250 50 l 250 250 l 50 250 l f", {}},  // a straight corner
      {"250 250 m 50 250 l 50 50 l 250 50 l f", {}},           // clockwise
      {"q 0.5 0 0 0.5 0 0 cm 100 100 400 400 re f Q", {}},
      // Turned: the box of the square holds the region, the square does not.
      {"q 0.7071 0.7071 -0.7071 0.7071 150 0 cm 0 0 150 150 re f Q", {"path"}},
      {"q 0.7071 0.7071 -0.7071 0.7071 150 -100 cm 0 0 300 300 re f Q", {}},
      {"q 0 0 300 300 re W n 50 50 200 200 re f Q", {}},
      {"q 0 0 150 300 re W n 50 50 200 200 re f Q", {"path"}},
      {"q 0 0 m 300 0 l 0 300 l h W n 50 50 200 200 re f Q", {"path"}},  // a triangle clip
      {"q 0 0 m 300 0 l 300 300 300 300 0 300 c W n 50 50 200 200 re f Q",
       {"path"}},                                         // a curved clip
      {"q 0 0 150 300 re W n Q 50 50 200 200 re f", {}},  // clip restored
      {"q 7 Tr Q 50 50 200 200 re f", {}},
      {"7 Tr 50 50 200 200 re f", {"path"}},  // a text clip is not followed
      {"/GS2 gs 50 50 200 200 re f", {}},     // see-through, but one colour
      {"/GS0 gs 50 50 200 200 re f", {}},
      {"/GS1 gs 50 50 200 200 re f", {"path"}},  // a soft mask shapes the fill
      {"/GS1 gs /GS0 gs 50 50 200 200 re f", {}},
      {"/GS9 gs 50 50 200 200 re f", {"path"}},  // an ExtGState that does not resolve
      {"50 50 200 200 re B", {"path"}},          // stroked too
      {"/P0 cs /Pat scn 50 50 200 200 re f", {"pattern"}},
      {"50 50 200 200 re 120 120 10 10 re f*", {"path"}},   // a hole in it
      {"50 50 200 200 re 120 120 10 10 re f", {"path"}},    // two sub-paths
      {"50 50 m 250 50 l 50 250 l 250 250 l f", {"path"}},  // crossing itself
      {"50 50 m 250 50 l 250 250 l 50 250 l 50 50 l 250 50 l 250 250 l 50 250 l f*",
       {"path"}},                                                 // around twice
      {"50 50 m 250 50 l 250 250 250 250 50 250 c f", {"path"}},  // a curve
      {"50 50 m 250 50 l h 250 250 l 50 250 l f", {"path"}},
      {"40 40 100 100 re f", {"path"}},  // covers a corner only
  };
  for (const Case& c : cases) {
    std::vector<std::string> reasons;
    for (const UnsupportedImage& entry : scanContent(c.content, region, resources).vectors) {
      reasons.push_back(entry.reason);
    }
    EXPECT_EQ(reasons, c.reasons) << c.content;
  }
  // A convex polygon of many corners around the region is followed up to the bound.
  const auto polygonOf = [](std::size_t corners) {
    std::string content;
    for (std::size_t i = 0; i < corners; ++i) {
      const double angle =
          6.283185307179586 * static_cast<double>(i) / static_cast<double>(corners);
      content += NumberText::fixed(150 + 120 * std::cos(angle), 4) + " " +
                 NumberText::fixed(150 + 120 * std::sin(angle), 4) + (i == 0 ? " m " : " l ");
    }
    return content + "f";
  };
  // With 100 corners the fill is recognised and passed over. One corner more than maxPathPoints
  // covers the region just as well, but the scan gives up following it and reports it, so the
  // limit errs towards Strict.
  EXPECT_TRUE(scanContent(polygonOf(100), region, resources).vectors.empty());
  EXPECT_EQ(
      scanContent(polygonOf(VectorContent::maxPathPoints + 1), region, resources).vectors.size(),
      1u);
  // Covering one region and touching another still counts.
  EXPECT_EQ(scanContent("50 50 200 200 re f", {box(100, 100, 200, 200), box(240, 240, 300, 300)},
                        resources)
                .vectors.size(),
            1u);
}

// A form is clipped to its bounding box: a fill inside it covers a region only where the box,
// mapped through the form's matrix and the ctm, holds the region too.
TEST(RegionRedactorFormsTest, AFormsBoxClipsItsFills) {
  struct Case {
    std::string box;
    std::string draw;
    std::size_t entries;
  } cases[] = {
      {"/BBox [0 0 300 300]", "/Fx Do", 0},
      {"/BBox [0 0 150 300]", "/Fx Do", 1},
      {"/BBox [0 0 150 150]", "q 2 0 0 2 0 0 cm /Fx Do Q", 0},
      {"/BBox [0 0 150 150] /Matrix [2 0 0 2 0 0]", "/Fx Do", 0},
      {"", "/Fx Do", 1},  // no box: not known
      {"/BBox [0 0 150 150]", "/Fx Do", 1},
  };
  for (const Case& c : cases) {
    Doc d;
    int form = d.b.addStream("/Type /XObject /Subtype /Form " + c.box, "0.9 g 0 0 612 792 re f");
    d.page("/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >> /Contents " +
           PdfBuilder::ref(d.b.addStream("", c.draw)));
    TempDir dir;
    QPDFDocument doc(dir.write("in.pdf", d.build()));
    EXPECT_EQ(scanPage(doc, 0, {box(100, 100, 200, 200)}).vectors.size(), c.entries)
        << c.box << " " << c.draw;
  }
}

// An entry must consist of "p", digits, "/vector:" and one kind, with nothing after it. The second
// list has entries of other origins first, then malformed ones: no digits, a further part, a wrong
// first letter, an empty kind.
TEST(RegionRedactorFormsTest, VectorContentEntriesAreTold) {
  for (const char* entry : {"p0/vector:path", "p12/vector:shading", "p3/vector:pattern"}) {
    EXPECT_TRUE(VectorContent::isEntry(entry)) << entry;
  }
  for (const char* entry :
       {"p0/Im1:unsupported:ccitt", "p0/inline:inline_image", "p0/form:nesting_too_deep",
        "p0/tag:properties", "p/vector:path", "p0/vector:path:x", "x0/vector:path", "p0/vector:"}) {
    EXPECT_FALSE(VectorContent::isEntry(entry)) << entry;
  }
}

TEST(RegionRedactorFormsTest, VectorContentInsideForms) {
  Doc d;
  int form = d.b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
  d.page("/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >> /Contents " +
         PdfBuilder::ref(d.b.addStream("", "q 1 0 0 1 150 150 cm /Fx Do Q /Fx Do")));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build()));
  // The first drawing lands on 150 to 160, inside the region, the second on 0 to 10. Both give a
  // task, since a form is listed for each drawing wherever it lies, but only the first adds a
  // vector entry. The fill is far too small to count as covering the region.
  Scan under = scanPage(doc, 0, {box(100, 100, 200, 200)});
  EXPECT_EQ(under.tasks.size(), 2u);
  ASSERT_EQ(under.vectors.size(), 1u);
  EXPECT_EQ(under.vectors[0].reason, "path");
  EXPECT_TRUE(scanPage(doc, 0, {box(300, 300, 400, 400)}).vectors.empty());
}

TEST(RegionRedactorFormsTest, InheritedResourcesBecomeThePagesOwn) {
  Doc d;
  int font = d.b.add(kHelvetica);
  int shared = d.b.add("<< /Font << /F1 " + PdfBuilder::ref(font) + " >> >>");
  d.page("/Contents " + PdfBuilder::ref(d.b.addStream("", "BT /F1 12 Tf (A) Tj ET")));
  // The second page has resources of its own, so both starting points are covered: inherited and
  // already own.
  d.page("/Resources << /Font << /F1 " + PdfBuilder::ref(font) + " >> >> /Contents " +
         PdfBuilder::ref(d.b.addStream("", "")));
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", d.build("/Resources " + PdfBuilder::ref(shared))));
  ObjectHandle first = *doc.page(0);
  ASSERT_FALSE(doc.get(first, "/Resources"));
  OptHandle own = RegionRedactor::ownResources(doc, first);
  ASSERT_TRUE(own);
  // The dictionary is the page's own, but the font in it is still the same object, so fonts are
  // shared and not duplicated.
  EXPECT_EQ(number(doc, doc.get(*doc.get(*own, "/Font"), "/F1")), font);
  // A change to the page's own dictionary stays on the page.
  doc.setKey(*own, "/Marker", doc.newInteger(1));
  EXPECT_TRUE(doc.hasKey(*doc.get(first, "/Resources"), "/Marker"));
  // The parent must stay untouched, because every page that inherits from it would see the change.
  EXPECT_FALSE(doc.hasKey(*doc.get(*doc.get(first, "/Parent"), "/Resources"), "/Marker"));

  ObjectHandle second = *doc.page(1);
  OptHandle secondOwn = RegionRedactor::ownResources(doc, second);
  ASSERT_TRUE(secondOwn);
  doc.setKey(*secondOwn, "/Marker", doc.newInteger(2));
  // For a page with its own dictionary the returned handle must also be the one on the page, so
  // that later changes reach it.
  EXPECT_TRUE(doc.hasKey(*doc.get(second, "/Resources"), "/Marker"));
}

// A region over part of the text of a form drawn with a /Matrix after a cm: the form's copy
// on that page loses the glyphs inside, the other page that draws the same form keeps them.
TEST(RegionRedactorFormsTest, TextInsideAFormThroughThePageCopy) {
  Doc d;
  int font = d.b.add(kHelvetica);
  int form = d.b.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 300 100] /Matrix [0.5 0 0 0.5 10 20] "
      "/Resources << /Font << /F1 " +
          PdfBuilder::ref(font) + " >> >>",
      "BT /F1 24 Tf 0 40 Td (keep GONE keep) Tj ET");
  std::string resources = "/Resources << /XObject << /Fx " + PdfBuilder::ref(form) + " >> >>";
  int content = d.b.addStream("", "q 1 0 0 1 100 300 cm /Fx Do Q");
  d.page(resources + " /Contents " + PdfBuilder::ref(content));
  d.page(resources + " /Contents " + PdfBuilder::ref(content));
  TempDir dir;
  auto input = dir.write("in.pdf", d.build());
  auto output = dir.path() / "out.pdf";
  std::vector<PDFCharBox> before = PDFiumVerifier::charBoxes(input).at(0);
  // "GONE" is characters 5 .. 8.
  Rect gone = Rect::null();
  for (std::size_t i = 5; i < 9; ++i) {
    gone = gone.unionWith(before.at(i).box);
  }
  // Shrinks the union of the four boxes by 0.3 points on each side, so that the region does not
  // touch the neighbouring characters and they cannot be removed with the word.
  gone = gone.insetBy(0.3, 0.3);
  std::vector<PagePolygon> polygons = {box(gone.minX(), gone.minY(), gone.maxX(), gone.maxY())};
  // Declared outside the block because the pixel comparison at the end still needs the boxes.
  std::vector<Rect> removedBoxes;
  {
    QPDFDocument doc(input);
    ObjectHandle page = *doc.page(0);
    RegionRedactor::FormsMap forms;
    std::int64_t expanded = 0;
    // The copy has to be on the page before the scan. Otherwise the task would name the shared
    // form, and replacing its data would remove the word from the second page too.
    doc.setKey(page, "/Resources",
               RegionRedactor::expandForms(doc, *RegionRedactor::ownResources(doc, page), forms,
                                           expanded));
    Scan s = scanPage(doc, 0, polygons);
    ASSERT_EQ(s.tasks.size(), 1u);
    // /Matrix scales by 0.5 and moves by (10, 20), the cm adds (100, 300), which gives (110, 320).
    EXPECT_EQ(s.tasks[0].graphics.ctm, (AffineTransform{0.5, 0, 0, 0.5, 110, 320}));
    EXPECT_TRUE(s.vectors.empty());
    // Starts the text state from the task's graphics, so glyph positions inside the form come out
    // in page points and can be compared with the polygons.
    RegionTextState state = RegionTextState::forForm(s.tasks[0].graphics);
    RegionTextEditor::FontSet matched;
    RegionTextEditor::FontMap touched;
    RegionTextEditor::StreamEdit edit =
        RegionTextEditor::edit(doc.streamData(s.tasks[0].form).value_or(""), s.tasks[0].resources,
                               doc, polygons, state, matched, touched, removedBoxes, false);
    EXPECT_EQ(edit.removedGlyphs, 4);
    // The edit returns new stream data and does not change the document, so the copy is replaced
    // here, before the file is written.
    doc.replaceStreamData(s.tasks[0].form, edit.data);
    doc.write(output);
  }
  std::vector<std::vector<PDFCharBox>> after = PDFiumVerifier::charBoxes(output);
  ASSERT_EQ(after.size(), 2u);
  std::string first;
  for (const PDFCharBox& c : after[0]) {
    first += c.text;
  }
  EXPECT_EQ(first.find("GONE"), std::string::npos) << first;
  EXPECT_NE(first.find("keep"), std::string::npos) << first;
  // The second page is compared box by box with the input: same characters, same places.
  EXPECT_EQ(after[1], PDFiumVerifier::charBoxes(input).at(1));
  // The kept glyphs did not move.
  EXPECT_TRUE(testing::sameBox(after[0].at(0).box, before.at(0).box));
  // The last character comes after the removed word. Its box stays only if the edit leaves a gap
  // of the right width.
  EXPECT_TRUE(testing::sameBox(after[0].back().box, before.back().box));
  // Poppler finds "GONE" once: on the second page.
  std::string text = testing::popplerText(output);
  std::size_t at = text.find("GONE");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("GONE", at + 1), std::string::npos);
  // Poppler ends each page's text with a form feed, so a hit behind the first one is not on page
  // one.
  EXPECT_LT(text.find('\f'), at) << text;
  EXPECT_EQ(testing::changedOutside(testing::renderGray(input, 0), testing::renderGray(output, 0),
                                    removedBoxes, 612, 792, 0),
            0);
  // An empty box list allows no difference at all on the second page, whereas the first page may
  // change inside the removed boxes.
  EXPECT_EQ(testing::changedOutside(testing::renderGray(input, 1), testing::renderGray(output, 1),
                                    {}, 612, 792, 0),
            0);
}

}  // namespace
}  // namespace velkano
