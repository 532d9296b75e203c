#include "redaction_arguments.h"

#include <optional>
#include <system_error>

#include "dev_text.h"

namespace velkano::dev {

std::string parseRedactionArguments(const std::vector<std::string>& args,
                                    bool acceptTerms,
                                    RedactionArguments& arguments) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--keep") {
      arguments.keep = true;
    } else if (arg == "--term" && !acceptTerms) {
      return "unknown option: " + arg;
    } else if (arg.rfind("--", 0) == 0 && !hasValue) {
      return "option without a value: " + arg;
    } else if (arg == "--term") {
      auto parts = pageAndRest(args[++i]);
      if (!parts || parts->second.empty()) {
        return "--term takes PAGE:TEXT with a 0-based page: " + args[i];
      }
      arguments.pageTerms[parts->first].emplace_back(parts->second);
    } else if (arg == "--region" || arg == "--polygon") {
      std::optional<RegionSelection> selection =
          arg == "--region" ? parseRegion(args[++i]) : parsePolygon(args[++i]);
      if (!selection) {
        return "bad " + arg + " (normalised, origin top left of the displayed page): " + args[i];
      }
      arguments.selections.push_back(*selection);
    } else if (arg == "--style") {
      std::optional<TextRedactionStyle> style = fromRawValue<TextRedactionStyle>(args[++i]);
      if (!style) {
        return "--style takes remove, black_bar or outlined_blank: " + args[i];
      }
      arguments.style = *style;
    } else if (arg == "--tone") {
      std::optional<BarTone> tone = fromRawValue<BarTone>(args[++i]);
      if (!tone) {
        return "--tone takes black, dark_gray or medium_gray: " + args[i];
      }
      arguments.tone = *tone;
    } else if (arg == "--fill") {
      std::optional<ImageFillColor> fill = fromRawValue<ImageFillColor>(args[++i]);
      if (!fill) {
        return "--fill takes black or dark_gray: " + args[i];
      }
      arguments.fill = *fill;
    } else if (arg.rfind("--", 0) == 0) {
      return "unknown option: " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    return "IN and OUT are required";
  }
  if (arguments.pageTerms.empty() && arguments.selections.empty()) {
    return acceptTerms ? "give at least one --term, --region or --polygon"
                       : "give at least one --region or --polygon";
  }
  arguments.input = positional[0];
  arguments.output = positional[1];
  std::error_code error;
  if (std::filesystem::equivalent(arguments.input, arguments.output, error)) {
    return "OUT must not be IN: the input is kept as it is";
  }
  return "";
}

}  // namespace velkano::dev
