/*
 * Plays back prepared panel answers: each call takes the next answer through nextAnswer and then
 * records it in `shown`, so calls and records stay in the same order.
 */
#include "state/file_dialogs.h"

namespace velkano {

std::optional<std::filesystem::path> ScriptedFileDialogs::nextAnswer() {
  if (answers.empty()) {
    return std::nullopt;
  }
  // Copied before pop_front destroys the element. A scripted absent answer is used up as well.
  std::optional<std::filesystem::path> answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::openPDF() {
  std::optional<std::filesystem::path> answer = nextAnswer();
  shown.push_back(Shown{"openPDF", {}, {}, answer});
  return answer;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::savePDF(
    const std::filesystem::path& folder,
    const std::string& name) {
  std::optional<std::filesystem::path> answer = nextAnswer();
  shown.push_back(Shown{"savePDF", folder, name, answer});
  return answer;
}

}  // namespace velkano
