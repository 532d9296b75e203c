/*
 * Pins down what CleanupInspector reports about the places outside page content where a searched
 * term can survive. Most tests assemble a small PDF, write it to a temporary directory and pass
 * its path, a set of page indices and the terms to scope, then compare leaks and counts. Leak
 * order is part of what is expected. The tests of cutting and matching call recordLeaks directly
 * with a set and a scope of their own, and a table at the end covers the decoding of PDF text
 * strings.
 */
#include "analysis/cleanup_inspector.h"

#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"

namespace velkano {
namespace {

using testing::buildDocument;
using testing::PageSpec;
using testing::PdfBuilder;
using testing::TempDir;

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

// Page indices count from 0 while locations count from 1: {0} selects page 1, so the note on page
// 2 is uninvolved and yet its leak is still listed. /CustomKey also holds the term but gives no
// leak; it shows up only among the info keys, which are expected in alphabetical order and not in
// that of the dictionary.
TEST(CleanupInspector, TitleFieldValueAndAnnotationLeak) {
  PdfBuilder b;
  int info = b.add("<< /Title (Report on Smith) /Producer (Smith Press) /CustomKey (Smith) >>");
  int widget = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
  int field =
      b.add("<< /FT /Tx /T (Name) /V (Agent Smith) /Kids [" + PdfBuilder::ref(widget) + "] >>");
  int note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Ask Smith) >>");
  std::string pdf = buildDocument(
      b, {PageSpec{"BT ET"}, PageSpec{"BT ET", "/Annots [" + PdfBuilder::ref(note) + "]"}},
      "/AcroForm << /Fields [" + PdfBuilder::ref(field) + "] >>", "/Info " + PdfBuilder::ref(info));
  TempDir dir;
  ExportCleanupScope scope = CleanupInspector::scope(dir.write("t.pdf", pdf), {0}, {"Smith"});
  std::vector<CleanupLeak> expected = {
      {"document metadata /Title", "Smith", "Report on Smith"},
      {"document metadata /Producer", "Smith", "Smith Press"},
      {"form field \u201CName\u201D /V", "Smith", "Agent Smith"},
      {"page 2 annotation /Contents", "Smith", "Ask Smith"},
  };
  EXPECT_EQ(scope.leaks, expected);
  EXPECT_TRUE(scope.hasLeaks());
  EXPECT_TRUE(scope.hasInfo);
  EXPECT_EQ(scope.infoKeys, (std::vector<std::string>{"CustomKey", "Producer", "Title"}));
  // The field and the widget below it in /Kids are both counted.
  EXPECT_EQ(scope.formFields, 2);
  EXPECT_EQ(scope.annotations, 1);
  EXPECT_EQ(scope.uninvolvedAnnotations, 1);
  EXPECT_EQ(scope.widgetAnnotations, 0);  // the widget is on no page's /Annots
  EXPECT_FALSE(scope.isEmpty());
}

// Both pages refer to the same three annotation objects, and each appearance counts: 3 on 2 pages
// make 6. Every page yields three leaks (/T, /V and /NM), while the square without text yields
// none.
TEST(CleanupInspector, AnnotationCountsAndWidgetLocations) {
  PdfBuilder b;
  int w = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /T (secret) /V (secret) >>");
  int t1 = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (secret) >>");
  int t2 = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>");
  std::string annots = "/Annots [" + PdfBuilder::ref(w) + " " + PdfBuilder::ref(t1) + " " +
                       PdfBuilder::ref(t2) + "]";
  std::string pdf = buildDocument(b, {PageSpec{"BT ET", annots}, PageSpec{"BT ET", annots}});
  TempDir dir;
  auto url = dir.write("a.pdf", pdf);
  ExportCleanupScope none = CleanupInspector::scope(url, {}, {"secret"});
  EXPECT_EQ(none.annotations, 6);
  EXPECT_EQ(none.uninvolvedAnnotations, 6);
  EXPECT_EQ(none.widgetAnnotations, 2);
  EXPECT_EQ(none.uninvolvedWidgets, 2);
  ASSERT_EQ(none.leaks.size(), 6u);
  EXPECT_EQ(none.leaks[0].location, "page 1 form widget /T");
  EXPECT_EQ(none.leaks[1].location, "page 1 form widget /V");
  EXPECT_EQ(none.leaks[2].location, "page 1 annotation /NM");
  EXPECT_EQ(none.leaks[3].location, "page 2 form widget /T");

  // With page 1 selected, only the three annotations of page 2 stay uninvolved, one of them a
  // widget.
  ExportCleanupScope first = CleanupInspector::scope(url, {0}, {"secret"});
  EXPECT_EQ(first.uninvolvedAnnotations, 3);
  EXPECT_EQ(first.uninvolvedWidgets, 1);
}

TEST(CleanupInspector, FieldTreeOrderAndNames) {
  PdfBuilder b;
  int kid = b.add("<< /T (Kid) /V (x) >>");
  int root = b.add("<< /V (x) /Kids [" + PdfBuilder::ref(kid) + "] >>");
  std::string pdf = buildDocument(
      b, {PageSpec{"BT ET"}}, "/AcroForm << /Fields [" + PdfBuilder::ref(root) + "] /DV (x) >>");
  TempDir dir;
  ExportCleanupScope scope = CleanupInspector::scope(dir.write("f.pdf", pdf), {}, {"x", "x"});
  std::vector<std::string> locations;
  for (const CleanupLeak& leak : scope.leaks) {
    locations.push_back(leak.location);
  }
  // Descendants first, a node without /T under the name "field", the AcroForm last; a term
  // listed twice gives one leak per place.
  EXPECT_EQ(locations, (std::vector<std::string>{"form field \u201CKid\u201D /V",
                                                 "form field \u201Cfield\u201D /V",
                                                 "form field \u201Cfield\u201D /DV"}));
}

TEST(CleanupInspector, CyclicFieldTreeIsWalkedOnce) {
  PdfBuilder b;
  // The number is reserved before the body is written, because the field names itself as its own
  // kid four times. A walk that did not remember visited nodes would never end here.
  int field = b.reserve();
  std::string r = PdfBuilder::ref(field);
  b.set(field, "<< /T (Loop) /V (secret) /Kids [" + r + " " + r + " " + r + " " + r + "] >>");
  std::string pdf = buildDocument(b, {PageSpec{"BT ET"}}, "/AcroForm << /Fields [" + r + "] >>");
  TempDir dir;
  ExportCleanupScope scope = CleanupInspector::scope(dir.write("c.pdf", pdf), {}, {"secret"});
  ASSERT_EQ(scope.leaks.size(), 1u);
  EXPECT_EQ(scope.leaks[0].location, "form field \u201CLoop\u201D /V");
}

// The term stands behind the cut, so the search has to look at the whole value and not at the
// shortened one. The repeated term adds no second leak and the empty term matches nothing.
TEST(CleanupInspector, LongValueIsCutInGraphemeClusters) {
  CleanupLeakSet seen;
  ExportCleanupScope scope;
  // 150 clusters "e" + combining acute, then the term: cut after 140 clusters (280 scalars).
  std::string value = repeated("e\u0301", 150) + " Smith";
  CleanupInspector::recordLeaks("page 1 annotation /Contents", value, {"Smith", "Smith", ""}, seen,
                                scope);
  ASSERT_EQ(scope.leaks.size(), 1u);
  EXPECT_EQ(scope.leaks[0].value, repeated("e\u0301", 140) + "\u2026");

  // Exactly 140 clusters is the longest value kept whole, with no ellipsis added. The new location
  // "x" makes this a leak of its own although `seen` is shared with the call above.
  std::string exact = repeated("a", 140);
  CleanupInspector::recordLeaks("x", exact, {"a"}, seen, scope);
  EXPECT_EQ(scope.leaks.back().value, exact);
}

TEST(CleanupInspector, CanonicallyEquivalentTermMatches) {
  CleanupLeakSet seen;
  ExportCleanupScope scope;
  CleanupInspector::recordLeaks("x", "Caf\u00E9 menu", {"Cafe\u0301", "cafe"}, seen, scope);
  // U+00E9 and "e" followed by U+0301 are canonically equivalent, so the first term matches, and
  // it is reported in the spelling it was given. The second term has no accent and must not match.
  ASSERT_EQ(scope.leaks.size(), 1u);
  EXPECT_EQ(scope.leaks[0].term, "Cafe\u0301");
}

TEST(CleanupInspector, UnreadableOrBareFileGivesEmptyScope) {
  TempDir dir;
  // Bytes that are no PDF must give a default scope instead of an exception.
  EXPECT_EQ(CleanupInspector::scope(dir.write("x.pdf", "garbage"), {}, {"a"}),
            ExportCleanupScope{});
  ExportCleanupScope bare =
      CleanupInspector::scope(dir.write("b.pdf", testing::textDocument({"a"})), {}, {"a"});
  // The term is the very text handed to textDocument, and still no leak may result.
  EXPECT_TRUE(bare.isEmpty());
  EXPECT_FALSE(bare.hasLeaks());
}

// An absent `text` means that the bytes must be refused, which differs from decoding to an empty
// string.
struct DecodeCase {
  std::optional<Bytes> bytes;
  std::optional<std::string> text;
};

TEST(DecodePDFTextString, Table) {
  // Lengths are given where the bytes contain zeros, since a plain literal would end at the first
  // one. FE FF marks high byte first and FF FE low byte first; the mark alone decodes to "",
  // whereas no bytes at all give nothing. The pair D83D DE00 makes 0x10000 + 0x3D * 0x400 + 0x200
  // = 0x1F600. Without a mark, valid UTF-8 is preferred, and otherwise each byte becomes one
  // character, as C0 AF shows.
  const DecodeCase cases[] = {
      {std::nullopt, std::nullopt},
      {Bytes(), std::nullopt},
      {Bytes("\xFE\xFF\x00\x41\x00\xE9", 6), "A\u00E9"},
      {Bytes("\xFF\xFE\x41\x00\xE9\x00", 6), "A\u00E9"},
      {Bytes("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\U0001F600"},
      {Bytes("\xFE\xFF\xD8\x3D", 4), std::nullopt},  // unpaired surrogate
      {Bytes("\xFE\xFF\x00", 3), std::nullopt},      // odd length
      {Bytes("\xFE\xFF", 2), ""},
      {Bytes("Caf\xC3\xA9"), "Caf\u00E9"},
      {Bytes("Caf\xE9"), "Caf\u00E9"},      // Latin-1
      {Bytes("\xC0\xAF"), "\u00C0\u00AF"},  // overlong UTF-8 is not UTF-8
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decodePDFTextString(c.bytes), c.text) << (c.bytes ? *c.bytes : "<none>");
  }
}

}  // namespace
}  // namespace velkano
