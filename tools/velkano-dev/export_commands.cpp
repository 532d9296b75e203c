// velkano-dev export: the region-only export run from IN to a released, proven OUT with its
// record beside it, or to a refused record and no OUT, printed as one JSON object.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "model/json_writer.h"
#include "model/verification_record_coding.h"
#include "pipeline/pipeline_error.h"
#include "pipeline/region_pipeline.h"
#include "redaction_arguments.h"

namespace velkano::dev {

namespace {

constexpr const char* kUsage =
    "usage: velkano-dev export IN OUT [--region PAGE:x,y,w,h]... "
    "[--polygon PAGE:x1,y1,x2,y2,...]... [--style remove|black_bar|outlined_blank] "
    "[--tone black|dark_gray|medium_gray] [--fill black|dark_gray] [--keep]";

// Exit statuses besides 0 (released, "pass" or "strict"), 1 (the run threw) and 2 (bad
// arguments, a missing IN, a taken OUT or record location).
constexpr int kReleasedButFailed = 5;
constexpr int kRefused = 3;
constexpr int kBlocked = 4;

int badArguments(const std::string& problem) {
  std::fprintf(stderr, "velkano-dev export: %s\n%s\n", problem.c_str(), kUsage);
  return 2;
}

int exitStatus(const RegionPipelineResult& result) {
  const Outcome outcome = result.record.outcome;
  if (result.outputURL) {
    return outcome == Outcome::pass || outcome == Outcome::strict ? 0 : kReleasedButFailed;
  }
  return outcome == Outcome::uncertain ? kBlocked : kRefused;
}

nlohmann::json describe(const RegionPipelineResult& result, double elapsedSeconds) {
  const VerificationRecord& record = result.record;
  nlohmann::json json;
  json["outcome"] = std::string(rawValue(record.outcome));
  json["pipeline"] = nullptr;
  if (record.diagnostics && record.diagnostics->count("pipeline") != 0) {
    json["pipeline"] = JsonWriter::text(record.diagnostics->at("pipeline"));
  }
  json["pdfEngine"] = JsonWriter::text(record.tool.pdf_engine);
  json["usedStrict"] = result.usedStrict;
  json["output"] = result.outputURL ? JsonWriter::text(result.outputURL->string()) : nullptr;
  json["record"] = JsonWriter::text(result.recordURL.string());
  json["support"] = VerificationRecordCoding::toJson(record.support);
  nlohmann::json notices = nlohmann::json::array();
  for (const NotificationEvent& notice : record.notifications) {
    notices.push_back(JsonWriter::text(notice.code));
  }
  json["notices"] = notices;
  json["elapsedSeconds"] = JsonWriter::number(elapsedSeconds, "elapsed seconds");
  return json;
}

int runExport(const std::vector<std::string>& args) {
  RedactionArguments arguments;
  if (std::string problem = parseRedactionArguments(args, false, arguments); !problem.empty()) {
    return badArguments(problem);
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(arguments.marks.input, error)) {
    return badArguments("IN is not a file: " + arguments.marks.input.string());
  }
  const auto start = std::chrono::steady_clock::now();
  RegionPipelineResult result;
  try {
    result = RegionPipeline::run(arguments.marks.input, arguments.marks.output,
                                 arguments.marks.selections, arguments.marks.style,
                                 arguments.marks.tone, arguments.fill, arguments.keep);
  } catch (const PipelineError& taken) {
    return badArguments(taken.description());
  } catch (const std::exception& thrown) {
    return fail(thrown.what());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const std::string text = JsonWriter::dump(describe(result, elapsed.count()));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return exitStatus(result);
}

const DevCommand exportCommand{
    "export",
    "IN OUT [--region PAGE:x,y,w,h]... [--polygon PAGE:x1,y1,...]... [--style S] [--tone T] "
    "[--fill F] [--keep]",
    "the region-only export run: Precision pass, proof, Strict fallback and the record beside "
    "OUT; exit 0 released (pass or strict), 5 released but fail, 3 refused, 4 blocked, "
    "1 the run failed, 2 bad arguments or a taken OUT or record",
    runExport};

}  // namespace

}  // namespace velkano::dev
