/*
 * These tests run the kit's queue of fixed-size elements on a test heap. A queue is made with an
 * id, an element size and a limit, filled by append or push-front, and read back through a
 * snapshot that leaves it unchanged. The cases cover a full bounded queue, growth while the
 * contents are wrapped, holding and resuming, and the lookup by id with its drain callback. Each
 * test frees its queues itself, and one then measures the heap to see that the memory came back.
 */
#include "handset_app/browser/core/util/queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

class BrowserQueue : public KitHeapTest<> {
 protected:
  // Copies the elements out front to back without removing them. The callback returns 1 for each
  // element to keep the iteration going, and the vector travels through the user pointer because a
  // plain function pointer cannot capture it.
  static std::vector<int> Contents(HZN32MID q) {
    std::vector<int> out;
    QueueIterate(
        q,
        [](const void* e, void* user) {
          static_cast<std::vector<int>*>(user)->push_back(*static_cast<const int*>(e));
          return 1;
        },
        &out);
    return out;
  }
};

TEST_F(BrowserQueue, BoundedOverwriteAndGrowth) {
  HZN32MID q = QueueCreate(1, sizeof(int), 3, nullptr, nullptr, nullptr, 0);
  // With a limit of 3, appending 4 drops the oldest element, so 1, 2, 3 becomes 2, 3, 4 and the
  // queue still counts as full.
  for (int i = 1; i <= 4; ++i) QueueAppend(q, &i);
  EXPECT_EQ(Contents(q), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(QueueIsFull(q), 1);
  // A limit of 0 means no limit: all 25 elements stay, in order.
  HZN32MID u = QueueCreate(2, sizeof(int), 0, nullptr, nullptr, nullptr, 0);
  std::vector<int> expected;
  for (int i = 0; i < 25; ++i) {
    QueueAppend(u, &i);
    expected.push_back(i);
  }
  EXPECT_EQ(Contents(u), expected);
  HZN32MID b = QueueCreate(3, sizeof(int), 15, nullptr, nullptr, nullptr, 0);
  // Twenty appends into 15 places drop 0 to 4, which leaves 5 at the front.
  for (int i = 0; i < 20; ++i) QueueAppend(b, &i);
  EXPECT_EQ(QueueCount(b), 15);
  EXPECT_EQ(Contents(b).front(), 5);
  QueueFree(q);
  QueueFree(b);
  QueueFree(u);
}

TEST_F(BrowserQueue, WrappedGrowthKeepsOrderAndEmptyingFrees) {
  HZN32MID q = QueueCreate(1, sizeof(int), 0, nullptr, nullptr, nullptr, 0);
  for (int i = 0; i < 10; ++i) QueueAppend(q, &i);
  int out = 0;
  // Removes 0 to 3, so 4 is the oldest element left and there is room at the start of the storage
  // for the appends that follow.
  for (int i = 0; i < 4; ++i) QueueGet(q, &out, 1);
  for (int i = 10; i < 14; ++i) QueueAppend(q, &i);  // wraps
  int pushed = 99;
  QueuePushFront(q, &pushed);
  for (int i = 14; i < 20; ++i) QueueAppend(q, &i);  // grows while wrapped
  // 99 was pushed in front of 4, and 4 to 19 follow in the order of their appends, 17 elements in
  // all.
  std::vector<int> expected{99};
  for (int i = 4; i < 20; ++i) expected.push_back(i);
  EXPECT_EQ(Contents(q), expected);
  EXPECT_EQ(QueueTakeLast(q, &out, 1), 1);
  EXPECT_EQ(out, 19);
  // The element that compares greatest is expected in front, the reverse of what qsort gives for
  // the same comparison.
  QueueSort(q, [](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); });
  EXPECT_EQ(Contents(q).front(), 99);
  // While the queue is held a plain get returns 0 and takes nothing; the forced get still removes
  // an element.
  QueueHold(q);
  EXPECT_EQ(QueueGet(q, &out, 1), 0);
  EXPECT_EQ(QueueGetForced(q, &out, 1), 1);
  QueueResume(q);
  while (QueueGet(q, &out, 1) == 1) {
  }
  EXPECT_EQ(QueueIsEmpty(q), 1);
  int one = 1;
  // An emptied queue must accept elements again.
  QueueAppend(q, &one);
  EXPECT_EQ(Contents(q), (std::vector<int>{1}));
  QueueFree(q);
  HZN32CompactHeap(kHZN32CompactAll);
  EXPECT_EQ(HZN32FreeBytes(), 256u * 1024 - kHZN32MasterBytes - 4 - 12);
}

TEST_F(BrowserQueue, RegistryAndDrain) {
  // Static because the drain callback has no captures; cleared because it outlives a single run of
  // the test.
  static std::vector<int> drained;
  drained.clear();
  auto drain = [](uint32_t, void* e) { drained.push_back(*static_cast<int*>(e)); };
  HZN32MID a = QueueCreate(7, sizeof(int), 0, nullptr, drain, nullptr, 1);
  // Creating a queue under an id in use returns the existing one, so a single QueueFree below ends
  // both handles.
  HZN32MID again = QueueCreate(7, sizeof(int), 0, nullptr, drain, nullptr, 1);
  EXPECT_EQ(a, again);
  EXPECT_EQ(QueueFindById(7), a);
  for (int i = 0; i < 3; ++i) QueueAppend(a, &i);
  // A reset hands each remaining element to the drain callback, oldest first.
  QueueReset(a);
  EXPECT_EQ(drained, (std::vector<int>{0, 1, 2}));
  QueueFree(a);
  EXPECT_EQ(QueueFindById(7), kNoMID);
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace
