// velkano-dev hits and check-output, and the records built on what they check.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/preflight.h"
#include "pdf/engine_names.h"
#include "pdf/qpdf_document.h"
#include "pipeline/combined_pipeline.h"
#include "region/region_redactor.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"
#include "support/record_checks.h"

namespace velkano {
namespace {

using testing::CommandResult;
using testing::PdfBuilder;
using testing::SimplePage;
using testing::TempDir;

// Only the tool's own path is quoted. The arguments reach the shell as given, so callers can add
// redirections such as 2>&1, and must pass file paths through q().
CommandResult dev(const std::string& arguments) {
  return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " " +
                             arguments);
}

std::string q(const std::filesystem::path& path) {
  return testing::shellQuoted(path.string());
}

// Covers both halves of these tests: the tool they start, and the PDFium library that the test
// process itself uses through PDFiumVerifier. Tests skip when either is absent.
bool ready() {
  return std::filesystem::exists(testing::velkanoDevPath()) &&
         PDFiumVerifier::libraryError().empty();
}

// Writes one text line per entry, starting at y 700 and going down 16 points each time, so the
// second line sits at 684. Entries go into PDF string literals unescaped, so they must not hold a
// backslash or an unbalanced parenthesis. A page that sets its own resources has to define /F1.
SimplePage linesPage(const std::vector<std::string>& lines, const std::string& extra = "") {
  SimplePage page;
  page.content = "BT /F1 12 Tf 72 700 Td 16 TL\n";
  for (const std::string& line : lines) {
    page.content += "(" + line + ") Tj T*\n";
  }
  page.content += "ET\n";
  page.extra = extra;
  return page;
}

// "Secret" stands twice on each page and "plain" once on the first, which gives the total of 5
// that the hits test expects. Marking only the first page leaves the second as an unmarked page
// that still holds the term.
std::string twoPages() {
  return testing::simpleDocument({linesPage({"Secret plan, Secret place", "plain words"}),
                                  linesPage({"Nothing Secret-free here? Secret"})});
}

// The term on the page, in a text annotation's /Contents and in /Info /Title.
std::string containersWithTheTerm() {
  // The page text is the only one of the three places that a page text search sees. The other two,
  // the annotation and the title, are the 2 container leaks expected when containers are kept.
  PdfBuilder b;
  const int note =
      b.add("<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /Contents (Secret note) >>");
  const int info = b.add("<< /Title (The Secret title) /Producer (test) >>");
  return testing::buildSimpleDocument(
      b, {linesPage({"Secret plan for Monday"}, "/Annots [" + PdfBuilder::ref(note) + "]")}, "",
      "/Info " + PdfBuilder::ref(info));
}

// Parses without exceptions: output that is not JSON yields a discarded value. The exit status is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
nlohmann::json parsed(const CommandResult& result) {
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  return nlohmann::json::parse(result.output, nullptr, false);
}

// The record of a successful Precision run over `output`, built from what a run knows.
CombinedPipeline::PrecisionRecord recordOf(const std::filesystem::path& input,
                                           const std::filesystem::path& output,
                                           const TermHits::TermMap& terms,
                                           const CombinedRedactionResult& pass,
                                           bool keep) {
  // Nothing is redacted here. The caller supplies the pass result by hand, while hits, sizes,
  // verification and leaks are measured from the two files, so a damaged output shows up in the
  // record.
  CombinedPipeline::PrecisionRun run;
  run.input = input;
  run.output = output;
  run.preflight = Preflight::run(input, std::nullopt, {"Secret"});
  run.terms = {"Secret"};
  run.termMap = terms;
  // The helper takes terms but no regions, so the pages with terms and the target pages are the
  // same list.
  for (const auto& [page, list] : terms) {
    run.termPages.push_back(page);
    run.targetPages.push_back(page);
  }
  // Has to be filled before the two steps that read it: the count of hits before the run, and the
  // verification, which uses these texts as the input side of its comparison.
  run.inputPageTexts = PDFiumVerifier::pageTexts(input);
  const TermHits::Count before = TermHits::count(terms, run.inputPageTexts);
  run.hitsBefore = before.total;
  run.termHits = before.perTerm;
  run.pass = pass;
  run.size = CombinedPipeline::sizeGuard(CombinedPipeline::fileSize(input),
                                         CombinedPipeline::fileSize(output), 0);
  run.verification = CombinedPipeline::verifyOutput(
      output, run.inputPageTexts, PDFiumVerifier::pageGeometries(input), run.preflight.pageCount,
      terms, {}, run.targetPages);
  run.keepContainers = keep;
  // Counted whatever `keep` says, so keeping containers does not hide the leaks from the record.
  run.containerLeaks = CombinedPipeline::containerLeaks(output, run.terms);
  return CombinedPipeline::precisionRecord(run);
}

using testing::checkOf;

TEST(HitsCommand, CountsAsJson) {
  if (!ready()) {
    GTEST_SKIP() << "velkano-dev or PDFium is not available";
  }
  TempDir dir;
  const auto file = dir.write("two.pdf", twoPages());
  nlohmann::json all = parsed(dev("hits " + q(file) + " Secret plain absent"));
  EXPECT_EQ(all["total"], 5);
  // A term without a hit is still listed with 0 here, while pagesContaining below leaves it out.
  EXPECT_EQ(all["perTerm"], (nlohmann::json{{"Secret", 4}, {"plain", 1}, {"absent", 0}}));
  // Page keys count from 0, so "1" is the second page, where "plain" does not occur.
  EXPECT_EQ(all["byPage"]["1"], (nlohmann::json{{"Secret", 2}, {"absent", 0}, {"plain", 0}}));
  EXPECT_EQ(all["pagesContaining"], (nlohmann::json{{"Secret", 2}, {"plain", 1}}));

  // The document has no page 7. Such a page is passed over without an error and gets no entry, so
  // only the two hits of page 1 remain.
  nlohmann::json one = parsed(dev("hits " + q(file) + " --page 1 --page 7 Secret"));
  EXPECT_EQ(one["total"], 2);
  EXPECT_EQ(one["byPage"].size(), 1u);

  // Exit status 2 stands for wrong arguments and 1 for a file that cannot be read. Scripts can
  // tell the two apart, so the tests check the exact values.
  EXPECT_EQ(dev("hits " + q(file) + " 2>&1").exitStatus, 2);  // no term
  EXPECT_EQ(dev("hits " + q(file) + " --page x Secret 2>&1").exitStatus, 2);
  const auto junk = dir.write("junk.pdf", "not a PDF");
  CommandResult unreadable = dev("hits " + q(junk) + " Secret 2>&1");
  EXPECT_EQ(unreadable.exitStatus, 1);
  EXPECT_NE(unreadable.output.find("cannot load"), std::string::npos) << unreadable.output;
}

TEST(CheckOutputCommand, RedactOutputIsProvenAndQpdfEditsAreNot) {
  if (!ready()) {
    GTEST_SKIP() << "velkano-dev or PDFium is not available";
  }
  TempDir dir;
  const auto in = dir.write("in.pdf", twoPages());
  const auto out = dir.path() / "out.pdf";
  // Marks only page 0. The term on page 1 has to stay, and the proof below must hold all the same.
  ASSERT_EQ(dev("redact " + q(in) + " " + q(out) + " --term 0:Secret > /dev/null").exitStatus, 0);
  // The region is given to the check alone, so that its id shows up in the page check. The
  // redaction above ran with the term only.
  const std::string marks = " --term 0:Secret --region 0:0.1,0.05,0.5,0.04";
  nlohmann::json proven = parsed(dev("check-output " + q(in) + " " + q(out) + marks));
  EXPECT_EQ(proven["verification"]["proven"], true) << proven.dump(2);
  EXPECT_EQ(proven["verification"]["hitsAfter"], 0);
  EXPECT_EQ(proven["size"]["tooLarge"], false);
  EXPECT_EQ(proven["containerLeaks"], 0);
  // One entry, as only page 0 carries marks. It refers to the term by a numbered id instead of its
  // text, and its 2 hits are the two places in the page's first line.
  ASSERT_EQ(proven["pageChecks"].size(), 1u);
  EXPECT_EQ(proven["pageChecks"][0]["terms"][0], (nlohmann::json{{"term", "term-1"}, {"hits", 2}}));
  EXPECT_EQ(proven["pageChecks"][0]["region_ids"][0], "region-0-0");

  struct Edit {
    const char* name;
    bool text;
  };
  // Each edit starts from the proven output and breaks one property on the unmarked page, so the
  // flag that turns false can be tied to that edit.
  for (const Edit edit : {Edit{"unmarked page text", true}, Edit{"media box", false}}) {
    // The names contain spaces, so the command below depends on the quoting that q() does.
    const auto edited = dir.path() / (std::string(edit.name) + ".pdf");
    {
      QPDFDocument document(out);
      ObjectHandle page = *document.page(1);
      if (edit.text) {
        document.replaceStreamData(document.pageContentStreams(page).front(),
                                   "BT /F1 12 Tf 72 700 Td (Nothing changed?) Tj ET");
      } else {
        // The new box must differ from the one simpleDocument writes, or the geometry would count
        // as preserved.
        ObjectHandle box = document.newArray();
        for (std::int64_t v : {0, 0, 595, 842}) {
          document.appendItem(document.newInteger(v), box);
        }
        document.setKey(page, "/MediaBox", box);
      }
      document.write(edited);
    }
    nlohmann::json check = parsed(dev("check-output " + q(in) + " " + q(edited) + marks));
    EXPECT_EQ(check["verification"]["proven"], false) << edit.name;
    EXPECT_EQ(check["verification"][edit.text ? "unmarkedPagesPreserved" : "geometryPreserved"],
              false)
        << edit.name;

    // A record built on the edited file does not say pass.
    CombinedRedactionResult pass;
    // The hand-made pass claims a normal single write. The record must fail on what is measured in
    // the edited file, not on what the pass reports.
    pass.documentWrites = 1;
    const auto built = recordOf(in, edited, {{0, {"Secret"}}}, pass, false);
    EXPECT_EQ(built.record.outcome, Outcome::fail) << edit.name;
    // The changed text has to land in check D and the changed box in check E, so a failure also
    // says what went wrong.
    EXPECT_EQ(checkOf(built.record, edit.text ? "D" : "E").status, "fail") << edit.name;
  }
}

// The check compares unmarked pages as the run does: with the input as the scrub leaves it,
// so a layer on a page no mark touches, which every output loses, is no change.
TEST(CheckOutputCommand, ALayerTheScrubRemovesIsNoChange) {
  if (!ready()) {
    GTEST_SKIP() << "velkano-dev or PDFium is not available";
  }
  PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // An optional content group, which is how PDF describes a layer. The catalog entry below lists
  // it under /OFF, so it is hidden by default.
  const int group = b.add("<< /Type /OCG /Name (Notes) >>");
  const std::string fonts = "/Font << /F1 " + PdfBuilder::ref(font) + " >>";
  SimplePage marked = linesPage({"Secret plan"});
  marked.resources = "<< " + fonts + " >>";
  SimplePage layered = linesPage({"Plain page"});
  // Follows the ET that linesPage wrote, so this is a second text object and not a nested one. /L1
  // is resolved through /Properties in the page's resources, which is why both pages set their
  // resources by hand.
  layered.content += "/OC /L1 BDC BT /F1 12 Tf 72 600 Td (Layer words) Tj ET EMC\n";
  layered.resources = "<< " + fonts + " /Properties << /L1 " + PdfBuilder::ref(group) + " >> >>";
  TempDir dir;
  const auto in = dir.write(
      "in.pdf",
      testing::buildSimpleDocument(b, {marked, layered},
                                   "/OCProperties << /OCGs [" + PdfBuilder::ref(group) +
                                       "] /D << /OFF [" + PdfBuilder::ref(group) + "] >> >>"));
  const auto out = dir.path() / "out.pdf";
  ASSERT_EQ(dev("redact " + q(in) + " " + q(out) + " --term 0:Secret > /dev/null").exitStatus, 0);
  nlohmann::json check = parsed(dev("check-output " + q(in) + " " + q(out) + " --term 0:Secret"));
  // Comparing with the raw input could report the lost layer as a change to an unmarked page. The
  // flag stays true because the input side is scrubbed first.
  EXPECT_EQ(check["verification"]["unmarkedPagesPreserved"], true) << check.dump(2);
  EXPECT_EQ(check["verification"]["proven"], true);
  // The page's ordinary text is still there in full, so the scrub took the layer words and nothing
  // else from it.
  EXPECT_EQ(PDFiumVerifier::pageTexts(out).at(1), "Plain page");
}

TEST(CheckOutputCommand, KeptContainersWithTheTermAreLeaksAndFailTheRecord) {
  if (!ready()) {
    GTEST_SKIP() << "velkano-dev or PDFium is not available";
  }
  TempDir dir;
  const auto in = dir.write("in.pdf", containersWithTheTerm());
  const auto kept = dir.path() / "kept.pdf";
  const auto stripped = dir.path() / "stripped.pdf";
  // Same marks as the next run, apart from --keep. The two outputs therefore differ in their
  // containers and not in what was asked of the page text.
  CommandResult redacted = dev("redact " + q(in) + " " + q(kept) + " --term 0:Secret --keep 2>&1");
  ASSERT_EQ(redacted.exitStatus, 0) << redacted.output;
  ASSERT_EQ(dev("redact " + q(in) + " " + q(stripped) + " --term 0:Secret > /dev/null").exitStatus,
            0);

  nlohmann::json check = parsed(dev("check-output " + q(in) + " " + q(kept) + " --term 0:Secret"));
  // PDFium's page text has no hit: only the container count sees the leaks.
  EXPECT_EQ(check["verification"]["hitsAfter"], 0);
  // The annotation's /Contents and the title in /Info, one each.
  EXPECT_EQ(check["containerLeaks"], 2);
  EXPECT_EQ(parsed(dev("check-output " + q(in) + " " + q(stripped) +
                       " --term 0:Secret"))["containerLeaks"],
            0);

  const TermHits::TermMap terms = {{0, {"Secret"}}};
  CombinedRedactionResult pass;
  pass.documentWrites = 1;
  const auto built = recordOf(in, kept, terms, pass, true);
  // Check A passes while B fails on the same file: the page text is free of the term, and the two
  // container leaks alone turn the outcome to fail.
  EXPECT_EQ(checkOf(built.record, "A").status, "pass");
  EXPECT_EQ(checkOf(built.record, "B"),
            (CheckResult{"B", "fail", 2,
                         "Containers of the output still carry target text in 2 place(s)."}));
  EXPECT_EQ(built.record.diagnostics->at("container_leaks"), "2");
  EXPECT_EQ(built.record.diagnostics->at("keep_containers"), "true");
  EXPECT_EQ(built.record.outcome, Outcome::fail);

  // The stripped output with the same terms and pass gives a passing record, which shows that the
  // failure above comes from the containers.
  const auto clean = recordOf(in, stripped, terms, pass, false);
  EXPECT_EQ(clean.record.outcome, Outcome::pass);
  EXPECT_EQ(clean.record.diagnostics->at("stream_replacements_per_page"), "");
  EXPECT_EQ(clean.record.diagnostics->at("form_stream_writes_once"), "true");
  // Diagnostics count pages from 1, unlike the term map, where the same page has key 0.
  EXPECT_EQ(clean.record.diagnostics->at("target_pages"), "1");
  EXPECT_EQ(clean.summary.pdfEngine, EngineNames::precisionPass());
  EXPECT_FALSE(clean.summary.barTone);
}

TEST(CheckOutputCommand, BadArgumentsUnreadableInputAndMissingLibrary) {
  // Asks only for the tool, not for PDFium. Wrong arguments must give status 2 even where the
  // library is missing, so that part of the test runs without it.
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  TempDir dir;
  const auto in = dir.write("in.pdf", twoPages());
  // Most of the calls name the same readable file as input and output, so the bad option is the
  // only thing left to complain about. The first two have one path too few and two too many.
  for (const std::string& arguments :
       {std::string("check-output ") + q(in), "check-output " + q(in) + " a b c",
        "check-output " + q(in) + " " + q(in) + " --retained lots",
        "check-output " + q(in) + " " + q(in) + " --region 0:1,2",
        "check-output " + q(in) + " " + q(in) + " --term nopage",
        "check-output " + q(in) + " " + q(in) + " --frobnicate 1",
        "check-output " + q(in) + " " + q(in) + " --term"}) {
    EXPECT_EQ(dev(arguments + " 2>&1").exitStatus, 2) << arguments;
  }
  const auto junk = dir.write("junk.pdf", "not a PDF");
  if (PDFiumVerifier::libraryError().empty()) {
    CommandResult unreadable = dev("check-output " + q(junk) + " " + q(in) + " 2>&1");
    EXPECT_EQ(unreadable.exitStatus, 1);
    // The command takes two files, so the message has to name the one that failed.
    EXPECT_NE(unreadable.output.find("junk.pdf"), std::string::npos) << unreadable.output;
  }

  // A copy of the tool in a tree without lib/libpdfium.so must not report empty reads as a
  // proven removal.
  std::filesystem::create_directories(dir.path() / "tools");
  const auto copy = dir.path() / "tools" / "velkano-dev";
  std::filesystem::copy_file(testing::velkanoDevPath(), copy);
  // Input and output are the same file, still full of the term. If a missing library were treated
  // as empty page texts, there would be no hits and no differences, and the check would call this
  // proven. It has to stop with status 1 and name the library.
  CommandResult missing = testing::runCommand(q(copy) + " check-output " + q(in) + " " + q(in) +
                                              " --term 0:Secret 2>&1");
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.output.find("libpdfium.so"), std::string::npos) << missing.output;
  // The same trap for hits: without the library, a total of 0 would look like a real answer.
  CommandResult hits = testing::runCommand(q(copy) + " hits " + q(in) + " Secret 2>&1");
  EXPECT_EQ(hits.exitStatus, 1);
  EXPECT_NE(hits.output.find("libpdfium.so"), std::string::npos) << hits.output;
}

}  // namespace
}  // namespace velkano
