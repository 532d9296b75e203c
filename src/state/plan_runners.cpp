#include "state/plan_runners.h"

#include <stdexcept>

namespace velkano {

PlanRunners PlanRunners::standard() {
  // Placeholder until the combined run is available in this build.
  PlanRunners runners;
  runners.run = [](const Path&, const Path&, const TermMap&, const std::vector<RegionSelection>&,
                   TextRedactionStyle, BarTone, ImageFillColor, bool) -> PlanExecutionResult {
    throw std::logic_error("The export run is not available in this build.");
  };
  runners.runAcceptedCandidate = [](const Path&, const Path&, const TermMap&,
                                    const std::vector<RegionSelection>&, std::int64_t,
                                    TextRedactionStyle, const Rect&, const Rect&, BarTone,
                                    ImageFillColor, bool) -> PlanExecutionResult {
    throw std::logic_error("The export run is not available in this build.");
  };
  return runners;
}

}  // namespace velkano
