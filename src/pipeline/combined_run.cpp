#include <stdexcept>

#include "pipeline/combined_pipeline.h"

namespace velkano {

CombinedPipelineResult CombinedPipeline::run(const std::filesystem::path&,
                                             const std::filesystem::path&,
                                             const TermHits::TermMap&,
                                             const std::vector<RegionSelection>&,
                                             TextRedactionStyle,
                                             BarTone,
                                             ImageFillColor,
                                             bool,
                                             bool,
                                             const PipelineEngines&) {
  throw std::logic_error("CombinedPipeline::run is not built yet");
}

CombinedPipelineResult CombinedPipeline::runAcceptedCandidate(const std::filesystem::path&,
                                                              const std::filesystem::path&,
                                                              const TermHits::TermMap&,
                                                              const std::vector<RegionSelection>&,
                                                              std::int64_t,
                                                              TextRedactionStyle,
                                                              const Rect&,
                                                              const Rect&,
                                                              BarTone,
                                                              ImageFillColor,
                                                              bool,
                                                              const PipelineEngines&) {
  throw std::logic_error("CombinedPipeline::runAcceptedCandidate is not built yet");
}

}  // namespace velkano
