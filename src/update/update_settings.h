#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velkano {

// What the updater talks to and whom it trusts. The build's values come from its CMake cache;
// tests make their own. The CA file and connect-to entries exist for tests only and are never
// read from the environment.
struct UpdateSettings {
  std::string host;               // the maker's update host, lower case
  std::string packageName;        // the Debian package that must arrive
  std::vector<std::string> keys;  // Ed25519 public keys, base64 of 32 raw bytes each
  std::string feedPath = "/updates/velkano.json";

  std::chrono::milliseconds feedTimeout{10'000};
  std::chrono::milliseconds connectTimeout{60'000};
  std::chrono::milliseconds stallTimeout{30'000};      // longest wait for more package data
  std::chrono::milliseconds downloadTimeout{900'000};  // longest whole package transfer
  std::int64_t feedLimit = 64 * 1024;
  std::int64_t packageLimit = std::int64_t{512} * 1024 * 1024;
  std::int64_t signatureLimit = 4 * 1024;
  int maximumRedirects = 5;
  std::filesystem::path dpkgDeb = "/usr/bin/dpkg-deb";

  std::filesystem::path caFile;        // tests: the only CA trusted; empty = the system's
  std::vector<std::string> connectTo;  // tests: CURLOPT_CONNECT_TO entries

  static UpdateSettings fromBuild();
  // Keys written as one setting: base64 texts separated by ";", "," or white space.
  static std::vector<std::string> splitKeys(const std::string& text);

  std::string feedURL() const { return "https://" + host + feedPath; }
  std::string websiteURL() const { return "https://" + host + "/velkano"; }
  std::string changelogURL() const { return "https://" + host + "/velkano/changelog/"; }
  std::string allowedHost() const;
};

}  // namespace velkano
