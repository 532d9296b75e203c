#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/region_selection.h"
#include "record/record_writer.h"
#include "state/plan_runners.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

// Export runs that hand back chosen results instead of running a pipeline, and note how they
// were called. By default a run writes a small output and its record, outcome "pass".
struct FakeRuns {
  struct Call {
    bool candidateRun = false;
    std::filesystem::path input;
    std::filesystem::path output;
    PlanRunners::TermMap termMap;
    std::vector<RegionSelection> selections;
    TextRedactionStyle textStyle = TextRedactionStyle::remove;
    BarTone barTone = BarTone::black;
    ImageFillColor imageFill = ImageFillColor::black;
    bool keep = false;
    std::int64_t candidatePage = -1;
    Rect candidateBox;
    Rect hitBox;
  };

  VerificationRecord record = passRecord();
  bool writeOutput = true;  // a released output (false: nothing released)
  bool writeRecord = true;  // the record file beside the output location
  bool usedStrict = false;
  bool throwError = false;  // the run throws "the run failed"
  // Runs after the files are written, before the result goes back.
  std::function<void(const std::filesystem::path& output)> afterWrite;
  std::vector<Call> calls;

  static VerificationRecord passRecord() {
    VerificationRecord r;
    r.record_version = std::string(VerificationRecord::currentVersion);
    r.outcome = Outcome::pass;
    r.support = Support{SupportMode::precision, "ok", std::nullopt};
    return r;
  }

  PlanExecutionResult finish(const Call& call) {
    calls.push_back(call);
    if (throwError) {
      throw std::runtime_error("the run failed");
    }
    PlanExecutionResult result;
    result.record = record;
    result.recordURL = RecordWriter::recordURL(call.output);
    result.usedStrict = usedStrict;
    if (writeOutput) {
      writeFile(call.output, textDocument({"redacted"}));
      result.outputURL = call.output;
    }
    if (writeRecord) {
      RecordWriter::write(record, result.recordURL, true);
    }
    if (afterWrite) {
      afterWrite(call.output);
    }
    return result;
  }

  PlanRunners runners() {
    PlanRunners r;
    r.run = [this](const auto& input, const auto& output, const auto& termMap,
                   const auto& selections, TextRedactionStyle text, BarTone tone,
                   ImageFillColor fill, bool keep) {
      return finish(
          Call{false, input, output, termMap, selections, text, tone, fill, keep, -1, {}, {}});
    };
    r.runAcceptedCandidate = [this](const auto& input, const auto& output, const auto& termMap,
                                    const auto& selections, std::int64_t page,
                                    TextRedactionStyle text, const Rect& candidate, const Rect& hit,
                                    BarTone tone, ImageFillColor fill, bool keep) {
      return finish(Call{true, input, output, termMap, selections, text, tone, fill, keep, page,
                         candidate, hit});
    };
    return r;
  }
};

// One uncertain pixel check on a 0-based page.
inline PixelCheckRecord uncertainCheck(std::int64_t page,
                                       std::string detail,
                                       std::optional<RecordBox> candidate = std::nullopt,
                                       std::optional<std::string> boxSource = std::nullopt) {
  PixelCheckRecord check;
  check.page = page;
  check.path = "text_layer+pixel";
  check.status = "uncertain";
  check.detail = std::move(detail);
  check.candidate_box = candidate;
  check.hit_box_before = RecordBox{10, 20, 30, 40};
  check.box_source = std::move(boxSource);
  return check;
}

}  // namespace velkano::testing
