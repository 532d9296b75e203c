// velkano-dev export: the combined export run (search terms and regions; regions alone hand
// over to the region-only run) from IN to a released, proven OUT with its record beside it,
// or to a refused or blocked record and no OUT, printed as one JSON object. With
// --candidate, the re-run of a blocked export with its accepted ink-search candidate.

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "model/json_writer.h"
#include "model/verification_record_coding.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/pipeline_error.h"
#include "platform/descriptor.h"
#include "record/record_writer.h"
#include "redaction_arguments.h"

namespace velkano::dev {

namespace {

constexpr const char* kUsage =
    "usage: velkano-dev export IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... "
    "[--polygon PAGE:x1,y1,x2,y2,...]... [--style remove|black_bar|outlined_blank] "
    "[--tone black|dark_gray|medium_gray] [--fill black|dark_gray] [--keep] "
    "[--candidate PAGE:x,y,w,h]";

// Exit statuses besides 0 (released, "pass" or "strict"), 1 (the run threw) and 2 (bad
// arguments, a missing IN, a taken OUT or record location).
constexpr int kReleasedButFailed = 5;
constexpr int kRefused = 3;
constexpr int kBlocked = 4;

int badArguments(const std::string& problem) {
  std::fprintf(stderr, "velkano-dev export: %s\n%s\n", problem.c_str(), kUsage);
  return 2;
}

int exitStatus(const CombinedPipelineResult& result) {
  const Outcome outcome = result.record.outcome;
  if (result.outputURL) {
    return outcome == Outcome::pass || outcome == Outcome::strict ? 0 : kReleasedButFailed;
  }
  return outcome == Outcome::uncertain ? kBlocked : kRefused;
}

nlohmann::json describe(const CombinedPipelineResult& result, double elapsedSeconds) {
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
  if (record.pixel_checks) {
    nlohmann::json checks = nlohmann::json::array();
    for (const PixelCheckRecord& check : *record.pixel_checks) {
      nlohmann::json item;
      item["page"] = check.page;
      item["status"] = JsonWriter::text(check.status);
      item["detail"] = JsonWriter::text(check.detail);
      item["candidateBox"] = nullptr;
      if (check.candidate_box) {
        nlohmann::json box = nlohmann::json::array();
        for (double value : *check.candidate_box) {
          box.push_back(JsonWriter::number(value, "candidate box"));
        }
        item["candidateBox"] = box;
      }
      checks.push_back(item);
    }
    json["pixelChecks"] = checks;
  }
  json["elapsedSeconds"] = JsonWriter::number(elapsedSeconds, "elapsed seconds");
  return json;
}

// Test seam for the tests that interrupt a run: with VELKANO_DEV_MOMENTS=FILE the export
// appends the name of each moment of the run to FILE (one line each, as it is reached),
// and with VELKANO_DEV_PAUSE_AT=MOMENT it stops itself (SIGSTOP) the first time it reaches
// that moment, once it is named. The moments: "pass-done" (the Precision pass returned),
// "verify-output", "region-check", "residue-check", "pixel-check" (each check as it
// starts), "strict-start" and "strict-done" (the Strict rasterizer), "record-staged" and
// "record-placed" (the release, RunFiles). Only velkano-dev reads these variables.
class Moments {
 public:
  static std::shared_ptr<Moments> fromEnvironment() {
    const char* file = std::getenv("VELKANO_DEV_MOMENTS");
    const char* pauseAt = std::getenv("VELKANO_DEV_PAUSE_AT");
    if ((file == nullptr || *file == '\0') && (pauseAt == nullptr || *pauseAt == '\0')) {
      return nullptr;
    }
    auto moments = std::make_shared<Moments>();
    moments->file_ = file != nullptr ? file : "";
    moments->pauseAt_ = pauseAt != nullptr ? pauseAt : "";
    return moments;
  }

  void reached(std::string_view moment) {
    if (!file_.empty()) {
      Descriptor out(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
      if (out.valid()) {
        writeAll(out.fd, std::string(moment) + "\n");
      }
    }
    if (!paused_ && moment == pauseAt_) {
      paused_ = true;
      ::raise(SIGSTOP);
    }
  }

 private:
  std::string file_;
  std::string pauseAt_;
  bool paused_ = false;
};

// The real engines, each telling `moments` where the run is.
PipelineEngines enginesTelling(const std::shared_ptr<Moments>& moments) {
  PipelineEngines engines = PipelineEngines::standard();
  const PipelineEngines real = PipelineEngines::standard();
  engines.combinedPass = [=](auto&&... args) {
    CombinedRedactionResult result = real.combinedPass(args...);
    moments->reached("pass-done");
    return result;
  };
  engines.regionPass = [=](auto&&... args) {
    RegionRedactionResult result = real.regionPass(args...);
    moments->reached("pass-done");
    return result;
  };
  engines.verifyOutput = [=](auto&&... args) {
    moments->reached("verify-output");
    return real.verifyOutput(args...);
  };
  engines.regionCheck = [=](auto&&... args) {
    moments->reached("region-check");
    return real.regionCheck(args...);
  };
  engines.residueCheck = [=](auto&&... args) {
    moments->reached("residue-check");
    return real.residueCheck(args...);
  };
  engines.checkPixels = [=](auto&&... args) {
    moments->reached("pixel-check");
    return real.checkPixels(args...);
  };
  engines.strictCombined = [=](auto&&... args) {
    moments->reached("strict-start");
    RedactionResult result = real.strictCombined(args...);
    moments->reached("strict-done");
    return result;
  };
  engines.strictRegions = [=](auto&&... args) {
    moments->reached("strict-start");
    RedactionResult result = real.strictRegions(args...);
    moments->reached("strict-done");
    return result;
  };
  engines.fileMoment = [=](std::string_view moment) { moments->reached(moment); };
  return engines;
}

// The blocked record of OUT's earlier run: its hit box on `page` (PDF points), or the
// problem.
std::optional<Rect> blockedHitBox(const std::filesystem::path& output,
                                  std::int64_t page,
                                  std::string& problem) {
  const std::filesystem::path location = RecordWriter::recordURL(output);
  std::ifstream file(location, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const RecordDecoding decoded = VerificationRecordCoding::decode(bytes);
  if (!file || !decoded.record) {
    problem = "--candidate needs the blocked record of OUT at " + location.string();
    return std::nullopt;
  }
  if (decoded.record->outcome != Outcome::uncertain) {
    problem = "--candidate needs a blocked (\"uncertain\") record at " + location.string();
    return std::nullopt;
  }
  if (decoded.record->pixel_checks) {
    for (const PixelCheckRecord& check : *decoded.record->pixel_checks) {
      if (check.page == page && check.hit_box_before) {
        const RecordBox& box = *check.hit_box_before;
        return Rect{box[0], box[1], box[2], box[3]};
      }
    }
  }
  problem = "the blocked record has no pixel check on page " + std::to_string(page);
  return std::nullopt;
}

int runExport(const std::vector<std::string>& given) {
  // --candidate is the export's own; every other argument is the redaction commands'.
  std::vector<std::string> args;
  std::optional<std::pair<std::int64_t, Rect>> candidate;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] != "--candidate") {
      args.push_back(given[i]);
      continue;
    }
    if (i + 1 >= given.size()) {
      return badArguments("option without a value: --candidate");
    }
    const auto box = parsePageBox(given[++i]);
    if (!box || !box->second || candidate) {
      return badArguments("--candidate takes one PAGE:x,y,w,h in PDF points: " + given[i]);
    }
    candidate.emplace(box->first, *box->second);
  }
  RedactionArguments arguments;
  if (std::string problem = parseRedactionArguments(args, true, arguments); !problem.empty()) {
    return badArguments(problem);
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(arguments.marks.input, error)) {
    return badArguments("IN is not a file: " + arguments.marks.input.string());
  }
  if (std::string problem =
          termsBeyondDocument(arguments.marks, PDFiumVerifier::pageCount(arguments.marks.input));
      !problem.empty()) {
    return badArguments(problem);
  }
  std::optional<Rect> hitBox;
  if (candidate) {
    std::string problem;
    hitBox = blockedHitBox(arguments.marks.output, candidate->first, problem);
    if (!hitBox) {
      return badArguments(problem);
    }
  }
  const std::shared_ptr<Moments> moments = Moments::fromEnvironment();
  const PipelineEngines engines = moments ? enginesTelling(moments) : PipelineEngines::standard();
  const auto start = std::chrono::steady_clock::now();
  CombinedPipelineResult result;
  try {
    const MarkOptions& marks = arguments.marks;
    if (candidate) {
      result = CombinedPipeline::runAcceptedCandidate(
          marks.input, marks.output, marks.pageTerms, marks.selections, candidate->first,
          marks.style, candidate->second, *hitBox, marks.tone, arguments.fill, arguments.keep,
          engines);
    } else {
      result = CombinedPipeline::run(marks.input, marks.output, marks.pageTerms, marks.selections,
                                     marks.style, marks.tone, arguments.fill, arguments.keep, false,
                                     engines);
    }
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
    "IN OUT [--term PAGE:TEXT]... [--region PAGE:x,y,w,h]... [--polygon PAGE:x1,y1,...]... "
    "[--style S] [--tone T] [--fill F] [--keep] [--candidate PAGE:x,y,w,h]",
    "the export run: Precision pass, proof, Strict fallback and the record beside OUT; "
    "--candidate re-runs a blocked OUT with that ink-search box (PDF points); exit 0 released "
    "(pass or strict), 5 released but fail, 3 refused, 4 blocked, "
    "1 the run failed, 2 bad arguments or a taken OUT or record",
    runExport};

}  // namespace

}  // namespace velkano::dev
