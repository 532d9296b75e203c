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
  preview_ = UiStyle::button("Preview", false, false, this);
  preview_->setObjectName("previewButton");
  preview_->setFocusPolicy(Qt::NoFocus);
  connect(preview_, &QPushButton::clicked, this, [this] {
    if (onPreview) {
      onPreview();
    }
  });
  buttons->addWidget(preview_);
  export_ = UiStyle::button("Export redacted PDF…", true, false, this);
  export_->setObjectName("exportButton");
  export_->setFocusPolicy(Qt::NoFocus);
  connect(export_, &QPushButton::clicked, this, [this] {
    if (onExport) {
      onExport();
    }
  });
  buttons->addWidget(export_);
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
  warning_->setVisible(warning.has_value());
  warningText_->setText(warning ? QString::fromStdString(*warning) : QString());
}

}  // namespace velkano
