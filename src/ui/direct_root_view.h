#pragma once

#include <functional>

#include <QWidget>

#include "state/app_state.h"
#include "ui/content_view.h"

namespace velkano {

// The main window's root: layers stacked over each other, the main view at the bottom (the
// update layers go above it).
class DirectRootView : public QWidget {
 public:
  DirectRootView(AppState& state, std::function<bool()> serving, QWidget* parent = nullptr);
  ContentView& content() const { return *content_; }

 private:
  ContentView* content_ = nullptr;
};

}  // namespace velkano
