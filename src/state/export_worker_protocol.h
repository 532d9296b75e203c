#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/redaction_style.h"
#include "model/region_selection.h"
#include "platform/run_progress.h"
#include "state/plan_runners.h"

namespace velkano {

// One export run handed to the export worker.
struct WorkerRequest {
  std::filesystem::path input;
  std::filesystem::path output;
  PlanRunners::TermMap termMap;
  std::vector<RegionSelection> selections;
  TextRedactionStyle textStyle = TextRedactionStyle::remove;
  BarTone barTone = BarTone::black;
  ImageFillColor imageFill = ImageFillColor::black;
  bool keepAnnotationsAndForms = false;
  std::optional<PlanCandidate> candidate;  // the accepted-candidate run
  WorkerTestAbort testAbort = WorkerTestAbort::none;

  friend bool operator==(const WorkerRequest&, const WorkerRequest&) = default;
};

// Which of a run's two files a placement names.
enum class WorkerLocation { output, record };

// A file of the run now stands at one of its locations (device and inode of that file).
struct WorkerPlaced {
  WorkerLocation location = WorkerLocation::output;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const WorkerPlaced&, const WorkerPlaced&) = default;
};

// How a run ended: where its record is and, when it released one, its output.
struct WorkerResult {
  std::filesystem::path record;
  std::optional<std::filesystem::path> output;
  bool usedStrict = false;

  friend bool operator==(const WorkerResult&, const WorkerResult&) = default;
};

// One line the worker writes on its standard output: exactly one of the four is set.
// Progress reports and placements come while the run goes; the run's result, or the
// description of the error it threw, is the last line.
struct WorkerLine {
  std::optional<RunProgress::Report> progress;
  std::optional<WorkerPlaced> placed;
  std::optional<WorkerResult> result;
  std::optional<std::string> error;
};

// The worker's request (one JSON object on its standard input) and lines (one JSON object
// each). File names and terms travel as base64 of their bytes, so any name or text arrives
// exactly as it was, and nothing of it is ever read as a command or an option.
struct ExportWorkerProtocol {
  static constexpr std::int64_t version = 1;

  static std::string encodeRequest(const WorkerRequest& request);
  // Absent for anything encodeRequest did not make.
  static std::optional<WorkerRequest> decodeRequest(std::string_view text);

  // Each without its line feed.
  static std::string progressLine(const RunProgress::Report& report);
  static std::string placedLine(const WorkerPlaced& placed);
  static std::string resultLine(const WorkerResult& result);
  static std::string errorLine(std::string_view description);
  // Absent for a line the four above did not make.
  static std::optional<WorkerLine> decodeLine(std::string_view line);
};

}  // namespace velkano
