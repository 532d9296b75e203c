// velkano-dev commands over verification records: record-check.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dev_command.h"
#include "dev_record.h"
#include "dev_text.h"
#include "pdf/file_digest.h"

namespace velkano::dev {

namespace {

// Decodes a verification record, optionally compares a file with the output it describes, and
// prints the record's outcome. runRecordCheck parses the arguments, loads the record and calls
// outputDifferences only when --output is given. The outcome is printed last, so a mismatch ends
// the command without it.
constexpr const char* kUsage = "usage: record-check RECORD [--output FILE]";

// What differs between the output the record describes and `file`; "" when nothing does.
std::string outputDifferences(const FileRecord& recorded, const std::string& file) {
  // Size and digest come out of one call, so a single result is compared with the record on both
  // counts.
  const std::optional<FileDigest::Contents> read = FileDigest::contents(file);
  if (!read) {
    return file + " cannot be read";
  }
  std::string differences;
  const auto size = static_cast<std::int64_t>(read->size);
  // A size mismatch does not end the comparison. A file that was cut short is reported with both
  // its size and its digest, joined by "; ".
  if (size != recorded.size_bytes) {
    differences += "size: " + number(recorded.size_bytes) + " bytes in the record, " +
                   number(size) + " in the file";
  }
  const std::string digest = hexDigest(read->digest);
  if (digest != recorded.sha256) {
    differences += std::string(differences.empty() ? "" : "; ") + "sha256: " + recorded.sha256 +
                   " in the record, " + digest + " in the file";
  }
  return differences;
}

int runRecordCheck(const std::vector<std::string>& args) {
  std::optional<std::string> output;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A second --output, or one without a value, fails this condition and falls into the next
    // branch, where it is reported as a bad option.
    if (args[i] == "--output" && i + 1 < args.size() && !output) {
      output = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      std::fprintf(stderr, "velkano-dev record-check: bad option %s\n%s\n", args[i].c_str(),
                   kUsage);
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 1) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  std::optional<VerificationRecord> record = readRecordFile(positional[0]);
  if (!record) {
    return 1;
  }
  if (output) {
    // The output entry of a record is optional. Without it there is nothing to compare against, so
    // asking for the comparison is an error and not a silent success.
    if (!record->output) {
      return fail(positional[0] + ": the record names no released output");
    }
    if (std::string differences = outputDifferences(*record->output, *output);
        !differences.empty()) {
      return fail(*output + " is not the output the record describes: " + differences);
    }
  }
  // An exit code of 0 means the record was decoded and a requested comparison matched; the outcome
  // itself, whatever it is, does not affect the code.
  std::string line(rawValue(record->outcome));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

const DevCommand recordCheck{
    "record-check", "RECORD [--output FILE]",
    "decode a verification record strictly and print its outcome; with --output, also "
    "compare FILE's size and SHA-256 with the record's output (exit 1 naming what differs)",
    runRecordCheck};

}  // namespace

}  // namespace velkano::dev
