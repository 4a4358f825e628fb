/*
 * Exercises a System V style message queue through the plat_msg calls: lookup by key, order,
 * selection by type, limits, bad arguments and blocking. The fixture makes one queue under a
 * temporary root folder, and the tests reach it through id_, mostly with helpers that do not wait.
 * Blocking is tested by starting a thread that calls with flags 0 while the test thread sends,
 * receives, interrupts or removes. Results are checked so that they hold whether or not the thread
 * had begun to wait. A test that replaces the queue must store the new id in id_, because the
 * helpers and TearDown use it.
 */
#include "platform/ipc/ipc.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

// The message layout of the calls: a long type first, then the payload. Sizes passed to send and
// receive count the payload only, so they use kWord and not sizeof(Msg).
struct Msg {
  long type;
  uint64_t word;
};
constexpr size_t kWord = sizeof(uint64_t);

// A queue under its own root folder, removed afterwards.
class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // Kept so that a test which switches to another root folder can switch back.
    dir_ = root_.path();
    id_ = plat_msgget(0x7001, IPC_CREAT);
    ASSERT_GT(id_, 0);
  }
  void TearDown() override { plat_msgctl(id_, IPC_RMID, nullptr); }
  // By default a full queue gives -1 at once instead of hanging the test. Pass flags 0 to wait for
  // a place.
  int Send(long type, uint64_t word, int flags = IPC_NOWAIT) {
    Msg m{type, word};
    return plat_msgsnd(id_, &m, kWord, flags);
  }
  // Type 0 takes the message at the head, a positive type the first of that type, and a negative
  // one the lowest type up to its absolute value.
  uint64_t Receive(long type = 0) {
    Msg m{};
    EXPECT_EQ(plat_msgrcv(id_, &m, kWord, type, IPC_NOWAIT), static_cast<ssize_t>(kWord));
    return m.word;
  }
  size_t Count() {
    struct msqid_ds ds {};
    EXPECT_EQ(plat_msgctl(id_, IPC_STAT, &ds), 0);
    return ds.msg_qnum;
  }
  handset_testing::TempRoot root_{"test_ipc", false};
  std::string dir_;
  int id_ = -1;
};

TEST_F(IpcTest, KeysNameOneQueuePerRootFolder) {
  EXPECT_EQ(plat_msgget(0x7001, IPC_CREAT), id_);
  EXPECT_EQ(plat_msgget(0x7001, 0), id_);
  EXPECT_EQ(plat_msgget(0x7001, IPC_CREAT | IPC_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(plat_msgget(0x7002, 0), -1);
  EXPECT_EQ(errno, ENOENT);

  // Another root folder has its own queue under the same key, empty.
  ASSERT_EQ(Send(0xFEE1, 1), 0);
  handset_testing::TempRoot other("test_ipc", false);
  ASSERT_TRUE(other.ok()) << other.error();
  const int id2 = plat_msgget(0x7001, IPC_CREAT);
  EXPECT_NE(id2, id_);
  Msg m{};
  EXPECT_EQ(plat_msgrcv(id2, &m, kWord, 0, IPC_NOWAIT), -1);
  EXPECT_EQ(errno, ENOMSG);
  // Removed by hand, as TearDown removes only id_.
  plat_msgctl(id2, IPC_RMID, nullptr);
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_, &err)) << err;
}

TEST_F(IpcTest, PriorityFlagGoesAheadOfWaitingMessages) {
  ASSERT_EQ(Send(0xFEE1, 1), 0);
  ASSERT_EQ(Send(0xFEE1, 2), 0);
  ASSERT_EQ(Send(0xFEE1, 3, IPC_NOWAIT | kPlatMsgPriority), 0);
  ASSERT_EQ(Send(0xFEE1, 4, IPC_NOWAIT | kPlatMsgPriority), 0);
  EXPECT_EQ(Count(), 4u);
  // Each priority message goes to the very front, even ahead of earlier priority ones: 1, 2, then
  // 3 1 2, then 4 3 1 2.
  EXPECT_EQ(Receive(), 4u);
  EXPECT_EQ(Receive(), 3u);
  EXPECT_EQ(Receive(), 1u);
  EXPECT_EQ(Receive(), 2u);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(IpcTest, ReceiveByType) {
  ASSERT_EQ(Send(5, 50), 0);
  ASSERT_EQ(Send(3, 30), 0);
  ASSERT_EQ(Send(9, 90), 0);
  EXPECT_EQ(Receive(9), 90u);
  // Types 5 and 3 are left and both qualify. 5 was sent first, so getting 30 shows that the lower
  // type wins over arrival order.
  EXPECT_EQ(Receive(-5), 30u);  // lowest type up to 5
  EXPECT_EQ(Receive(0), 50u);
}

TEST_F(IpcTest, FullQueueRefusesWithoutWaiting) {
  for (int i = 0; i < kPlatMsgCapacity; ++i) ASSERT_EQ(Send(1, i), 0);
  EXPECT_EQ(Send(1, 999), -1);
  EXPECT_EQ(errno, EAGAIN);
  // Priority changes the place in the queue, not its limit.
  EXPECT_EQ(Send(1, 999, IPC_NOWAIT | kPlatMsgPriority), -1);
  // The oldest word is 0, so neither refused send displaced anything, and one receive makes room
  // for one send.
  EXPECT_EQ(Receive(), 0u);
  EXPECT_EQ(Send(1, 999), 0);
}

TEST_F(IpcTest, BadArguments) {
  Msg m{0, 0};
  EXPECT_EQ(plat_msgsnd(id_, &m, kWord, IPC_NOWAIT), -1);  // type 0
  EXPECT_EQ(errno, EINVAL);
  m.type = 1;
  EXPECT_EQ(plat_msgsnd(id_, &m, kPlatMsgMaxSize + 1, IPC_NOWAIT), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(plat_msgsnd(id_ + 1000, &m, kWord, IPC_NOWAIT), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(Send(1, 7), 0);
  char small[sizeof(long) + 4];
  // The refused receive leaves the message queued, so the next call can take it, cut to 4 bytes by
  // MSG_NOERROR.
  EXPECT_EQ(plat_msgrcv(id_, small, 4, 0, IPC_NOWAIT), -1);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(plat_msgrcv(id_, small, 4, 0, IPC_NOWAIT | MSG_NOERROR), 4);
}

TEST_F(IpcTest, BlockedReceiverWakesOnMessageInterruptAndRemoval) {
  Msg got{};
  std::thread reader([&] { EXPECT_EQ(plat_msgrcv(id_, &got, kWord, 0, 0), 8); });
  ASSERT_EQ(Send(2, 42), 0);
  reader.join();
  EXPECT_EQ(got.word, 42u);

  std::atomic<int> err{0};
  std::thread interrupted([&] {
    Msg m{};
    if (plat_msgrcv(id_, &m, kWord, 0, 0) < 0) err = errno;
  });
  // Repeat the interrupt until the reader has seen one (it may not wait yet).
  while (err == 0) {
    plat_msginterrupt(id_);
    std::this_thread::yield();
  }
  interrupted.join();
  EXPECT_EQ(err, EINTR);

  err = 0;
  std::thread removed([&] {
    Msg m{};
    if (plat_msgrcv(id_, &m, kWord, 0, 0) < 0) err = errno;
  });
  ASSERT_EQ(plat_msgctl(id_, IPC_RMID, nullptr), 0);
  removed.join();
  // EIDRM if the thread was already waiting at the removal, EINVAL if it called only afterwards.
  EXPECT_TRUE(err.load() == EIDRM || err.load() == EINVAL);
  EXPECT_EQ(plat_msgsnd(id_, &got, kWord, IPC_NOWAIT), -1);
  EXPECT_EQ(errno, EINVAL);
  // A new queue under the key starts empty.
  const int again = plat_msgget(0x7001, IPC_CREAT);
  EXPECT_NE(again, id_);
  // Count and TearDown must work on the new queue, since the old id is dead.
  id_ = again;
  EXPECT_EQ(Count(), 0u);
}

TEST_F(IpcTest, BlockedReceiverTakesOnlyWhatItWaitsFor) {
  struct Case {
    long wait_type;
    long first, second;  // sent in this order; `second` is the one taken
  };
  // A wait for 5 must pass over type 3, and a wait for -4 must pass over 7 and take 2.
  const Case cases[] = {{5, 3, 5}, {-4, 7, 2}};
  for (const Case& c : cases) {
    Msg got{};
    std::thread reader([&] { EXPECT_EQ(plat_msgrcv(id_, &got, kWord, c.wait_type, 0), 8); });
    ASSERT_EQ(Send(c.first, 1), 0);
    ASSERT_EQ(Send(c.second, 2), 0);
    reader.join();
    EXPECT_EQ(got.type, c.second);
    EXPECT_EQ(got.word, 2u);
    EXPECT_EQ(Count(), 1u);
    // Takes the message left behind, so the next case starts with an empty queue.
    EXPECT_EQ(Receive(c.first), 1u);
  }
}

TEST_F(IpcTest, BlockedReceiverWithTooSmallABufferLeavesTheMessage) {
  std::atomic<int> err{0};
  std::thread reader([&] {
    char small[sizeof(long) + 4];
    if (plat_msgrcv(id_, small, 4, 0, 0) < 0) err = errno;
  });
  ASSERT_EQ(Send(1, 9), 0);
  reader.join();
  EXPECT_EQ(err, E2BIG);
  // The failed receive did not consume the message.
  EXPECT_EQ(Receive(), 9u);
}

TEST_F(IpcTest, BlockedSenderWakesOnAFreePlaceAndOnInterrupt) {
  for (int i = 0; i < kPlatMsgCapacity; ++i) ASSERT_EQ(Send(1, i), 0);
  std::thread writer([&] { EXPECT_EQ(Send(1, 1000, 0), 0); });
  EXPECT_EQ(Receive(), 0u);
  writer.join();
  EXPECT_EQ(Count(), static_cast<size_t>(kPlatMsgCapacity));

  std::atomic<int> err{0};
  std::thread interrupted([&] {
    if (Send(1, 1001, 0) < 0) err = errno;
  });
  // Repeat the interrupt until the writer has seen one (it may not wait yet).
  while (err == 0) {
    plat_msginterrupt(id_);
    std::this_thread::yield();
  }
  interrupted.join();
  EXPECT_EQ(err, EINTR);
  EXPECT_EQ(Count(), static_cast<size_t>(kPlatMsgCapacity));
}

// Writers and readers that all block in turn: every message arrives once.
TEST_F(IpcTest, ManyBlockedWritersAndReadersLoseNothing) {
  // Writers send types 1, 2 and 3. One reader takes the 2000 of type 3, the other two share the
  // 4000 of types 1 and 2, so each reader's fixed count is met exactly.
  constexpr int kThreads = 3, kEach = 2000;
  std::atomic<uint64_t> sum{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kEach; ++i) EXPECT_EQ(Send(1 + t, static_cast<uint64_t>(i), 0), 0);
    });
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        Msg m{};
        // A reader of type 3 alone, two of the lowest type up to 2.
        const long type = t == 0 ? 3 : -2;
        ASSERT_EQ(plat_msgrcv(id_, &m, kWord, type, 0), 8);
        sum += m.word;
      }
    });
  }
  for (auto& th : threads) th.join();
  // 3 * 2000 * 2001 / 2 = 6003000. A lost or doubled message would change the sum.
  EXPECT_EQ(sum.load(), static_cast<uint64_t>(kThreads) * kEach * (kEach + 1) / 2);
  EXPECT_EQ(Count(), 0u);
}

}  // namespace
