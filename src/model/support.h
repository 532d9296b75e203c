#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/raw_value.h"

namespace velkano {

// How a document can be processed.
enum class SupportMode { precision, strictOnly, refuse };
// The verdict of one export run as written into the record. `fail` marks a released output
// whose record found it wanting (a target hit left, target text in its containers, unmarked
// pages or page geometry changed, a file that could not be read); no writer produces
// `error`. Every reader accepts all six.
enum class Outcome { pass, strict, refuse, fail, error, uncertain };

std::string_view rawValue(SupportMode mode);
std::string_view rawValue(Outcome outcome);

template <>
struct EnumCases<SupportMode> {
  static constexpr std::array all{SupportMode::precision, SupportMode::strictOnly,
                                  SupportMode::refuse};
};
template <>
struct EnumCases<Outcome> {
  static constexpr std::array all{Outcome::pass, Outcome::strict, Outcome::refuse,
                                  Outcome::fail, Outcome::error,  Outcome::uncertain};
};

// The processing verdict for one document, with its snake_case reason code and an optional
// sentence for the user (the verdict "ok" never carries one).
struct Support {
  SupportMode mode = SupportMode::refuse;
  std::string reason_code;
  std::optional<std::string> reason_detail;

  friend bool operator==(const Support&, const Support&) = default;
};

}  // namespace velkano
