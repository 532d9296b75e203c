#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/verification_record.h"

namespace velkano::testing {

// The check of a record with the given id; a test failure (and an empty check) when the
// record has none.
inline const CheckResult& checkOf(const VerificationRecord& record, const std::string& id) {
  for (const CheckResult& check : record.checks) {
    if (check.id == id) {
      return check;
    }
  }
  static const CheckResult none{};
  ADD_FAILURE() << "no check " << id;
  return none;
}

}  // namespace velkano::testing
