// velkano-dev strict: the Strict rasterizer over a whole document (terms with or without
// regions, or regions alone), its result printed as one JSON object.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "dev_text.h"
#include "model/json_writer.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/pipeline_engines.h"
#include "raster/strict_redactor.h"
#include "region/input_reading.h"

namespace velkano::dev {

namespace {

constexpr const char* kUsage =
    "usage: velkano-dev strict IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... "
    "[--polygon PAGE:x1,y1,x2,y2,...]... [--box PAGE:x,y,w,h]... "
    "[--style remove|black_bar|outlined_blank] [--tone black|dark_gray|medium_gray] [--keep] "
    "[--regions-only] [--dpi N]";

struct StrictOptions {
  MarkOptions marks;
  // Unset means no --box was given at all; once set, a page present with an empty list differs
  // from a page that is absent.
  std::optional<StrictRedactor::BoxesByPage> presetBoxes;
  bool keep = false;
  bool regionsOnly = false;
  double dpi = StrictRedactor::kDefaultDPI;
};

// Answers an error text, or "" when the arguments are complete.
std::string parse(const std::vector<std::string>& args, StrictOptions& options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--regions-only") {
      options.regionsOnly = true;
    } else if (arg.rfind("--", 0) == 0 && !hasValue) {
      return "option without a value: " + arg;
    } else if (std::optional<std::string> mark = parseMarkOption(args, i, options.marks)) {
      // An empty text means the mark option was accepted; otherwise it is the error to pass on.
      if (!mark->empty()) {
        return *mark;
      }
    } else if (arg == "--box") {
      auto box = parsePageBox(args[++i]);
      if (!box) {
        return "--box takes PAGE:x,y,w,h in page points, or PAGE: alone: " + args[i];
      }
      if (!options.presetBoxes) {
        options.presetBoxes.emplace();
      }
      // The subscript creates the page's entry even when no box follows, which is how "2:" records
      // page 2 with nothing to paint. Further boxes for the same page are appended, so "2:"
      // followed by "2:10,20,30,40" leaves one box.
      std::vector<Rect>& boxes = (*options.presetBoxes)[box->first];
      if (box->second) {
        boxes.push_back(*box->second);
      }
    } else if (arg == "--dpi") {
      std::optional<double> dpi = parseWhole<double>(args[++i]);
      // Besides zero and negative values this refuses infinity and NaN; NaN would pass the
      // comparison alone, since NaN <= 0 is false.
      if (!dpi || !std::isfinite(*dpi) || *dpi <= 0) {
        return "--dpi takes a positive number: " + args[i];
      }
      options.dpi = *dpi;
    } else if (arg.rfind("--", 0) == 0) {
      return "unknown option: " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  // The regions-only call below has no parameter for terms or boxes, so they are refused here
  // instead of being dropped silently.
  if (options.regionsOnly && (!options.marks.pageTerms.empty() || options.presetBoxes)) {
    return "--regions-only takes no --term or --box";
  }
  return completeMarkOptions(positional, options.marks);
}

nlohmann::json describe(const RedactionResult& result) {
  nlohmann::json json;
  json["pageCount"] = result.pageCount;
  json["hitsBefore"] = result.hitsBefore;
  json["hitsAfter"] = result.hitsAfter;
  // Made as an object from the start, so a result without terms prints {} and not null.
  nlohmann::json termHits = nlohmann::json::object();
  for (const auto& [term, hits] : result.termHits) {
    termHits[term] = hits;
  }
  json["termHits"] = termHits;
  json["elapsed"] = JsonWriter::number(result.elapsed, "elapsed");
  json["outputBytes"] = result.outputBytes;
  json["inputBytes"] = result.inputBytes;
  return json;
}

// Takes one of two routes. With --regions-only the rasterizer is called directly with the
// selections; otherwise the input is first read for areas that need painting, and these go to the
// combined engine together with terms, selections and boxes. Both fill the same result, which is
// printed as JSON.
int runStrict(const std::vector<std::string>& args) {
  StrictOptions options;
  if (std::string problem = parse(args, options); !problem.empty()) {
    std::fprintf(stderr, "velkano-dev strict: %s\n%s\n", problem.c_str(), kUsage);
    // Bad arguments give 2 and the full usage text, while an engine error below goes through fail
    // with its description alone.
    return 2;
  }
  RedactionResult result;
  try {
    if (options.regionsOnly) {
      result = StrictRedactor::redactRegions(options.marks.input, options.marks.output,
                                             options.marks.selections, options.marks.style,
                                             options.marks.tone, options.keep, options.dpi);
    } else {
      // The export's own Strict engine: the hits and the places where a page draws a term
      // PDFium does not read, or our own decoding reads a term PDFium's text does not hold.
      StrictRedactor::QuadsByPage readingAreas;
      std::vector<std::string> terms;
      for (const auto& [page, pageTerms] : options.marks.pageTerms) {
        // Joins the terms of all pages into one list for the reading. A term named on two pages
        // appears twice, unlike in the readings command, which drops repeats.
        terms.insert(terms.end(), pageTerms.begin(), pageTerms.end());
      }
      const InputReading::Result reading =
          InputReading::read(options.marks.input, PDFiumVerifier::pageTexts(options.marks.input),
                             options.marks.pageTerms, terms);
      // Only pages the reading marks as needing Strict add areas. The pointers lead into the
      // reading result, so that must stay alive through the loop.
      for (const InputReading::Page* page : reading.needingStrict()) {
        readingAreas.emplace(page->index, page->areas);
      }
      // The preset boxes are handed over as an optional, so the engine can tell "no --box given"
      // from a map that lists a page with no boxes.
      result = PipelineEngines::standard().strictCombined(
          options.marks.input, options.marks.output, options.marks.pageTerms,
          options.marks.selections, options.marks.style, options.marks.tone, options.keep,
          options.dpi, options.presetBoxes, readingAreas);
    }
  } catch (const RedactionError& error) {
    return fail(error.description());
  }
  const std::string text = JsonWriter::dump(describe(result));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

const DevCommand strictCommand{
    "strict",
    "IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... [--polygon PAGE:x1,y1,...]... "
    "[--box PAGE:x,y,w,h]... [--style S] [--tone T] [--keep] [--regions-only] [--dpi N]",
    "the Strict rasterizer over IN, written to OUT: target pages rebuilt as images with the "
    "marks painted in (the hits, and the areas of terms drawn by tiling patterns or Type 3 "
    "glyph procedures); --box gives page-point boxes painted instead of a page's term search "
    "(PAGE: alone: none); PAGE is 0-based, region coordinates normalised to the displayed "
    "page with the origin top left; prints the result as JSON",
    runStrict};

}  // namespace

}  // namespace velkano::dev
