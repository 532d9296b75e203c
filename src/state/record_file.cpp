/*
 * Reads a whole file into memory as raw bytes and hands them to the record decoder.
 */
#include "state/record_file.h"

#include <fstream>
#include <sstream>

#include "model/verification_record_coding.h"

namespace velkano {

std::optional<VerificationRecord> RecordFile::read(const std::filesystem::path& location) {
  std::ifstream file(location, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes`, not on `file`.
  bytes << file.rdbuf();
  if (file.bad()) {
    return std::nullopt;
  }
  return VerificationRecordCoding::decode(bytes.str()).record;
}

}  // namespace velkano
