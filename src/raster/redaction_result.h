#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace velkano {

// The figures of one Strict rasterization. The callers count hits themselves: hitsBefore,
// hitsAfter and termHits stay 0 and empty.
struct RedactionResult {
  std::int64_t pageCount = 0;  // pages of the input
  std::int64_t hitsBefore = 0;
  std::int64_t hitsAfter = 0;
  std::map<std::string, std::int64_t> termHits;
  double elapsed = 0;            // seconds from the first page rendered to the end of the write
  std::int64_t outputBytes = 0;  // size of the written output; 0 when it cannot be read
  std::int64_t inputBytes = 0;   // size of the input; 0 when it cannot be read
  friend bool operator==(const RedactionResult&, const RedactionResult&) = default;
};

// Why a Strict rasterization wrote nothing.
class RedactionError : public std::runtime_error {
 public:
  enum class Kind { unreadable, writeFailed, noTargetPages };

  static RedactionError unreadable() { return RedactionError(Kind::unreadable); }
  static RedactionError writeFailed() { return RedactionError(Kind::writeFailed); }
  static RedactionError noTargetPages() { return RedactionError(Kind::noTargetPages); }

  static const char* descriptionOf(Kind kind) {
    switch (kind) {
      case Kind::unreadable:
        return "The input PDF could not be opened.";
      case Kind::writeFailed:
        return "The redacted PDF could not be written.";
      case Kind::noTargetPages:
        break;
    }
    return "No pages were selected for redaction.";
  }

  Kind kind() const { return kind_; }
  std::string description() const { return what(); }

 private:
  explicit RedactionError(Kind kind) : std::runtime_error(descriptionOf(kind)), kind_(kind) {}
  Kind kind_;
};

}  // namespace velkano
