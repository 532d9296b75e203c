// Exports of pages that draw with resources they do not hold themselves: pages that inherit
// /Resources from the page tree (as groff and files saved by several tools write them) and
// forms without /Resources of their own, which draw with those of the page or form that
// names them. Each one is released by Precision, loses only its term, and every reader
// still finds and draws everything else: PDFium, poppler and MuPDF text, poppler and MuPDF
// renders outside the term's word boxes, and no reader complaining of a missing font.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/page_readers.h"
#include "region/pass_fixtures.h"
#include "support/external_tools.h"
#include "support/ink_check.h"
#include "support/pdf_builder.h"
#include "support/word_lists.h"

namespace velkano {
namespace {

using testing::FontKind;
using testing::PassDocument;
using testing::PdfBuilder;

constexpr const char* kCourier =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";

// A page of a page tree: `resources` is its own /Resources text, "" when it inherits them.
struct TreePage {
  std::string content;
  std::string resources;
};

// The document of `pages` under one /Pages node holding `treeResources` ("" for none);
// `catalogExtra` is added to the catalog.
std::string treeDocument(PdfBuilder& b,
                         const std::string& treeResources,
                         const std::vector<TreePage>& pages,
                         const std::string& catalogExtra = "") {
  const int tree = b.reserve();
  std::string kids;
  for (const TreePage& page : pages) {
    const int contents = b.addStream("", page.content);
    std::string dict = "<< /Type /Page /Parent " + PdfBuilder::ref(tree) +
                       " /MediaBox [0 0 612 792] /Contents " + PdfBuilder::ref(contents);
    if (!page.resources.empty()) {
      dict += " /Resources " + page.resources;
    }
    kids += PdfBuilder::ref(b.add(dict + " >>")) + " ";
  }
  std::string node = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size());
  if (!treeResources.empty()) {
    node += " /Resources " + treeResources;
  }
  b.set(tree, node + " >>");
  return b.build(
      b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(tree) + " " + catalogExtra + " >>"));
}

std::string fontDict(const PassDocument& doc) {
  return "/Font << /F1 " + PdfBuilder::ref(doc.font()) + " >>";
}

std::string formStream(PdfBuilder& b, const std::string& resources, const std::string& content) {
  std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
  if (!resources.empty()) {
    dict += " /Resources " + resources;
  }
  return PdfBuilder::ref(b.addStream(dict, content));
}

struct InheritCase {
  std::string name;
  FontKind font;
  std::function<std::string(PassDocument&)> build;
  TermHits::TermMap terms;
  // Text in a layer that is switched off: the export strips it, so it is gone from the
  // words of every page (PDFium reads it in the input, the renderers draw it nowhere).
  std::vector<std::string> layerText = {};
};

void PrintTo(const InheritCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<InheritCase> inheritCases() {
  return {
      // A form without /Resources shows its text in the page's Courier, which no page
      // stream selects: pruning the page's fonts after the term edit must keep it.
      {"FormWithoutResources",
       FontKind::standard14,
       [](PassDocument& doc) {
         PdfBuilder& b = doc.builder();
         const int courier = b.add(kCourier);
         const std::string form =
             formStream(b, "", "BT /F2 14 Tf 72 600 Td (Form words stay here) Tj ET");
         const std::string resources = "<< /Font << /F1 " + PdfBuilder::ref(doc.font()) + " /F2 " +
                                       PdfBuilder::ref(courier) + " >> /XObject << /Fm1 " + form +
                                       " >> >>";
         return treeDocument(
             b, "", {{doc.line(72, 700, "Alpha Secret Omega") + "q /Fm1 Do Q\n", resources}});
       },
       {{0, {"Secret"}}}},
      // The same inside a form that holds the term and has resources of its own: the inner
      // form draws with the outer form's resources, which are pruned after its edit.
      {"FormWithoutResourcesInsideAForm",
       FontKind::standard14,
       [](PassDocument& doc) {
         PdfBuilder& b = doc.builder();
         const int courier = b.add(kCourier);
         const std::string inner =
             formStream(b, "", "BT /F2 14 Tf 72 600 Td (Inner words stay here) Tj ET");
         const std::string outer =
             formStream(b,
                        "<< /Font << /F1 " + PdfBuilder::ref(doc.font()) + " /F2 " +
                            PdfBuilder::ref(courier) + " >> /XObject << /Fm2 " + inner + " >> >>",
                        doc.line(72, 700, "Alpha Secret Omega") + "/Fm2 Do\n");
         return treeDocument(b, "",
                             {{doc.line(72, 500, "Page words below") + "q /Fm1 Do Q\n",
                               "<< " + fontDict(doc) + " /XObject << /Fm1 " + outer + " >> >>"}});
       },
       {{0, {"Secret"}}}},
      // Page 0 inherits the composite TrueType font from the page tree, page 1 names the
      // same font itself and loses its term: the font program and its ToUnicode map are
      // cut down to what both pages show.
      {"Type0InheritedBesideOwn",
       FontKind::cidTrueType,
       [](PassDocument& doc) {
         return treeDocument(
             doc.builder(), "<< " + fontDict(doc) + " >>",
             {{doc.line(72, 700, "Beta Gamma Delta"), ""},
              {doc.line(72, 700, "Alpha Secret Omega"), "<< " + fontDict(doc) + " >>"}});
       },
       {{1, {"Secret"}}}},
      // Page 0's text is in a form without /Resources that the page tree's resources name.
      {"Type0InheritedInAFormWithoutResources",
       FontKind::cidTrueType,
       [](PassDocument& doc) {
         PdfBuilder& b = doc.builder();
         const std::string form = formStream(b, "", doc.line(72, 700, "Beta Gamma Delta"));
         return treeDocument(
             b, "<< " + fontDict(doc) + " /XObject << /Fm1 " + form + " >> >>",
             {{"q /Fm1 Do Q\n", ""},
              {doc.line(72, 700, "Alpha Secret Omega"), "<< " + fontDict(doc) + " >>"}});
       },
       {{1, {"Secret"}}}},
      // Groff's layout: every page inherits its resources; the term page is edited, the
      // other page keeps its own "Secret".
      {"TermPageInheritsResources",
       FontKind::standard14,
       [](PassDocument& doc) {
         return treeDocument(
             doc.builder(), "<< " + fontDict(doc) + " >>",
             {{doc.line(72, 700, "Alpha Secret Omega") + doc.line(72, 660, "Beta Gamma Delta"), ""},
              {doc.line(72, 700, "Secret stays here"), ""}});
       },
       {{0, {"Secret"}}}},
      // The same with a composite TrueType font that both pages inherit.
      {"TermPageInheritsAType0Font",
       FontKind::cidTrueType,
       [](PassDocument& doc) {
         return treeDocument(doc.builder(), "<< " + fontDict(doc) + " >>",
                             {{doc.line(72, 700, "Alpha Secret Omega"), ""},
                              {doc.line(72, 700, "Beta Gamma Delta"), ""}});
       },
       {{0, {"Secret"}}}},
      // A form with the term, named by the page tree's resources and drawn by both pages:
      // the term page draws its own edited copy, the other page keeps the form whole.
      {"TermPageInheritsASharedForm",
       FontKind::standard14,
       [](PassDocument& doc) {
         PdfBuilder& b = doc.builder();
         const std::string form =
             formStream(b, "<< " + fontDict(doc) + " >>", doc.line(72, 600, "Form Secret words"));
         return treeDocument(b, "<< " + fontDict(doc) + " /XObject << /Fm1 " + form + " >> >>",
                             {{doc.line(72, 700, "Alpha Secret Omega") + "q /Fm1 Do Q\n", ""},
                              {doc.line(72, 700, "Second page") + "q /Fm1 Do Q\n", ""}});
       },
       {{0, {"Secret"}}}},
      // A layer switched off, in a form the page tree's resources name and the unmarked page
      // draws: the export strips it there too, so it does not show once the layer
      // definitions are gone.
      {"LayerInAFormThePageTreeNames",
       FontKind::standard14,
       [](PassDocument& doc) {
         PdfBuilder& b = doc.builder();
         const int layer = b.add("<< /Type /OCG /Name (Notes) >>");
         const std::string form = formStream(
             b, "<< " + fontDict(doc) + " /Properties << /oc1 " + PdfBuilder::ref(layer) + " >> >>",
             "/OC /oc1 BDC " + doc.line(72, 560, "Hidden layer words") + "EMC " +
                 doc.line(72, 600, "Form words"));
         return treeDocument(b, "<< " + fontDict(doc) + " /XObject << /Fm1 " + form + " >> >>",
                             {{doc.line(72, 700, "Alpha Secret Omega"), ""},
                              {doc.line(72, 700, "Second page") + "q /Fm1 Do Q\n", ""}},
                             "/OCProperties << /OCGs [" + PdfBuilder::ref(layer) +
                                 "] /D << /OFF [" + PdfBuilder::ref(layer) + "] >> >>");
       },
       {{0, {"Secret"}}},
       {"Hidden layer words"}},
  };
}

class InheritedResourcesExport : public ::testing::TestWithParam<InheritCase> {
 protected:
  void SetUp() override {
    if (!PDFiumVerifier::libraryError().empty()) {
      GTEST_SKIP() << PDFiumVerifier::libraryError();
    }
    for (const char* program : {"pdftotext", "pdftoppm", "mutool"}) {
      if (!testing::haveProgram(program)) {
        GTEST_SKIP() << program << " missing";
      }
    }
    const std::string file = testing::fontFileOf(GetParam().font);
    if (!file.empty() && !std::filesystem::exists(file)) {
      GTEST_SKIP() << file << " missing";
    }
  }
  testing::TempDir dir;
};

// A diagnostic of the record; "" when it has none of that name.
std::string diagnostic(const VerificationRecord& record, const std::string& key) {
  if (!record.diagnostics) {
    return "";
  }
  auto found = record.diagnostics->find(key);
  return found == record.diagnostics->end() ? "" : found->second;
}

TEST_P(InheritedResourcesExport, ReleasedByPrecisionWithEverythingElseDrawn) {
  const InheritCase& c = GetParam();
  PassDocument doc(c.font);
  const std::filesystem::path in = dir.write("in.pdf", c.build(doc));
  const int pages = static_cast<int>(PDFiumVerifier::pageCount(in));
  ASSERT_GT(pages, 0);
  ASSERT_EQ(testing::fontComplaints(in), "");

  for (const TextRedactionStyle style :
       {TextRedactionStyle::remove, TextRedactionStyle::blackBar}) {
    const std::string label = c.name + (style == TextRedactionStyle::remove ? " remove" : " bar");
    const std::filesystem::path out = dir.path() / (label.substr(c.name.size() + 1) + ".pdf");
    const CombinedPipelineResult result = CombinedPipeline::run(
        in, out, c.terms, {}, style, BarTone::black, ImageFillColor::black, false);
    ASSERT_TRUE(result.outputURL.has_value()) << label;
    EXPECT_EQ(result.record.outcome, Outcome::pass) << label;
    EXPECT_EQ(diagnostic(result.record, "pipeline"), "precision-combined") << label;
    EXPECT_EQ(diagnostic(result.record, "rasterized_pages"), "") << label;
    EXPECT_FALSE(result.usedStrict) << label;

    EXPECT_EQ(testing::fontComplaints(out), "") << label;
    ASSERT_EQ(PDFiumVerifier::pageCount(out), pages) << label;
    for (int page = 0; page < pages; ++page) {
      const std::string where = label + " page " + std::to_string(page);
      const auto terms = c.terms.find(page);
      const std::vector<std::string> removed =
          terms == c.terms.end() ? std::vector<std::string>{} : terms->second;
      std::vector<std::string> gone = removed;
      gone.insert(gone.end(), c.layerText.begin(), c.layerText.end());
      // Every reader's words: those it reads in the input without the term's, nothing else.
      for (const auto& [reader, text] : testing::pageReaders()) {
        const std::vector<std::string> expected =
            testing::withoutTerms(testing::wordsOf(text(in, page)), gone);
        const std::string after = text(out, page);
        EXPECT_EQ(testing::wordDifference(expected, testing::wordsOf(after)), "")
            << where << " (" << reader << "): " << after;
      }
      // Both renderers draw the page as before outside the term's word boxes.
      const std::vector<testing::PopplerWord> boxes = testing::termWordBoxes(in, page, removed);
      EXPECT_EQ(boxes.empty(), removed.empty()) << where;
      const int changedPoppler = testing::changedOutsideBoxes(
          testing::popplerGray(in, page, 150, false), testing::popplerGray(out, page, 150, false),
          boxes, 150, 1.0, 48);
      EXPECT_EQ(changedPoppler, 0) << where << " (pdftoppm)";
      const int changedMupdf =
          testing::changedOutsideBoxes(testing::mutoolGray(in, page, 150),
                                       testing::mutoolGray(out, page, 150), boxes, 150, 1.0, 48);
      EXPECT_EQ(changedMupdf, 0) << where << " (mutool)";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         InheritedResourcesExport,
                         ::testing::ValuesIn(inheritCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velkano
