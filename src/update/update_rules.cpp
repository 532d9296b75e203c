/*
 * Reads and judges the texts an update depends on: version numbers, addresses and release notes.
 * The address functions share one curl parse, whose handles and strings are freed by their owning
 * pointers. Bad input shows as an absent value, false or an empty list. The functions keep no
 * state between calls, so they can be used in any order.
 */
#include "update/update_rules.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace velkano {

// Accepts exactly three groups of digits: "1.2.3" gives 1, 2 and 3, while "1.2", "1..2", "1.2.3."
// and an empty text are refused. Leading zeros pass, so "01.2.3" equals "1.2.3".
std::optional<VersionNumbers> parseVersion(std::string_view text) {
  VersionNumbers numbers{};
  std::size_t group = 0;
  std::size_t start = 0;
  // Runs one step past the end so that the last group is closed by the same code as a dot.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') {
      // Also keeps out a minus sign, which from_chars would accept.
      if (text[i] < '0' || text[i] > '9') {
        return std::nullopt;
      }
      continue;
    }
    // A fourth group is refused before it could be written past the third number; i == start means
    // an empty group.
    if (group == 3 || i == start) {
      return std::nullopt;
    }
    std::string_view piece = text.substr(start, i - start);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A group too large for 64 bits ends here instead of wrapping round.
    if (error != std::errc() || end != piece.data() + piece.size()) {
      return std::nullopt;
    }
    numbers[group++] = value;
    start = i + 1;
  }
  if (group != 3) {
    return std::nullopt;
  }
  return numbers;
}

bool isVersionOlder(const VersionNumbers& a, const VersionNumbers& b) {
  return a < b;
}

// False when either text doesn't parse, so false doesn't mean "same or newer": "1.2" against
// "1.3.0" gives false in both directions. Groups compare as numbers, which makes 1.9.0 older than
// 1.10.0.
bool isVersionTextOlder(std::string_view a, std::string_view b) {
  std::optional<VersionNumbers> first = parseVersion(a);
  std::optional<VersionNumbers> second = parseVersion(b);
  return first && second && isVersionOlder(*first, *second);
}

namespace {

struct URLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::string lowered(std::string text) {
  for (char& c : text) {
    // The cast is needed because tolower is undefined for negative values, which a plain char may
    // hold.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) {
    return std::nullopt;
  }
  // Takes ownership before the copy, so curl's string is freed even if the copy throws.
  std::unique_ptr<char, CurlTextDeleter> owned(raw);
  return std::string(raw);
}

using ParsedURL = std::unique_ptr<CURLU, URLDeleter>;

// The text parsed by curl (any scheme); empty when it is no URL. curl refuses control bytes
// itself; a NUL would cut the text short, so it is refused here.
ParsedURL parsed(std::string_view text) {
  std::string copy(text);
  if (copy.find('\0') != std::string::npos) {
    return nullptr;
  }
  ParsedURL url(curl_url());
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

}  // namespace

std::optional<URLParts> parseURL(std::string_view text) {
  ParsedURL url = parsed(text);
  if (!url) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = part(url.get(), CURLUPART_SCHEME);
  if (!scheme) {
    return std::nullopt;
  }
  // curl reads "https:///x" and "https:/x" as if "x" were the host; an address names a host
  // only after exactly two slashes.
  std::string_view rest = text.substr(std::min(text.size(), scheme->size() + 1));
  bool namesHost = rest.starts_with("//") && !rest.substr(2).starts_with("/");
  return URLParts{lowered(*scheme),
                  namesHost ? lowered(part(url.get(), CURLUPART_HOST).value_or("")) : ""};
}

std::optional<std::string> secureURL(std::string_view text) {
  std::optional<URLParts> parts = parseURL(text);
  if (!parts || parts->scheme != "https" || parts->host.empty()) {
    return std::nullopt;
  }
  // Returns the text as given; only the comparison used the lower-cased parts.
  return std::string(text);
}

bool isTrustedFeedURL(std::string_view url, std::string_view allowedHost) {
  std::optional<URLParts> parts = parseURL(url);
  if (!parts || parts->scheme != "https" || parts->host.empty() || allowedHost.empty()) {
    return false;
  }
  const std::string& host = parts->host;
  if (host == allowedHost) {
    return true;
  }
  // Subdomains pass only at a dot. With "ab.c" allowed, "x.ab.c" has a dot at index 1 and passes,
  // while "xxab.c" has an x there and fails. The host was lower-cased, so allowedHost must be
  // given in lower case.
  return host.size() > allowedHost.size() + 1 &&
         host.compare(host.size() - allowedHost.size(), allowedHost.size(), allowedHost) == 0 &&
         host[host.size() - allowedHost.size() - 1] == '.';
}

std::optional<std::string> signatureURL(std::string_view packageURL) {
  ParsedURL url = parsed(packageURL);
  if (!url) {
    return std::nullopt;
  }
  std::optional<std::string> path = part(url.get(), CURLUPART_PATH);
  // The suffix goes on the path and not on the whole text, so a query stays behind it:
  // "/p.deb?x=1" becomes "/p.deb.sig?x=1". The scheme isn't judged here.
  std::string signaturePath = path.value_or("/") + ".sig";
  if (curl_url_set(url.get(), CURLUPART_PATH, signaturePath.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return part(url.get(), CURLUPART_URL);
}

namespace {

// The length of the line break at `i`, 0 when there is none.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == '\r') {
    // The pair counts as one break of length 2. The index must lie inside the text.
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
  if (c == '\n' || c == '\v' || c == '\f') {
    return 1;
  }
  std::string_view rest = text.substr(i);
  if (rest.starts_with("\xC2\x85")) {
    return 2;
  }
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
    return 3;
  }
  return 0;
}

// The tab and the Unicode space separators (general category Zs), as UTF-8.
constexpr std::string_view blanks[] = {"\t",           " ",
                                       "\xC2\xA0",     "\xE1\x9A\x80",
                                       "\xE2\x80\x80", "\xE2\x80\x81",
                                       "\xE2\x80\x82", "\xE2\x80\x83",
                                       "\xE2\x80\x84", "\xE2\x80\x85",
                                       "\xE2\x80\x86", "\xE2\x80\x87",
                                       "\xE2\x80\x88", "\xE2\x80\x89",
                                       "\xE2\x80\x8A", "\xE2\x80\xAF",
                                       "\xE2\x81\x9F", "\xE3\x80\x80"};

std::string_view trimmedBlanks(std::string_view text) {
  // Repeats until a whole pass removes nothing, because taking off one blank can expose another
  // listed earlier: for a space followed by a tab, the first pass removes the space and the second
  // the tab. The result points into the caller's text.
  for (bool changed = true; changed && !text.empty();) {
    changed = false;
    for (std::string_view blank : blanks) {
      if (text.starts_with(blank)) {
        text.remove_prefix(blank.size());
        changed = true;
      }
      if (text.ends_with(blank)) {
        text.remove_suffix(blank.size());
        changed = true;
      }
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> releaseNotes(const std::optional<std::string>& text) {
  std::vector<std::string> lines;
  if (!text) {
    return lines;
  }
  std::string_view all = *text;
  std::size_t start = 0;
  // Stops at three kept lines; blank lines don't count. "A\r\n\r\n B" gives "A" and "B".
  for (std::size_t i = 0; i <= all.size() && lines.size() < 3;) {
    // The end of the text acts as a break of length 1, so a last line without a break is kept and
    // the loop then ends.
    std::size_t breakLength = i < all.size() ? lineBreakAt(all, i) : 1;
    if (breakLength == 0) {
      ++i;
      continue;
    }
    std::string_view piece = trimmedBlanks(all.substr(start, i - start));
    if (!piece.empty()) {
      lines.emplace_back(piece);
    }
    i += breakLength;
    start = i;
  }
  return lines;
}

}  // namespace velkano
