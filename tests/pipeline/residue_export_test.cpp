// velkano-dev export over documents that hide a term outside the page text: either the
// released output holds the term for no reader, or nothing is released and the record says
// where.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// Exports small PDFs with the velkano-dev command and reads back what it left behind. A table of
// cases supplies the documents: each build function adds its objects to a PdfBuilder and returns
// the finished file, whose first page shows "Secret plan" at the least. The single parameterized
// test writes that file, exports it with the term marked on page 0, and then takes one of three
// paths: kept containers, nothing released, or a released output. The flags in a case choose the
// path allowed and how widely the output is searched. The record is checked on all three paths,
// before they part.
constexpr const char* kTerm = "Secret";
// The trailing space matters: the second line, or an EMC, is joined directly after ET, and without
// a separator the two operators would run together. The second line has no such space, so whatever
// follows it brings its own.
constexpr const char* kFirstLine = "BT /F1 12 Tf 72 700 Td (Secret plan) Tj ET ";
constexpr const char* kSecondLine = "BT /F1 12 Tf 72 600 Td (Kept words) Tj ET";
const std::string kVisible = std::string(kFirstLine) + kSecondLine;

// Adds the stream to the builder and returns only a reference to it, ready to be pasted into
// another dictionary. It has to run before the dictionary that names the stream is put together.
std::string stream(PdfBuilder& b, std::string_view dictionary, std::string_view data) {
  return PdfBuilder::ref(b.addStream(dictionary, data));
}

// A Type 3 font whose one glyph procedure draws text with Helvetica.
std::string type3Font(PdfBuilder& b) {
  // The term is drawn at size 1 in glyph space. With the font matrix of 0.001 and the 20 pt used
  // on the pages, that is 0.02 pt high: invisible to the eye, yet still text in the file.
  const std::string procedure =
      stream(b, "", "500 0 0 0 500 700 d1 BT /F1 1 Tf 0 0 Td (Secret) Tj ET");
  // /Differences maps code 65, the letter A, to /g, so a page that shows (A) runs the procedure
  // while its own content never spells the term. The font brings its own /F1, so the procedure
  // does not depend on the page's resources.
  return PdfBuilder::ref(
      b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 "
            "0.001 0 0] /CharProcs << /g " +
            procedure +
            " >> /Encoding << /Type /Encoding /Differences [65 /g] >> /FirstChar 65 /LastChar "
            "65 /Widths [500] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
            "/BaseFont /Helvetica >> >> >> >>"));
}

// A tiling pattern whose cell shows the term.
std::string textPattern(PdfBuilder& b) {
  // Cells repeat from the page origin every 200 by 50 pt. The cases fill x 72 to 272 and y 300 to
  // 350, which takes in the start of the cell at x 200, so the term is painted whole from (205,
  // 320).
  return stream(b,
                "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 50] /XStep 200 "
                "/YStep 50 /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                "/Helvetica >> >> >>",
                "BT /F1 12 Tf 5 20 Td (Secret) Tj ET");
}

// An entry for a /Font dictionary, without the brackets around it, so that a case can set a
// further font such as /T3 beside it.
const std::string kFont =
    "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
    "/Encoding /WinAnsiEncoding >>";

// The table fills this by position: "true, false, true" after the build function means
// termOnlyOnFirstPage, keep off, edited on. A new field belongs at the end, or the existing rows
// change their meaning.
struct Case {
  const char* name;
  std::function<std::string(PdfBuilder&)> build;  // builds the document into the builder
  // True has the whole output searched for the term. False limits the search to page 0 and asks
  // that page 1 still shows its own text.
  bool termOnlyOnFirstPage = true;                // the term stays legitimately on page 2
  bool keep = false;                              // export with --keep
  // A case with this set fails if the export refuses or falls back to Strict.
  bool edited = false;  // the pass itself removes it: released as a Precision output
  // Further export arguments, and the tag text (not a term) the output must not hold.
  const char* extraArguments = "";
  // Null skips the tag checks. When set, the output must also have come from Strict.
  const char* tagText = nullptr;
};

std::string onePage(PdfBuilder& b,
                    std::string content,
                    std::string resources = "",
                    std::string catalog = "") {
  return testing::buildSimpleDocument(b, {SimplePage{std::move(content), std::move(resources)}},
                                      catalog);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"page_labels",
       [](PdfBuilder& b) {
         // The prefix makes the first page's label "Secret-1", which a viewer shows in its page
         // list and never on the page.
         return onePage(b, kVisible, "", "/PageLabels << /Nums [0 << /S /D /P (Secret-) >>] >>");
       }},
      {"catalog_dests",
       [](PdfBuilder& b) { return onePage(b, kVisible, "", "/Dests << /Secret [null /Fit] >>"); }},
      {"actual_text_over_the_term",
       [](PdfBuilder& b) {
         // Readers that honour /ActualText give it in place of the glyphs, so deleting the glyphs
         // alone would still leave them the term.
         return onePage(b, std::string("/Span <</ActualText (Secret)>> BDC ") + kFirstLine +
                               " EMC " + kSecondLine);
       }},
      {"actual_text_over_other_glyphs",
       [](PdfBuilder& b) {
         // Here the glyphs under the replacement text spell another word, so a search of the drawn
         // text finds no hit at this place.
         return onePage(b, std::string(kVisible) +
                               " /Span <</ActualText (Secret)>> BDC BT /F1 12 Tf 72 500 Td "
                               "(Xylophone) Tj ET EMC");
       }},
      {"alt_in_properties_resource",
       [](PdfBuilder& b) {
         // The content names only /MC0; the text sits in the page's resources, where an edit of
         // the content stream does not reach it.
         return onePage(
             b, std::string("/Figure /MC0 BDC ") + kFirstLine + " EMC " + kSecondLine,
             "<< /Font << " + kFont + " >> /Properties << /MC0 << /Alt (Secret) >> >> >>");
       }},
      {"actual_text_in_properties_resource",
       [](PdfBuilder& b) {
         return onePage(
             b,
             std::string(kVisible) + " /Span /MC0 BDC BT /F1 12 Tf 72 500 Td (Xylophone) Tj ET EMC",
             "<< /Font << " + kFont +
                 " >> /Properties << /MC0 << /ActualText (Secret) /MCID 0 >> >> >>");
       },
       true, false, true},
      {"alt_in_form_properties_resource",
       [](PdfBuilder& b) {
         // The form has its own /Properties, one level below the page: the page's resources lead
         // to the form but do not name MC0.
         const std::string form =
             stream(b,
                    "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << " +
                        kFont + " >> /Properties << /MC0 << /Alt (Secret) >> >> >>",
                    "/Figure /MC0 BDC BT /F1 12 Tf 72 500 Td (Chart) Tj ET EMC");
         return onePage(b, kVisible + " /Fm1 Do",
                        "<< /Font << " + kFont + " >> /XObject << /Fm1 " + form + " >> >>");
       },
       true, false, true},
      {"properties_resource_shared_by_sequences_and_pages",
       [](PdfBuilder& b) {
         // MC0's /E is no term but goes with the glyphs of the first line; the sequence on
         // the second line and the second page keep it.
         const std::string properties =
             PdfBuilder::ref(b.add("<< /MC0 << /E (Hidden tag) /MCID 0 >> >>"));
         // Both pages refer to the same object, so changing it in place for the first page would
         // also change what the second page's sequence means.
         const std::string resources =
             "<< /Font << " + kFont + " >> /Properties " + properties + " >>";
         return testing::buildSimpleDocument(
             b, {SimplePage{std::string("/Span /MC0 BDC ") + kFirstLine + " EMC /Span /MC0 BDC " +
                                kSecondLine + " EMC",
                            resources},
                 SimplePage{"/Span /MC0 BDC BT /F1 12 Tf 72 700 Td (Second page) Tj ET EMC",
                            resources}});
       },
       false, false, true},
      {"region_over_properties_resource_with_text",
       [](PdfBuilder& b) {
         // The region takes the tagged line; properties named in /Properties are left to
         // Strict by the region editor, which must then hold the tag text nowhere either.
         return onePage(
             b,
             std::string(kVisible) + " /Span /MC0 BDC BT /F1 12 Tf 72 500 Td (Xylophone) Tj ET EMC",
             "<< /Font << " + kFont +
                 " >> /Properties << /MC0 << /ActualText (Tagged words) /MCID 0 >> >> >>");
       },
       true, false, false, " --region 0:0.1,0.34,0.4,0.05", "Tagged words"},
      {"stream_hex_and_utf16_forms",
       [](PdfBuilder& b) {
         // A stream no page draws, holding the term as a hexadecimal string only.
         return onePage(b, kVisible, "",
                        "/Extra " + stream(b, "",
                                           "[<5365637265> <74>] <feff0053006500630072"
                                           "00650074>"));
       }},
      {"stream_utf16be_bytes",
       [](PdfBuilder& b) {
         // The length is given because the bytes contain zeros, at which a plain C string would
         // end: 2 bytes of byte order mark and 6 letters of 2 bytes make 14.
         return onePage(b, kVisible, "",
                        "/Extra " + stream(b, "", std::string("\xFE\xFF\0S\0e\0c\0r\0e\0t", 14)));
       }},
      {"stream_escaped_name",
       [](PdfBuilder& b) {
         // In a PDF name #53 stands for the byte 0x53, "S"; the six escapes spell the term, though
         // the raw bytes do not contain it.
         return onePage(b, kVisible, "", "/Extra " + stream(b, "", "/Tag /#53#65#63#72#65#74"));
       }},
      {"expansion_text",
       [](PdfBuilder& b) {
         // The hexadecimal string is UTF-16 with its byte order mark: 0053 is "S", 0065 is "e",
         // and so on to the whole term.
         return onePage(b, std::string("/Span <</E <FEFF005300650063007200650074>>> BDC ") +
                               kFirstLine + " EMC " + kSecondLine);
       }},
      {"type3_procedure",
       [](PdfBuilder& b) {
         const std::string font = type3Font(b);
         return onePage(b, std::string(kVisible) + " BT /T3 20 Tf 72 400 Td (A) Tj ET",
                        "<< /Font << " + kFont + " /T3 " + font + " >> >>");
       }},
      {"tiling_pattern",
       [](PdfBuilder& b) {
         const std::string pattern = textPattern(b);
         return onePage(b, std::string(kVisible) + " /Pattern cs /P1 scn 72 300 200 50 re f",
                        "<< /Font << " + kFont + " >> /Pattern << /P1 " + pattern + " >> >>");
       }},
      {"pattern_shared_by_two_pages",
       [](PdfBuilder& b) {
         const std::string pattern = textPattern(b);
         const std::string resources =
             "<< /Font << " + kFont + " >> /Pattern << /P1 " + pattern + " >> >>";
         // The second page paints the same pattern, but the term is marked on page 0 only, so this
         // page may keep it. Its line "Second page" is what the test looks for afterwards.
         return testing::buildSimpleDocument(
             b, {SimplePage{std::string(kVisible) + " /Pattern cs /P1 scn 72 300 200 50 re f",
                            resources},
                 SimplePage{"BT /F1 12 Tf 72 700 Td (Second page) Tj ET /Pattern cs /P1 scn 72 "
                            "300 200 50 re f",
                            resources}});
       },
       false},
      {"annotation_kept",
       [](PdfBuilder& b) {
         return testing::buildSimpleDocument(
             b, {SimplePage{kVisible, "", "[0 0 612 792]",
                            "/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] "
                            "/Contents (Secret note) >>]"}});
       },
       true, true},
      {"type3_procedure_on_a_page_without_terms",
       [](PdfBuilder& b) {
         // Only the second page uses this font, and no term is marked there.
         const std::string font = type3Font(b);
         return testing::buildSimpleDocument(
             b, {SimplePage{kVisible, ""},
                 SimplePage{"BT /T3 20 Tf 72 400 Td (A) Tj ET BT /F1 12 Tf 72 700 Td (Second "
                            "page) Tj ET",
                            "<< /Font << " + kFont + " /T3 " + font + " >> >>"}});
       },
       false},
  };
  return table;
}

class ResidueExportTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testing::velkanoDevPath()) || !testing::haveProgram("mutool")) {
      GTEST_SKIP() << "velkano-dev or mutool missing";
    }
  }
  TempDir dir;
};

TEST_P(ResidueExportTest, OutputHoldsTheTermForNoReaderOrIsNotReleased) {
  PdfBuilder b;
  const std::filesystem::path in = dir.write("in.pdf", GetParam().build(b));
  const std::filesystem::path out = dir.path() / "out.pdf";
  // The error stream is dropped so that run.output holds only what the command prints to standard
  // output, which is parsed as JSON further down. The extra arguments are pasted in as they are
  // and so start with their own space.
  const testing::CommandResult run = testing::runCommand(
      testing::shellQuoted(testing::velkanoDevPath().string()) + " export " +
      testing::shellQuoted(in.string()) + " " + testing::shellQuoted(out.string()) + " --term 0:" +
      kTerm + (GetParam().keep ? " --keep" : "") + GetParam().extraArguments + " 2>/dev/null");
  SCOPED_TRACE(run.output);
  const std::string record = testing::readFile(dir.path() / "out.record.json");
  ASSERT_FALSE(record.empty());
  // The search begins at the diagnostics key; what the record says before it is not looked at.
  EXPECT_EQ(record.find(kTerm, record.find("\"diagnostics\"")), std::string::npos)
      << "the record names places, never the term";
  if (GetParam().keep) {
    // The user kept the containers knowing they hold the term: the output is released, but
    // never as a pass: the record counts the leak and says "fail" (exit 5).
    EXPECT_EQ(run.exitStatus, 5);
    const nlohmann::json written = nlohmann::json::parse(record);
    EXPECT_EQ(written["outcome"], "fail");
    // Diagnostics are written as strings, so the flag and the count are compared as text.
    EXPECT_EQ(written["diagnostics"]["keep_containers"], "true");
    EXPECT_NE(written["diagnostics"]["container_leaks"], "0");
    EXPECT_TRUE(std::filesystem::exists(out));
    return;
  }
  // Refusing is a valid result for a case not marked as edited, provided no output file exists and
  // the record lists the places.
  if (run.exitStatus != 0) {
    EXPECT_FALSE(GetParam().edited) << record;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(record.find("residue_places"), std::string::npos) << record;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(out)) << run.output;
  if (GetParam().edited) {
    // The default is the failing answer, here and in the tag check below, so a missing key cannot
    // pass for the expected one.
    EXPECT_FALSE(nlohmann::json::parse(run.output).value("usedStrict", true)) << run.output;
  }
  if (const char* tag = GetParam().tagText) {
    EXPECT_TRUE(nlohmann::json::parse(run.output).value("usedStrict", false)) << run.output;
    EXPECT_EQ(testing::popplerText(out).find(tag), std::string::npos);
    EXPECT_EQ(testing::mutoolText(out).find(tag), std::string::npos);
    // The two readers show only what they extract; this looks in the decompressed file itself.
    EXPECT_FALSE(testing::holdsInAnyForm(testing::qpdfDecompressed(out), tag));
  }
  // A std::string, so that the comparisons below look at the characters and not at pointers.
  const std::string name = GetParam().name;
  if (name == "tiling_pattern" || name == "type3_procedure") {
    // The pass itself sees text it cannot edit and sends the page to Strict.
    EXPECT_NE(record.find("Target text is drawn by a tiling pattern or a Type 3 glyph procedure."),
              std::string::npos)
        << record;
  }
  if (name == "properties_resource_shared_by_sequences_and_pages") {
    EXPECT_TRUE(testing::holdsInAnyForm(testing::qpdfDecompressed(out), "Hidden tag"))
        << "the sequences that kept their glyphs keep their properties";
  }
  if (!GetParam().termOnlyOnFirstPage) {
    // The second page keeps its own text; only the first page must be clean.
    EXPECT_EQ(testing::popplerPageText(out, 0).find(kTerm), std::string::npos);
    EXPECT_NE(testing::popplerPageText(out, 1).find("Second"), std::string::npos);
    // The searches of the whole document below would also meet a term that page 1 may keep.
    return;
  }
  EXPECT_EQ(testing::popplerText(out).find(kTerm), std::string::npos);
  EXPECT_EQ(testing::mutoolText(out).find(kTerm), std::string::npos);
  EXPECT_FALSE(testing::holdsInAnyForm(testing::qpdfDecompressed(out), kTerm));
  // A Precision output keeps the rest of the page as text; a Strict one has it as pixels.
  if (!nlohmann::json::parse(run.output).value("usedStrict", true)) {
    EXPECT_NE(testing::popplerText(out).find("Kept"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Places,
                         ResidueExportTest,
                         ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest puts this into the test's name, so case names must be
                           // unique and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velkano
