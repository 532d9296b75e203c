#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/json_writer.h"
#include "model/verification_record.h"

namespace velkano {

// The outcome of decoding a record file: the record, or the reason it was rejected.
struct RecordDecoding {
  std::optional<VerificationRecord> record;
  std::string error;
};

// The JSON form of verification records. Encoding sorts the keys of every object, leaves out
// absent optionals, keeps "/" unescaped and pretty-prints; it throws JsonWriteError for a
// record holding a non-finite number. Decoding is strict: required keys present with their
// JSON type, integers whole and within 64 bits, outcome and support mode among their raw
// values; missing or null optionals and unknown keys are accepted, and a pixel check's box
// that is not exactly four numbers is read as absent.
struct VerificationRecordCoding {
  static std::string encode(const VerificationRecord& record);
  static RecordDecoding decode(std::string_view bytes);

  // The pieces, for the other formats that embed them.
  static nlohmann::json toJson(const VerificationRecord& record);
  static nlohmann::json toJson(const Support& support);
  static nlohmann::json toJson(const NotificationEvent& notice);
  static nlohmann::json toJson(const PageCheckRecord& check);
  static Support supportFromJson(const nlohmann::json& value, const std::string& path);
  static NotificationEvent noticeFromJson(const nlohmann::json& value, const std::string& path);
};

}  // namespace velkano
