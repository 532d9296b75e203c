// velkano-dev commands over the region engine: verify-regions.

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
#include "region/region_verification.h"

namespace velkano::dev {

namespace {

constexpr const char* kUsage = "usage: verify-regions IN OUT --region PAGE:x,y,w,h ...";

int runVerifyRegions(const std::vector<std::string>& args) {
  if (args.size() < 4) {
    return fail(kUsage);
  }
  std::vector<RegionSelection> selections;
  for (std::size_t i = 2; i < args.size(); i += 2) {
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
    if (!std::filesystem::is_regular_file(args[i], error)) {
      return fail("no such file: " + args[i]);
    }
  }
  if (std::string problem = PDFiumVerifier::libraryError(); !problem.empty()) {
    return fail(problem);
  }
  std::int64_t expected = PDFiumVerifier::pageCount(args[0]);
  RegionVerificationResult result =
      RegionVerification::verify(args[0], args[1], selections, expected);
  out(std::string("opened: ") + yesNo(result.opened) + "\n");
  out(std::string("page count matched: ") + yesNo(result.pageCountMatched) + " (expected " +
      number(expected) + ")\n");
  out(std::string("geometry preserved: ") + yesNo(result.geometryPreserved) + "\n");
  for (std::size_t i = 0; i < selections.size(); ++i) {
    auto found = result.survivingBySelection.find(selections[i].id);
    std::int64_t count = found == result.survivingBySelection.end() ? 0 : found->second;
    out("region " + number(static_cast<std::int64_t>(i)) + " (" + args[3 + 2 * i] +
        "): " + number(count) + " surviving\n");
  }
  out("surviving total: " + number(result.survivingChars) + "\n");
  return 0;
}

const DevCommand verifyRegions{
    "verify-regions", "IN OUT --region PAGE:x,y,w,h ...",
    "page count, geometry and characters left inside each region of OUT (PDFium); PAGE is "
    "0-based, x,y,w,h normalised to the displayed page with the origin top left",
    runVerifyRegions};

}  // namespace

}  // namespace velkano::dev
