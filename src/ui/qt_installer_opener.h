#pragma once

#include "update/installer_opener.h"

namespace velkano {

// Gives the package to the desktop's handler for its type (the software installer).
class QtInstallerOpener : public InstallerOpener {
 public:
  bool open(const std::filesystem::path& package) override;
};

}  // namespace velkano
