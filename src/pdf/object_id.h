#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velkano {

// Identity of a PDF object across a walk: indirect objects by number and generation,
// direct objects by the handle through which they were reached.
struct ObjectID {
  enum class Kind : std::uint8_t { indirect, direct };

  Kind kind = Kind::direct;
  std::int32_t number = 0;      // indirect: object number
  std::int32_t generation = 0;  // indirect: generation
  std::uint32_t handle = 0;     // direct: the handle

  static ObjectID indirect(std::int32_t num, std::int32_t gen) {
    return ObjectID{Kind::indirect, num, gen, 0};
  }
  static ObjectID direct(std::uint32_t h) { return ObjectID{Kind::direct, 0, 0, h}; }

  bool isIndirect() const { return kind == Kind::indirect; }

  friend bool operator==(const ObjectID& a, const ObjectID& b) {
    if (a.kind != b.kind) {
      return false;
    }
    return a.kind == Kind::indirect ? (a.number == b.number && a.generation == b.generation)
                                    : a.handle == b.handle;
  }
  friend bool operator<(const ObjectID& a, const ObjectID& b) {
    if (a.kind != b.kind) {
      return a.kind < b.kind;
    }
    if (a.kind == Kind::indirect) {
      return a.number != b.number ? a.number < b.number : a.generation < b.generation;
    }
    return a.handle < b.handle;
  }
};

struct ObjectIDHash {
  std::size_t operator()(const ObjectID& id) const noexcept {
    std::uint64_t v = id.kind == ObjectID::Kind::indirect
                          ? (std::uint64_t{static_cast<std::uint32_t>(id.number)} << 32) |
                                static_cast<std::uint32_t>(id.generation)
                          : id.handle;
    v ^= static_cast<std::uint64_t>(id.kind) * 0x9E3779B97F4A7C15ull;
    return std::hash<std::uint64_t>{}(v);
  }
};

}  // namespace velkano

template <>
struct std::hash<velkano::ObjectID> : velkano::ObjectIDHash {};
