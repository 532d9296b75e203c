#pragma once

#include <memory>

#include <QMainWindow>

#include "ui/direct_root_view.h"
#include "ui/selection_commands.h"
#include "ui/state_refresh.h"

namespace velkano {

class VelkanoApp;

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

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();

  VelkanoApp& app_;
  DirectRootView* root_ = nullptr;
  std::unique_ptr<SelectionCommands> commands_;
  std::unique_ptr<StateRefresh> refresh_;
};

}  // namespace velkano
