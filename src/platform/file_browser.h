#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkano {

// The desktop's file manager, asked to show a window with one file selected. `show` may
// wait for the desktop (run it away from the main queue) and may be called from any thread;
// it answers whether something opened.
class FileBrowser {
 public:
  virtual ~FileBrowser() = default;
  virtual bool show(const std::filesystem::path& file) = 0;
};

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems through
// dbus-send); when that is unavailable or fails, opens the file's folder with xdg-open. The
// programs are started directly with an argument vector (no shell), their output discarded.
class DesktopFileBrowser : public FileBrowser {
 public:
  explicit DesktopFileBrowser(std::filesystem::path dbusSend = "/usr/bin/dbus-send",
                              std::filesystem::path xdgOpen = "/usr/bin/xdg-open")
      : dbusSend_(std::move(dbusSend)), xdgOpen_(std::move(xdgOpen)) {}

  // True when the file manager or the folder opener reported success.
  bool show(const std::filesystem::path& file) override;

  // "file://" and the absolute path with every byte outside A-Z a-z 0-9 - . _ ~ / escaped.
  static std::string fileURI(const std::filesystem::path& absolute);
  // Runs the program with the arguments and waits; its exit status, -1 when it could not run.
  static int run(const std::vector<std::string>& argv);

 private:
  std::filesystem::path dbusSend_;
  std::filesystem::path xdgOpen_;
};

// Keeps the files asked for and answers `opens`.
class RecordingFileBrowser : public FileBrowser {
 public:
  bool show(const std::filesystem::path& file) override {
    shown.push_back(file);
    return opens;
  }
  std::vector<std::filesystem::path> shown;
  bool opens = true;
};

}  // namespace velkano
