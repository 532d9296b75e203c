#include "state/export_worker_client.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/file_identity.h"
#include "platform/number_text.h"
#include "record/record_writer.h"
#include "state/export_worker.h"
#include "state/record_file.h"

namespace velkano {

namespace {

// No line of the worker comes near this; a longer one is cut and then fails to decode.
constexpr std::size_t kMaximumLineBytes = 1u << 20;

// What the worker said, line by line.
struct Heard {
  std::optional<WorkerResult> result;
  std::optional<std::string> error;
  std::vector<WorkerPlaced> placed;
  std::optional<RunProgress::Stage> stage;  // the last stage passed on
  bool stray = false;                       // a line that is not the worker's, or one too many

  void hear(std::string_view line) {
    // A line as long as the cap was cut there: whatever its start says, it is not the worker's.
    if (result || error || line.size() >= kMaximumLineBytes) {
      stray = true;
      return;
    }
    std::optional<WorkerLine> decoded = ExportWorkerProtocol::decodeLine(line);
    if (!decoded) {
      stray = true;
      return;
    }
    if (decoded->progress) {
      passOn(*decoded->progress);
    } else if (decoded->placed) {
      placed.push_back(*decoded->placed);
    } else if (decoded->result) {
      result = std::move(decoded->result);
    } else {
      error = std::move(decoded->error);
    }
  }

  // The report as the run in this process would have made it.
  void passOn(const RunProgress::Report& report) {
    if (report.pageCount <= 0 || stage != report.stage) {
      RunProgress::stage(report.stage);
      stage = report.stage;
    }
    if (report.pageCount > 0) {
      RunProgress::page(report.page, report.pageCount);
    }
  }
};

std::string endOf(const ChildResult& ended, const Heard& heard) {
  const std::string how = ended.signal != 0
                              ? "ended by signal " + NumberText::integer(ended.signal)
                              : "exited with status " + NumberText::integer(ended.exitStatus);
  if (heard.stray) {
    return "the export worker wrote a line that is not its own and " + how;
  }
  return "the export worker " + how +
         (heard.result || heard.error ? " after its last line" : " without a result");
}

// The output a worker that died may have placed after its record, before it could say so (the
// release places the record, then the output): the file at the output location that the placed
// record describes, by size and SHA-256. Removed only while it is still the file read.
void removeOutputDescribedBy(const WorkerPlaced& record,
                             const std::filesystem::path& recordLocation,
                             const std::filesystem::path& output) {
  const std::optional<FileIdentity> recordNow = FileIdentity::of(recordLocation);
  if (!recordNow || recordNow->device != record.device || recordNow->inode != record.inode) {
    return;
  }
  const std::optional<VerificationRecord> content = RecordFile::read(recordLocation);
  const std::optional<FileIdentity> outputNow = FileIdentity::of(output);
  std::error_code ec;
  // Only a plain file is read: never a link, and never a pipe that would keep this waiting.
  if (!content || !content->output || !outputNow ||
      !std::filesystem::is_regular_file(std::filesystem::symlink_status(output, ec))) {
    return;
  }
  const RecordWriter::FileDescription found = RecordWriter::fileRecord(output, 0);
  if (found.readFully && found.record.size_bytes == content->output->size_bytes &&
      found.record.sha256 == content->output->sha256) {
    outputNow->removeIfUnchanged();
  }
}

}  // namespace

PlanExecutionResult ExportWorkerClient::run(const std::filesystem::path& worker,
                                            const WorkerRequest& request) {
  Heard heard;
  ChildProcess::Request child;
  child.program = worker;
  child.environment = ChildProcess::currentEnvironment();
  child.cap = kMaximumLineBytes;
  child.standardInput = ExportWorkerProtocol::encodeRequest(request);
  child.outputLine = [&heard](std::string_view line) { heard.hear(line); };
  child.inheritErrors = true;
  const ChildResult ended = ChildProcess::run(child);
  if (!ended.started) {
    throw std::runtime_error("The export worker could not be started: " + worker.string());
  }

  const std::filesystem::path recordLocation = RecordWriter::recordURL(request.output);
  const bool exited = ended.signal == 0 && !heard.stray;
  if (exited && ended.exitStatus == ExportWorker::runThrew && heard.error) {
    throw std::runtime_error(*heard.error);
  }
  if (exited && ended.exitStatus == ExportWorker::ranToEnd && heard.result &&
      heard.result->record == recordLocation &&
      (!heard.result->output || *heard.result->output == request.output)) {
    std::optional<VerificationRecord> record = RecordFile::read(recordLocation);
    if (!record) {
      throw std::runtime_error("The export's verification record could not be read back: " +
                               recordLocation.string());
    }
    PlanExecutionResult result;
    result.record = std::move(*record);
    result.recordURL = recordLocation;
    result.outputURL = heard.result->output;
    result.usedStrict = heard.result->usedStrict;
    return result;
  }

  // The run stopped: nothing it placed may stay. A file is removed only while it is still
  // the one the worker placed (someone else's file at the location stays).
  const bool outputTold = std::any_of(
      heard.placed.begin(), heard.placed.end(),
      [](const WorkerPlaced& placed) { return placed.location == WorkerLocation::output; });
  for (const WorkerPlaced& placed : heard.placed) {
    if (!outputTold && placed.location == WorkerLocation::record) {
      removeOutputDescribedBy(placed, recordLocation, request.output);
    }
  }
  for (const WorkerPlaced& placed : heard.placed) {
    FileIdentity{placed.location == WorkerLocation::output ? request.output : recordLocation,
                 placed.device, placed.inode}
        .removeIfUnchanged();
  }
  PlanExecutionResult stopped;
  stopped.recordURL = recordLocation;
  stopped.stoppedCause = endOf(ended, heard);
  return stopped;
}

}  // namespace velkano
