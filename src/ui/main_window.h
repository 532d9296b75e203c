#pragma once

#include <memory>

#include <QMainWindow>

#include "platform/scheduled_task.h"

#include "ui/direct_root_view.h"
#include "ui/selection_commands.h"
#include "ui/state_refresh.h"

namespace velkano {

class VelkanoApp;
class UpdateOverlay;

// One main window "Velkano" (920 × 620 at first): the root view and the menus (File, Edit with
// the selection commands and Settings, Help). It refreshes once per burst of state changes.
class MainWindow : public QMainWindow {
 public:
  static constexpr int defaultWidth = 920;
  static constexpr int defaultHeight = 620;

  explicit MainWindow(VelkanoApp& app);
  ~MainWindow() override;

  ContentView& content() const { return root_->content(); }
  SelectionCommands& selectionCommands() const { return *commands_; }
  void refresh();
  UpdateOverlay& updateOverlay() const { return *updateOverlay_; }
  QAction* updateItem() const { return updateItem_; }
  // Posts one refresh of the update layers and the update item, unless one is waiting.
  void scheduleUpdateRefresh();
  void refreshUpdate();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();

  VelkanoApp& app_;
  DirectRootView* root_ = nullptr;
  std::unique_ptr<SelectionCommands> commands_;
  std::unique_ptr<StateRefresh> refresh_;
  UpdateOverlay* updateOverlay_ = nullptr;
  QAction* updateItem_ = nullptr;
  // The launch check started when the window was first shown; closing the window cancels it.
  bool launched_ = false;
  ScheduledTask launch_;
  std::shared_ptr<bool> updatePending_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velkano
