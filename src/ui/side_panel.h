#pragma once

#include <functional>
#include <string>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/export_bar.h"
#include "ui/panel_help_popover.h"
#include "ui/regions_list.h"
#include "ui/rounded_panel.h"
#include "ui/search_terms_section.h"
#include "ui/style_pickers.h"
#include "ui/workspace_view_state.h"

namespace velkano {

// The working area's right-hand column: a scrolling column (header with the two counts and
// the help popover, the search terms, the preview line and progress, the style box, the
// regions) above a divider and the export bar. It shows what the state and the view state
// hold at each refresh(); its buttons act through the working area's operations.
class SidePanel : public RoundedPanel {
 public:
  SidePanel(WorkspaceContext context,
            std::function<void()> togglePreview,
            std::function<void()> startExport,
            QWidget* parent = nullptr);

  void refresh();
  // Scrolls the term's row to the middle of the scrolling area; false when it has no row.
  bool scrollToTerm(const UUID& termID);

  SearchTermsSection* searchTerms() const { return searchTerms_; }
  // The style box, made anew whenever its identity changes.
  QWidget* styleBox() const { return styleBox_; }
  StylePickers* stylePickers() const { return stylePickers_; }
  RegionsList* regionsList() const { return regionsList_; }
  ExportBar* exportBar() const { return exportBar_; }
  QToolButton* helpButton() const { return helpButton_; }
  PanelHelpPopover* helpPopover() const { return helpPopover_; }
  QLabel* termCount() const { return termCount_; }
  QLabel* redactionCount() const { return redactionCount_; }
  QWidget* previewLabel() const { return previewLabel_; }
  QWidget* progressBlock() const { return progressBlock_; }
  QLabel* progressStep() const { return progressStep_; }
  QLabel* progressPercent() const { return progressPercent_; }
  QProgressBar* progressBar() const { return progressBar_; }
  QLabel* progressDetail() const { return progressDetail_; }
  QScrollArea* scrollArea() const { return scrollArea_; }

 private:
  QWidget* makeHeader(QWidget* parent);
  QWidget* makeProgressBlock(QWidget* parent);
  void remakeStyleBox(const std::string& identity);
  void syncHelpPopover();

  WorkspaceContext context_;
  std::function<void()> togglePreview_;
  std::function<void()> startExport_;
  std::string styleIdentity_;

  QScrollArea* scrollArea_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  SearchTermsSection* searchTerms_ = nullptr;
  QPointer<QWidget> styleBox_;
  QPointer<StylePickers> stylePickers_;
  RegionsList* regionsList_ = nullptr;
  ExportBar* exportBar_ = nullptr;
  QToolButton* helpButton_ = nullptr;
  QPointer<PanelHelpPopover> helpPopover_;
  QLabel* termCount_ = nullptr;
  QLabel* redactionCount_ = nullptr;
  QWidget* previewLabel_ = nullptr;
  QWidget* progressBlock_ = nullptr;
  QLabel* progressStep_ = nullptr;
  QLabel* progressPercent_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* progressDetail_ = nullptr;
};

}  // namespace velkano
