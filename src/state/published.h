#pragma once

#include <functional>
#include <utility>

#include "model/change_signal.h"

namespace velkano {

// A published member of an object whose one ChangeSignal announces its changes: every
// assignment, of an equal value too, and every in-place edit fires the signal before the
// value is stored; there is no after-change notification (the windows post one refresh to
// the main queue). An optional hook runs after each store (the term list saves itself so).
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
