#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velkano {

// Names for the files the application writes for the user. Nothing is ever overwritten:
// a taken name gets a time stamp of the moment of saving, then a counter.
struct OutputNaming {
  using Date = std::chrono::system_clock::time_point;
  // Whether a name is taken.
  using ExistsTest = std::function<bool(const std::filesystem::path&)>;

  // "<base>_<suffix>.<extension>" beside `input`, or the first free of
  // "<base>_<suffix>_<stamp>.<extension>", "<base>_<suffix>_<stamp>-2.<extension>", ...
  static std::filesystem::path outputURL(const std::filesystem::path& input,
                                         std::string_view suffix,
                                         std::string_view extension,
                                         Date date,
                                         const ExistsTest& exists = fileExists);
  static std::filesystem::path outputURL(const std::filesystem::path& input,
                                         std::string_view suffix,
                                         Date date,
                                         const ExistsTest& exists = fileExists);

  // `url` itself when free, else the first free of "<base>_<stamp>.<ext>",
  // "<base>_<stamp>-2.<ext>", ... (extension "pdf" when `url` has none).
  static std::filesystem::path uniqueURL(const std::filesystem::path& url,
                                         Date date,
                                         const ExistsTest& exists = fileExists);

  // "yyyyMMdd-HHmmss" in the machine's time zone, ASCII digits, Gregorian calendar.
  static std::string timestamp(Date date);

  // Whether anything at all is at the path. Symbolic links are not followed: a link, even
  // a dangling one, makes the name taken, so no planted link can redirect a write.
  static bool fileExists(const std::filesystem::path& url);
};

}  // namespace velkano
