// velkano-dev commands over verification records: record-check.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dev_command.h"
#include "dev_record.h"

namespace velkano::dev {

namespace {

int runRecordCheck(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: record-check FILE");
  }
  std::optional<VerificationRecord> record = readRecordFile(args[0]);
  if (!record) {
    return 1;
  }
  std::string line(rawValue(record->outcome));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

const DevCommand recordCheck{"record-check", "FILE",
                             "decode a verification record strictly and print its outcome",
                             runRecordCheck};

}  // namespace

}  // namespace velkano::dev
