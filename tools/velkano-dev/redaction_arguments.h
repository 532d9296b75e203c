#pragma once

// The arguments of the commands that redact a whole document (redact, export): IN, OUT and
// the marks with their styles (MarkOptions), the image fill and the keep flag, parsed in one
// place.

#include <string>
#include <vector>

#include "dev_text.h"
#include "model/redaction_style.h"

namespace velkano::dev {

struct RedactionArguments {
  MarkOptions marks;  // IN, OUT, --term, --region, --polygon, --style, --tone
  ImageFillColor fill = ImageFillColor::black;
  bool keep = false;
};

// Parses `args` (after the command name) into `arguments`; answers an error text, or ""
// when they are complete: IN and OUT, at least one mark, OUT not IN. `--term` is accepted
// only with `acceptTerms`.
std::string parseRedactionArguments(const std::vector<std::string>& args,
                                    bool acceptTerms,
                                    RedactionArguments& arguments);

}  // namespace velkano::dev
