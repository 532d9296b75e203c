#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/geometry.h"

namespace velkano {

// A candidate area the user accepted after a blocked export: the text-layer hit box the
// pixel check measured, the ink-search area accepted in its place (both in page space) and
// where the candidate came from ("ink_search").
struct AcceptedOCRCandidate {
  Rect hitBox;
  Rect candidateBox;
  std::string source;
  friend bool operator==(const AcceptedOCRCandidate&, const AcceptedOCRCandidate&) = default;
};

// 0-based page -> the candidate accepted on it.
using AcceptedOCRCandidates = std::map<std::int64_t, AcceptedOCRCandidate>;

}  // namespace velkano
