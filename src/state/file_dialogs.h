#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkano {

// The modal file panels: open one PDF, save one PDF. Absent when the user cancels.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::filesystem::path> openPDF() = 0;
  // `folder` and `name` are the suggestion the panel starts from.
  virtual std::optional<std::filesystem::path> savePDF(const std::filesystem::path& folder,
                                                       const std::string& name) = 0;
};

// Answers from a script, in order (an empty answer list cancels), and records each panel.
class ScriptedFileDialogs : public FileDialogs {
 public:
  struct Shown {
    std::string panel;  // "openPDF" or "savePDF"
    std::filesystem::path folder;
    std::string name;
    std::optional<std::filesystem::path> answer;
  };

  std::optional<std::filesystem::path> openPDF() override;
  std::optional<std::filesystem::path> savePDF(const std::filesystem::path& folder,
                                               const std::string& name) override;

  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<Shown> shown;

 private:
  std::optional<std::filesystem::path> nextAnswer();
};

}  // namespace velkano
