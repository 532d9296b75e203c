/*
 * Looks up per-user folders in the environment, taking a value only when it is an absolute path,
 * and asks the password database for the home folder otherwise.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velkano {

std::filesystem::path UserFolders::home() {
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr ? home : "";
  if (base.empty() || base[0] != '/') {
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r stores the strings that entry points to in this buffer, so pw_dir must be copied
    // into base before the buffer goes.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
      base = found->pw_dir;
    }
  }
  return base;
}

std::filesystem::path UserFolders::base(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') {
    return value;
  }
  return home() / fallback;
}

}  // namespace velkano
