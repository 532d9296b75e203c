/*
 * Carries an export run's two files from claim to release. claim only looks at the locations and
 * reserves nothing, so release and writeRecord test them again. A run stages its output and then
 * ends in one of two ways: release places the record and then the output, while writeRecord drops
 * the output and leaves a record alone. The staged file sits behind a shared pointer, which is why
 * const methods and copies all act on the same one.
 */
#include "pipeline/run_files.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "model/notification_catalog.h"
#include "model/output_naming.h"
#include "pipeline/pipeline_error.h"
#include "platform/temp_file.h"
#include "record/record_writer.h"

namespace velkano {

struct RunFiles::Staged {
  std::optional<TempFile> output;
};

namespace {

// A bare name such as "out.pdf" has an empty parent path, so "." stands in for the current folder.
std::filesystem::path folderOfOutput(const std::filesystem::path& output) {
  std::filesystem::path folder = output.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

RunFiles::RunFiles() : staged_(std::make_shared<Staged>()) {}

RunFiles RunFiles::claim(const std::filesystem::path& output, bool replaceRecord, Moment moment) {
  RunFiles files;
  files.output = output;
  files.record = RecordWriter::recordURL(output);
  files.replaceRecord = replaceRecord;
  files.moment = std::move(moment);
  if (OutputNaming::fileExists(files.output)) {
    throw PipelineError::locationTaken(files.output);
  }
  if (!replaceRecord && OutputNaming::fileExists(files.record)) {
    throw PipelineError::locationTaken(files.record);
  }
  return files;
}

std::filesystem::path RunFiles::stageOutput() const {
  // The new file is made before the old one goes, so that the two never share a path.
  TempFile file = TempFile::unnamedIn(folderOfOutput(output));
  if (!file.valid()) {
    // errno may still be 0 when the file is invalid; EIO then keeps the exception from carrying a
    // code that means success.
    const int error = errno != 0 ? errno : EIO;
    throw std::system_error(error, std::generic_category(),
                            "no file can be made in the folder of " + output.string());
  }
  staged_->output.emplace(std::move(file));
  return staged_->output->path();
}

std::filesystem::path RunFiles::stagedOutput() const {
  return staged_->output ? staged_->output->path() : std::filesystem::path();
}

void RunFiles::discardOutput() const {
  staged_->output.reset();
}

void RunFiles::writeRecord(const VerificationRecord& content) const {
  // Dropped before the write, so the staged output is gone even when the write throws.
  discardOutput();
  try {
    RecordWriter::write(content, record, replaceRecord);
  } catch (const RecordWriteError& error) {
    if (error.kind() == RecordWriteError::Kind::exists) {
      throw PipelineError::locationTaken(record);
    }
    throw;
  }
}

VerificationRecord RunFiles::release(VerificationRecord content) const {
  if (!staged_->output || !staged_->output->valid()) {
    throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor),
                            "no output was written for " + output.string());
  }
  // The builders read the staged file; the record names the output where it is released.
  if (content.output) {
    // Only the last path component goes into the record: "/a/b/out.pdf" is named "out.pdf".
    content.output->name = output.filename().string();
  }
  // The record is written in full before anything gets a name, so a failed write leaves both
  // locations untouched.
  TempFile staged = RecordWriter::stage(content, record);
  if (moment) {
    moment("record-staged");
  }
  // Both locations are looked at before either is taken, so that a file put at the output
  // location meanwhile stops the run before it names anything.
  if (OutputNaming::fileExists(output)) {
    throw PipelineError::locationTaken(output);
  }
  try {
    RecordWriter::place(staged, record, replaceRecord);
  } catch (const RecordWriteError& error) {
    // A record that appeared since claim shows up here as "exists"; other write errors pass on
    // unchanged.
    if (error.kind() == RecordWriteError::Kind::exists) {
      throw PipelineError::locationTaken(record);
    }
    throw;
  }
  if (moment) {
    moment("record-placed");
  }
  std::error_code ec;
  // The placing can still find the location taken after the look above; that case comes back as
  // file_exists and is told apart from other failures below.
  if (!staged_->output->placeAt(output, ec)) {
    // The record goes again, but only while it is still the one placed here.
    if (std::optional<FileIdentity> placed = staged.identity()) {
      // The file was staged without a name, so its identity is given the record location before
      // the removal.
      placed->path = record;
      placed->removeIfUnchanged();
    }
    if (ec == std::errc::file_exists) {
      throw PipelineError::locationTaken(output);
    }
    throw std::system_error(ec, "the output could not be placed at " + output.string());
  }
  // Empties the slot for every copy of these files: stagedOutput() answers an empty path from here
  // on.
  staged_->output.reset();
  return content;
}

VerificationRecord RunFiles::refuseFailedStrictStep(
    const std::filesystem::path& input,
    const PreflightReport& report,
    std::vector<NotificationEvent> notices,
    const std::string& message,
    const std::map<std::string, std::string>& diagnostics) const {
  // A caller that already added this notice keeps its own detail; a second one is not appended.
  if (!hasNotice(notices, "strict_failed")) {
    notices.push_back(NotificationCatalog::event("strict_failed", message));
  }
  discardOutput();
  const Support support{SupportMode::refuse, "strict_failed", message};
  VerificationRecord refused = RecordWriter::refusedRecord(input, report, support, notices);
  if (!diagnostics.empty()) {
    if (!refused.diagnostics) {
      refused.diagnostics.emplace();
    }
    // insert keeps existing keys, so where the refused record already has an entry, the caller's
    // value for that key is ignored.
    refused.diagnostics->insert(diagnostics.begin(), diagnostics.end());
  }
  writeRecord(refused);
  return refused;
}

bool hasNotice(const std::vector<NotificationEvent>& notices, const std::string& code) {
  return std::any_of(notices.begin(), notices.end(),
                     [&](const NotificationEvent& notice) { return notice.code == code; });
}

}  // namespace velkano
