/*
 * Holds the Qt confirmation dialog to the ExportScopeAlertAssistant it is built from. The
 * assistant carries the decision state: ticking the dialog's check box changes the assistant, and
 * expectShows then compares the widgets with the assistant's new appearance. The remaining tests
 * measure the laid-out window, press a button while confirm() is waiting, and read back what
 * QtClipboard wrote.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/line_elided_label.h"
#include "ui/qt_scope_confirmer.h"
#include "ui/text_fit.h"
#include "ui/ui_style.h"

namespace velkano {
namespace {

using testing::TextFit;

// The one leak matters to the callers: it gives the assistant warning lines, and it is what leaves
// Escape without a button once the check box is ticked.
ExportCleanupScope leakingScope() {
  ExportCleanupScope scope;
  scope.annotations = 2;
  scope.hasInfo = true;
  scope.infoKeys = {"Title"};
  scope.leaks = {CleanupLeak{"document metadata /Title", "secret", "the secret plan"}};
  return scope;
}

// Button::none gives null, which is also what the dialog's escapeButton() is expected to return
// when Escape has no button, so expectShows can compare the two without a special case.
QAbstractButton* buttonFor(ScopeConfirmationDialog& box, ExportScopeAlertAssistant::Button which) {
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

// Call it again after each change of the check box, as it compares one moment only. The
// assistant's returnKey has to name a real button here, because byReturn is dereferenced.
void expectShows(ScopeConfirmationDialog& box, const ExportScopeAlertAssistant& assistant) {
  const ExportScopeAlertAssistant::Appearance& look = assistant.appearance();
  EXPECT_EQ(box.text().toStdString(), look.messageText);
  EXPECT_EQ(box.icon(), look.style == ExportScopeAlertAssistant::Style::critical
                            ? ScopeConfirmationDialog::Icon::critical
                            : ScopeConfirmationDialog::Icon::warning);
  // icon() only reports the chosen kind; the pixmap shows that there is a picture to draw for it.
  EXPECT_FALSE(box.iconLabel()->pixmap().isNull());
  EXPECT_EQ(box.findChild<QPushButton*>("confirmButton")->text().toStdString(),
            look.firstButtonTitle);
  EXPECT_EQ(box.findChild<QPushButton*>("cancelButton")->text().toStdString(),
            look.secondButtonTitle);
  QAbstractButton* byReturn = buttonFor(box, look.returnKey);
  EXPECT_EQ(box.defaultButton(), byReturn);
  EXPECT_TRUE(static_cast<QPushButton*>(byReturn)->isDefault());
  EXPECT_EQ(box.escapeButton(), buttonFor(box, look.escapeKey));
}

// The rectangle of a widget in the dialog's coordinates.
QRect inDialog(const QWidget& widget, const QWidget& dialog) {
  // The widgets may sit in different parents, so their own positions can't be compared directly.
  // mapTo needs the dialog to be an ancestor of the widget.
  return QRect(widget.mapTo(&dialog, QPoint(0, 0)), widget.size());
}

TEST(QtScopeConfirmerTest, TheBoxFollowsTheAssistantAtEveryTick) {
  ExportScopeAlertAssistant assistant(leakingScope());
  std::unique_ptr<ScopeConfirmationDialog> box(QtScopeConfirmer::makeBox(assistant));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(box->informativeText().toStdString(), assistant.informativeText());
  ASSERT_NE(box->checkBox(), nullptr);
  EXPECT_EQ(box->checkBox()->text(), ExportScopeAlertAssistant::checkboxTitle);
  auto* leaks = dynamic_cast<LineElidedLabel*>(box->leakLines());
  ASSERT_NE(leaks, nullptr);
  EXPECT_EQ(box->findChild<QLabel*>("leakLines"), leaks);
  EXPECT_EQ(leaks->textFormat(), Qt::PlainText);
  EXPECT_EQ(leaks->palette().color(QPalette::WindowText), UiStyle::color(UiColor::red));
  // Stops the test here when there are no lines, since front() on an empty container is undefined.
  // Only the start of the label is compared, because further lines may follow the first.
  ASSERT_FALSE(assistant.warningLines().empty());
  EXPECT_EQ(leaks->fullText().toStdString().substr(0, assistant.warningLines().front().size()),
            assistant.warningLines().front());
  expectShows(*box, assistant);

  // A copy rather than a reference, so that the tick below can't change it together with the
  // assistant.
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
  // Return presses Cancel then, not the export.
  box->checkBox()->setChecked(false);
  // Unticking has to bring back the first state in full: Escape names Cancel again, and this time
  // it closes the box.
  EXPECT_FALSE(assistant.keepAnnotationsAndForms());
  expectShows(*box, assistant);
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_EQ(box->clickedButton(), box->findChild<QPushButton*>("cancelButton"));
  EXPECT_FALSE(box->isVisible());
}

TEST(QtScopeConfirmerTest, ReturnWhileKeepingWhatLeaksCancels) {
  ExportScopeAlertAssistant assistant(leakingScope());
  std::unique_ptr<ScopeConfirmationDialog> box(QtScopeConfirmer::makeBox(assistant));
  box->show();
  box->checkBox()->setChecked(true);
  // The key goes to the check box that was just ticked, not to the dialog, so Return has to reach
  // the dialog's handling from there.
  QTest::keyClick(box->checkBox(), Qt::Key_Return);
  EXPECT_EQ(box->clickedButton(), box->secondButton());
}

// The message, the red leak lines and the check box, in that order, each whole inside the
// dialog and clear of the icon; the check box well apart from the default button.
TEST(QtScopeConfirmerTest, TheLeakLinesShowInsideTheDialogBetweenMessageAndCheckBox) {
  // With the leak from leakingScope this makes eleven. The label is expected to end in "3 more",
  // which leaves eight listed. The 90 trailing letters make the contexts long: a line cut short
  // would add an ellipsis of its own and break the count of one below.
  ExportCleanupScope scope = leakingScope();
  for (int i = 0; i < 10; ++i) {
    scope.leaks.push_back(CleanupLeak{
        "page 2 annotation " + std::to_string(i), "secret",
        "a note with the secret in it, number " + std::to_string(i) + std::string(90, 'x')});
  }
  ExportScopeAlertAssistant assistant(scope);
  std::unique_ptr<ScopeConfirmationDialog> box(QtScopeConfirmer::makeBox(assistant));
  box->show();
  // The rectangles below mean something only after the window is on screen and its layout has run.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  const QRect inside = box->rect();
  const QRect icon = inDialog(*box->iconLabel(), *box);
  const QRect message = inDialog(*box->findChild<QLabel*>("alertInformative"), *box);
  const QRect leaks = inDialog(*box->leakLines(), *box);
  const QRect check = inDialog(*box->checkBox(), *box);
  const QRect confirm = inDialog(*box->defaultButton(), *box);
  ASSERT_TRUE(box->leakLines()->isVisible());
  for (const QRect& part : {icon, message, leaks, check, confirm}) {
    EXPECT_TRUE(inside.contains(part)) << part.x() << "," << part.y();
  }
  EXPECT_FALSE(leaks.intersects(icon));
  EXPECT_GE(leaks.left(), icon.right());
  EXPECT_GE(leaks.top(), message.bottom());
  EXPECT_GE(check.top(), leaks.bottom());
  // QRect::bottom() is the last row inside the rectangle, so a check box ending at row 299 needs
  // the button to start at row 323 or lower, with 23 free rows between.
  EXPECT_GE(confirm.top() - check.bottom(), 24) << "the check box is not next to the button";
  // Every leak line is there: nine lines then the remainder line.
  auto* lines = static_cast<LineElidedLabel*>(box->leakLines());
  EXPECT_EQ(lines->text().count(QChar(0x2026)), 1) << "only the \"…and 3 more\" line";
  EXPECT_TRUE(lines->text().endsWith("• …and 3 more"));
  // One more line than there are newlines, with two pixels of tolerance: ten lines at a spacing of
  // 15 need at least 148. A label squeezed by the layout would fail here.
  EXPECT_GE(leaks.height(),
            lines->fontMetrics().lineSpacing() * (lines->text().count('\n') + 1) - 2);
  EXPECT_EQ(TextFit::describe(TextFit::problems(*box)), "");
}

TEST(QtScopeConfirmerTest, ConfirmAnswersWhetherTheFirstButtonEndedIt) {
  for (const char* pressed : {"confirmButton", "cancelButton"}) {
    ExportScopeAlertAssistant assistant(leakingScope());
    // Queued before confirm() is called, because confirm() returns only when the box has ended.
    // The timer fires in the event loop that runs meanwhile, and finds the box by its object name
    // since the confirmer doesn't hand it out.
    QTimer::singleShot(0, [pressed] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "scopeConfirmation" && top->isVisible()) {
          top->findChild<QPushButton*>(pressed)->click();
        }
      }
    });
    QtScopeConfirmer confirmer;
    // Turned into a std::string so that the text is compared and not the addresses of two
    // literals.
    EXPECT_EQ(confirmer.confirm(assistant), std::string(pressed) == "confirmButton") << pressed;
  }
}

TEST(QtScopeConfirmerTest, ClipboardTakesTheText) {
  QtClipboard clipboard;
  EXPECT_TRUE(clipboard.mainThreadOnly()) << "Qt's clipboard stays on the windows' thread";
  // The check mark is outside ASCII, so a wrong conversion of the UTF-8 bytes would show in the
  // comparison.
  EXPECT_TRUE(clipboard.setText("Verification record summary ✓"));
  EXPECT_EQ(QApplication::clipboard()->text(), QString("Verification record summary ✓"));
}

}  // namespace
}  // namespace velkano
