#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/clipboard.h"
#include "state/export_scope_alert_assistant.h"

namespace velkano {

// The export's cleanup confirmation: an application-modal dialog laid out top to bottom as
// the icon beside the title and the paragraphs, the red leak lines, the keep check box, then
// a divider and the buttons, so the check box sits well away from the button that Return
// presses. Each tick of the box updates the assistant and re-applies its title, icon,
// default and Escape buttons; while the assistant names no button for Escape, Escape does
// nothing.
class ScopeConfirmationDialog : public QDialog {
 public:
  enum class Icon { warning, critical };

  explicit ScopeConfirmationDialog(ExportScopeAlertAssistant& assistant, QWidget* parent = nullptr);

  QString text() const;  // the title line
  QString informativeText() const;
  Icon icon() const { return icon_; }
  QCheckBox* checkBox() const { return keep_; }
  // The red lines (a LineElidedLabel: fullText() is the whole text).
  QLabel* leakLines() const { return leaks_; }
  QLabel* iconLabel() const { return iconLabel_; }
  QPushButton* firstButton() const { return first_; }
  QPushButton* secondButton() const { return second_; }
  // The button Return presses and the one Escape presses (none: Escape does nothing).
  QPushButton* defaultButton() const { return byReturn_; }
  QPushButton* escapeButton() const { return byEscape_; }
  // The button that ended the dialog; null while it is up or when it was closed otherwise.
  QAbstractButton* clickedButton() const { return clicked_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void apply();

  ExportScopeAlertAssistant& assistant_;
  Icon icon_ = Icon::warning;
  QLabel* iconLabel_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* informative_ = nullptr;
  QLabel* leaks_ = nullptr;
  QCheckBox* keep_ = nullptr;
  QPushButton* first_ = nullptr;
  QPushButton* second_ = nullptr;
  QPushButton* byReturn_ = nullptr;
  QPushButton* byEscape_ = nullptr;
  QAbstractButton* clicked_ = nullptr;
};

class QtScopeConfirmer : public ScopeConfirmer {
 public:
  bool confirm(ExportScopeAlertAssistant& assistant) override;

  // The dialog for the assistant over the active window, not yet shown.
  static ScopeConfirmationDialog* makeBox(ExportScopeAlertAssistant& assistant);
};

// Qt's clipboard.
class QtClipboard : public Clipboard {
 public:
  // True when the clipboard holds the text afterwards.
  bool setText(const std::string& text) override;
  bool mainThreadOnly() const override { return true; }
};

}  // namespace velkano
