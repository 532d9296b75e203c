/*
 * Checks ResidueCheck, which searches a finished PDF for terms that should be gone and names the
 * kind of place where one is left. Tables of small documents hide the word "Secret" in strings,
 * names, streams, marked content and drawn text, and each entry states the place and page
 * expected. Terms are given per page index: drawn content counts only on a page that has terms,
 * while strings, names and other streams count anywhere in the document. Further tests cover hits
 * confined to annotations and form fields, unreadable files and terms in other scripts.
 */
#include "analysis/residue_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;

// An entry for a /Font dictionary, without the enclosing brackets, so it can be combined with
// other fonts.
const std::string kFont =
    "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
// Draws text without the term, for pages where the term must be found elsewhere or not at all.
const std::string kPlain = "BT /F1 12 Tf 72 700 Td (Kept words) Tj ET";

struct Case {
  const char* name;
  std::vector<SimplePage> pages;
  std::string catalog;     // catalog entries
  std::string place;       // "" when the output is clean
  // Stays -1 for a hit that belongs to the document and not to the drawn content of a page.
  std::int64_t page = -1;  // the page of a hit in drawn content
};

// The case strings contain the numbers of objects added to `b`, so a document must be built from
// this builder or a copy of it.
std::vector<Case> cases(PdfBuilder& b) {
  // A pattern cell that draws the term itself. The page content only paints with the pattern and
  // never spells the word.
  const std::string pattern = PdfBuilder::ref(
      b.addStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                  "/Resources << /Font << " +
                      kFont + " >> >>",
                  "BT /F1 12 Tf 0 5 Td (Secret) Tj ET"));
  // A glyph procedure that draws the whole term, so the page shows "Secret" while its own text is
  // just the letter A, code 65.
  const std::string procedure =
      PdfBuilder::ref(b.addStream("", "500 0 0 0 500 700 d1 BT /F1 1 Tf (Secret) Tj ET"));
  const std::string type3 =
      "/T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 "
      "0 0] /CharProcs << /g " +
      procedure +
      " >> /Encoding << /Type /Encoding /Differences [65 /g] >> /FirstChar 65 /LastChar 65 "
      "/Widths [500] /Resources << /Font << " +
      kFont + " >> >> >>";
  // Lists the plain font too, because the page that paints with the pattern also draws kPlain with
  // /F1.
  const std::string patternResources =
      "<< /Font << " + kFont + " >> /Pattern << /P1 " + pattern + " >> >>";
  const std::string paintPattern = " /Pattern cs /P1 scn 0 0 50 50 re f";
  // The encoded forms all spell the term: #65 in a name is "e", and 0053 0065 0063 0072 0065 0074
  // is "Secret" in UTF-16BE. Strings with NUL bytes need an explicit length, or they would end at
  // the first NUL. The two UTF-16BE streams start the term at offsets 1 and 2, so both alignments
  // are covered. The split case stays clean because "Sec" and "ret" sit in separate hex strings,
  // the x is not a hex digit and the UTF-16BE text stops after "Se".
  return {
      {"clean", {{kPlain}}, "", ""},
      {"page_label", {{kPlain}}, "/PageLabels << /Nums [0 << /P (Secret-) >>] >>", "string"},
      {"dests_key", {{kPlain}}, "/Dests << /Secret [null /Fit] >>", "name"},
      {"escaped_name", {{kPlain}}, "/Extra /S#65cret", "name"},
      {"utf16_string", {{kPlain}}, "/Extra <FEFF005300650063007200650074>", "string"},
      {"other_stream",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", "x Secret y")),
       "stream"},
      {"string_utf16_without_mark", {{kPlain}}, "/Extra <005300650063007200650074>", "string"},
      {"string_utf16_unpaired_surrogate",
       {{kPlain}},
       "/Extra <FEFF005300650063007200650074D800>",
       "string"},
      {"stream_hex_string",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", "x <53 65 63\n72 65 74> y")),
       "stream"},
      {"stream_hex_utf16",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", "<<>> <feff0053006500630072006500740021>")),
       "stream"},
      {"stream_utf16be",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", std::string("x\0S\0e\0c\0r\0e\0t", 13))),
       "stream"},
      {"stream_utf16be_odd_alignment",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", std::string("xy\0S\0e\0c\0r\0e\0t", 14))),
       "stream"},
      {"stream_text_after_a_byte_order_mark",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", "\xFE\xFFx Secret")),
       "stream"},
      {"string_text_after_a_byte_order_mark", {{kPlain}}, "/Extra (\xFE\xFFSecret)", "string"},
      {"stream_escaped_name",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream("", "/Tag /#53ec#72et")),
       "stream"},
      {"stream_forms_split_or_elsewhere",
       {{kPlain}},
       "/Extra " + PdfBuilder::ref(b.addStream(
                       "", std::string("<536563> <726574> <<Sec>> <5365 x 6372> \0S\0e\0", 45))),
       ""},
      {"actual_text",
       {{"/Span <</ActualText (Secret)>> BDC " + kPlain + " EMC"}},
       "",
       "marked_content",
       0},
      {"drawn_text_left", {{"BT /F1 12 Tf 72 700 Td (Secret) Tj ET"}}, "", "drawn_text", 0},
      {"drawn_text_on_page_without_terms",
       {{kPlain}, {"BT /F1 12 Tf 72 700 Td (Secret) Tj ET"}},
       "",
       ""},
      {"tiling_pattern", {{kPlain + paintPattern, patternResources}}, "", "drawn_text", 0},
      {"pattern_on_page_without_terms",
       {{kPlain}, {kPlain + paintPattern, patternResources}},
       "",
       ""},
      {"type3_procedure",
       {{kPlain + " BT /T3 20 Tf 72 400 Td (A) Tj ET",
         "<< /Font << " + kFont + " " + type3 + " >> >>"}},
       "",
       "drawn_text",
       0},
  };
}

TEST(ResidueCheckTest, FindsTheTermInEveryPlaceAndNamesThePlace) {
  PdfBuilder base;
  // cases() adds its objects to `base` before the first iteration, so every copy made below
  // already holds them.
  for (const Case& c : cases(base)) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = base;
    testing::TempDir dir;
    const std::filesystem::path file =
        dir.write("in.pdf", testing::buildSimpleDocument(b, c.pages, c.catalog));
    // Terms are set for page index 0 only, so the cases that draw the word on the second page must
    // come out clean.
    const ResidueResult result = ResidueCheck::search(file, {{0, {"Secret"}}});
    ASSERT_TRUE(result.opened);
    EXPECT_GT(result.objectsSearched, 3);
    if (c.place.empty()) {
      EXPECT_TRUE(result.clean());
      continue;
    }
    {
      // What the Precision pass asks of the first page before it edits anything.
      QPDFDocument document(file);
      const auto kinds = ResidueCheck::kindsSpellingTerms(document, *document.page(0), {"Secret"});
      const std::string name = c.name;
      // Each kind must be reported for its own case and no other; a term in ordinary drawn text
      // reports neither.
      EXPECT_EQ(kinds.contains(ResidueCheck::DrawnKind::pattern), name == "tiling_pattern");
      EXPECT_EQ(kinds.contains(ResidueCheck::DrawnKind::type3Procedure), name == "type3_procedure");
    }
    // One hit exactly: the same find must not turn up again under a second place.
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_EQ(result.hits[0].place, c.place);
    EXPECT_EQ(result.hits[0].page, c.page);
    EXPECT_EQ(result.hasDocumentHit(), c.page < 0);
  }
}

// A hit is marked as kept only if the term is reachable solely through annotations or form fields.
// Once another part of the document leads to it as well, the mark must be absent.
TEST(ResidueCheckTest, PlacesOnlyInKeptContainersAreMarkedAsSuch) {
  struct Kept {
    const char* name;
    std::string pageExtra;
    std::string catalog;
    bool keptContainer;
  };
  PdfBuilder base;
  // An indirect string, so the annotation and the catalog can point at the same object in the last
  // case.
  const std::string shared = PdfBuilder::ref(base.add("(Secret)"));
  const std::vector<Kept> cases{
      {"annotation",
       "/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (Secret) >>]", "", true},
      {"form_field", "", "/AcroForm << /Fields [<< /T (Secret) >>] >>", true},
      {"page_label", "", "/PageLabels << /Nums [0 << /P (Secret-) >>] >>", false},
      {"shared_with_the_catalog",
       "/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents " + shared + " >>]",
       "/Extra " + shared, false},
  };
  for (const Kept& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b = base;
    testing::TempDir dir;
    const std::filesystem::path file = dir.write(
        "in.pdf", testing::buildSimpleDocument(
                      b, {SimplePage{kPlain, "", "[0 0 612 792]", c.pageExtra}}, c.catalog));
    const ResidueResult result = ResidueCheck::search(file, {{0, {"Secret"}}});
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_EQ(result.hits[0].keptContainer, c.keptContainer);
    // Dropping the marked hits leaves nothing in the annotation and field cases, while the other
    // two still fail.
    EXPECT_EQ(result.withoutKeptContainers().clean(), c.keptContainer);
  }
}

TEST(ResidueCheckTest, NoTermMeansNothingToSearchAndAnUnreadableFileIsNotClean) {
  testing::TempDir dir;
  const std::filesystem::path bad = dir.write("bad.pdf", "not a pdf");
  // Without terms there is nothing to find, so the file need not open. With a term, the same file
  // must not pass, although it yields no hits.
  EXPECT_TRUE(ResidueCheck::search(bad, {}).clean());
  EXPECT_FALSE(ResidueCheck::search(bad, {{0, {"Secret"}}}).clean());
}

// A term of one CJK character is two bytes in UTF-16BE: a stream of text holding them is a
// hit, a font program holding them by chance is not read that way.
TEST(ResidueCheckTest, UTF16BEOfOtherScriptsIsLookedForInTextStreamsOnly) {
  // The character's bytes 79 D8 begin at offset 1, between two ASCII letters.
  const std::string bytes("x\x79\xD8y", 4);  // U+79D8
  const std::string term = "\xE7\xA7\x98";
  // The empty dictionary stands for a text stream. The others carry keys of embedded fonts
  // (/Length1, /OpenType) and of a colour profile (/N), where two such bytes can occur by chance.
  for (const char* dictionary : {"", "/Length1 4", "/Subtype /OpenType", "/N 3"}) {
    SCOPED_TRACE(dictionary);
    PdfBuilder b;
    const std::string extra = "/Extra " + PdfBuilder::ref(b.addStream(dictionary, bytes));
    testing::TempDir dir;
    const std::filesystem::path file =
        dir.write("in.pdf", testing::buildSimpleDocument(b, {{kPlain}}, extra));
    const ResidueResult result = ResidueCheck::search(file, {{0, {term}}});
    // The conversion to std::string makes this compare the text; two char pointers would compare
    // addresses.
    EXPECT_EQ(result.clean(), std::string(dictionary) != "");
  }
}

}  // namespace
}  // namespace velkano
