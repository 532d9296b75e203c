#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/preflight_report.h"
#include "model/verification_record.h"
#include "platform/file_identity.h"

namespace velkano {

// The two files an export run writes, the output and its record beside it, and which
// files at the output location are the run's own. A run never replaces a file it did not
// make and removes only what it wrote itself.
struct RunFiles {
  std::filesystem::path output;
  std::filesystem::path record;  // RecordWriter::recordURL(output)
  // The record may replace an earlier record of the same export (the candidate run over
  // its blocked record); off for every other run.
  bool replaceRecord = false;
  std::vector<FileIdentity> written;  // files this run put at `output`

  // The files of a run writing `output`. Throws PipelineError::locationTaken, touching
  // nothing, when anything (a file, a folder, a link) is at the output location, or at the
  // record location unless `replaceRecord` is set.
  static RunFiles claim(const std::filesystem::path& output, bool replaceRecord);

  // Notes that what is at the output location now was written by this run (call right
  // after an engine that writes it has returned).
  void noteOutputWritten();
  // Removes the file at the output location when it is one this run wrote; a file that
  // another program put there stays. Answers whether a file was removed. Never fails.
  bool removeOwnOutput() const;
  // RecordWriter::write at `record`, replacing only with `replaceRecord`; throws its errors.
  void writeRecord(const VerificationRecord& content) const;
  // Ends a run whose Strict step failed: the "strict_failed" notice with `message` (unless
  // the list has one), the run's own output removed, the refused record written with
  // `diagnostics` added to its own (throws the write's errors). Returns that record.
  VerificationRecord refuseFailedStrictStep(
      const std::filesystem::path& input,
      const PreflightReport& report,
      std::vector<NotificationEvent> notices,
      const std::string& message,
      const std::map<std::string, std::string>& diagnostics = {}) const;
};

// Whether a run's notices hold one with `code`.
bool hasNotice(const std::vector<NotificationEvent>& notices, const std::string& code);

}  // namespace velkano
