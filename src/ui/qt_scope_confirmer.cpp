#include "ui/qt_scope_confirmer.h"

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

constexpr const char* escapeIgnored = "velkanoEscapeIgnored";

// Swallows Escape while the alert names no button for it: QMessageBox would otherwise pick its
// Cancel button by itself.
class EscapeGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      QWidget* window =
          qobject_cast<QWidget*>(watched) ? static_cast<QWidget*>(watched)->window() : nullptr;
      if (window && window->property(escapeIgnored).toBool()) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

void apply(QMessageBox& box,
           const ExportScopeAlertAssistant& assistant,
           QPushButton* first,
           QPushButton* second) {
  const ExportScopeAlertAssistant::Appearance& look = assistant.appearance();
  box.setText(text(look.messageText));
  box.setIcon(look.style == ExportScopeAlertAssistant::Style::critical ? QMessageBox::Critical
                                                                       : QMessageBox::Warning);
  first->setText(text(look.firstButtonTitle));
  second->setText(text(look.secondButtonTitle));
  auto button = [&](ExportScopeAlertAssistant::Button which) -> QPushButton* {
    switch (which) {
      case ExportScopeAlertAssistant::Button::first:
        return first;
      case ExportScopeAlertAssistant::Button::second:
        return second;
      case ExportScopeAlertAssistant::Button::none:
        break;
    }
    return nullptr;
  };
  QPushButton* byReturn = button(look.returnKey);
  first->setDefault(byReturn == first);
  second->setDefault(byReturn == second);
  if (byReturn) {
    box.setDefaultButton(byReturn);
  }
  // Escape with no button named does nothing (the box stays up).
  QPushButton* byEscape = button(look.escapeKey);
  box.setEscapeButton(byEscape);
  box.setProperty(escapeIgnored, byEscape == nullptr);
}

}  // namespace

QMessageBox* QtScopeConfirmer::makeBox(ExportScopeAlertAssistant& assistant,
                                       QAbstractButton** firstOut) {
  auto* box = new QMessageBox(QApplication::activeWindow());
  box->setObjectName("scopeConfirmation");
  box->setWindowModality(Qt::ApplicationModal);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(text(assistant.informativeText()));
  QPushButton* first = box->addButton("", QMessageBox::AcceptRole);
  first->setObjectName("confirmButton");
  QPushButton* second = box->addButton("", QMessageBox::RejectRole);
  second->setObjectName("cancelButton");

  auto* keep = new QCheckBox(ExportScopeAlertAssistant::checkboxTitle);
  keep->setChecked(assistant.keepAnnotationsAndForms());
  box->setCheckBox(keep);

  std::vector<std::string> lines = assistant.warningLines();
  if (!lines.empty()) {
    QString joined;
    for (const std::string& line : lines) {
      joined += (joined.isEmpty() ? "" : "\n") + text(line);
    }
    QLabel* leaks = UiStyle::label(joined, TextStyle::callout, UiColor::red, box);
    leaks->setObjectName("leakLines");
    leaks->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
      grid->addWidget(leaks, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }

  auto* guard = new EscapeGuard(box);
  box->installEventFilter(guard);
  for (QWidget* child : box->findChildren<QWidget*>()) {
    child->installEventFilter(guard);
  }
  apply(*box, assistant, first, second);
  QObject::connect(keep, &QCheckBox::toggled, box, [box, &assistant, first, second](bool on) {
    assistant.toggle(on);
    apply(*box, assistant, first, second);
  });
  if (firstOut) {
    *firstOut = first;
  }
  return box;
}

bool QtScopeConfirmer::confirm(ExportScopeAlertAssistant& assistant) {
  QAbstractButton* first = nullptr;
  std::unique_ptr<QMessageBox> box(makeBox(assistant, &first));
  box->exec();
  return box->clickedButton() == first;
}

void QtClipboard::setText(const std::string& value) {
  QApplication::clipboard()->setText(QString::fromStdString(value));
}

}  // namespace velkano
