/*
 * Fills the root widget with one ContentView, in a StackAll layout that keeps its layers visible
 * together instead of showing just the current one.
 */
#include "ui/direct_root_view.h"

#include <utility>

#include <QStackedLayout>

namespace velkano {

DirectRootView::DirectRootView(AppState& state, std::function<bool()> serving, QWidget* parent)
    : QWidget(parent) {
  setObjectName("rootView");
  auto* layers = new QStackedLayout(this);
  layers->setStackingMode(QStackedLayout::StackAll);
  content_ = new ContentView(state, std::move(serving), this);
  layers->addWidget(content_);
}

}  // namespace velkano
