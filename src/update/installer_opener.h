#pragma once

#include <filesystem>

namespace velkano {

// Hands a verified update package to the desktop's software installer. Velkano never runs
// the package or anything in it; the installer asks the user before it changes the system.
class InstallerOpener {
 public:
  virtual ~InstallerOpener() = default;
  // False when nothing took the file.
  virtual bool open(const std::filesystem::path& package) = 0;
};

}  // namespace velkano
