// The combined pass edits all terms of a stream in one walk. These tests run that walk and
// the chained edit it replaced (one ContentEditor walk per term, each on the previous term's
// re-serialized output) on the same streams and compare the bytes, the changed flags and
// the fonts reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"
#include "region/chained_term_edit.h"
#include "region/pass_fixtures.h"

namespace velkano {
namespace {

using testing::FontKind;
using testing::PassDocument;
using testing::TempDir;

// Both paths over one stream; answers whether the stream changed.
bool expectSameEdit(const QPDFDocument& document,
                    const Bytes& data,
                    OptHandle resources,
                    const std::vector<std::string>& terms) {
  // Each path works on its own scope, font set and copy of the data, so nothing one of them stores
  // can help or disturb the other. `data` itself stays as it was.
  FontScope chainedScope(document, resources);
  FontScope oneWalkScope(document, resources);
  ContentEditor::FontSet chainedFonts;
  ContentEditor::FontSet oneWalkFonts;
  Bytes chained = data;
  Bytes oneWalk = data;
  const bool chainedChanged = testing::chainedTermEdit(chained, terms, chainedScope, chainedFonts);
  const bool oneWalkChanged = ContentEditor::editTerms(oneWalk, terms, oneWalkScope, oneWalkFonts);
  EXPECT_EQ(oneWalkChanged, chainedChanged);
  EXPECT_EQ(oneWalk, chained);
  EXPECT_EQ(oneWalkFonts, chainedFonts);
  return chainedChanged;
}

// Every content stream and every form of every page of `pdf`, with `terms`; answers the
// number of streams that changed.
int expectSameEdits(const std::filesystem::path& pdf, const std::vector<std::string>& terms) {
  QPDFDocument document(pdf);
  int changed = 0;
  for (std::int64_t p = 0; p < document.pageCount(); ++p) {
    OptHandle page = document.page(p);
    // A page that cannot be fetched is skipped and not counted as a failure.
    if (!page) {
      continue;
    }
    OptHandle resources = document.get(*page, "/Resources");
    for (ObjectHandle stream : document.pageContentStreams(*page)) {
      if (std::optional<Bytes> data = document.streamData(stream)) {
        changed += expectSameEdit(document, *data, resources, terms) ? 1 : 0;
      }
    }
    // Forms are reached from each page, and nothing is written back to the document, so a form
    // shared by two pages is edited twice from the same bytes and counted twice.
    for (const auto& [name, form] : document.pageFormXObjects(*page)) {
      OptHandle formResources = document.get(form, "/Resources");
      if (std::optional<Bytes> data = document.streamData(form)) {
        // A form without resources of its own looks its fonts up in those of the page it was
        // reached from.
        changed += expectSameEdit(document, *data, formResources ? formResources : resources, terms)
                       ? 1
                       : 0;
      }
    }
  }
  return changed;
}

struct EquivalenceCase {
  const char* name;
  std::string content;  // "$(text)" stands for the show operand of text in the page's font
  std::vector<std::string> terms;
  bool changes;
};

// `content` with every $(text) replaced by the document's operand for text.
std::string expand(const PassDocument& doc, const std::string& content) {
  // Copies the text between markers as it stands. For $(abc) with `open` at 0 and `close` at 5,
  // the operand text starts at 2 and has 5 - 0 - 2 = 3 characters. It ends at the first closing
  // parenthesis, so the text cannot contain one, and each marker needs its own.
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t open = content.find("$(", at);
    if (open == std::string::npos) {
      // After the last marker the rest is copied unchanged, including plain strings such as (x
      // that some rows leave open.
      return out + content.substr(at);
    }
    std::size_t close = content.find(')', open);
    out += content.substr(at, open - at) + doc.shown(content.substr(open + 2, close - open - 2));
    at = close + 1;
  }
}

// The order of the terms matters, since a chained edit searches each term in what the ones before
// it left. On abc, ab first leaves c, so bc finds nothing there; bc first leaves a, and ab finds
// nothing. A single walk has to reach the same bytes for each order.
const std::vector<EquivalenceCase>& cases() {
  // The rows cover matches that cross TJ kerns, show operators and lines, changes of font and text
  // state, and optional content. Several streams end inside an open array, string or inline image,
  // where both paths still have to write the same tail. Rows marked false must leave the stream
  // reported as unchanged. Text that a term should match is written as $(text), because the bytes
  // of a show depend on the font kind.
  static const std::vector<EquivalenceCase> table = {
      {"ab then bc on abc", "BT /F1 14 Tf 72 700 Td $(abc xabcx) Tj ET", {"ab", "bc"}, true},
      {"bc then ab on abc", "BT /F1 14 Tf 72 700 Td $(abc xabcx) Tj ET", {"bc", "ab"}, true},
      {"a term inside another, outer first",
       "BT /F1 14 Tf 72 700 Td $(abcdefg) Tj $( abcdefg) Tj ET",
       {"cde", "d", "bcdef"},
       true},
      {"a term inside another, inner first",
       "BT /F1 14 Tf 72 700 Td $(abcdefg) Tj $( abcdefg) Tj ET",
       {"d", "cde", "abc"},
       true},
      {"the same term twice",
       "BT /F1 14 Tf 72 700 Td $(abcabc abc aa aaa) Tj ET",
       {"abc", "abc", "aa", "aa"},
       true},
      {"terms across TJ kerns",
       "BT /F1 14 Tf 72 700 Td [$(Hel) -20 $(lo W) 30 $(orld)] TJ [$(Hello) 5 $(World)] TJ ET",
       {"lo W", "Hello", "World", "eW"},
       true},
      {"terms across ' and \" lines",
       "BT /F1 14 Tf 16 TL 72 700 Td $(first line) Tj $(second line) ' 1 0.5 $(third line) \" "
       "$(line four) ' ET",
       {"line", "second", "d li", "ne f"},
       true},
      {"a term that only matches once an earlier one is gone",
       "BT /F1 14 Tf 72 700 Td $(axb) Tj $(a) Tj $(x) Tj $(b) Tj [$(a) -10 $(xx) 20 $(b)] TJ ET",
       {"x", "ab", "ba"},
       true},
      {"lines, moves on one line and runs split by Tm",
       "BT /F1 14 Tf 72 700 Td $(Secret) Tj 0 -16 Td $(Secret) Tj 10 0 Td $(Sec) Tj $(ret) Tj "
       "1 0 0 1 72 500 Tm $(Sec) Tj $(ret) Tj T* $(ret) Tj ET BT $(Secret) Tj ET",
       {"Secret", "ret", "Sec"},
       true},
      {"q and Q around a font switch, a missing font",
       "BT /F1 14 Tf 72 700 Td $(Alpha) Tj q /F9 10 Tf $(Beta) Tj Q $(Gamma) Tj q /F1 9 Tf "
       "$(Delta) Tj Q $(Eps) Tj ET",
       {"Beta", "Gamma", "aG", "DeltaE", "aD"},
       true},
      {"spacing operators",
       "BT /F1 14 Tf 1 Tc 2 Tw 90 Tz 72 700 Td $(a b c) Tj 0 Tc 0.5 Tw $(d e f) Tj ET",
       {" b", "a", "e f", "cd"},
       true},
      {"comments, optional content, an inline image, nested and unclosed arrays",
       "% a comment\nBT /F1 14 Tf 72 700 Td /OC /oc1 BDC $(Hidden Secret) Tj EMC "
       "$(Shown Secret) Tj ET\nBI /W 2 /H 1 /BPC 8 /CS /G ID \x01\xfe EI\n"
       "BT /F1 14 Tf [ [ $(Secret) ] $(Secret) ] TJ ET BT /F1 14 Tf [ $(Secret) 3 $(x)",
       {"Secret", "Shown", "x"},
       true},
      {"shows whose operand does not stand before them, operands of the wrong kind",
       "BT /F1 14 Tf 72 700 Td $(Secret) 5 Tj /Name Tj [ 1 2 ] TJ $(Secret) TJ [$(Secret)] Tj ET",
       {"Secret"},
       false},
      {"a string open to the end of the stream inside an open array",
       "BT /F1 14 Tf 72 700 Td $(Secret) Tj $(words) Tj $(more) Tj ET [ [ (x",
       {"Secret", "words", "absent", "more"},
       true},
      {"a string with a last backslash inside an open array",
       "BT /F1 14 Tf 72 700 Td $(Secret) Tj $(words) Tj ET [ (x\\",
       {"Secret", "words"},
       true},
      {"a hexadecimal string open to the end inside an open array",
       "BT /F1 14 Tf 72 700 Td $(Secret) Tj $(words) Tj ET [ 1 <4142",
       {"Secret", "words"},
       true},
      {"inline image data without its EI inside an open array",
       "BT /F1 14 Tf 72 700 Td $(Secret) Tj $(words) Tj ET [ BI /W 1 /H 1 ID \x01\x02",
       {"Secret", "words"},
       true},
      {"a closed string last in an open array",
       "BT /F1 14 Tf 72 700 Td $(Secret) Tj ET [ (x)",
       {"Secret", "x"},
       true},
      {"no term found", "BT /F1 14 Tf 72 700 Td $(Nothing here) Tj ET", {"Absent", "Nope"}, false},
      {"optional content only, nothing found",
       "BT /F1 14 Tf /OC /oc1 BDC $(Hidden) Tj EMC $(Shown) Tj ET",
       {"Absent"},
       false},
      {"a stream without text", "q 1 0 0 1 0 0 cm 0 0 10 10 re f Q", {"Secret"}, false},
      {"many terms, a few found",
       "BT /F1 12 Tf 14 TL 72 700 Td $(Account 40-1002 of Ms Quill) Tj T* $(paid 40-1002 twice) Tj "
       "T* $(to Ms Quill-1001) Tj T* [$(Acc) -5 $(ount 40-10) 7 $(02)] TJ ET",
       {"Ms Quill-1003", "Account 40-1002", "40-1002", "Quill", "Ms Quill-1001", "Ms ", "zzz",
        "Account 40-1004", "paid", "twice", "o", "to  Ms", "Acc"},
       true},
  };
  return table;
}

TEST(TermEditEquivalenceTest, OneWalkWritesWhatTheChainedEditsWrote) {
  // Each row is repeated for each font kind, because the kinds differ in how a show encodes its
  // text and the two paths have to agree on all of them.
  for (FontKind kind : {FontKind::standard14, FontKind::trueType, FontKind::cidTrueType,
                        FontKind::simpleCFF, FontKind::cidCFF}) {
    SCOPED_TRACE(testing::fontKindName(kind));
    // Kinds that need a font file are passed over where it is not installed; an empty name means
    // that no file is needed, and such a kind runs everywhere.
    if (!testing::fontFileOf(kind).empty() && !std::filesystem::exists(testing::fontFileOf(kind))) {
      continue;
    }
    for (const EquivalenceCase& c : cases()) {
      SCOPED_TRACE(c.name);
      // The same document has to expand the content and hold the page, so that the operands fit
      // the font it was built with.
      PassDocument doc(kind);
      doc.addPage(expand(doc, c.content));
      TempDir dir;
      const int changed = expectSameEdits(dir.write("in.pdf", doc.build()), c.terms);
      // Equal results are not enough, since two paths that both did nothing would agree too; this
      // pins whether the row changes anything.
      EXPECT_EQ(changed > 0, c.changes);
    }
  }
}

// Codes above ASCII: WinAnsi é, and the fi and ffl ligatures (U+FB01, U+FB04) through
// /Differences.
TEST(TermEditEquivalenceTest, NonAsciiGlyphsAndLigatures) {
  testing::PdfBuilder b;
  // The differences start at code 1, so code 1 is fi and code 2 is ffl, while octal 351 takes é
  // from WinAnsi.
  int font = b.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
      "/BaseEncoding /WinAnsiEncoding /Differences [ 1 /fi /ffl ] >> >>");
  int content =
      b.addStream("", "BT /F1 12 Tf 72 700 Td (caf\\351 au lait \\001x \\002e of\\001ce) Tj ET");
  // Page and page tree name each other, so the number of the tree is reserved first and its object
  // is filled in once the page exists.
  int pages = b.reserve();
  int page = b.add("<< /Type /Page /Parent " + testing::PdfBuilder::ref(pages) +
                   " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                   testing::PdfBuilder::ref(font) + " >> >> /Contents " +
                   testing::PdfBuilder::ref(content) + " >>");
  b.set(pages, "<< /Type /Pages /Kids [" + testing::PdfBuilder::ref(page) + "] /Count 1 >>");
  TempDir dir;
  auto in = dir.write("in.pdf", b.build(b.add("<< /Type /Catalog /Pages " +
                                              testing::PdfBuilder::ref(pages) + " >>")));
  // The terms are UTF-8. One literal is split before its e because a hexadecimal escape takes in
  // every hex digit that follows, and the e would become part of the character code.
  const std::vector<std::vector<std::string>> termLists = {{"\xc3\xa9 a", "caf"},
                                                           {"\xef\xac\x81x"},
                                                           {"\xef\xac\x84"
                                                            "e",
                                                            "f"},
                                                           {"o\xef\xac\x81", "o"},
                                                           {"\xc3\xa9", "cafau"}};
  for (const auto& terms : termLists) {
    SCOPED_TRACE(terms.front());
    // There is one page with one stream and no form, so each list has to change exactly that one.
    EXPECT_EQ(expectSameEdits(in, terms), 1);
  }
}

// The combined-pass fixtures: a shared form drawn by two pages, a producer's file whose lines
// use the ' operator.
TEST(TermEditEquivalenceTest, CombinedPassFixtures) {
  {
    PassDocument doc;
    int form = doc.addForm(doc.line(72, 500, "Form Secret words") + doc.line(72, 480, "Secret"));
    doc.addPage(doc.line(72, 700, "Page Secret") + "q /Fm1 Do Q",
                "/Fm1 " + testing::PdfBuilder::ref(form));
    doc.addPage("q /Fm1 Do Q " + doc.line(72, 300, "Secret again"),
                "/Fm1 " + testing::PdfBuilder::ref(form));
    TempDir dir;
    // Four is the two page streams plus the shared form, which is visited once from each page.
    EXPECT_EQ(expectSameEdits(dir.write("in.pdf", doc.build()), {"Secret", "words", "again"}), 4);
  }
  const std::filesystem::path producer =
      std::filesystem::path(VELKANO_TEST_FIXTURES) / "region" / "ghostscript_quote_lines.pdf";
  // The count only has to be above zero, as the number of streams is up to the file; the
  // comparison of the two paths happens inside the call.
  EXPECT_GT(expectSameEdits(producer, {"Falcon", "budget", "confidential", "AV", "e"}), 0);
}

}  // namespace
}  // namespace velkano
