#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "canvas/region_pdf_container_view.h"
#include "canvas/region_pdf_controller.h"
#include "canvas/region_pdf_view.h"
#include "state/app_state.h"
#include "ui/resize_handle.h"
#include "ui/rounded_panel.h"
#include "ui/side_panel.h"
#include "ui/workspace_toolbar.h"
#include "ui/workspace_view_state.h"

namespace velkano {

// The working area of a main window while a document is open: the canvas column (toolbar,
// zoom and page row, page notice, canvas), the resize handle and the side panel. It owns the
// view state its parts share and one canvas controller for its whole life, hands the canvas
// the state's values at every refresh, and runs its reactions against the values it saw last.
//
// With several windows on the one state, only the serving window's working area answers the
// page jump and the two selection commands, writes the canvas flags from its canvas's
// reports, and clears them when it leaves the screen; the others note the new values only.
class UnifiedWorkspace : public QWidget {
 public:
  static constexpr int spacing = 8;

  // `serving` answers whether this window is the serving one (none: always).
  UnifiedWorkspace(AppState& state, std::function<bool()> serving, QWidget* parent = nullptr);
  ~UnifiedWorkspace() override;

  // Re-reads the state: the canvas first, then the reactions, then everything shown.
  void refresh();
  // Posts one refresh unless one is waiting (view state changes are not observed).
  void scheduleRefresh();
  // This window became the serving one: its canvas reports anew at the next refresh.
  void becameServing();

  WorkspaceViewState& view() { return view_; }
  const WorkspaceViewState& view() const { return view_; }
  RegionPDFController& controller() { return controller_; }
  RegionPDFContainerView* canvas() const { return canvas_; }
  WorkspaceToolbar* toolbar() const { return toolbar_; }
  ResizeHandle* resizeHandle() const { return resizeHandle_; }
  SidePanel* sidePanel() const { return sidePanel_; }
  QMessageBox* deleteAlert() const { return deleteAlert_; }
  bool onScreen() const { return onScreen_; }
  // How many refreshes ran (a window whose flags flip between windows would never stop).
  std::int64_t refreshCount() const { return refreshCount_; }

  // Derived values.
  bool currentPageLacksTextLayer() const;
  bool hasPendingTermText() const;
  bool hasExportableContent() const;

  // Operations.
  void handleJumpRequest();
  void stepPage(std::int64_t delta);
  // Goes to a 0-based page, clamped into the document; nothing without pages.
  void showPage(std::int64_t page);
  void selectHit(const TermHit& hit);
  void searchSelectedText();
  void redactSelectedText();
  void updateEscapeHandler();
  void exitPreviewIfShowing();
  void resizePanel(double translation);
  void endPanelResize();
  void confirmDeleteRegion();
  void cancelDeleteRegion();
  void commitTypedTerm();
  void togglePreview();
  void startExport();
  void revealFocusedHitTerm(const std::optional<UUID>& focused);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The values the reactions saw last.
  struct Seen {
    std::optional<std::filesystem::path> inputURL;
    std::optional<std::int64_t> jumpRequest;
    std::int64_t searchSelectionRequest = 0;
    std::int64_t redactSelectionRequest = 0;
    std::optional<std::filesystem::path> regionPreviewURL;
    CanvasTool canvasTool = CanvasTool::text;
    bool canvasEscapeEnabled = true;
    std::optional<UUID> focusedHitID;
  };

  bool serving() const;
  RegionPDFView description();
  Seen current() const;
  void runReactions();
  void appear();
  void leave();
  void syncDeleteAlert();
  void showPanelWidth();

  AppState& state_;
  SelectionStore& store_;
  std::function<bool()> serving_;
  RegionPDFController controller_;
  WorkspaceViewState view_;
  Seen seen_;
  bool onScreen_ = false;
  bool refreshQueued_ = false;
  std::int64_t refreshCount_ = 0;
  // The term row to centre once the panel has laid out its expanded row.
  std::optional<UUID> pendingReveal_;

  WorkspaceToolbar* toolbar_ = nullptr;
  RoundedPanel* canvasBox_ = nullptr;
  RegionPDFContainerView* canvas_ = nullptr;
  ResizeHandle* resizeHandle_ = nullptr;
  SidePanel* sidePanel_ = nullptr;
  QPointer<QMessageBox> deleteAlert_;
};

}  // namespace velkano
