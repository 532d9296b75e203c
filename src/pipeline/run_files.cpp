#include "pipeline/run_files.h"

#include <algorithm>
#include <system_error>

#include "model/notification_catalog.h"
#include "model/output_naming.h"
#include "pipeline/pipeline_error.h"
#include "record/record_writer.h"

namespace velkano {

RunFiles RunFiles::claim(const std::filesystem::path& output, bool replaceRecord) {
  RunFiles files;
  files.output = output;
  files.record = RecordWriter::recordURL(output);
  files.replaceRecord = replaceRecord;
  if (OutputNaming::fileExists(files.output)) {
    throw PipelineError::locationTaken(files.output);
  }
  if (!replaceRecord && OutputNaming::fileExists(files.record)) {
    throw PipelineError::locationTaken(files.record);
  }
  return files;
}

void RunFiles::noteOutputWritten() {
  if (std::optional<FileIdentity> identity = FileIdentity::of(output)) {
    written.push_back(*identity);
  }
}

bool RunFiles::removeOwnOutput() const {
  std::optional<FileIdentity> identity = FileIdentity::of(output);
  if (!identity || std::find(written.begin(), written.end(), *identity) == written.end()) {
    return false;
  }
  std::error_code ignored;
  return std::filesystem::remove(output, ignored);
}

void RunFiles::writeRecord(const VerificationRecord& content) const {
  RecordWriter::write(content, record, replaceRecord);
}

VerificationRecord RunFiles::refuseFailedStrictStep(
    const std::filesystem::path& input,
    const PreflightReport& report,
    std::vector<NotificationEvent> notices,
    const std::string& message,
    const std::map<std::string, std::string>& diagnostics) const {
  if (!hasNotice(notices, "strict_failed")) {
    notices.push_back(NotificationCatalog::event("strict_failed", message));
  }
  removeOwnOutput();
  const Support support{SupportMode::refuse, "strict_failed", message};
  VerificationRecord refused = RecordWriter::refusedRecord(input, report, support, notices);
  if (!diagnostics.empty()) {
    if (!refused.diagnostics) {
      refused.diagnostics.emplace();
    }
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
