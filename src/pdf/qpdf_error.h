#pragma once

#include <stdexcept>
#include <string>

namespace velkano {

// Failures of opening and writing a document; everything else is an absent value.
class QPDFError : public std::runtime_error {
 public:
  enum class Kind { openFailed, writeFailed, initFailed };

  static QPDFError openFailed(const std::string& message) {
    return QPDFError(Kind::openFailed, message, "qpdf could not open the PDF: " + message);
  }
  static QPDFError writeFailed(const std::string& message) {
    return QPDFError(Kind::writeFailed, message, "qpdf could not write the PDF: " + message);
  }
  static QPDFError initFailed() {
    return QPDFError(Kind::initFailed, "", "qpdf could not be initialized.");
  }

  Kind kind() const { return kind_; }
  // The payload message ("code <n>: <library text>"); empty for initFailed.
  const std::string& message() const { return message_; }
  // The user-facing description.
  std::string description() const { return what(); }

 private:
  QPDFError(Kind kind, std::string message, const std::string& description)
      : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace velkano
