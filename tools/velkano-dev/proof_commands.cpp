// velkano-dev proof: the pixel proof of an output's marks, one JSON object per page.

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "dev_text.h"
#include "model/json_writer.h"
#include "pipeline/output_proof.h"

namespace velkano::dev {

namespace {

// Checks by rendering whether the marks in a redacted PDF cover what they should, and prints one
// JSON object per page. Arguments are collected into ProofOptions, with the shared mark options
// handled by parseMarkOption and completeMarkOptions. runProof then builds an OutputProof::Request
// from them and from what readInput finds in the input, and passes it to OutputProof::prove. The
// exit code carries the verdict: 0 when the outcome passed, 4 when it did not, 2 for bad
// arguments.
constexpr const char* kUsage =
    "usage: velkano-dev proof IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... "
    "[--polygon PAGE:x1,y1,x2,y2,...]... [--box PAGE:x,y,w,h]... "
    "[--style remove|black_bar|outlined_blank] [--tone black|dark_gray|medium_gray] "
    "[--fill black|dark_gray] [--precision]";

struct ProofOptions {
  MarkOptions marks;
  // Stays unset until the first --box, so the proof can tell "no boxes given" from a map of boxes.
  std::optional<OutputProof::BoxesByPage> boxes;
  ImageFillColor fill = ImageFillColor::black;
  bool precision = false;
};

std::string parse(const std::vector<std::string>& args, ProofOptions& options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // This flag takes no value, so it has to come before the missing-value test; otherwise
    // "--precision" as the last argument would be refused.
    if (arg == "--precision") {
      options.precision = true;
    } else if (arg.rfind("--", 0) == 0 && i + 1 >= args.size()) {
      return "option without a value: " + arg;
    } else if (std::optional<std::string> mark = parseMarkOption(args, i, options.marks)) {
      // The answer has three states: no value means the argument is not a mark option and the next
      // branches try it, an empty text means it was taken, and other text is the problem to
      // report.
      if (!mark->empty()) {
        return *mark;
      }
    } else if (arg == "--box") {
      // The increment cannot run past the end, because an option in last place was already refused
      // above. It also makes args[i] the value in the error message.
      auto box = parsePageBox(args[++i]);
      // parsePageBox can answer a page without a rectangle, which is of no use here and is refused
      // along with malformed text.
      if (!box || !box->second) {
        return "--box takes PAGE:x,y,w,h in page points: " + args[i];
      }
      if (!options.boxes) {
        options.boxes.emplace();
      }
      (*options.boxes)[box->first].push_back(*box->second);
    } else if (arg == "--fill") {
      const std::string& value = args[++i];
      if (value == "black") {
        options.fill = ImageFillColor::black;
      } else if (value == "dark_gray") {
        options.fill = ImageFillColor::darkGray;
      } else {
        return "--fill takes black or dark_gray: " + value;
      }
    } else if (arg.rfind("--", 0) == 0) {
      return "unknown option: " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  // Positional arguments are judged last, once the options have been collected from wherever they
  // stood.
  return completeMarkOptions(positional, options.marks);
}

int runProof(const std::vector<std::string>& args) {
  ProofOptions options;
  if (std::string problem = parse(args, options); !problem.empty()) {
    std::fprintf(stderr, "velkano-dev proof: %s\n%s\n", problem.c_str(), kUsage);
    return 2;
  }
  OutputProof::Request request;
  request.input = options.marks.input;
  request.output = options.marks.output;
  request.marks.termMap = options.marks.pageTerms;
  // The optional is handed over as it is, so a run without --box stays distinguishable in the
  // request.
  request.marks.paintedBoxes = options.boxes;
  OutputProof::InputRead read =
      OutputProof::readInput(options.marks.input, options.marks.pageTerms);
  // The texts and glyphs are moved out because read is not used again.
  request.marks.inputPageTexts = std::move(read.pageTexts);
  request.marks.hitGlyphs = std::move(read.hitGlyphs);
  // Gathers the pages from terms, regions and boxes without duplicates and in ascending order: a
  // term on page 2 with boxes on 2 and 0 gives 0, 2.
  std::set<std::int64_t> pages;
  for (const auto& [page, terms] : options.marks.pageTerms) {
    pages.insert(page);
  }
  for (const RegionSelection& selection : options.marks.selections) {
    // An unusable selection adds neither itself nor its page, so a page named by nothing else is
    // not proved.
    if (!selection.isUnusable()) {
      request.marks.selections.push_back(selection);
      pages.insert(selection.pageIndex);
    }
  }
  if (options.boxes) {
    for (const auto& [page, boxes] : *options.boxes) {
      pages.insert(page);
    }
  }
  request.marks.pages.assign(pages.begin(), pages.end());
  // The marking tells the proof what to expect at a hit: glyphs taken out of the page with
  // --precision, or painted over without it.
  request.marking = options.precision ? PixelProof::Marking::removed : PixelProof::Marking::painted;
  request.textStyle = options.marks.style;
  request.barTone = options.marks.tone;
  request.imageFill = options.fill;

  const OutputProof::Outcome outcome = OutputProof::prove(request);
  for (const PixelProof::PageResult& page : outcome.pages) {
    nlohmann::json json{{"page", page.pageIndex},
                        {"boxes", page.boxes},
                        {"failedBoxes", page.failedBoxes},
                        {"detail", page.detail}};
    const std::string line = json.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return outcome.passed() ? 0 : 4;
}

const DevCommand proofCommand{
    "proof",
    "IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... [--polygon PAGE:x1,y1,...]... "
    "[--box PAGE:x,y,w,h]... [--style S] [--tone T] [--fill F] [--precision]",
    "the pixel proof of OUT's marks against IN: each page with a term, a region or a box (page "
    "points) rendered in both and every hit's glyph box, box and region judged covered or not; "
    "--precision for an output whose glyphs were removed rather than painted over; one JSON "
    "object per page; exit 0 all covered, 4 a page not covered",
    runProof};

}  // namespace

}  // namespace velkano::dev
