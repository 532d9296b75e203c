#include "redaction_arguments.h"

#include <optional>
#include <system_error>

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
    } else if (std::optional<std::string> mark = parseMarkOption(args, i, arguments.marks)) {
      if (!mark->empty()) {
        return *mark;
      }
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
  if (arguments.marks.pageTerms.empty() && arguments.marks.selections.empty()) {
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
