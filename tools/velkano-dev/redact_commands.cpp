// velkano-dev redact: one Precision pass over a whole document, terms with or without
// regions (the combined pass) or regions alone, printed as one JSON object.

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "dev_text.h"
#include "model/json_writer.h"
#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "pdf/qpdf_error.h"
#include "platform/uuid.h"
#include "redaction_arguments.h"
#include "region/region_image_redactor.h"
#include "region/region_pass_steps.h"
#include "region/region_redactor.h"

namespace velkano::dev {

namespace {

// Runs one redaction pass over a whole document and prints its result and duration as a single
// JSON object. The parsed arguments decide the pass: with terms the combined one runs, otherwise
// the one for regions alone. Each returns its own result type, which a describe overload converts,
// with common filling in the fields the two share. Errors from qpdf or the redactor end the
// command before any JSON is printed.
constexpr const char* kUsage =
    "usage: velkano-dev redact IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... "
    "[--polygon PAGE:x1,y1,x2,y2,...]... [--style remove|black_bar|outlined_blank] "
    "[--tone black|dark_gray|medium_gray] [--fill black|dark_gray] [--keep]";

nlohmann::json texts(const std::vector<std::string>& list) {
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& text : list) {
    array.push_back(JsonWriter::text(text));
  }
  return array;
}

// A template so that any container of integers will do; the array keeps the container's iteration
// order.
template <class Container>
nlohmann::json integers(const Container& list) {
  nlohmann::json array = nlohmann::json::array();
  for (std::int64_t value : list) {
    array.push_back(value);
  }
  return array;
}

nlohmann::json fonts(const std::set<ObjectID>& ids) {
  nlohmann::json array = nlohmann::json::array();
  for (const ObjectID& id : ids) {
    array.push_back(RegionImageRedactor::objectIDText(id));
  }
  return array;
}

// The fields both results share.
template <class Result>
nlohmann::json common(const Result& result) {
  // A template serves here because the two result types are only required to have these members
  // under the same names. A field added here must therefore exist in both.
  nlohmann::json json;
  json["pageCount"] = result.pageCount;
  json["matchedFonts"] = fonts(result.matchedFonts);
  json["removedGlyphs"] = result.removedGlyphs;
  json["expandedForms"] = result.expandedForms;
  json["imageOverlapPages"] = integers(result.imageOverlapPages);
  json["imageRedacted"] = result.imageRedacted;
  json["imageUnsupported"] = texts(result.imageUnsupported);
  json["imageRetainedBytes"] = result.imageRetainedBytes;
  json["requiresStrict"] = result.requiresStrict;
  json["warnings"] = texts(result.warnings);
  json["textLayerClearedPages"] = integers(result.textLayerClearedPages);
  return json;
}

nlohmann::json describe(const CombinedRedactionResult& result) {
  nlohmann::json json = common(result);
  json["pass"] = "combined";
  json["streamReplacements"] = result.streamReplacements;
  // Started as an explicit object so that a result without replacements prints {} and not null.
  nlohmann::json byPage = nlohmann::json::object();
  for (const auto& [page, count] : result.streamReplacementsByPage) {
    // JSON object keys are strings, so the page index is written out in decimal.
    byPage[RegionPassSteps::decimal(page)] = count;
  }
  json["streamReplacementsByPage"] = byPage;
  json["formReplacements"] = result.formReplacements;
  json["documentWrites"] = result.documentWrites;
  json["overlayBoxes"] = result.overlayBoxes;
  json["termPages"] = integers(result.termPages);
  return json;
}

nlohmann::json describe(const RegionRedactionResult& result) {
  nlohmann::json json = common(result);
  json["pass"] = "regions";
  // Derived here instead of read from the result: a pass that requires Strict writes no output and
  // counts 0, otherwise there is 1 write.
  json["documentWrites"] = result.requiresStrict ? 0 : 1;
  return json;
}

int runRedact(const std::vector<std::string>& args) {
  RedactionArguments options;
  if (std::string problem = parseRedactionArguments(args, true, options); !problem.empty()) {
    std::fprintf(stderr, "velkano-dev redact: %s\n%s\n", problem.c_str(), kUsage);
    return 2;
  }
  // A steady clock is not affected by changes to the system time. It starts after the arguments
  // are parsed, so parsing is not part of the measured time.
  const auto start = std::chrono::steady_clock::now();
  nlohmann::json json;
  try {
    // The terms alone choose the pass; selections go to both, so terms and regions together are
    // handled in the combined one.
    if (options.marks.pageTerms.empty()) {
      json = describe(RegionRedactor::redact(options.marks.input, options.marks.output,
                                             options.marks.selections, options.marks.style,
                                             options.marks.tone, options.fill, options.keep));
    } else {
      json = describe(RegionRedactor::redactCombined(
          options.marks.input, options.marks.output, options.marks.pageTerms,
          options.marks.selections, options.marks.style, options.marks.tone, options.fill,
          options.keep));
    }
  } catch (const QPDFError& error) {
    return fail(error.description());
  } catch (const RegionRedactorError& error) {
    return fail(error.description());
  }
  // Taken after the result has been described, so the figure includes building the JSON but not
  // printing it.
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Added outside the describe overloads, as the time belongs to the run and applies to both
  // passes alike.
  json["elapsedSeconds"] = JsonWriter::number(elapsed.count(), "elapsed seconds");
  const std::string text = JsonWriter::dump(json);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

const DevCommand redactCommand{
    "redact",
    "IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... [--polygon PAGE:x1,y1,...]... "
    "[--style S] [--tone T] [--fill F] [--keep]",
    "the combined Precision pass (with terms) or the regions-only pass over IN, written to OUT "
    "unless Strict is required; PAGE is 0-based, coordinates normalised to the displayed page "
    "with the origin top left; prints the result as JSON",
    runRedact};

}  // namespace

}  // namespace velkano::dev
