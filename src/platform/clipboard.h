#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkano {

// The desktop clipboard: its content replaced by plain text; answers whether it took it.
// Unless `mainThreadOnly`, `setText` may wait for a helper program and may be called from
// any thread (run it away from the main queue).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool setText(const std::string& text) = 0;
  // The clipboard belongs to the windows' thread (set there; it does not wait).
  virtual bool mainThreadOnly() const { return false; }
};

// wl-copy when installed, else xclip on the clipboard selection, each started without a shell
// with the text on its standard input; with neither installed nothing happens.
class SystemClipboard : public Clipboard {
 public:
  SystemClipboard() = default;
  // The two tools looked for at other places (tests).
  SystemClipboard(std::filesystem::path wlCopy, std::filesystem::path xclip)
      : wlCopy_(std::move(wlCopy)), xclip_(std::move(xclip)) {}

  // True when the tool read the text and exited 0.
  bool setText(const std::string& text) override;
  // The command that would run now; empty when neither tool is installed.
  std::vector<std::string> command() const;

 private:
  std::filesystem::path wlCopy_ = "/usr/bin/wl-copy";
  std::filesystem::path xclip_ = "/usr/bin/xclip";
};

// Keeps every text it is given, for tests.
class RecordingClipboard : public Clipboard {
 public:
  bool setText(const std::string& text) override {
    texts.push_back(text);
    return takes;
  }
  std::vector<std::string> texts;
  bool takes = true;
};

}  // namespace velkano
