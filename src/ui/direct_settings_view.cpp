#include "ui/direct_settings_view.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "platform/app_info.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

// Passes the length explicitly because a string_view need not end in a null character.
QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString DirectSettingsView::productPageTitle(std::string_view host) {
  return fromView(host) + "/velkano";
}

QString DirectSettingsView::copyrightValue(std::string_view notice) {
  const QString whole = fromView(notice).trimmed();
  const QString word = QStringLiteral("Copyright");
  if (whole.startsWith(word, Qt::CaseInsensitive)) {
    const QString rest = whole.mid(word.size());
    // Only the whole word: "Copyrighted ..." stays as it is.
    if (!rest.isEmpty() && rest.front().isSpace() && !rest.trimmed().isEmpty()) {
      return rest.trimmed();
    }
  }
  return whole;
}

QString DirectSettingsView::productPageURL(std::string_view host) {
  return "https://" + productPageTitle(host);
}

DirectSettingsView::DirectSettingsView(QWidget* parent) : QDialog(parent) {
  setObjectName("settingsView");
  setWindowTitle("Settings");
  setModal(false);
  setFixedWidth(formWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);

  auto* about = new QGroupBox("About", this);
  about->setObjectName("aboutSection");
  auto* rows = new QFormLayout(about);
  QLabel* version = UiStyle::label(QString::fromStdString(AppState::appVersion()), TextStyle::body,
                                   UiColor::primary, about);
  version->setObjectName("versionValue");
  rows->addRow("Version", version);
  QLabel* copyright = UiStyle::label(copyrightValue(AppState::copyrightNotice), TextStyle::body,
                                     UiColor::primary, about);
  copyright->setObjectName("copyrightValue");
  rows->addRow("Copyright", copyright);

  // The address is a build setting, not outside input; escaped all the same.
  link_ = new QLabel(about);
  link_->setObjectName("productLink");
  link_->setTextFormat(Qt::RichText);
  link_->setFont(UiStyle::font(TextStyle::caption));
  // The two-argument arg() fills both places in one pass, so a "%2" inside the first value would
  // not be replaced by the second.
  link_->setText(QString("<a href=\"%1\">%2</a>")
                     .arg(productPageURL(build_info::updateHost).toHtmlEscaped(),
                          productPageTitle(build_info::updateHost).toHtmlEscaped()));
  // Makes the label open the link through the desktop itself; linkActivated is not emitted then.
  link_->setOpenExternalLinks(true);
  rows->addRow(link_);
  column->addWidget(about);
}

}  // namespace velkano
