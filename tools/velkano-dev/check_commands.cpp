// velkano-dev commands over the checks of an export run: hits (term-hit counts in PDFium's
// page texts) and check-output (the output verification, size guard, container leaks and
// page checks of a redacted file against its input).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/preflight.h"
#include "dev_command.h"
#include "dev_text.h"
#include "model/json_writer.h"
#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "record/term_hits.h"

namespace velkano::dev {

namespace {

// Keys pass through validUtf8, so should two terms come out equal, the later count replaces the
// earlier one.
nlohmann::json countJson(const TermHits::CountMap& counts) {
  // Starting from an object makes an empty map print as {}; a default json value would print as
  // null.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [term, count] : counts) {
    object[JsonWriter::validUtf8(term)] = count;
  }
  return object;
}

// Answers 2 for bad arguments, where fail() answers 1, so a script can tell a wrong call from a
// failed run.
int usage(const char* command, const std::string& problem, const char* text) {
  std::fprintf(stderr, "velkano-dev %s: %s\n%s\n", command, problem.c_str(), text);
  return 2;
}

// "" when PDFium can read `file`, else why not.
std::string unreadable(const std::filesystem::path& file) {
  // The library is asked first, so that an unusable PDFium is reported as itself and not as a file
  // that cannot be loaded.
  if (std::string error = PDFiumVerifier::libraryError(); !error.empty()) {
    return error;
  }
  if (PDFiumVerifier::pageCount(file) < 1) {
    return file.string() + ": PDFium cannot load the file";
  }
  return "";
}

constexpr const char* kHitsUsage = "usage: velkano-dev hits FILE [--page N]... TERM...";

int runHits(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::vector<std::int64_t> pages;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--page") {
      // A --page at the end of the line has no value and gives the same absent page as a malformed
      // number, so one test below refuses both.
      std::optional<std::int64_t> page =
          i + 1 < args.size() ? parseIndex(args[i + 1]) : std::nullopt;
      if (!page) {
        return usage("hits", "--page takes a 0-based page number", kHitsUsage);
      }
      pages.push_back(*page);
      // Steps over the value, which would otherwise be read as FILE or a TERM on the next turn.
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return usage("hits", "unknown option: " + args[i], kHitsUsage);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() < 2) {
    return usage("hits", "FILE and at least one TERM are required", kHitsUsage);
  }
  const std::filesystem::path file = positional.front();
  if (std::string problem = unreadable(file); !problem.empty()) {
    return fail(problem);
  }
  const std::vector<std::string> terms(positional.begin() + 1, positional.end());
  const std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
  // Without --page every page is a target: three page texts give pages 0, 1 and 2.
  if (pages.empty()) {
    for (std::size_t p = 0; p < texts.size(); ++p) {
      pages.push_back(static_cast<std::int64_t>(p));
    }
  }
  TermHits::TermMap map;
  // Assigning by page makes a repeated option harmless: --page 2 --page 2 leaves one entry for
  // page 2.
  for (std::int64_t page : pages) {
    map[page] = terms;
  }
  const TermHits::Count count = TermHits::count(map, texts);
  nlohmann::json byPage = nlohmann::json::object();
  for (const auto& [page, counts] : TermHits::countsByPage(map, texts)) {
    byPage[number(page)] = countJson(counts);
  }
  nlohmann::json json;
  json["total"] = count.total;
  json["perTerm"] = countJson(count.perTerm);
  json["byPage"] = byPage;
  json["pagesContaining"] = countJson(TermHits::pagesContaining(map, texts));
  out(JsonWriter::dump(json));
  return 0;
}

constexpr const char* kCheckUsage =
    "usage: velkano-dev check-output IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... "
    "[--polygon PAGE:x1,y1,x2,y2,...]... [--retained BYTES]";

// Rebuilds from IN and the given marks what an export run would expect, then holds OUT against it.
// Arguments are settled before a file is read, and the JSON is printed only at the end, so a
// refusal leaves stdout empty.
int runCheckOutput(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  MarkOptions marks;
  std::int64_t retained = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    // Every option here takes a value, so this one test covers both --retained and
    // parseMarkOption, which requires that args[i + 1] exists.
    if (i + 1 >= args.size()) {
      return usage("check-output", "option without a value: " + arg, kCheckUsage);
    }
    if (arg == "--retained") {
      std::optional<std::int64_t> bytes = parseIndex(args[++i]);
      if (!bytes) {
        return usage("check-output", "--retained takes a byte count: " + args[i], kCheckUsage);
      }
      retained = *bytes;
    } else if (arg == "--style" || arg == "--tone") {
      // The check reads what is left, whatever the marks looked like.
      return usage("check-output", "unknown option: " + arg, kCheckUsage);
    } else if (std::optional<std::string> mark = parseMarkOption(args, i, marks)) {
      // An absent mark means the option is not a mark and falls to the last branch; a present one
      // is empty when taken and otherwise holds the error text. The parser has already moved i
      // onto the value.
      if (!mark->empty()) {
        return usage("check-output", *mark, kCheckUsage);
      }
    } else {
      return usage("check-output", "unknown option: " + arg, kCheckUsage);
    }
  }
  if (positional.size() != 2) {
    return usage("check-output", "IN and OUT are required", kCheckUsage);
  }
  const std::filesystem::path input = positional[0];
  const std::filesystem::path output = positional[1];

  // The terms in the order first given, and the pages the marks target.
  std::vector<std::string> terms;
  // A set keeps each page once and in ascending order: terms on pages 4 and 1 with a region on 4
  // give 1, 4.
  std::set<std::int64_t> targets;
  // The map is walked by page, so terms are ordered by page first and as given within a page:
  // --term 3:a --term 1:b lists b before a.
  for (const auto& [page, pageTerms] : marks.pageTerms) {
    targets.insert(page);
    for (const std::string& term : pageTerms) {
      // A term given on several pages is listed once, because the list serves the checks that look
      // for terms without regard to page.
      if (std::find(terms.begin(), terms.end(), term) == terms.end()) {
        terms.push_back(term);
      }
    }
  }
  for (const RegionSelection& selection : marks.selections) {
    targets.insert(selection.pageIndex);
  }
  const std::vector<std::int64_t> targetPages(targets.begin(), targets.end());
  const PreflightReport preflight = Preflight::run(input, targetPages, terms);
  // Kept in a variable because both the unmarked baseline and the page checks below read these
  // texts.
  const std::vector<std::string> inputTexts = PDFiumVerifier::pageTexts(input);

  // The unmarked pages as the export run compares them: with the input as the scrub leaves it.
  const UnmarkedBaseline unmarked =
      UnmarkedBaseline::read(input, inputTexts, output.parent_path(), &PDFiumVerifier::pageTexts);
  // Which invisible layers the pass cleared is the pass's to say: every region page's may go.
  std::vector<std::int64_t> regionPages;
  // A page with two regions is entered twice; unlike targets, this list is not reduced to distinct
  // pages.
  for (const RegionSelection& selection : marks.selections) {
    regionPages.push_back(selection.pageIndex);
  }
  const MarkedLosses losses = CombinedPipeline::withClearedLayers(
      CombinedPipeline::markedLosses(input, marks.pageTerms, marks.selections), input, regionPages);
  // Of the two files only OUT is judged here; the texts, geometries, page count and losses it is
  // measured against all derive from IN and the marks.
  const OutputVerification verification = CombinedPipeline::verifyOutput(
      output, unmarked.texts, PDFiumVerifier::pageGeometries(input), preflight.pageCount,
      marks.pageTerms, marks.selections, targetPages, losses);
  // An unusable PDFium reads nothing: its empty answers prove nothing.
  if (!verification.libraryError.empty()) {
    return fail(verification.libraryError);
  }
  // With an unreadable IN the expected values above would be worthless, so they are dropped and
  // the reason is printed. OUT gets no such test here; it is left to the verification.
  if (std::string problem = unreadable(input); !problem.empty()) {
    return fail(problem);
  }
  const SizeGuard size = CombinedPipeline::sizeGuard(CombinedPipeline::fileSize(input),
                                                     CombinedPipeline::fileSize(output), retained);

  nlohmann::json checked;
  checked["pageCountMatches"] = verification.pageCountMatches;
  checked["hitsAfter"] = verification.hitsAfter;
  checked["charactersAfter"] = verification.charactersAfter;
  checked["unmarkedPagesPreserved"] = verification.unmarkedPagesPreserved;
  checked["geometryPreserved"] = verification.geometryPreserved;
  checked["charactersLost"] = verification.charactersLost;
  // proven() is asked of the verification itself, so the verdict is not worked out a second time
  // from the values above.
  checked["proven"] = verification.proven();
  nlohmann::json guard;
  guard["inputBytes"] = size.inputBytes;
  guard["outputBytes"] = size.outputBytes;
  guard["retainedBytes"] = size.retainedBytes;
  guard["growth"] = size.growth;
  guard["ratio"] = JsonWriter::number(size.ratio, "size ratio");
  guard["tooLarge"] = size.tooLarge;
  guard["supportDetail"] = size.supportDetail;
  guard["strictDetail"] = size.strictDetail;
  // An array from the start, so that no page checks print as [] and not as null.
  nlohmann::json pageChecks = nlohmann::json::array();
  for (const PageCheckRecord& check :
       CombinedPipeline::pageChecks(inputTexts, marks.pageTerms, marks.selections, false, terms)) {
    pageChecks.push_back(VerificationRecordCoding::toJson(check));
  }
  nlohmann::json json;
  json["preflightPageCount"] = preflight.pageCount;
  json["verification"] = checked;
  json["size"] = guard;
  // Takes the terms without their pages, so a term marked on one page is looked for in OUT as a
  // whole.
  json["containerLeaks"] = CombinedPipeline::containerLeaks(output, terms);
  json["pageChecks"] = pageChecks;
  out(JsonWriter::dump(json));
  // Status 0 says that the checks ran, not that they passed: a result with proven false or
  // tooLarge true still ends here, and a script must read the JSON.
  return 0;
}

// Constructing this object is what registers the command. Nothing else refers to it, so the file
// must be linked in directly; a linker may leave it out of a static library.
const DevCommand hitsCommand{
    "hits", "FILE [--page N]... TERM...",
    "term-hit counts in PDFium's page texts, every listed page (all when none) targeted by "
    "every term: total, perTerm, byPage (0-based) and pagesContaining, as JSON",
    runHits};

const DevCommand checkOutputCommand{
    "check-output",
    "IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... [--polygon PAGE:x1,y1,...]... "
    "[--retained BYTES]",
    "re-checks a redacted OUT against IN as an export run does: the verification values "
    "with proven, the size guard, the container leaks of OUT and the page checks, as JSON; "
    "pages and coordinates as for redact",
    runCheckOutput};

}  // namespace

}  // namespace velkano::dev
