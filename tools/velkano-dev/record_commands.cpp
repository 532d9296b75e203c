// velkano-dev commands over verification records: record-check.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "dev_command.h"
#include "model/verification_record_coding.h"

namespace velkano::dev {

namespace {

// Records are small; a file far beyond this is not one.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024 * 1024;

int runRecordCheck(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: record-check FILE");
  }
  const std::filesystem::path path = args[0];
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    return fail(args[0] + ": " + ec.message());
  }
  if (size > kMaxRecordBytes) {
    return fail(args[0] + ": file too large for a record");
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return fail(args[0] + ": cannot read the file");
  }
  RecordDecoding decoded = VerificationRecordCoding::decode(bytes);
  if (!decoded.record) {
    return fail(args[0] + ": " + decoded.error);
  }
  std::string line(rawValue(decoded.record->outcome));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

const DevCommand recordCheck{"record-check", "FILE",
                             "decode a verification record strictly and print its outcome",
                             runRecordCheck};

}  // namespace

}  // namespace velkano::dev
