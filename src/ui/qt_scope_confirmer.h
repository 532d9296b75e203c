#pragma once

#include <QMessageBox>

#include "platform/clipboard.h"
#include "state/export_scope_alert_assistant.h"

namespace velkano {

// The export's cleanup confirmation as an application-modal message box: icon, title and
// paragraphs, the keep checkbox, the leak lines in red below it. Each tick of the box updates
// the assistant and re-applies its title, icon, default and Escape buttons.
class QtScopeConfirmer : public ScopeConfirmer {
 public:
  bool confirm(ExportScopeAlertAssistant& assistant) override;

  // The box for the assistant, not yet shown; `first` receives the first button.
  static QMessageBox* makeBox(ExportScopeAlertAssistant& assistant, QAbstractButton** first);
};

// Qt's clipboard.
class QtClipboard : public Clipboard {
 public:
  void setText(const std::string& text) override;
};

}  // namespace velkano
