/*
 * Builds output paths that a caller-supplied test reports as free. A path is split into folder,
 * base and extension, and the wished name is tried first. Only when it is taken does the shared
 * fallback add a local time stamp, then a counter. No file is created here; the paths are only
 * computed and tested.
 */
#include "model/output_naming.h"

#include <time.h>

#include <charconv>
#include <cstdint>
#include <system_error>

namespace velkano {

namespace {

struct NameParts {
  std::filesystem::path folder;
  std::string base;       // last component without its last extension
  std::string extension;  // without the dot; "" when there is none
};

// Only the last extension is cut off: "a.tar.gz" gives base "a.tar" and extension "gz". A leading
// dot starts no extension, so ".profile" is all base.
NameParts split(const std::filesystem::path& url) {
  std::filesystem::path name = url.filename();
  std::string extension = name.extension().string();
  if (!extension.empty() && extension.front() == '.') {
    extension.erase(0, 1);
  }
  return {url.parent_path(), name.stem().string(), extension};
}

// Pads with zeros on the left up to `width` and never cuts: 7 at width 2 gives "07", and width 0
// adds no padding.
void appendNumber(std::string& out, std::int64_t value, int width) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  auto length = static_cast<int>(result.ptr - buffer);
  for (int i = length; i < width; ++i) {
    out.push_back('0');
  }
  out.append(buffer, result.ptr);
}

// The first free of "<stem>_<stamp>.<ext>", "<stem>_<stamp>-2.<ext>", "-3", ...
std::filesystem::path stampedURL(const std::filesystem::path& folder,
                                 const std::string& stem,
                                 std::string_view extension,
                                 OutputNaming::Date date,
                                 const OutputNaming::ExistsTest& exists) {
  std::string stamped = stem + "_" + OutputNaming::timestamp(date);
  // Joined as text because replace_extension would take the end of a dotted stem such as
  // "report.v2" for an extension.
  std::string dotExtension = "." + std::string(extension);
  std::filesystem::path candidate = folder / (stamped + dotExtension);
  // The stamp resolves only to seconds, so two saves within one second meet here. Counting starts
  // at 2 since the unnumbered name is the first; the loop ends only when `exists` answers false.
  for (std::int64_t n = 2; exists(candidate); ++n) {
    std::string name = stamped + "-";
    appendNumber(name, n, 0);
    candidate = folder / (name + dotExtension);
  }
  return candidate;
}

}  // namespace

std::filesystem::path OutputNaming::outputURL(const std::filesystem::path& input,
                                              std::string_view suffix,
                                              std::string_view extension,
                                              Date date,
                                              const ExistsTest& exists) {
  NameParts parts = split(input);
  std::string stem = parts.base + "_" + std::string(suffix);
  std::filesystem::path plain = parts.folder / (stem + "." + std::string(extension));
  if (!exists(plain)) {
    return plain;
  }
  return stampedURL(parts.folder, stem, extension, date, exists);
}

std::filesystem::path OutputNaming::outputURL(const std::filesystem::path& input,
                                              std::string_view suffix,
                                              Date date,
                                              const ExistsTest& exists) {
  return outputURL(input, suffix, "pdf", date, exists);
}

std::filesystem::path OutputNaming::uniqueURL(const std::filesystem::path& url,
                                              Date date,
                                              const ExistsTest& exists) {
  if (!exists(url)) {
    return url;
  }
  NameParts parts = split(url);
  // A free `url` has already been returned untouched, so the default extension reaches only a
  // taken name.
  std::string extension = parts.extension.empty() ? "pdf" : parts.extension;
  return stampedURL(parts.folder, parts.base, extension, date, exists);
}

std::string OutputNaming::timestamp(Date date) {
  // Floor rounds towards the past before 1970 too: half a second before the epoch becomes -1, not
  // 0.
  std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) {
    return "00000000-000000";  // a date beyond what the calendar functions can represent
  }
  std::string out;
  out.reserve(15);
  // tm_year counts from 1900 and tm_mon from 0.
  appendNumber(out, std::int64_t{local.tm_year} + 1900, 4);
  appendNumber(out, local.tm_mon + 1, 2);
  appendNumber(out, local.tm_mday, 2);
  out.push_back('-');
  appendNumber(out, local.tm_hour, 2);
  appendNumber(out, local.tm_min, 2);
  appendNumber(out, local.tm_sec, 2);
  return out;
}

bool OutputNaming::fileExists(const std::filesystem::path& url) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::symlink_status(url, ec);
  return std::filesystem::exists(status);
}

}  // namespace velkano
