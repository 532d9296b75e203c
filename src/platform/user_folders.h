#pragma once

#include <filesystem>

namespace velkano {

// The desktop's per-user base folders.
struct UserFolders {
  // $HOME, or the password database's home when HOME is unset, empty or relative.
  static std::filesystem::path home();
  // The absolute folder in the environment variable `variable`, or home() / `fallback`
  // when it is unset, empty or relative ("XDG_CONFIG_HOME", ".config").
  static std::filesystem::path base(const char* variable, const char* fallback);
};

}  // namespace velkano
