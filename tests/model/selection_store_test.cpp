/*
 * Drives a list of selections through its edits and compares the list, the undo depth and the redo
 * depth afterwards. An edit that changes something saves the old list for undo and drops what
 * could be redone; one that changes nothing leaves the list, both depths and the observers alone.
 * Undo and redo move one step at a time between the two sides, while reset empties everything with
 * no way back.
 */
#include "model/selection_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkano {
namespace {

// A square with sides of 0.2, shifted by x to tell selections apart. x must not exceed 0.8, or
// clamping at the page edge would narrow it.
RegionSelection usable(std::int64_t page = 0, double x = 0.1) {
  return RegionSelection::rectangle(page, {x, 0.1}, {x + 0.2, 0.3}, std::nullopt, true, false);
}
// The width is 0.0001, below the minimum of 0.0005, so the store must drop it.
RegionSelection unusable() {
  return RegionSelection::rectangle(0, {0.1, 0.1}, {0.1001, 0.5}, std::nullopt, true, false);
}

// The observer captures this, so an instance must stay where it was built: in a copy, the callback
// would still count in the first object.
struct Watched {
  SelectionStore store;
  int notifications = 0;
  Watched() {
    store.addObserver([this] { ++notifications; });
  }
};

// Selections are compared with their ids, so another region at the same place does not pass.
void expectState(const SelectionStore& store,
                 const std::vector<RegionSelection>& selections,
                 std::int64_t undo,
                 std::int64_t redo) {
  EXPECT_EQ(store.selections(), selections);
  EXPECT_EQ(store.undoDepth(), undo);
  EXPECT_EQ(store.redoDepth(), redo);
}

TEST(SelectionStoreTest, AddUndoRedoSequence) {
  SelectionStore store;
  RegionSelection a = usable(0, 0.1), b = usable(1, 0.4), c = usable(2, 0.6);
  store.add({a});
  store.add({b});
  expectState(store, {a, b}, 2, 0);
  store.undo();
  expectState(store, {a}, 1, 1);
  store.redo();
  expectState(store, {a, b}, 2, 0);
  store.undo();
  store.add({c});  // a new edit forgets the undone state
  expectState(store, {a, c}, 2, 0);
  // b is forgotten, so redo finds nothing and leaves both depths as they are.
  store.redo();
  expectState(store, {a, c}, 2, 0);
  store.undo();
  store.undo();
  expectState(store, {}, 0, 2);
  store.undo();  // nothing left
  expectState(store, {}, 0, 2);
  store.redo();
  store.redo();
  expectState(store, {a, c}, 2, 0);
}

TEST(SelectionStoreTest, NoOpEditsChangeNothing) {
  Watched w;
  RegionSelection a = usable();
  w.store.add({a});
  w.store.undo();
  ASSERT_EQ(w.store.redoDepth(), 1);
  w.store.redo();
  // One undone entry is left on the redo side. If an edit without effect cleared it, the redo
  // depth would drop from 1 to 0.
  w.store.undo();
  int before = w.notifications;
  w.store.add({unusable()});
  w.store.add({});
  w.store.remove(UUID::random());
  w.store.setIncluded(false, a.id);  // not in the list right now
  w.store.toggleIncluded(UUID::random());
  w.store.clear();  // already empty
  expectState(w.store, {}, 0, 1);
  EXPECT_EQ(w.notifications, before);

  w.store.redo();
  before = w.notifications;
  w.store.setIncluded(true, a.id);  // already included
  expectState(w.store, {a}, 1, 0);
  EXPECT_EQ(w.notifications, before);
}

TEST(SelectionStoreTest, AddKeepsOnlyUsableInOneEntry) {
  SelectionStore store;
  RegionSelection a = usable();
  // Unusable selections are filtered out first, and the whole call makes one undo entry, not one
  // for each selection.
  store.add({unusable(), a, unusable()});
  expectState(store, {a}, 1, 0);
}

TEST(SelectionStoreTest, RemoveTakesEveryCopyOfAnId) {
  SelectionStore store;
  RegionSelection a = usable(0, 0.1), b = usable(1, 0.4);
  RegionSelection twin = usable(2, 0.6);
  // Rectangles get their own ids, so a shared id has to be set by hand.
  twin.id = a.id;
  store.add({a, b, twin});
  store.remove(a.id);
  expectState(store, {b}, 2, 0);
  store.undo();
  expectState(store, {a, b, twin}, 1, 1);
}

TEST(SelectionStoreTest, IncludeExcludeAndQueries) {
  SelectionStore store;
  RegionSelection a = usable(3, 0.1), b = usable(1, 0.4), c = usable(3, 0.6);
  store.add({a, b, c});
  store.toggleIncluded(b.id);
  EXPECT_FALSE(store.selections()[1].included);
  EXPECT_EQ(store.undoDepth(), 2);
  EXPECT_EQ(store.activeSelections(), (std::vector<RegionSelection>{a, c}));
  // a and c are both on page 3, which is listed once. With b included again the pages come sorted,
  // not in list order.
  EXPECT_EQ(store.includedPages(), (std::vector<std::int64_t>{3}));
  store.setIncluded(true, b.id);
  EXPECT_EQ(store.includedPages(), (std::vector<std::int64_t>{1, 3}));
  store.undo();
  store.undo();
  EXPECT_TRUE(store.selections()[1].included);  // snapshots are independent copies
  EXPECT_EQ(store.undoDepth(), 1);
}

TEST(SelectionStoreTest, ClearIsUndoableAndResetIsNot) {
  SelectionStore store;
  RegionSelection a = usable(), b = usable(1, 0.5);
  store.add({a});
  store.add({b});
  store.clear();
  // clear is the third edit after two adds, so it has an undo entry of its own.
  expectState(store, {}, 3, 0);
  store.undo();
  expectState(store, {a, b}, 2, 1);
  store.reset();
  expectState(store, {}, 0, 0);
  store.undo();
  store.redo();
  expectState(store, {}, 0, 0);
}

TEST(SelectionStoreTest, ObserversHearEachPublishedChangeBeforeItHappens) {
  SelectionStore store;
  std::vector<std::size_t> seenSizes;
  // The callback holds seenSizes by reference, and the token is what removeObserver needs to end
  // the calls. An observer that wants the finished state has to read it after the edit returns.
  auto token = store.addObserver([&] { seenSizes.push_back(store.selections().size()); });
  store.add({usable()});
  // selections, undoDepth, redoDepth: the first call still sees the old list.
  EXPECT_EQ(seenSizes, (std::vector<std::size_t>{0, 1, 1}));
  store.removeObserver(token);
  store.add({usable(1, 0.5)});
  EXPECT_EQ(seenSizes.size(), 3u);
}

}  // namespace
}  // namespace velkano
