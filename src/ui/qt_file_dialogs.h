#pragma once

#include "state/file_dialogs.h"

namespace velkano {

// The desktop's file panels, over the active window: open one existing PDF; save one PDF
// (suggested folder and name, "pdf" added when the name has no suffix, never asking to
// replace a file: nothing is ever replaced).
class QtFileDialogs : public FileDialogs {
 public:
  static constexpr const char* filter = "PDF files (*.pdf *.PDF)";

  std::optional<std::filesystem::path> openPDF() override;
  std::optional<std::filesystem::path> savePDF(const std::filesystem::path& folder,
                                               const std::string& name) override;
};

}  // namespace velkano
