/*
 * Reads one verification record from disk, stopping at the first step that fails: size query, size
 * limit, read, decode. Each stop prints its reason through fail() and answers absent; the status
 * fail() returns is dropped, so callers choose their own.
 */
#include "dev_record.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dev_command.h"
#include "model/verification_record_coding.h"

namespace velkano::dev {

namespace {

// Records are small; a file far beyond this is not one.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024 * 1024;

}  // namespace

std::optional<VerificationRecord> readRecordFile(const std::string& path) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    fail(path + ": " + ec.message());
    return std::nullopt;
  }
  if (size > kMaxRecordBytes) {
    fail(path + ": file too large for a record");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read the buffer directly and leave the stream's state alone, so this test
  // catches a file that could not be opened.
  if (!in.good() && !in.eof()) {
    fail(path + ": cannot read the file");
    return std::nullopt;
  }
  RecordDecoding decoded = VerificationRecordCoding::decode(bytes);
  if (!decoded.record) {
    fail(path + ": " + decoded.error);
    return std::nullopt;
  }
  return decoded.record;
}

}  // namespace velkano::dev
