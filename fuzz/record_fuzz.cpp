// Record file bytes through the strict decoder. Checks that a record it accepts encodes,
// and that the encoding decodes to the same record.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "model/json_writer.h"
#include "model/verification_record_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velkano::RecordDecoding;
  using velkano::VerificationRecordCoding;
  using velkano::fuzz::check;
  velkano::fuzz::Input input(data, size);
  RecordDecoding decoded = VerificationRecordCoding::decode(input.rest());
  check(decoded.record.has_value() != !decoded.error.empty(), "a record or a reason");
  if (!decoded.record) {
    return 0;
  }
  std::string encoded;
  try {
    encoded = VerificationRecordCoding::encode(*decoded.record);
  } catch (const velkano::JsonWriteError&) {
    velkano::fuzz::fail("an accepted record encodes");
  }
  RecordDecoding again = VerificationRecordCoding::decode(encoded);
  check(again.record.has_value(), "an encoded record decodes");
  check(*again.record == *decoded.record, "an encoded record decodes to itself");
  return 0;
}
