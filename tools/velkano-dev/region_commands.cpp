// velkano-dev commands over the region engine: verify-regions, readings.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dev_command.h"
#include "dev_text.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "platform/number_text.h"
#include "region/input_reading.h"
#include "region/region_verification.h"

namespace velkano::dev {

namespace {

constexpr const char* kUsage = "usage: verify-regions IN OUT --region PAGE:x,y,w,h ...";

int runVerifyRegions(const std::vector<std::string>& args) {
  // The shortest complete call has four arguments: IN, OUT, --region and its value.
  if (args.size() < 4) {
    return fail(kUsage);
  }
  std::vector<RegionSelection> selections;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    // Regions come as flag and value pairs from index 2 on, so a trailing --region without a value
    // ends in the usage text too.
    if (args[i] != "--region" || i + 1 >= args.size()) {
      return fail(kUsage);
    }
    std::optional<RegionSelection> selection = parseRegion(args[i + 1]);
    if (!selection) {
      return fail("bad region (PAGE:x,y,w,h, normalised, origin top left): " + args[i + 1]);
    }
    selections.push_back(*selection);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    std::error_code error;
    // The error_code overload answers false instead of throwing when the path cannot be examined,
    // so both cases get the same message.
    if (!std::filesystem::is_regular_file(args[i], error)) {
      return fail("no such file: " + args[i]);
    }
  }
  // Asked before the first PDFium call below, so a library problem is reported as itself and not
  // as a failed document.
  if (std::string problem = PDFiumVerifier::libraryError(); !problem.empty()) {
    return fail(problem);
  }
  // The expected page count is taken from IN, which makes the page count line a comparison of OUT
  // with its source.
  std::int64_t expected = PDFiumVerifier::pageCount(args[0]);
  RegionVerificationResult result =
      RegionVerification::verify(args[0], args[1], selections, expected);
  out(std::string("opened: ") + yesNo(result.opened) + "\n");
  out(std::string("page count matched: ") + yesNo(result.pageCountMatched) + " (expected " +
      number(expected) + ")\n");
  out(std::string("geometry preserved: ") + yesNo(result.geometryPreserved) + "\n");
  for (std::size_t i = 0; i < selections.size(); ++i) {
    auto found = result.survivingBySelection.find(selections[i].id);
    // A selection without an entry in the map is printed as 0 surviving characters.
    std::int64_t count = found == result.survivingBySelection.end() ? 0 : found->second;
    // Echoes the region as it was typed: selection i came from args[3 + 2 * i], so region 0 shows
    // args[3] and region 1 shows args[5].
    out("region " + number(static_cast<std::int64_t>(i)) + " (" + args[3 + 2 * i] +
        "): " + number(count) + " surviving\n");
  }
  out("surviving total: " + number(result.survivingChars) + "\n");
  // Surviving characters do not change the exit code; a script has to read the printed counts.
  return 0;
}

constexpr const char* kReadingsUsage = "usage: readings FILE [--term PAGE:TEXT]...";

int runReadings(const std::vector<std::string>& args) {
  // FILE plus whole pairs always makes an odd count, so the loop below can read args[i + 1]
  // without a further check.
  if (args.empty() || args.size() % 2 != 1) {
    return fail(kReadingsUsage);
  }
  InputReading::TermsByPage termMap;
  std::vector<std::string> terms;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    // Splits at the first colon only, so the text may hold colons itself: "3:a:b" is page 3 with
    // the term "a:b".
    const std::size_t colon = args[i + 1].find(':');
    std::optional<std::int64_t> page;
    if (colon != std::string::npos) {
      page = parseIndex(args[i + 1].substr(0, colon));
    }
    // The order of the tests matters: without a colon, page stays empty and stops the condition
    // before colon + 1 would wrap round to 0. The last test refuses an empty term, as in "2:",
    // where colon + 1 equals the size.
    if (args[i] != "--term" || !page || colon + 1 >= args[i + 1].size()) {
      return fail(kReadingsUsage);
    }
    const std::string term = args[i + 1].substr(colon + 1);
    termMap[*page].push_back(term);
    // The page map keeps each term as given, while this flat list holds a term once, in order of
    // first appearance, even when several pages name it.
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) {
      terms.push_back(term);
    }
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(args[0], error)) {
    return fail("no such file: " + args[0]);
  }
  if (std::string problem = PDFiumVerifier::libraryError(); !problem.empty()) {
    return fail(problem);
  }
  const InputReading::Result result =
      InputReading::read(args[0], PDFiumVerifier::pageTexts(args[0]), termMap, terms);
  if (!result.opened) {
    return fail("qpdf cannot open " + args[0]);
  }
  for (const InputReading::Page& page : result.pages) {
    // A page without characters gets share 0 instead of a division by zero; 5 differing out of 200
    // prints as 0.0250.
    const double share = page.characters > 0 ? static_cast<double>(page.differing) /
                                                   static_cast<double>(page.characters)
                                             : 0;
    out("page " + number(page.index) + ": characters " + number(page.characters) + ", differing " +
        number(page.differing) + ", share " + NumberText::fixed(share, 4) + ", disagrees " +
        yesNo(page.disagrees) + ", terms only ours " +
        number(static_cast<std::int64_t>(page.terms.size())) + ", strict " +
        yesNo(page.needsStrict()) + ", areas " +
        number(static_cast<std::int64_t>(page.areas.size())) + "\n");
  }
  return 0;
}

const DevCommand readings{
    "readings", "FILE [--term PAGE:TEXT]...",
    "our own decoding of every page set beside PDFium's text: characters, the share that "
    "differs, terms only our decoding spells (the run's terms on pages without their own), "
    "whether the page needs Strict and its areas; PAGE is 0-based",
    runReadings};

const DevCommand verifyRegions{
    "verify-regions", "IN OUT --region PAGE:x,y,w,h ...",
    "page count, geometry and characters left inside each region of OUT (PDFium); PAGE is "
    "0-based, x,y,w,h normalised to the displayed page with the origin top left",
    runVerifyRegions};

}  // namespace

}  // namespace velkano::dev
