#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velkano {

// A run that did not start because a place it would write is taken; it wrote nothing.
class PipelineError : public std::runtime_error {
 public:
  enum class Kind { locationTaken };

  static PipelineError locationTaken(const std::filesystem::path& location) {
    return PipelineError(
        Kind::locationTaken, location,
        "Nothing was written: a file already exists at " + location.string() + ".");
  }

  Kind kind() const { return kind_; }
  const std::filesystem::path& location() const { return location_; }
  std::string description() const { return what(); }

 private:
  PipelineError(Kind kind, std::filesystem::path location, const std::string& description)
      : std::runtime_error(description), kind_(kind), location_(std::move(location)) {}

  Kind kind_;
  std::filesystem::path location_;
};

}  // namespace velkano
