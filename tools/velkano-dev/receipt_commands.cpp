// velkano-dev commands that render verification records: record-summary and receipt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dev_command.h"
#include "dev_record.h"
#include "dev_text.h"
#include "record/receipt_writer.h"

namespace velkano::dev {

namespace {

// Renders a saved verification record for people, either as summary text on the output or as a PDF
// receipt. Both handlers load the record with readRecordFile and pass it to ReceiptWriter. A wrong
// argument count ends with 2, set explicitly after fail has printed the usage, and a record that
// cannot be read ends with 1.
int runRecordSummary(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    fail("usage: record-summary RECORD.json");
    return 2;
  }
  std::optional<VerificationRecord> record = readRecordFile(args[0]);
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
  std::optional<VerificationRecord> record = readRecordFile(args[0]);
  if (!record) {
    return 1;
  }
  try {
    // The page count is printed only after writePDF has returned, so a ReceiptError leaves no
    // number on the output.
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
