// Lists, fifos, the blocking queue, tables, buffers, string lists and the
// semaphore wrappers.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/cblocking_queue.h"
#include "libmerrow/foundation/cbuffer.h"
#include "libmerrow/foundation/cfifo.h"
#include "libmerrow/foundation/clist.h"
#include "libmerrow/foundation/clist_of_string.h"
#include "libmerrow/foundation/ctable.h"
#include "libmerrow/foundation/sync.h"

namespace {

int items[8];
void* Item(int i) { return &items[i]; }

// A list of Item(0) .. Item(n-1).
void Fill(CList& list, int n) {
  for (int i = 0; i < n; ++i) list.Insert(Item(i), -1);
}

std::vector<void*> Contents(CList& list) {
  std::vector<void*> out;
  for (int i = 0; i < list.GetListLength(); ++i) out.push_back(list.GetElementAtPosition(i));
  return out;
}

TEST(CListTest, InsertReturnsThePositionReached) {
  struct Case {
    int length;
    int position;
    int expected;
    std::vector<int> order;  // contents afterwards, 7 being the new item
  } cases[] = {
      {0, 5, 0, {7}},         {3, -1, 3, {0, 1, 2, 7}}, {3, 0, 0, {7, 0, 1, 2}},
      {3, 2, 2, {0, 1, 7, 2}}, {3, 3, 3, {0, 1, 2, 7}},  {3, 9, 3, {0, 1, 2, 7}},
  };
  for (const auto& c : cases) {
    CList list;
    Fill(list, c.length);
    EXPECT_EQ(list.Insert(Item(7), c.position), c.expected) << c.length << "@" << c.position;
    std::vector<void*> want;
    for (int i : c.order) want.push_back(Item(i));
    EXPECT_EQ(Contents(list), want) << c.length << "@" << c.position;
  }
}

TEST(CListTest, DeleteByPositionAndByItem) {
  CList list;
  Fill(list, 3);
  EXPECT_EQ(list.Delete(7), nullptr);
  EXPECT_EQ(list.Delete(3), nullptr);
  EXPECT_EQ(list.Delete(-1), Item(2));
  EXPECT_EQ(list.Delete(Item(0)), 0);
  EXPECT_EQ(list.Delete(Item(0)), -1);
  EXPECT_EQ(list.GetListLength(), 1);
  EXPECT_EQ(list.Delete(0), Item(1));
  EXPECT_EQ(list.GetListLength(), 0);
  EXPECT_EQ(list.Delete(0), nullptr);
  EXPECT_EQ(list.BeginIteration(), nullptr);
  list.EndIteration();
}

TEST(CListTest, DeleteCurrentDuringIterationVisitsEachItemOnce) {
  CList list;
  Fill(list, 5);
  std::vector<void*> seen;
  for (void* item = list.BeginIteration(); item != nullptr; item = list.NextIteration()) {
    seen.push_back(item);
    EXPECT_EQ(list.DeleteCurrent(), item);
  }
  list.EndIteration();
  EXPECT_EQ(seen, (std::vector<void*>{Item(0), Item(1), Item(2), Item(3), Item(4)}));
  EXPECT_EQ(list.GetListLength(), 0);
  EXPECT_EQ(list.GetPosition(Item(0)), -1);
}

TEST(CListTest, GetPositionAndElementAtPosition) {
  CList list;
  Fill(list, 3);
  EXPECT_EQ(list.GetPosition(Item(2)), 2);
  EXPECT_EQ(list.GetPosition(Item(5)), -1);
  EXPECT_EQ(list.GetElementAtPosition(-1), Item(2));
  EXPECT_EQ(list.GetElementAtPosition(3), nullptr);
}

class Keyed : public CListElement {
 public:
  explicit Keyed(int key) : key_(key) {}
  int Match(void* key, unsigned long) override { return *static_cast<int*>(key) == key_ ? 0 : 1; }
  using CListElement::Match;

 private:
  int key_;
};

TEST(CListTest, LookupsFindByKey) {
  Keyed a(1), b(2), c(1);
  CList list;
  list.Insert(&a, -1);
  list.Insert(&b, -1);
  list.Insert(&c, -1);
  int one = 1, two = 2, three = 3;
  EXPECT_EQ(list.Lookup(&two, sizeof two), &b);
  EXPECT_EQ(list.Lookup(&three, sizeof three), nullptr);
  EXPECT_EQ(list.FirstLookup(&one, sizeof one), &a);
  EXPECT_EQ(list.NextLookup(&one, sizeof one), &c);
  EXPECT_EQ(list.NextLookup(&one, sizeof one), nullptr);
  EXPECT_EQ(a.Match(static_cast<CListElement*>(&b), 0), 1);
}

// An iteration holds the lock: another thread's insert, begun while the
// iteration is open, returns only after its end.
TEST(CMutexListTest, IterationHoldsTheLock) {
  CMutexList list;
  Fill(list, 2);
  ASSERT_EQ(list.BeginIteration(), Item(0));
  std::atomic<bool> iterating{true};
  std::atomic<bool> inserted_while_iterating{false};
  std::latch begun(1);
  std::thread other([&] {
    begun.count_down();
    list.Insert(Item(5), -1);
    inserted_while_iterating = iterating.load();
  });
  begun.wait();
  EXPECT_EQ(list.NextIteration(), Item(1));
  EXPECT_EQ(list.NextIteration(), nullptr);
  iterating = false;
  list.EndIteration();
  other.join();
  EXPECT_FALSE(inserted_while_iterating.load());
  EXPECT_EQ(list.GetListLength(), 3);
  EXPECT_EQ(list.GetElementAtPosition(-1), Item(5));
  // A found lookup leaves the lock held until the caller ends it.
  Keyed k(4);
  list.Insert(&k, 0);
  int four = 4;
  EXPECT_EQ(list.FirstLookup(&four, sizeof four), &k);
  list.EndIteration();
  EXPECT_EQ(list.Delete(&k), 0);
}

TEST(CFifoTest, FixedFifoRefusesWhenFull) {
  CFifo fifo(2, 0);
  EXPECT_EQ(fifo.AddTail(Item(0)), 0);
  EXPECT_EQ(fifo.GetFullness(), 1);  // head and tail are one slot
  EXPECT_EQ(fifo.AddTail(Item(1)), 1);
  EXPECT_EQ(fifo.AddTail(Item(2)), -1);
  EXPECT_EQ(fifo.GetHead(), Item(0));
  EXPECT_EQ(fifo.RemoveHead(), Item(0));
  EXPECT_EQ(fifo.AddTail(Item(2)), 0);  // wraps
  EXPECT_EQ(fifo.GetFullness(), 2);
  EXPECT_EQ(fifo.GetAt(0), Item(2));
  EXPECT_EQ(fifo.GetAt(2), nullptr);
  EXPECT_EQ(fifo.RemoveHead(), Item(1));
  EXPECT_EQ(fifo.RemoveHead(), Item(2));
  EXPECT_EQ(fifo.RemoveHead(), nullptr);
  EXPECT_EQ(fifo.GetFullness(), 0);
}

TEST(CFifoTest, GrowableFifoGrowsByItsStepAndKeepsOrder) {
  CMutexFifo fifo(2, 1);
  fifo.AddTail(Item(0));
  fifo.AddTail(Item(1));
  fifo.RemoveHead();
  fifo.AddTail(Item(2));  // wrapped: head at slot 1, tail at slot 0
  EXPECT_GE(fifo.AddTail(Item(3)), 0);
  EXPECT_EQ(fifo.GetSize(), 4);
  EXPECT_EQ(fifo.GetFullness(), 3);
  EXPECT_EQ(fifo.RemoveHead(), Item(1));
  EXPECT_EQ(fifo.RemoveHead(), Item(2));
  EXPECT_EQ(fifo.RemoveHead(), Item(3));
  CFifo none(0, 1);
  EXPECT_EQ(none.AddTail(Item(0)), -1);
}

// Unblock wakes only those waiting now, so it is repeated until each
// waiter has come back; a running queue gives a waiter null only then.
TEST(CBlockingQueueTest, GetEntryWaitsForAnEntryOrUnblock) {
  CBlockingQueue queue;
  EXPECT_EQ(queue.GetEntry(0), nullptr);
  void* got = nullptr;
  std::atomic<int> woken_empty{0};
  std::thread reader([&] {
    while ((got = queue.GetEntry(1)) == nullptr) ++woken_empty;
  });
  while (woken_empty.load() == 0) {
    queue.Unblock();
    std::this_thread::yield();
  }
  EXPECT_EQ(queue.AddEntry(Item(3)), 0);
  reader.join();
  EXPECT_EQ(got, Item(3));

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (queue.GetEntry(1) == nullptr) ++released;
    });
  }
  while (released.load() < 2) {
    queue.Unblock();
    std::this_thread::yield();
  }
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 2);
  // Still running after Unblock.
  queue.AddEntry(Item(4));
  EXPECT_EQ(queue.GetEntry(0), Item(4));
}

// Each entry goes to exactly one of several waiting readers.
TEST(CBlockingQueueTest, EveryEntryIsTakenOnce) {
  CBlockingQueue queue(64);
  constexpr int kReaders = 3, kEntries = 300;
  std::atomic<int> taken{0};
  std::vector<int> counts(kEntries);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (;;) {
        void* e = queue.GetEntry(1);
        if (e == nullptr) return;
        ++counts[static_cast<size_t>(static_cast<int*>(e) - &counts[0])];
        ++taken;
      }
    });
  }
  for (int i = 0; i < kEntries; ++i) {
    while (queue.AddEntry(&counts[static_cast<size_t>(i)]) != 0) usleep(100);
  }
  while (taken.load() < kEntries) usleep(1000);
  // Unblock wakes those waiting now; a reader between two calls waits after.
  std::atomic<int> done{0};
  for (auto& r : readers) {
    std::thread joiner([&] {
      r.join();
      ++done;
    });
    while (done.load() == 0) {
      queue.Unblock();
      usleep(1000);
    }
    joiner.join();
    done = 0;
  }
  for (int c : counts) EXPECT_EQ(c, 1);
}

TEST(CBlockingQueueTest, FixedCapacityQueueRefusesWhenFull) {
  CBlockingQueue queue(1);
  EXPECT_EQ(queue.AddEntry(Item(0)), 0);
  EXPECT_EQ(queue.AddEntry(Item(1)), -1);
}

TEST(CTableTest, SlotsAreReusedAfterClearing) {
  CTable table(3);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.AddEntry(Item(0)), 0);
  EXPECT_EQ(table.AddEntry(Item(1)), 1);
  EXPECT_EQ(table.AddEntry(Item(2)), 2);
  EXPECT_TRUE(table.IsFull());
  EXPECT_EQ(table.AddEntry(Item(3)), -1);
  table.ClearEntry(1);
  EXPECT_FALSE(table.IsFull());
  EXPECT_EQ(table.AddEntry(Item(4)), 1);
  table.ClearEntry(Item(0));
  table.ClearEntry(Item(7));  // absent: nothing
  EXPECT_EQ(table.GetIndex(Item(4)), 1);
  EXPECT_EQ(table.GetAt(0), nullptr);
  EXPECT_EQ(table.GetAt(5), nullptr);
  CTable none(0);
  EXPECT_EQ(none.AddEntry(Item(0)), -1);
}

TEST(CBufferTest, CopyAppendSwap) {
  CBuffer a;
  a.Copy("abc", 3);
  a.Append("de", 2);
  ASSERT_EQ(a.GetLength(), 5);
  EXPECT_EQ(std::memcmp(a.GetBuf(), "abcde", 5), 0);
  CBuffer b(a);
  a.Copy(nullptr, 4);
  EXPECT_EQ(a.GetLength(), 0);
  EXPECT_EQ(a.GetBuf(), nullptr);
  a.Swap(b);
  EXPECT_EQ(a.GetLength(), 5);
  EXPECT_EQ(b.GetLength(), 0);
  b = a;
  EXPECT_EQ(std::memcmp(b.GetBuf(), "abcde", 5), 0);
  b.Append("x", 0);
  EXPECT_EQ(b.GetLength(), 5);
}

TEST(CListOfStringTest, ParseDropsEmptyRuns) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> parts;
  } cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",x y;z", ", ;", {"x", "y", "z"}},
      {"", ",", {}},
      {"whole", "", {"whole"}},
  };
  for (const auto& c : cases) {
    CListOfString list(c.text, c.delimiters);
    std::vector<std::string> got;
    CString s;
    while (list.RemoveHead(s) == 0) got.emplace_back(s.GetBuffer());
    EXPECT_EQ(got, c.parts) << c.text;
  }
  CListOfString list;
  CString head("h"), tail("t");
  list.AddTail(tail);
  EXPECT_EQ(list.AddHead(head), 0);
  CString out;
  EXPECT_EQ(list.RemoveTail(out), 0);
  EXPECT_TRUE(out == "t");
  EXPECT_EQ(list.GetLength(), 1);
}

TEST(SyncTest, EventStaysSetUntilReset) {
  CSyncEvent event;
  event.Set();
  event.Wait();
  event.Wait();  // still set
  event.Reset();
  // A reset event holds the waiter until the next Set.
  std::atomic<bool> set{false};
  std::atomic<bool> through_before_set{false};
  std::latch begun(1);
  std::thread waiter([&] {
    begun.count_down();
    event.Wait();
    through_before_set = !set.load();
  });
  begun.wait();
  set = true;
  event.Set();
  waiter.join();
  EXPECT_FALSE(through_before_set.load());
  event.Reset();
  event.Reset();  // nothing to take: no wait
  CSyncLock lock;
  lock.Lock();
  lock.Unlock();
}

}  // namespace
