#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/preflight_report.h"
#include "model/verification_record.h"

namespace velkano {

// The two files an export run writes, the output and its record beside it. Nothing a run
// writes has a name before the run releases it: the engines write the output into a file
// without a name in the output's folder (stageOutput), and only a released, proven output
// is given its name, together with its record (release). So a run that is killed at any
// moment leaves nothing at either location, and a run never replaces a file it did not
// make: a location taken meanwhile ends the run with PipelineError::locationTaken, and a
// run removes only what it placed itself (by device and inode).
//
// The record is placed first, then the output: a kill between the two leaves the record of
// a released output with no output beside it (never an output without its record).
//
// Copies of one RunFiles share the run's staged output.
struct RunFiles {
  // Told of the moments of a release (a test seam of velkano-dev): "record-staged" once the
  // record is written to its file without a name, "record-placed" once the record has its
  // name and the output not yet.
  using Moment = std::function<void(std::string_view moment)>;

  std::filesystem::path output;
  std::filesystem::path record;  // RecordWriter::recordURL(output)
  // The record may replace an earlier record of the same export (the candidate run over
  // its blocked record); off for every other run.
  bool replaceRecord = false;
  Moment moment;

  // No location yet and nothing staged (claim makes the files of a run).
  RunFiles();

  // The files of a run writing `output`. Throws PipelineError::locationTaken, touching
  // nothing, when anything (a file, a folder, a link) is at the output location, or at the
  // record location unless `replaceRecord` is set.
  static RunFiles claim(const std::filesystem::path& output,
                        bool replaceRecord,
                        Moment moment = {});

  // A new file without a name in the output's folder for an engine to write the output
  // into; answers the path that reaches it. Any output staged before is dropped. Throws
  // std::system_error when no file can be made there.
  std::filesystem::path stageOutput() const;
  // The path of the staged output; empty when none is staged.
  std::filesystem::path stagedOutput() const;
  // Drops the staged output: nothing of it is left.
  void discardOutput() const;

  // Writes `content` at the record location for a run that releases nothing (refused,
  // blocked); drops any staged output. Throws PipelineError::locationTaken when a file took
  // the record location meanwhile, and RecordWriter's errors.
  void writeRecord(const VerificationRecord& content) const;
  // Releases the staged output with its record `content` (built from the staged file; its
  // output is named here by the output location): the record is written to a file without
  // a name, then placed, then the output. Answers the record as written. Throws
  // PipelineError::locationTaken when either location is taken (what this call placed is
  // removed again), RecordWriter's errors when the record cannot be written, and
  // std::system_error when the output cannot be placed; nothing is left at either location
  // on every error.
  VerificationRecord release(VerificationRecord content) const;

  // Ends a run whose Strict step failed: the "strict_failed" notice with `message` (unless
  // the list has one), the staged output dropped, the refused record written with
  // `diagnostics` added to its own (throws the write's errors). Returns that record.
  VerificationRecord refuseFailedStrictStep(
      const std::filesystem::path& input,
      const PreflightReport& report,
      std::vector<NotificationEvent> notices,
      const std::string& message,
      const std::map<std::string, std::string>& diagnostics = {}) const;

 private:
  struct Staged;
  std::shared_ptr<Staged> staged_;
};

// Whether a run's notices hold one with `code`.
bool hasNotice(const std::vector<NotificationEvent>& notices, const std::string& code);

}  // namespace velkano
