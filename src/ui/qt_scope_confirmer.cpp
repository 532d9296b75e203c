#include "ui/qt_scope_confirmer.h"

#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/line_elided_label.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString qtext(const std::string& value) {
  return QString::fromStdString(value);
}

// The column of texts is this wide; the leak lines wrap inside it.
constexpr int kTextWidth = 440;
constexpr int kIconSize = 48;
constexpr int kLeakLines = 40;

QLabel* wrapping(const QString& words, TextStyle style, UiColor color, QWidget* parent) {
  QLabel* label = UiStyle::label(words, style, color, parent);
  label->setWordWrap(true);
  label->setFixedWidth(kTextWidth);
  // A wrapping label in a column gets the height of its lines at its width.
  label->setMinimumHeight(label->heightForWidth(kTextWidth));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

ScopeConfirmationDialog::ScopeConfirmationDialog(ExportScopeAlertAssistant& assistant,
                                                 QWidget* parent)
    : QDialog(parent), assistant_(assistant) {
  setObjectName("scopeConfirmation");
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle("Confirm cleanup before export");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  iconLabel_ = new QLabel(this);
  iconLabel_->setObjectName("alertIcon");
  iconLabel_->setFixedSize(kIconSize, kIconSize);
  top->addWidget(iconLabel_, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(10);
  title_ = UiStyle::label("", TextStyle::headline, UiColor::primary, this);
  title_->setObjectName("alertTitle");
  title_->setWordWrap(true);
  title_->setFixedWidth(kTextWidth);
  texts->addWidget(title_);
  informative_ =
      wrapping(qtext(assistant_.informativeText()), TextStyle::body, UiColor::primary, this);
  informative_->setObjectName("alertInformative");
  texts->addWidget(informative_);

  // What would leak, under the message and above the check box that would let it.
  const std::vector<std::string> lines = assistant_.warningLines();
  QString joined;
  for (const std::string& line : lines) {
    joined += (joined.isEmpty() ? "" : "\n") + qtext(line);
  }
  // Broken anywhere when a quoted value is one long word; 8 leaks of at most 140 characters
  // each fit in the lines allowed.
  auto* leaks = new LineElidedLabel(kLeakLines, this);
  leaks->setFont(UiStyle::font(TextStyle::callout));
  UiStyle::setColor(*leaks, UiColor::red);
  leaks->setFixedWidth(kTextWidth);
  leaks->setFullText(joined);
  leaks_ = leaks;
  leaks_->setObjectName("leakLines");
  leaks_->setVisible(!lines.empty());
  texts->addWidget(leaks_);

  keep_ = new QCheckBox(ExportScopeAlertAssistant::checkboxTitle, this);
  keep_->setObjectName("keepCheckBox");
  keep_->setChecked(assistant_.keepAnnotationsAndForms());
  texts->addSpacing(4);
  texts->addWidget(keep_);
  top->addLayout(texts, 1);
  column->addLayout(top);

  // The buttons below a divider, well apart from the check box.
  column->addSpacing(18);
  column->addWidget(UiStyle::divider(this));
  column->addSpacing(12);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  second_ = new QPushButton(this);
  second_->setObjectName("cancelButton");
  first_ = new QPushButton(this);
  first_->setObjectName("confirmButton");
  // The desktop's order: the cancelling button first, the one that goes on last.
  buttons->addWidget(second_);
  buttons->addWidget(first_);
  column->addLayout(buttons);

  for (QPushButton* button : {first_, second_}) {
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, button] {
      clicked_ = button;
      done(button == first_ ? QDialog::Accepted : QDialog::Rejected);
    });
  }
  connect(keep_, &QCheckBox::toggled, this, [this](bool on) {
    assistant_.toggle(on);
    apply();
  });
  apply();
  setFixedSize(sizeHint());
}

QString ScopeConfirmationDialog::text() const {
  return title_->text();
}

QString ScopeConfirmationDialog::informativeText() const {
  return informative_->text();
}

void ScopeConfirmationDialog::apply() {
  const ExportScopeAlertAssistant::Appearance& look = assistant_.appearance();
  title_->setText(qtext(look.messageText));
  icon_ = look.style == ExportScopeAlertAssistant::Style::critical ? Icon::critical : Icon::warning;
  const QIcon symbol = style()->standardIcon(
      icon_ == Icon::critical ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning,
      nullptr, this);
  iconLabel_->setPixmap(symbol.pixmap(kIconSize, kIconSize));
  first_->setText(qtext(look.firstButtonTitle));
  second_->setText(qtext(look.secondButtonTitle));
  auto button = [this](ExportScopeAlertAssistant::Button which) -> QPushButton* {
    switch (which) {
      case ExportScopeAlertAssistant::Button::first:
        return first_;
      case ExportScopeAlertAssistant::Button::second:
        return second_;
      case ExportScopeAlertAssistant::Button::none:
        break;
    }
    return nullptr;
  };
  byReturn_ = button(look.returnKey);
  byEscape_ = button(look.escapeKey);
  first_->setDefault(byReturn_ == first_);
  second_->setDefault(byReturn_ == second_);
}

void ScopeConfirmationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The keyboard starts on the default button, not on the check box.
  if (byReturn_) {
    byReturn_->setFocus();
  }
}

void ScopeConfirmationDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Escape presses the named button, or nothing at all.
    if (byEscape_) {
      byEscape_->click();
    }
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (byReturn_) {
      byReturn_->click();
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

ScopeConfirmationDialog* QtScopeConfirmer::makeBox(ExportScopeAlertAssistant& assistant) {
  return new ScopeConfirmationDialog(assistant, QApplication::activeWindow());
}

bool QtScopeConfirmer::confirm(ExportScopeAlertAssistant& assistant) {
  std::unique_ptr<ScopeConfirmationDialog> box(makeBox(assistant));
  box->exec();
  return box->clickedButton() == box->firstButton();
}

bool QtClipboard::setText(const std::string& value) {
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr) {
    return false;
  }
  const QString text = QString::fromStdString(value);
  clipboard->setText(text);
  // Ours at once where the desktop has a clipboard; read back, since setText says nothing.
  return clipboard->text() == text;
}

}  // namespace velkano
