/*
 * Edits the selection list by replacing it as a whole, keeping earlier and later lists on two
 * stacks. An edit copies the current list, changes the copy and hands it to commit, while undo and
 * redo move lists between the stacks. Edits that would change nothing return before commit, so
 * they add no undo step and notify nobody.
 */
#include "model/selection_store.h"

#include <algorithm>

namespace velkano {

void SelectionStore::setSelections(Snapshot next) {
  // Fired before the assignment, so an observer reading selections() during the call still gets
  // the old list.
  changed_.fire();
  selections_ = std::move(next);
}

// Call this once both stacks have their final size. Each counter is announced separately, even
// when its value stays the same.
void SelectionStore::updateDepths() {
  changed_.fire();
  undoDepth_ = static_cast<std::int64_t>(undoStack_.size());
  changed_.fire();
  redoDepth_ = static_cast<std::int64_t>(redoStack_.size());
}

void SelectionStore::commit(Snapshot next) {
  // Has to come before setSelections, which overwrites the list being saved.
  undoStack_.push_back(selections_);
  redoStack_.clear();
  setSelections(std::move(next));
  updateDepths();
}

// The pointer leads into selections_ and must not be used after the list is replaced; null means
// no match.
RegionSelection* SelectionStore::first(const UUID& id) {
  auto it = std::find_if(selections_.begin(), selections_.end(),
                         [&id](const RegionSelection& s) { return s.id == id; });
  return it == selections_.end() ? nullptr : &*it;
}

void SelectionStore::add(const std::vector<RegionSelection>& added) {
  Snapshot next = selections_;
  std::size_t before = next.size();
  for (const RegionSelection& s : added) {
    if (!s.isUnusable()) {
      next.push_back(s);
    }
  }
  if (next.size() == before) {
    return;
  }
  commit(std::move(next));
}

void SelectionStore::remove(const UUID& id) {
  if (first(id) == nullptr) {
    return;
  }
  Snapshot next = selections_;
  std::erase_if(next, [&id](const RegionSelection& s) { return s.id == id; });
  commit(std::move(next));
}

void SelectionStore::setIncluded(bool included, const UUID& id) {
  RegionSelection* found = first(id);
  if (found == nullptr || found->included == included) {
    return;
  }
  // The change goes into a copy, so the match is carried over by position.
  auto index = found - selections_.data();
  Snapshot next = selections_;
  next[static_cast<std::size_t>(index)].included = included;
  commit(std::move(next));
}

void SelectionStore::toggleIncluded(const UUID& id) {
  if (RegionSelection* found = first(id)) {
    setIncluded(!found->included, id);
  }
}

void SelectionStore::clear() {
  if (selections_.empty()) {
    return;
  }
  commit({});
}

void SelectionStore::reset() {
  setSelections({});
  undoStack_.clear();
  redoStack_.clear();
  updateDepths();
}

void SelectionStore::undo() {
  if (undoStack_.empty()) {
    return;
  }
  // Taken out before pop_back destroys the entry. With depths of 3 and 0, one undo leaves 2 and 1.
  Snapshot previous = std::move(undoStack_.back());
  undoStack_.pop_back();
  redoStack_.push_back(selections_);
  setSelections(std::move(previous));
  updateDepths();
}

void SelectionStore::redo() {
  if (redoStack_.empty()) {
    return;
  }
  Snapshot next = std::move(redoStack_.back());
  redoStack_.pop_back();
  undoStack_.push_back(selections_);
  setSelections(std::move(next));
  updateDepths();
}

std::vector<RegionSelection> SelectionStore::activeSelections() const {
  std::vector<RegionSelection> result;
  for (const RegionSelection& s : selections_) {
    if (s.included && !s.isUnusable()) {
      result.push_back(s);
    }
  }
  return result;
}

std::vector<std::int64_t> SelectionStore::includedPages() const {
  std::vector<std::int64_t> pages;
  for (const RegionSelection& s : selections_) {
    if (s.included) {
      pages.push_back(s.pageIndex);
    }
  }
  // unique drops only neighbouring repeats, so sorting must come first: pages 4, 1, 4 become 1, 4.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

}  // namespace velkano
