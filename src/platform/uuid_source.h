#pragma once

#include <cstdint>

#include "platform/uuid.h"

namespace velkano {

// Where new identifiers come from.
class UuidSource {
 public:
  virtual ~UuidSource() = default;
  virtual UUID next() = 0;
};

// UUID::random.
class RandomUuidSource : public UuidSource {
 public:
  UUID next() override { return UUID::random(); }
};

// 00000000-0000-0000-0000-000000000001, ...02, ... for tests.
class CountingUuidSource : public UuidSource {
 public:
  UUID next() override;

 private:
  std::uint64_t count_ = 0;
};

}  // namespace velkano
