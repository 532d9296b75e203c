/*
 * Sorts the arguments of a redacting command into options and positionals in one pass, stopping
 * with an error text at the first bad one; mark options go through parseMarkOption, and
 * completeMarkOptions has the last word once the loop is done.
 */
#include "redaction_arguments.h"

#include <optional>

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
      // Tested before the missing-value check, so a refused --term reads as unknown even when it
      // is the last argument.
      return "unknown option: " + arg;
    } else if (arg.rfind("--", 0) == 0 && !hasValue) {
      return "option without a value: " + arg;
    } else if (std::optional<std::string> mark = parseMarkOption(args, i, arguments.marks)) {
      // An engaged but empty answer means the option was taken without error.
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
  // With any other count of positionals, the error is left to completeMarkOptions.
  if (!acceptTerms && positional.size() == 2 && arguments.marks.selections.empty()) {
    return "give at least one --region or --polygon";
  }
  return completeMarkOptions(positional, arguments.marks);
}

}  // namespace velkano::dev
