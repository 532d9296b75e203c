#pragma once

#include <functional>
#include <memory>

#include "platform/main_queue.h"
#include "state/app_state.h"

namespace velkano {

// Observes `willChange` of the application state and of its selection store and posts one
// refresh to the main queue per burst of changes: the refresh then reads the new values.
// Removing the object stops both observation and a refresh still queued.
class StateRefresh {
 public:
  StateRefresh(AppState& state, MainQueue& queue, std::function<void()> refresh);
  StateRefresh(const StateRefresh&) = delete;
  StateRefresh& operator=(const StateRefresh&) = delete;
  ~StateRefresh();

  // Posts a refresh unless one is already waiting.
  void schedule();

 private:
  struct Pending {
    bool queued = false;
    bool alive = true;
  };

  AppState& state_;
  MainQueue& queue_;
  std::function<void()> refresh_;
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
  ChangeSignal::ObserverToken stateToken_ = 0;
  ChangeSignal::ObserverToken storeToken_ = 0;
};

}  // namespace velkano
