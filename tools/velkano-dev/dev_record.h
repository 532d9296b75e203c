#pragma once

#include <optional>
#include <string>

#include "model/verification_record.h"

namespace velkano::dev {

// The strictly decoded verification record in a file; absent after printing why (the file
// is missing, unreadable, far too large for a record, or does not decode).
std::optional<VerificationRecord> readRecordFile(const std::string& path);

}  // namespace velkano::dev
