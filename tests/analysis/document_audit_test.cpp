/*
 * Runs DocumentAudit::scan from end to end: a test assembles a file as a string, writes it into a
 * TempDir, scans the path and compares the counters and flags of the returned audit. PdfBuilder
 * hands out object numbers, so an object must be added, or at least reserved, before the text of
 * another one can refer to it. The expected numbers count entries in PDF containers, not distinct
 * objects. The marker count comes from the raw bytes, which is why it survives a file that cannot
 * be opened as a PDF.
 */
#include "analysis/document_audit.h"

#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"

namespace velkano {
namespace {

using testing::appendRevision;
using testing::buildDocument;
using testing::PageSpec;
using testing::PdfBuilder;
using testing::TempDir;

// A finished PDF carries one %%EOF marker, so a count of 1 is neither an incremental update nor a
// finding.
TEST(DocumentAudit, PlainDocumentHasNoFindings) {
  TempDir dir;
  DocumentAudit audit = DocumentAudit::scan(dir.write("a.pdf", testing::textDocument({"Hello"})));
  EXPECT_EQ(audit.incrementalUpdates, 1);
  EXPECT_FALSE(audit.hasIncrementalUpdates());
  EXPECT_FALSE(audit.hasFindings());
  EXPECT_EQ(audit.metadataItemCount(), 0);
}

// The base file ends in one %%EOF and the appended revision brings its own, hence 2. The base has
// no /Info, so that flag can come only from the appended trailer.
TEST(DocumentAudit, AppendedRevisionCountsTwoMarkers) {
  PdfBuilder b;
  std::string pdf = buildDocument(b, {PageSpec{"BT /F1 12 Tf (a) Tj ET"}});
  // Objects 1..5: font, tree, content, page, catalog. The update adds /Info as object 6.
  std::string updated = appendRevision(pdf, {{6, "<< /Title (Updated) >>"}}, 7, 5, "/Info 6 0 R");
  TempDir dir;
  DocumentAudit audit = DocumentAudit::scan(dir.write("u.pdf", updated));
  EXPECT_EQ(audit.incrementalUpdates, 2);
  EXPECT_TRUE(audit.hasIncrementalUpdates());
  EXPECT_TRUE(audit.hasInfo);  // qpdf read the new revision's trailer
  EXPECT_TRUE(audit.hasFindings());
}

TEST(DocumentAudit, UnopenableFileKeepsOnlyTheMarkerCount) {
  TempDir dir;
  // Markers are matched as plain bytes: the last two of the three touch each other, and both still
  // count.
  DocumentAudit audit = DocumentAudit::scan(dir.write("bad.pdf", "not a pdf %%EOF\n%%EOF%%EOF"));
  DocumentAudit expected;
  expected.incrementalUpdates = 3;
  EXPECT_EQ(audit, expected);
  // A missing file has no bytes to count, so even the marker count keeps its default.
  EXPECT_EQ(DocumentAudit::scan(dir.path() / "missing.pdf"), DocumentAudit{});
}

TEST(DocumentAudit, CountsEveryContainer) {
  PdfBuilder b;
  int w1 = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
  int w2 = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
  int w3 = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
  int w4 = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
  // The kids are widgets without a /T of their own, yet each adds to formFields next to its
  // parent: 2 parents + 4 kids = 6.
  int f1 = b.add("<< /T (A) /Kids [" + PdfBuilder::ref(w1) + " " + PdfBuilder::ref(w2) + "] >>");
  int f2 = b.add("<< /T (B) /Kids [" + PdfBuilder::ref(w3) + " " + PdfBuilder::ref(w4) + "] >>");
  int note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (x) >>");
  int file = b.addStream("/Type /EmbeddedFile", "data");
  int spec = b.add("<< /Type /Filespec /F (a.txt) /EF << /F " + PdfBuilder::ref(file) + " >> >>");
  int xmp = b.addStream("/Type /Metadata /Subtype /XML", "<x:xmpmeta/>");
  int info = b.add("<< /Title (T) >>");
  int thumb = b.addStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "A");
  std::string s = PdfBuilder::ref(spec);
  std::string annots = "/Annots [" + PdfBuilder::ref(w1) + " " + PdfBuilder::ref(w2) + " " +
                       PdfBuilder::ref(note) + "]";
  // Each container is filled with a different number of entries where possible, so a counter that
  // read the wrong one would show. /XFA is an empty array because its presence alone must set the
  // flag, and the layer references point at ordinary objects because the entries of /OCGs are
  // counted without regard to what they are.
  std::string catalog =
      "/AcroForm << /Fields [" + PdfBuilder::ref(f1) + " " + PdfBuilder::ref(f2) +
      "] /XFA [] >> /Names << /EmbeddedFiles << /Names [(a) " + s + " (b) " + s + " (c) " + s +
      "] >> >> /AF [" + s + " " + s + "] /Metadata " + PdfBuilder::ref(xmp) +
      " /OCProperties << /OCGs [1 0 R 2 0 R 3 0 R 4 0 R] /D << /OFF [1 0 R] >> >>" +
      " /OpenAction << /S /JavaScript /JS (app.alert(1)) >>";
  // The first page draws its text in rendering mode 3, which is invisible, and the second in the
  // default mode, so ocrPages must be 1.
  std::string pdf = buildDocument(
      b,
      {PageSpec{"BT /F1 12 Tf 3 Tr (ocr) Tj ET", annots + " /Thumb " + PdfBuilder::ref(thumb)},
       PageSpec{"BT /F1 12 Tf (x) Tj ET",
                "/Annots [" + PdfBuilder::ref(w3) + " " + PdfBuilder::ref(w4) + "]"}},
      catalog, "/Info " + PdfBuilder::ref(info));
  TempDir dir;
  DocumentAudit audit = DocumentAudit::scan(dir.write("all.pdf", pdf));
  EXPECT_EQ(audit.formFields, 6);
  EXPECT_TRUE(audit.xfa);
  // Three on the first page (w1, w2 and the note) plus two on the second. Widgets count here as
  // well as under formFields.
  EXPECT_EQ(audit.annotations, 5);
  // Three name tree pairs plus two /AF entries; the same file specification is counted again each
  // time it is listed.
  EXPECT_EQ(audit.attachments, 5);
  EXPECT_EQ(audit.layerCount, 4);
  EXPECT_EQ(audit.hiddenLayers, 1);
  EXPECT_EQ(audit.ocrPages, 1);
  EXPECT_TRUE(audit.hasInfo);
  EXPECT_TRUE(audit.hasXMP);
  // One for /Info and one for the XMP stream.
  EXPECT_EQ(audit.metadataItemCount(), 2);
  EXPECT_TRUE(audit.hasJavaScript);
  EXPECT_EQ(audit.thumbnails, 1);
  EXPECT_EQ(audit.incrementalUpdates, 1);
}

// Extra catalog entries for a document with one blank page, and what the audit must make of them.
struct CatalogCase {
  std::string catalog;
  // Complete key and value pairs directly under /EmbeddedFiles /Names, plus /AF entries. Five
  // array elements give 2 pairs, the last key having no value, and two /AF entries bring that to
  // 4.
  std::int64_t attachments;
  // Set by a /JavaScript name tree even when it is empty; an /OpenAction that is a destination
  // array or a URI action leaves it false.
  bool javaScript;
  // Layers that are all visible do not count as a finding, so the /OCProperties case expects
  // false.
  bool findings;
};

TEST(DocumentAudit, CatalogEntries) {
  // In the /Kids case the pair sits one level down in the name tree, and the expected 0 records
  // that such nodes add nothing to the count.
  const CatalogCase cases[] = {
      {"/Names << /EmbeddedFiles << /Names [(a) 1 0 R (b) 1 0 R (c)] >> >> /AF [1 0 R 1 0 R]", 4,
       false, true},
      {"/Names << /EmbeddedFiles << /Kids [<< /Names [(a) 1 0 R] >>] >> >>", 0, false, false},
      {"/Names << /JavaScript << /Names [] >> >>", 0, true, true},
      {"/OpenAction [3 0 R /Fit]", 0, false, false},
      {"/OpenAction << /S /URI /URI (http://x) >>", 0, false, false},
      {"/OCProperties << /OCGs [1 0 R 2 0 R] /D << /OFF [] >> >>", 0, false, false},
  };
  TempDir dir;
  for (const CatalogCase& c : cases) {
    PdfBuilder b;
    std::string pdf = buildDocument(b, {PageSpec{"BT ET"}}, c.catalog);
    DocumentAudit audit = DocumentAudit::scan(dir.write("c.pdf", pdf));
    EXPECT_EQ(audit.attachments, c.attachments) << c.catalog;
    EXPECT_EQ(audit.hasJavaScript, c.javaScript) << c.catalog;
    EXPECT_EQ(audit.hasFindings(), c.findings) << c.catalog;
  }
}

TEST(DocumentAudit, CyclicFieldTreeEndsAtTheDepthLimitQuickly) {
  // A field that lists itself three times as a kid: the Part's count is
  // c(23) = 3, c(d) = 3 * (1 + c(d + 1)), plus 1 for the field below the AcroForm.
  PdfBuilder b;
  // The number is reserved first because the field's own dictionary has to contain it.
  int field = b.reserve();
  b.set(field, "<< /T (loop) /Kids [" + PdfBuilder::ref(field) + " " + PdfBuilder::ref(field) +
                   " " + PdfBuilder::ref(field) + "] >>");
  std::string pdf = buildDocument(b, {PageSpec{"BT ET"}},
                                  "/AcroForm << /Fields [" + PdfBuilder::ref(field) + "] >>");
  // The total is 3 + 3^2 + ... + 3^23 = 141214768239, far beyond 32 bits. A scan that visited the
  // kids one by one would not finish in reasonable time, so equal subtrees at equal depth must not
  // be walked again.
  std::int64_t below = 0;
  for (int depth = 23; depth >= 1; --depth) {
    below = 3 * (1 + below);
  }
  TempDir dir;
  DocumentAudit audit = DocumentAudit::scan(dir.write("loop.pdf", pdf));
  EXPECT_EQ(audit.formFields, 1 + below);
}

TEST(DocumentAudit, InvisibleTextAcrossContentArray) {
  // Each stream of a /Contents array is followed by a line feed: "3" and "Tr" meet.
  TempDir dir;
  // The page is put together by hand because its /Contents must be an array of two streams. Joined
  // without a separator they would read "3Tr", which is not the operator that makes text
  // invisible.
  PdfBuilder c;
  int s1 = c.addStream("", "BT /F1 12 Tf 3");
  int s2 = c.addStream("", "Tr (x) Tj ET");
  int tree = c.reserve();
  int page = c.add("<< /Type /Page /Parent " + PdfBuilder::ref(tree) +
                   " /MediaBox [0 0 612 792] /Contents [" + PdfBuilder::ref(s1) + " " +
                   PdfBuilder::ref(s2) + "] >>");
  c.set(tree, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  int catalog = c.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(tree) + " >>");
  DocumentAudit audit = DocumentAudit::scan(dir.write("arr.pdf", c.build(catalog)));
  EXPECT_EQ(audit.ocrPages, 1);
}

}  // namespace
}  // namespace velkano
