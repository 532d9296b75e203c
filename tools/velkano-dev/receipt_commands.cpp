// velkano-dev commands that render verification records: record-summary and receipt.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dev_command.h"
#include "dev_text.h"
#include "model/verification_record_coding.h"
#include "record/receipt_writer.h"

namespace velkano::dev {

namespace {

// Records are small; a file far beyond this is not one.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024 * 1024;

// The strictly decoded record at `path`, or absent after printing why.
std::optional<VerificationRecord> readRecord(const std::string& path) {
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

int runRecordSummary(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    fail("usage: record-summary RECORD.json");
    return 2;
  }
  std::optional<VerificationRecord> record = readRecord(args[0]);
  if (!record) {
    return 1;
  }
  out(ReceiptWriter::summaryText(*record) + "\n");
  return 0;
}

const DevCommand recordSummary{"record-summary", "RECORD.json",
                               "print the summary text of a verification record", runRecordSummary};

int runReceipt(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    fail("usage: receipt RECORD.json OUT.pdf");
    return 2;
  }
  std::optional<VerificationRecord> record = readRecord(args[0]);
  if (!record) {
    return 1;
  }
  try {
    std::size_t pages = ReceiptWriter::writePDF(*record, args[1]);
    out(number(static_cast<std::int64_t>(pages)) + "\n");
  } catch (const ReceiptWriter::ReceiptError& e) {
    return fail(e.what());
  }
  return 0;
}

const DevCommand receipt{"receipt", "RECORD.json OUT.pdf",
                         "write the PDF receipt of a verification record and print its page count",
                         runReceipt};

}  // namespace

}  // namespace velkano::dev
