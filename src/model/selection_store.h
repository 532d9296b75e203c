#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "model/change_signal.h"
#include "model/region_selection.h"
#include "platform/uuid.h"

namespace velkano {

// The region selections of the open document, with whole-list undo and redo. Observers are
// called before each change of `selections`, `undoDepth` or `redoDepth`. Used on one thread.
class SelectionStore {
 public:
  using Observer = ChangeSignal::Observer;
  using ObserverToken = ChangeSignal::ObserverToken;

  SelectionStore() = default;
  SelectionStore(const SelectionStore&) = delete;
  SelectionStore& operator=(const SelectionStore&) = delete;

  ObserverToken addObserver(Observer observer) { return changed_.addObserver(std::move(observer)); }
  void removeObserver(ObserverToken token) { changed_.removeObserver(token); }

  const std::vector<RegionSelection>& selections() const { return selections_; }
  std::int64_t undoDepth() const { return undoDepth_; }
  std::int64_t redoDepth() const { return redoDepth_; }

  // Appends the usable ones among `added`, in order.
  void add(const std::vector<RegionSelection>& added);
  // Removes every selection with the id.
  void remove(const UUID& id);
  void setIncluded(bool included, const UUID& id);
  void toggleIncluded(const UUID& id);
  void clear();
  // Empties the list and both histories; not undoable.
  void reset();
  void undo();
  void redo();

  // Included and usable, in store order.
  std::vector<RegionSelection> activeSelections() const;
  // The distinct page indices of the included selections, ascending.
  std::vector<std::int64_t> includedPages() const;

 private:
  using Snapshot = std::vector<RegionSelection>;

  void setSelections(Snapshot next);
  void updateDepths();
  // Records the current list for undo, forgets redo, then installs `next`.
  void commit(Snapshot next);
  RegionSelection* first(const UUID& id);

  std::vector<RegionSelection> selections_;
  std::int64_t undoDepth_ = 0;
  std::int64_t redoDepth_ = 0;
  std::vector<Snapshot> undoStack_;
  std::vector<Snapshot> redoStack_;
  ChangeSignal changed_;
};

}  // namespace velkano
