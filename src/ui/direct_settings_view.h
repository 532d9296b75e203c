#pragma once

#include <string_view>

#include <QDialog>
#include <QLabel>

#include "state/app_state.h"

namespace velkano {

// The settings window: one "About" group with the version, the copyright notice and the
// product page link.
class DirectSettingsView : public QDialog {
 public:
  static constexpr int formWidth = 520;

  explicit DirectSettingsView(QWidget* parent = nullptr);

  // "https://<host>/velkano" and its shown form "<host>/velkano".
  static QString productPageURL(std::string_view host);
  static QString productPageTitle(std::string_view host);
  // What the "Copyright" row shows of the notice: the notice without its own leading word
  // "Copyright" (the row's label says it), or the whole notice when nothing else is left.
  static QString copyrightValue(std::string_view notice);

  QLabel* linkLabel() const { return link_; }

 private:
  QLabel* link_ = nullptr;
};

}  // namespace velkano
