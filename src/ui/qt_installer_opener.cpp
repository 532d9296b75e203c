/*
 * Opens the package as a local file URL and passes on Qt's answer.
 */
#include "ui/qt_installer_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace velkano {

bool QtInstallerOpener::open(const std::filesystem::path& package) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(package.string())));
}

}  // namespace velkano
