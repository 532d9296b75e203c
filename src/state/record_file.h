#pragma once

#include <filesystem>
#include <optional>

#include "model/verification_record.h"

namespace velkano {

// A verification record read back from its file.
struct RecordFile {
  // The record at `location` decoded strictly; absent when it cannot be read or decoded.
  static std::optional<VerificationRecord> read(const std::filesystem::path& location);
};

}  // namespace velkano
