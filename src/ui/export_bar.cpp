/*
 * Lays out two buttons with a warning row beneath and holds no state of its own beyond the
 * widgets. Looks come in through present(), which overwrites titles, enabled flags, tooltips and
 * the warning together; clicks go out through the public callbacks.
 */
#include "ui/export_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/ui_style.h"

namespace velkano {

namespace {

void apply(QPushButton& button, const WorkspaceFigures::Button& look) {
  button.setText(QString::fromStdString(look.title));
  button.setEnabled(look.enabled);
  button.setToolTip(QString::fromStdString(look.tooltip));
}

}  // namespace

ExportBar::ExportBar(QWidget* parent) : QWidget(parent) {
  setObjectName("exportBar");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  // Takes a pointer to the callback member, not its current value, so the callback is looked up at
  // each click. The owner can therefore set or replace onPreview and onExport after construction,
  // and a click with none set does nothing.
  auto add = [&](const char* title, bool prominent, const char* name,
                 std::function<void()> ExportBar::*action) {
    QPushButton* button = UiStyle::button(title, prominent, false, this);
    button->setObjectName(name);
    // Keeps a click from taking the keyboard focus away from the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, action] {
      if (this->*action) {
        (this->*action)();
      }
    });
    buttons->addWidget(button);
    return button;
  };
  preview_ = add("Preview", false, "previewButton", &ExportBar::onPreview);
  export_ = add("Export redacted PDF…", true, "exportButton", &ExportBar::onExport);
  buttons->addStretch(1);
  column->addLayout(buttons);

  warning_ = new QWidget(this);
  warning_->setObjectName("allTermsOffWarning");
  auto* row = new QHBoxLayout(warning_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* symbol = new QLabel(warning_);
  symbol->setPixmap(
      UiStyle::tintedSymbol("exclamationmark.circle", 12, UiStyle::color(UiColor::orange)));
  row->addWidget(symbol, 0, Qt::AlignTop);
  warningText_ = UiStyle::label("", TextStyle::caption2, UiColor::orange, warning_);
  warningText_->setWordWrap(true);
  row->addWidget(warningText_, 1);
  column->addWidget(warning_);
  warning_->hide();
}

void ExportBar::present(const WorkspaceFigures::Button& preview,
                        const WorkspaceFigures::Button& exportButton,
                        const std::optional<std::string>& warning) {
  apply(*preview_, preview);
  apply(*export_, exportButton);
  // Visibility follows whether a warning was passed, not its text: nullopt hides the row and
  // clears the label, while an empty string would still show the row with its symbol.
  warning_->setVisible(warning.has_value());
  warningText_->setText(warning ? QString::fromStdString(*warning) : QString());
}

}  // namespace velkano
