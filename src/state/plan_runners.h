#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "platform/geometry.h"
#include "state/export_plan.h"

namespace velkano {

// The area a re-check applies instead of a text-layer hit box, in PDF points of its page.
struct PlanCandidate {
  std::int64_t page = 0;  // 0-based
  Rect candidateBox;
  Rect hitBox;
};

// The two export runs a plan is executed with: the combined run (which hands a plan without
// terms to the region-only run) and the accepted-candidate run. Replaceable so that tests can
// hand back chosen results; `standard` gives the real runs.
struct PlanRunners {
  using Path = std::filesystem::path;
  using TermMap = std::map<std::int64_t, std::vector<std::string>>;
  using Run = std::function<PlanExecutionResult(const Path& input,
                                                const Path& output,
                                                const TermMap& termMap,
                                                const std::vector<RegionSelection>& selections,
                                                TextRedactionStyle textStyle,
                                                BarTone barTone,
                                                ImageFillColor imageFill,
                                                bool keepAnnotationsAndForms)>;
  using RunAcceptedCandidate =
      std::function<PlanExecutionResult(const Path& input,
                                        const Path& output,
                                        const TermMap& termMap,
                                        const std::vector<RegionSelection>& selections,
                                        std::int64_t candidatePage,
                                        TextRedactionStyle textStyle,
                                        const Rect& candidateBox,
                                        const Rect& hitBox,
                                        BarTone barTone,
                                        ImageFillColor imageFill,
                                        bool keepAnnotationsAndForms)>;

  Run run;
  RunAcceptedCandidate runAcceptedCandidate;

  static PlanRunners standard();
};

}  // namespace velkano
