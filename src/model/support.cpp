/*
 * Gives support modes and outcomes their record texts; a value outside the enumerators falls past
 * its switch to "refuse" or "error", so it cannot read as a pass or as permission to process.
 */
#include "model/support.h"

namespace velkano {

std::string_view rawValue(SupportMode mode) {
  switch (mode) {
    case SupportMode::precision:
      return "precision";
    case SupportMode::strictOnly:
      return "strict_only";
    case SupportMode::refuse:
      return "refuse";
  }
  return "refuse";
}

std::string_view rawValue(Outcome outcome) {
  switch (outcome) {
    case Outcome::pass:
      return "pass";
    case Outcome::strict:
      return "strict";
    case Outcome::refuse:
      return "refuse";
    case Outcome::fail:
      return "fail";
    case Outcome::error:
      return "error";
    case Outcome::uncertain:
      return "uncertain";
  }
  return "error";
}

}  // namespace velkano
