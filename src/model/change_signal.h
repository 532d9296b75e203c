#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace velkano {

// An object's will-change notification: observers, each added under a token, run just
// before the object changes and read the new values later. Used on one thread.
class ChangeSignal {
 public:
  using Observer = std::function<void()>;
  using ObserverToken = std::uint64_t;

  ChangeSignal() = default;
  ChangeSignal(const ChangeSignal&) = delete;
  ChangeSignal& operator=(const ChangeSignal&) = delete;

  ObserverToken addObserver(Observer observer) {
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
  }
  void removeObserver(ObserverToken token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
  }
  void fire() const {
    // A copy, so an observer may add or remove observers while being called.
    std::vector<std::pair<ObserverToken, Observer>> current = observers_;
    for (const auto& entry : current) {
      if (entry.second) {
        entry.second();
      }
    }
  }

 private:
  std::vector<std::pair<ObserverToken, Observer>> observers_;
  ObserverToken nextToken_ = 1;
};

}  // namespace velkano
