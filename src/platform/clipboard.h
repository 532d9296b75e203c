#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkano {

// The desktop clipboard: its content replaced by plain text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const std::string& text) = 0;
};

// wl-copy when installed, else xclip on the clipboard selection, each started without a shell
// with the text on its standard input; with neither installed nothing happens.
class SystemClipboard : public Clipboard {
 public:
  SystemClipboard() = default;
  // The two tools looked for at other places (tests).
  SystemClipboard(std::filesystem::path wlCopy, std::filesystem::path xclip)
      : wlCopy_(std::move(wlCopy)), xclip_(std::move(xclip)) {}

  void setText(const std::string& text) override;
  // The command that would run now; empty when neither tool is installed.
  std::vector<std::string> command() const;

 private:
  std::filesystem::path wlCopy_ = "/usr/bin/wl-copy";
  std::filesystem::path xclip_ = "/usr/bin/xclip";
};

// Keeps every text it is given, for tests.
class RecordingClipboard : public Clipboard {
 public:
  void setText(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

}  // namespace velkano
