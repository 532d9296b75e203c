#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

// The rules the updater decides by: version text, address checks and release notes.
using VersionNumbers = std::array<std::int64_t, 3>;

// Exactly three groups of ASCII digits joined by "."; each group fits a signed 64-bit
// integer (leading zeros allowed). Absent for anything else.
std::optional<VersionNumbers> parseVersion(std::string_view text);
// Whether `a` comes before `b`, group by group.
bool isVersionOlder(const VersionNumbers& a, const VersionNumbers& b);
// Both texts pass the version rule and `a` is the older one.
bool isVersionTextOlder(std::string_view a, std::string_view b);

// The parts of an address that the checks look at; absent when the text is no URL.
struct URLParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, may be empty
};
std::optional<URLParts> parseURL(std::string_view text);

// The text unchanged when it is an https address (scheme in any case) with a host.
std::optional<std::string> secureURL(std::string_view text);
// https, and the host is `allowedHost` or a subdomain of it at any depth.
bool isTrustedFeedURL(std::string_view url, std::string_view allowedHost);

// The address of a package's signature: ".sig" appended to its path; absent for no URL.
std::optional<std::string> signatureURL(std::string_view packageURL);

// The first three non-empty lines, trimmed of tabs and Unicode space separators.
std::vector<std::string> releaseNotes(const std::optional<std::string>& text);

}  // namespace velkano
