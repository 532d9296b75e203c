#pragma once

#include <QWidget>

#include "state/app_state.h"

namespace velkano {

class ContentView;

// The blocked-export panel that the "Notices & fallbacks" sheet shows first while an export
// block is present. refresh() re-reads the state.
class BlockedPanel : public QWidget {
 public:
  BlockedPanel(AppState& state, ContentView& view, QWidget* parent = nullptr);

  void refresh();

 private:
  AppState& state_;
  ContentView& view_;
};

}  // namespace velkano
