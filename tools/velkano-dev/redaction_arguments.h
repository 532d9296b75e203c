#pragma once

// The arguments of the commands that redact a whole document (redact, export): IN OUT,
// terms, regions, styles and the keep flag, parsed in one place.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"

namespace velkano::dev {

struct RedactionArguments {
  std::filesystem::path input;
  std::filesystem::path output;
  std::map<std::int64_t, std::vector<std::string>> pageTerms;  // --term PAGE:TEXT
  std::vector<RegionSelection> selections;                     // --region, --polygon
  TextRedactionStyle style = TextRedactionStyle::remove;
  BarTone tone = BarTone::black;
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
