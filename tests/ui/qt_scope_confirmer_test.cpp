#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/qt_scope_confirmer.h"
#include "ui/ui_style.h"

namespace velkano {
namespace {

ExportCleanupScope leakingScope() {
  ExportCleanupScope scope;
  scope.annotations = 2;
  scope.hasInfo = true;
  scope.infoKeys = {"Title"};
  scope.leaks = {CleanupLeak{"document metadata /Title", "secret", "the secret plan"}};
  return scope;
}

QAbstractButton* buttonFor(QMessageBox& box, ExportScopeAlertAssistant::Button which) {
  switch (which) {
    case ExportScopeAlertAssistant::Button::first:
      return box.findChild<QPushButton*>("confirmButton");
    case ExportScopeAlertAssistant::Button::second:
      return box.findChild<QPushButton*>("cancelButton");
    case ExportScopeAlertAssistant::Button::none:
      break;
  }
  return nullptr;
}

void expectShows(QMessageBox& box, const ExportScopeAlertAssistant& assistant) {
  const ExportScopeAlertAssistant::Appearance& look = assistant.appearance();
  EXPECT_EQ(box.text().toStdString(), look.messageText);
  EXPECT_EQ(box.icon(), look.style == ExportScopeAlertAssistant::Style::critical
                            ? QMessageBox::Critical
                            : QMessageBox::Warning);
  EXPECT_EQ(box.findChild<QPushButton*>("confirmButton")->text().toStdString(),
            look.firstButtonTitle);
  EXPECT_EQ(box.findChild<QPushButton*>("cancelButton")->text().toStdString(),
            look.secondButtonTitle);
  if (QAbstractButton* byReturn = buttonFor(box, look.returnKey)) {
    EXPECT_EQ(box.defaultButton(), byReturn);
  }
  if (QAbstractButton* byEscape = buttonFor(box, look.escapeKey)) {
    EXPECT_EQ(box.escapeButton(), byEscape);
  }
}

TEST(QtScopeConfirmerTest, TheBoxFollowsTheAssistantAtEveryTick) {
  ExportScopeAlertAssistant assistant(leakingScope());
  QAbstractButton* first = nullptr;
  std::unique_ptr<QMessageBox> box(QtScopeConfirmer::makeBox(assistant, &first));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(box->informativeText().toStdString(), assistant.informativeText());
  ASSERT_NE(box->checkBox(), nullptr);
  EXPECT_EQ(box->checkBox()->text(), ExportScopeAlertAssistant::checkboxTitle);
  auto* leaks = box->findChild<QLabel*>("leakLines");
  ASSERT_NE(leaks, nullptr);
  EXPECT_EQ(leaks->textFormat(), Qt::PlainText);
  EXPECT_EQ(leaks->palette().color(QPalette::WindowText), UiStyle::color(UiColor::red));
  ASSERT_FALSE(assistant.warningLines().empty());
  EXPECT_EQ(leaks->text().toStdString().substr(0, assistant.warningLines().front().size()),
            assistant.warningLines().front());
  expectShows(*box, assistant);

  ExportScopeAlertAssistant::Appearance before = assistant.appearance();
  box->checkBox()->setChecked(true);
  EXPECT_TRUE(assistant.keepAnnotationsAndForms());
  EXPECT_NE(assistant.appearance(), before);
  expectShows(*box, assistant);
  // Keeping what leaks: Escape names no button and leaves the alert up.
  ASSERT_EQ(assistant.appearance().escapeKey, ExportScopeAlertAssistant::Button::none);
  box->show();
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->clickedButton(), nullptr);
  box->checkBox()->setChecked(false);
  EXPECT_FALSE(assistant.keepAnnotationsAndForms());
  expectShows(*box, assistant);
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_EQ(box->clickedButton(), box->findChild<QPushButton*>("cancelButton"));
}

TEST(QtScopeConfirmerTest, ConfirmAnswersWhetherTheFirstButtonEndedIt) {
  for (const char* pressed : {"confirmButton", "cancelButton"}) {
    ExportScopeAlertAssistant assistant(leakingScope());
    QTimer::singleShot(0, [pressed] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "scopeConfirmation" && top->isVisible()) {
          top->findChild<QPushButton*>(pressed)->click();
        }
      }
    });
    QtScopeConfirmer confirmer;
    EXPECT_EQ(confirmer.confirm(assistant), std::string(pressed) == "confirmButton") << pressed;
  }
}

TEST(QtScopeConfirmerTest, ClipboardTakesTheText) {
  QtClipboard clipboard;
  clipboard.setText("Verification record summary ✓");
  EXPECT_EQ(QApplication::clipboard()->text(), QString("Verification record summary ✓"));
}

}  // namespace
}  // namespace velkano
