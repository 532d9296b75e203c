#include "state/export_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/combined_pipeline.h"
#include "platform/descriptor.h"
#include "platform/executable_path.h"
#include "platform/file_identity.h"
#include "record/record_writer.h"
#include "state/export_worker_protocol.h"

namespace velkano {

namespace {

// A request is a few terms and regions; anything near this size is not one.
constexpr std::size_t kMaximumRequestBytes = 64u << 20;

// Reads `in` to its end; absent on a read error or past the limit.
std::optional<std::string> readAll(int in) {
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return text;
    }
    if (text.size() + static_cast<std::size_t>(got) > kMaximumRequestBytes) {
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// The worker's standard output: one write per line, so that every line written before the
// process ends reaches the application whole, however it ends.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd) {}
  void write(std::string line) {
    line += '\n';
    std::lock_guard<std::mutex> guard(mutex_);
    writeAll(fd_, line);
  }

 private:
  int fd_;
  std::mutex mutex_;
};

// Tells the application of every file of the run that comes to stand at the output or the
// record location, by device and inode, so that after a crash it can remove exactly those.
// What stood at a location before the run (a candidate re-run's blocked record) is not the
// run's.
class Placements {
 public:
  Placements(Lines& lines, const std::filesystem::path& output)
      : lines_(lines),
        locations_{{WorkerLocation::output, output, FileIdentity::of(output), {}},
                   {WorkerLocation::record,
                    RecordWriter::recordURL(output),
                    FileIdentity::of(RecordWriter::recordURL(output)),
                    {}}} {}

  // Looks at both locations now.
  void note() {
    for (Location& location : locations_) {
      std::optional<FileIdentity> now = FileIdentity::of(location.path);
      if (!now || now == location.before || now == location.told) {
        continue;
      }
      location.told = now;
      lines_.write(
          ExportWorkerProtocol::placedLine(WorkerPlaced{location.kind, now->device, now->inode}));
    }
  }

 private:
  struct Location {
    WorkerLocation kind;
    std::filesystem::path path;
    std::optional<FileIdentity> before;
    std::optional<FileIdentity> told;
  };
  Lines& lines_;
  Location locations_[2];
};

// The real engines; the engines that write the run's files and the release of its files
// tell `placements` after each step, and with the test seam the process ends once a pass
// has written its output, or once the release has placed the record.
PipelineEngines enginesNoting(Placements& placements, WorkerTestAbort testAbort) {
  PipelineEngines engines = PipelineEngines::standard();
  const PipelineEngines& real = PipelineEngines::standard();
  const bool abortAfterPass = testAbort == WorkerTestAbort::afterPass;
  const bool abortAfterRecord = testAbort == WorkerTestAbort::afterRecordPlaced;
  engines.fileMoment = [&placements, abortAfterRecord](std::string_view moment) {
    placements.note();
    if (abortAfterRecord && moment == "record-placed") {
      std::abort();
    }
  };
  engines.combinedPass = [&placements, &real, abortAfterPass](auto&&... args) {
    CombinedRedactionResult result = real.combinedPass(args...);
    placements.note();
    if (abortAfterPass) {
      std::abort();
    }
    return result;
  };
  engines.regionPass = [&placements, &real, abortAfterPass](auto&&... args) {
    RegionRedactionResult result = real.regionPass(args...);
    placements.note();
    if (abortAfterPass) {
      std::abort();
    }
    return result;
  };
  engines.strictCombined = [&placements, &real](auto&&... args) {
    RedactionResult result = real.strictCombined(args...);
    placements.note();
    return result;
  };
  engines.strictRegions = [&placements, &real](auto&&... args) {
    RedactionResult result = real.strictRegions(args...);
    placements.note();
    return result;
  };
  return engines;
}

CombinedPipelineResult runRequest(const WorkerRequest& request, const PipelineEngines& engines) {
  if (request.candidate) {
    const PlanCandidate& candidate = *request.candidate;
    return CombinedPipeline::runAcceptedCandidate(
        request.input, request.output, request.termMap, request.selections, candidate.page,
        request.textStyle, candidate.candidateBox, candidate.hitBox, request.barTone,
        request.imageFill, request.keepAnnotationsAndForms, engines);
  }
  return CombinedPipeline::run(request.input, request.output, request.termMap, request.selections,
                               request.textStyle, request.barTone, request.imageFill,
                               request.keepAnnotationsAndForms, false, engines);
}

}  // namespace

int ExportWorker::main() {
  Descriptor protocol(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!protocol.valid() || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fputs("velkano-export-worker: standard output cannot be set up\n", stderr);
    return badRequest;
  }
  return serve(STDIN_FILENO, protocol.fd);
}

int ExportWorker::serve(int in, int out) {
  std::optional<std::string> text = readAll(in);
  std::optional<WorkerRequest> request =
      text ? ExportWorkerProtocol::decodeRequest(*text) : std::nullopt;
  if (!request) {
    std::fputs("velkano-export-worker: the request on standard input is not readable\n", stderr);
    return badRequest;
  }
  if (request->testAbort == WorkerTestAbort::atStart) {
    std::abort();
  }
  Lines lines(out);
  Placements placements(lines, request->output);
  const PipelineEngines engines = enginesNoting(placements, request->testAbort);
  CombinedPipelineResult result;
  try {
    RunProgress::Scope progress([&lines](const RunProgress::Report& report) {
      lines.write(ExportWorkerProtocol::progressLine(report));
    });
    result = runRequest(*request, engines);
  } catch (const std::exception& error) {
    lines.write(ExportWorkerProtocol::errorLine(error.what()));
    return runThrew;
  } catch (...) {
    lines.write(ExportWorkerProtocol::errorLine("An unknown error occurred."));
    return runThrew;
  }
  // The release placed the output last, after the last moment it tells of.
  placements.note();
  lines.write(ExportWorkerProtocol::resultLine(
      WorkerResult{result.recordURL, result.outputURL, result.usedStrict}));
  return ranToEnd;
}

std::filesystem::path ExportWorker::besideExecutable() {
  std::filesystem::path folder = executableDirectory();
  if (folder.empty()) {
    return {};
  }
  return folder / fileName;
}

}  // namespace velkano
