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
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "region/region_verification.h"

namespace velkano::dev {

namespace {

constexpr const char* kUsage = "usage: verify-regions IN OUT --region PAGE:x,y,w,h ...";

void out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string number(std::int64_t value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

const char* yesNo(bool value) {
  return value ? "yes" : "no";
}

template <class T>
std::optional<T> parseWhole(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "PAGE:x,y,w,h": a 0-based page and a rectangle normalised to the displayed page (origin
// top left, y down).
std::optional<RegionSelection> parseRegion(const std::string& text) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  std::optional<std::int64_t> page =
      parseWhole<std::int64_t>(std::string_view(text).substr(0, colon));
  std::vector<double> values;
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (values.size() < 5) {
    std::size_t comma = rest.find(',');
    std::optional<double> value = parseWhole<double>(rest.substr(0, comma));
    if (!value) {
      return std::nullopt;
    }
    values.push_back(*value);
    if (comma == std::string_view::npos) {
      break;
    }
    rest = rest.substr(comma + 1);
  }
  if (!page || *page < 0 || values.size() != 4 || !(values[2] > 0) || !(values[3] > 0)) {
    return std::nullopt;
  }
  RegionSelection selection = RegionSelection::rectangle(
      *page, Point{values[0], values[1]}, Point{values[0] + values[2], values[1] + values[3]},
      std::nullopt, true, false);
  if (selection.isUnusable()) {
    return std::nullopt;
  }
  return selection;
}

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
