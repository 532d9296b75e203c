#include "pipeline/run_files.h"

#include <algorithm>
#include <system_error>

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

}  // namespace velkano
