/*
 * Fills the updater's settings from values fixed when the program is compiled, and normalises two
 * of them: the key text is cut into separate keys, and the host is lowered on request.
 */
#include "update/update_settings.h"

#include <cctype>

namespace velkano {

UpdateSettings UpdateSettings::fromBuild() {
  UpdateSettings settings;
  settings.host = VELKANO_UPDATE_HOST;
  settings.packageName = VELKANO_PACKAGE_NAME;
  settings.keys = splitKeys(VELKANO_UPDATE_KEYS);
  settings.dpkgDeb = VELKANO_DPKG_DEB;
  return settings;
}

std::vector<std::string> UpdateSettings::splitKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::string current;
  for (char c : text) {
    if (c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0) {
      // Neighbouring separators give no empty key: "a; b" yields "a" and "b".
      if (!current.empty()) {
        keys.push_back(current);
      }
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) {
    keys.push_back(current);
  }
  return keys;
}

std::string UpdateSettings::allowedHost() const {
  std::string lower = host;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

}  // namespace velkano
