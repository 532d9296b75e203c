#include "ui/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace velkano {

namespace {

std::optional<std::filesystem::path> chosen(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  QStringList files = dialog.selectedFiles();
  if (files.size() != 1 || files.front().isEmpty()) {
    return std::nullopt;
  }
  return std::filesystem::path(files.front().toStdString());
}

}  // namespace

std::optional<std::filesystem::path> QtFileDialogs::openPDF() {
  QFileDialog dialog(QApplication::activeWindow(), "Import PDF");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  return chosen(dialog);
}

std::optional<std::filesystem::path> QtFileDialogs::savePDF(const std::filesystem::path& folder,
                                                            const std::string& name) {
  QFileDialog dialog(QApplication::activeWindow(), "Save");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix("pdf");
  // The export never replaces a file (a taken name gives way to a free one, which the status
  // line names), so the panel must not ask whether to replace it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDirectory(QString::fromStdString(folder.string()));
  dialog.selectFile(QString::fromStdString(name));
  return chosen(dialog);
}

}  // namespace velkano
