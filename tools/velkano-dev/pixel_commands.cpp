// velkano-dev commands over the pixel guard: ocr-plans and pixel-check.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "dev_text.h"
#include "model/json_writer.h"
#include "model/redaction_style.h"
#include "raster/pixel_guard.h"

namespace velkano::dev {

namespace {

// Plans and runs pixel comparisons between an input PDF and its redacted output, printing the
// results as JSON. Both commands turn PAGE:TEXT arguments into terms by page through addTerm and
// hand them to PixelGuard::ocrPlans. One prints those plans; the other feeds them, or plans built
// from boxes on the command line, to PixelGuard::checkPixels and prints a line per check. Argument
// parsers answer a problem text, empty on success, which badArguments turns into a usage message
// and exit code 2.
constexpr const char* kPlansUsage = "FILE --term PAGE:TEXT...";
constexpr const char* kCheckUsage =
    "IN OUT (--term PAGE:TEXT... | --plan PAGE:x,y,w,h...) [--style remove|black_bar|"
    "outlined_blank] [--region-box PAGE:x,y,w,h]... [--scale S]";

// Returns the exit code so that a handler can report and leave in one statement.
int badArguments(const char* command, const std::string& problem, const char* usage) {
  std::fprintf(stderr, "velkano-dev %s: %s\nusage: %s %s\n", command, problem.c_str(), command,
               usage);
  return 2;
}

// "x,y,w,h": four finite numbers with a width and height that are not negative.
std::optional<Rect> parseBox(std::string_view text) {
  std::vector<double> values;
  // Takes one number per turn, up to the next comma. "1,2,3" leaves through the break with three
  // values and fails the count below, while "1,2,3,4,5" and even "1,2,3,4," are refused at the
  // comma after the fourth number.
  while (values.size() < 4) {
    const std::size_t comma = text.find(',');
    std::optional<double> value = parseWhole<double>(text.substr(0, comma));
    // The finite test also protects the sign test at the end: a comparison with NaN is false, so a
    // NaN width would pass as not negative.
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    values.push_back(*value);
    if (comma == std::string_view::npos) {
      break;
    }
    text = text.substr(comma + 1);
    if (values.size() == 4) {
      return std::nullopt;  // more than four numbers
    }
  }
  // A width or height of exactly 0 is accepted.
  if (values.size() != 4 || values[2] < 0 || values[3] < 0) {
    return std::nullopt;
  }
  return Rect{values[0], values[1], values[2], values[3]};
}

// "--term PAGE:TEXT" into `terms`; the problem, or "" when it is well-formed.
std::string addTerm(const std::string& value, PixelGuard::TermsByPage& terms) {
  auto parts = pageAndRest(value);
  if (!parts || parts->second.empty()) {
    return "--term takes PAGE:TEXT with a 0-based page: " + value;
  }
  // Repeating a page adds to its list: "2:foo" and "2:bar" leave two terms under page 2.
  terms[parts->first].emplace_back(parts->second);
  return "";
}

nlohmann::json box(const Rect& r) {
  Rect s = r.standardized();
  return nlohmann::json::array({JsonWriter::number(s.x, "x"), JsonWriter::number(s.y, "y"),
                                JsonWriter::number(s.width, "width"),
                                JsonWriter::number(s.height, "height")});
}

// The two describe overloads build the JSON for a plan and for a check; runs become an array of
// [x, y, w, h] arrays in the plan's order.
nlohmann::json describe(const OCRPixelPlan& plan) {
  nlohmann::json runs = nlohmann::json::array();
  for (const Rect& r : plan.runs) {
    runs.push_back(box(r));
  }
  return nlohmann::json{{"page", plan.pageIndex},
                        {"runs", runs},
                        {"hasInvisibleText", plan.hasInvisibleText},
                        {"hasImage", plan.hasImage}};
}

nlohmann::json describe(const PixelCheck& check) {
  return nlohmann::json{
      {"page", check.page},
      {"path", check.path},
      {"status", check.status},
      {"detail", check.detail},
      {"inkFraction", JsonWriter::number(check.inkFraction, "ink fraction")},
      {"changedFraction", JsonWriter::number(check.changedFraction, "changed fraction")},
      {"candidate", check.candidate ? box(*check.candidate) : nlohmann::json(nullptr)},
      {"boxSource", std::string(rawValue(check.boxSource))}};
}

int runOcrPlans(const std::vector<std::string>& args) {
  std::optional<std::filesystem::path> file;
  PixelGuard::TermsByPage terms;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--term") {
      if (i + 1 >= args.size()) {
        return badArguments("ocr-plans", "--term without a value", kPlansUsage);
      }
      // The increment consumes the value, so the loop does not see it as an argument of its own,
      // and a value that starts with "--" is still read as PAGE:TEXT.
      if (std::string problem = addTerm(args[++i], terms); !problem.empty()) {
        return badArguments("ocr-plans", problem, kPlansUsage);
      }
    } else if (args[i].rfind("--", 0) == 0 || file) {
      // A second file name ends up here as well, because file is already set by then.
      return badArguments("ocr-plans", "unexpected argument: " + args[i], kPlansUsage);
    } else {
      file = args[i];
    }
  }
  if (!file || terms.empty()) {
    return badArguments("ocr-plans", "FILE and at least one --term are required", kPlansUsage);
  }
  nlohmann::json plans = nlohmann::json::array();
  for (const OCRPixelPlan& plan : PixelGuard::ocrPlans(*file, terms)) {
    plans.push_back(describe(plan));
  }
  out(JsonWriter::dump(plans));
  return 0;
}

// Filled by parse and read by runPixelCheck. After a successful parse, files holds IN and then
// OUT, and exactly one of terms and planBoxes has entries.
struct CheckOptions {
  std::vector<std::filesystem::path> files;
  PixelGuard::TermsByPage terms;
  std::map<std::int64_t, std::vector<Rect>> planBoxes;
  PixelGuard::RegionBoxes regions;
  TextRedactionStyle style = TextRedactionStyle::remove;
  double scale = PixelGuard::defaultScale;
};

// The problem, or "" when the arguments are complete.
std::string parse(const std::vector<std::string>& args, CheckOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      options.files.emplace_back(arg);
      continue;
    }
    // Each option of this command takes a value, so this is tested before the name is looked at.
    // An unknown option in last place is therefore reported as lacking a value.
    if (i + 1 >= args.size()) {
      return "option without a value: " + arg;
    }
    const std::string& value = args[++i];
    if (arg == "--term") {
      if (std::string problem = addTerm(value, options.terms); !problem.empty()) {
        return problem;
      }
    } else if (arg == "--plan" || arg == "--region-box") {
      auto parts = pageAndRest(value);
      // "PAGE:" alone is a plan without boxes.
      if (parts && parts->second.empty() && arg == "--plan") {
        // Indexing alone creates the page's entry with an empty list, which is enough for a plan
        // to be made for it. Boxes already given for that page stay.
        options.planBoxes[parts->first];
        continue;
      }
      std::optional<Rect> rect = parts ? parseBox(parts->second) : std::nullopt;
      if (!rect) {
        return arg + " takes PAGE:x,y,w,h in page points with a 0-based page: " + value;
      }
      // Binds a reference to one of the two maps, so the box is added to the options themselves.
      // This needs RegionBoxes and the type of planBoxes to stay compatible.
      auto& boxes = arg == "--plan" ? options.planBoxes : options.regions;
      boxes[parts->first].push_back(*rect);
    } else if (arg == "--style") {
      std::optional<TextRedactionStyle> style = fromRawValue<TextRedactionStyle>(value);
      if (!style) {
        return "--style takes remove, black_bar or outlined_blank: " + value;
      }
      options.style = *style;
    } else if (arg == "--scale") {
      std::optional<double> scale = parseWhole<double>(value);
      if (!scale || !std::isfinite(*scale) || *scale <= 0) {
        return "--scale takes a positive number of pixels per point: " + value;
      }
      options.scale = *scale;
    } else {
      return "unknown option: " + arg;
    }
  }
  // Counted after the loop because files and options may be mixed in any order.
  if (options.files.size() != 2) {
    return "IN and OUT are required";
  }
  // The two sides are equal when both kinds are missing or both are given, so this one test
  // refuses either case.
  if (options.terms.empty() == options.planBoxes.empty()) {
    return "give either --term or --plan";
  }
  return "";
}

int runPixelCheck(const std::vector<std::string>& args) {
  CheckOptions options;
  if (std::string problem = parse(args, options); !problem.empty()) {
    return badArguments("pixel-check", problem, kCheckUsage);
  }
  std::vector<OCRPixelPlan> plans;
  if (!options.terms.empty()) {
    plans = PixelGuard::ocrPlans(options.files[0], options.terms);
  } else {
    for (auto& [page, boxes] : options.planBoxes) {
      // Given boxes come without an analysis of the page, so both flags, invisible text and image,
      // are simply set to true. The map yields the plans in ascending page order.
      plans.push_back(OCRPixelPlan{page, boxes, true, true});
    }
  }
  for (const PixelCheck& check :
       PixelGuard::checkPixels(options.files[0], options.files[1], plans, options.style,
                               options.regions, options.scale)) {
    // Without an indent argument dump puts the object on a single line, which keeps the output at
    // one object a line. The status of a check does not change the exit code.
    out(describe(check).dump() + "\n");
  }
  return 0;
}

const DevCommand ocrPlansCommand{
    "ocr-plans", kPlansUsage,
    "the term pages of FILE whose hits lie in an invisible text layer over an image, with their "
    "hit boxes grown along their lines to the printed ink ([x, y, w, h] in page points); PAGE is "
    "0-based; prints the plans as JSON",
    runOcrPlans};

const DevCommand pixelCheckCommand{
    "pixel-check", kCheckUsage,
    "renders IN and OUT and compares their pixels inside and just beside the hit boxes of each "
    "plan (from --term on IN, or given: repeated --plan for one page add boxes, PAGE: alone has "
    "none); "
    "region boxes and plans in page points; prints one JSON object per check, one a line",
    runPixelCheck};

}  // namespace

}  // namespace velkano::dev
