#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace velkano {

// An object's one will-change notification: observers run just before any published member
// of the object changes, and read the new values later (the windows post one refresh to
// the main queue). There is no after-change notification. Used on the main queue only.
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
    // A copy, so that an observer may remove itself.
    auto observers = observers_;
    for (const auto& entry : observers) {
      entry.second();
    }
  }

 private:
  std::vector<std::pair<ObserverToken, Observer>> observers_;
  ObserverToken nextToken_ = 1;
};

// A published member: every assignment, of an equal value too, and every in-place edit
// fires the owner's signal before the value is stored. An optional hook runs after each
// store (the term list saves itself that way).
template <class T>
class Published {
 public:
  Published(ChangeSignal& signal, T initial) : signal_(signal), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& operator()() const { return value_; }
  const T& get() const { return value_; }

  Published& operator=(T value) {
    signal_.fire();
    value_ = std::move(value);
    stored();
    return *this;
  }

  // Edits the value in place through fn(T&).
  template <class Fn>
  void modify(Fn&& fn) {
    signal_.fire();
    std::forward<Fn>(fn)(value_);
    stored();
  }

  void onStore(std::function<void()> hook) { didStore_ = std::move(hook); }

 private:
  void stored() {
    if (didStore_) {
      didStore_();
    }
  }

  ChangeSignal& signal_;
  T value_;
  std::function<void()> didStore_;
};

}  // namespace velkano
