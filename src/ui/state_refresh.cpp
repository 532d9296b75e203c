#include "ui/state_refresh.h"

#include <utility>

namespace velkano {

StateRefresh::StateRefresh(AppState& state, MainQueue& queue, std::function<void()> refresh)
    : state_(state), queue_(queue), refresh_(std::move(refresh)) {
  stateToken_ = state_.willChange.addObserver([this] { schedule(); });
  storeToken_ = state_.selectionStore.addObserver([this] { schedule(); });
}

StateRefresh::~StateRefresh() {
  pending_->alive = false;
  state_.willChange.removeObserver(stateToken_);
  state_.selectionStore.removeObserver(storeToken_);
}

void StateRefresh::schedule() {
  if (pending_->queued) {
    return;
  }
  pending_->queued = true;
  std::shared_ptr<Pending> pending = pending_;
  // The refresh function belongs to this object: it is reached only while the object lives.
  queue_.post([pending, this] {
    if (!pending->alive) {
      return;
    }
    pending->queued = false;
    refresh_();
  });
}

}  // namespace velkano
