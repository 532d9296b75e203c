#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "ui/workspace_figures.h"

namespace velkano {

// The bottom of the side panel: Preview (or Exit preview) and Export, and below them the
// warning shown while every search term is off.
class ExportBar : public QWidget {
 public:
  explicit ExportBar(QWidget* parent = nullptr);

  std::function<void()> onPreview;
  std::function<void()> onExport;

  void present(const WorkspaceFigures::Button& preview,
               const WorkspaceFigures::Button& exportButton,
               const std::optional<std::string>& warning);

  QPushButton* previewButton() const { return preview_; }
  QPushButton* exportButton() const { return export_; }
  QWidget* warning() const { return warning_; }
  QLabel* warningText() const { return warningText_; }

 private:
  QPushButton* preview_ = nullptr;
  QPushButton* export_ = nullptr;
  QWidget* warning_ = nullptr;
  QLabel* warningText_ = nullptr;
};

}  // namespace velkano
