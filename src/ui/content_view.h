#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "canvas/pdf_jump_sheet.h"
#include "state/app_state.h"
#include "ui/blocked_banner.h"
#include "ui/file_check_row.h"
#include "ui/notices_sheet.h"
#include "ui/result_actions.h"
#include "ui/results_sheet.h"
#include "ui/rounded_panel.h"
#include "ui/unified_workspace.h"

namespace velkano {

// Everything inside a main window: the header, the empty state or the document area (file
// name, page count, scanned-page notice and the slots of the file check row, the blocked-export
// banner and the working area), the result actions bar, and the window's three sheets. The
// owner calls refresh() after the state changed; the view then re-reads what it shows and runs
// its change handlers against the values it saw last.
class ContentView : public QWidget {
 public:
  static constexpr int minimumWidth = 820;
  static constexpr int minimumHeight = 560;

  // `serving` answers whether this window is the one that writes the canvas flags.
  ContentView(AppState& state, std::function<bool()> serving, QWidget* parent = nullptr);

  void refresh();
  // This window became the serving one: it reports its own sheets' Escape state, and its
  // working area its canvas's selection.
  void becameServing();

  bool isModalPresented() const;
  bool scanNoticeShown() const;
  bool scanNoticeDismissed() const { return scanNoticeDismissed_; }
  bool showBlocked() const { return showBlocked_; }
  bool showDiagnostics() const { return showDiagnostics_; }
  bool hoverDetails() const { return hoverDetails_; }
  bool showResultDetails() const { return showResultDetails_; }
  bool hoverResultDetailsRow() const { return hoverResultDetailsRow_; }
  const std::optional<JumpTarget>& jumpTarget() const { return jumpTarget_; }
  void setShowBlocked(bool shown);
  void setJumpTarget(std::optional<JumpTarget> target);
  // The file check row's popover and hover, the results sheet's details disclosure and hover.
  void setShowDiagnostics(bool shown);
  void setHoverDetails(bool hovered);
  void setShowResultDetails(bool shown);
  void setHoverResultDetailsRow(bool hovered);
  void dismissScanNotice();

  // The open sheets, null when closed.
  ResultsSheet* resultsSheet() const { return static_cast<ResultsSheet*>(resultsSheet_.data()); }
  NoticesSheet* noticesSheet() const { return static_cast<NoticesSheet*>(noticesSheet_.data()); }
  PDFJumpSheet* jumpSheet() const { return jumpSheet_; }

  // Slots filled by the panels of their own (file check row, banner, working area, result
  // actions bar).
  FileCheckRow* fileCheckRow() const { return fileCheckRow_; }
  BlockedBanner* exportBanner() const { return exportBanner_; }
  UnifiedWorkspace* workspace() const { return workspace_; }
  ResultActions* resultActions() const { return resultActions_; }

 private:
  QWidget* makeHeader();
  QWidget* makeEmptyState();
  QWidget* makeDocumentArea();
  QWidget* makeScanNotice();
  // Opens or closes one sheet to match `wanted`; `closed` runs when the user closes it.
  void syncSheet(QPointer<QDialog>& slot,
                 bool wanted,
                 const std::function<QDialog*()>& make,
                 std::function<void()> closed);

  AppState& state_;
  std::function<bool()> serving_;

  std::optional<JumpTarget> jumpTarget_;
  bool showBlocked_ = false;
  bool showDiagnostics_ = false;
  bool hoverDetails_ = false;
  bool showResultDetails_ = false;
  bool hoverResultDetailsRow_ = false;
  bool scanNoticeDismissed_ = false;

  // The values the change handlers saw last.
  std::optional<std::filesystem::path> seenInput_;
  bool seenModal_ = false;

  QWidget* emptyState_ = nullptr;
  QWidget* documentArea_ = nullptr;
  QPushButton* importButton_ = nullptr;
  MiddleElidedLabel* fileName_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QWidget* scanNotice_ = nullptr;
  QLabel* scanDetail_ = nullptr;
  FileCheckRow* fileCheckRow_ = nullptr;
  BlockedBanner* exportBanner_ = nullptr;
  UnifiedWorkspace* workspace_ = nullptr;
  ResultActions* resultActions_ = nullptr;
  QPointer<QDialog> resultsSheet_;
  QPointer<QDialog> noticesSheet_;
  QPointer<QDialog> jumpDialog_;
  QPointer<PDFJumpSheet> jumpSheet_;
};

}  // namespace velkano
