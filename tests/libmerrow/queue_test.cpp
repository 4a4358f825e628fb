// The call-manager queues and the OS layer under them.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

// Runs the message queues over real socket files under a temporary root, then checks the string,
// delay, print, thread and semaphore helpers of the OS layer. The transfer tests make the queues,
// send, and read the same queue back, comparing the returned length as well as the bytes. Queues
// and trace switch are shared by the whole process, so the fixture starts with the trace off and
// closes the queues afterwards. The trace and print tests capture standard output and search the
// text.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { mMSG_TraceOff(); }
  // Runs before root_ is destroyed, since members go only after TearDown.
  void TearDown() override { mMSG_QueClose(eMSG_QueMax); }

  static bool IsSocket(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so the entry itself must be the socket; a missing
    // path gives false too.
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }

  merrow_test::TempRoot root_;
};

TEST_F(QueueTest, MakeQueCreatesSixSocketsReplacingStaleFiles) {
  const std::string phone = root_.Host("/phone");
  // A socket cannot be bound to a path that exists, so this plain file has to be removed first.
  // The stream is a temporary, closed at the end of the statement.
  std::ofstream(phone + "/que_03") << "stale";
  ASSERT_EQ(mMSG_MakeQue(), 0);
  for (int q = 0; q < eMSG_QueCount; ++q) {
    char name[16];
    snprintf(name, sizeof name, "/que_%02d", q);
    EXPECT_TRUE(IsSocket(phone + name)) << name;
    EXPECT_GE(mMSG_GetQID(q), 0);
  }
  EXPECT_FALSE(IsSocket(phone + "/que_06"));
  // The files of an earlier run never block the next start.
  mMSG_DeleteQue();
  EXPECT_EQ(mMSG_GetQID(0), -1);
  EXPECT_EQ(mMSG_MakeQue(), 0);
}

TEST_F(QueueTest, QueInitRefusesMoreThanTenQueues) {
  EXPECT_EQ(mMSG_QueInit(11), -1);
  // A refused count must leave nothing half made, neither an id nor a socket file.
  EXPECT_EQ(mMSG_GetQID(0), -1);
  EXPECT_FALSE(IsSocket(root_.Host("/phone/que_00")));
  EXPECT_EQ(mMSG_QueInit(10), 0);
  // Ten queues are numbered from 0, so 9 is the last.
  EXPECT_GE(mMSG_GetQID(9), 0);
  EXPECT_EQ(mMSG_TQueInit(10), -1);
}

// Several senders at once: every message arrives whole, with its type and
// sub type, and each sender's messages in the order it sent them.
TEST_F(QueueTest, ConcurrentSendersLoseNothingAndKeepOrder) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  constexpr int kSenders = 4;
  constexpr int kEach = 400;
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        unsigned char msg[40] = {};
        auto* hdr = reinterpret_cast<mMSG_MsgHdr*>(msg);
        // Type, data and fill byte carry the sender's number and value its count: sender 2's sixth
        // message has type mtSWHOOK + 2, data 2, value 5 and sixteen bytes of 2.
        mMSG_LoadMsgHdr(hdr, mtSWHOOK + static_cast<unsigned>(t), stHEADSETON,
                        static_cast<unsigned>(t), static_cast<unsigned>(i));
        std::memset(msg + 24, t, 16);
        ASSERT_EQ(mMSG_SendToAAL(msg, sizeof msg), static_cast<int>(sizeof msg));
      }
    });
  }
  // The value expected next from each sender. Senders interleave freely, so order is checked per
  // sender, not across them.
  int next[kSenders] = {};
  for (int n = 0; n < kSenders * kEach; ++n) {
    unsigned char buf[eMSG_BufAAL];
    ASSERT_EQ(mMSG_RecvAAL(buf, sizeof buf), 40);
    mMSG_MsgHdr hdr;
    std::memcpy(&hdr, buf, sizeof hdr);
    // Must hold before the number is used as an index into next.
    ASSERT_LT(hdr.data, static_cast<unsigned>(kSenders));
    const int t = static_cast<int>(hdr.data);
    EXPECT_EQ(hdr.type, mtSWHOOK + static_cast<unsigned>(t));
    EXPECT_EQ(hdr.subType, stHEADSETON);
    EXPECT_EQ(hdr.reserved, 0u);
    EXPECT_EQ(hdr.value, static_cast<unsigned>(next[t]++));
    for (int b = 24; b < 40; ++b) ASSERT_EQ(buf[b], t);
  }
  // Joined after the reading, because a sender held up by a full queue could not finish while
  // nobody reads.
  for (auto& s : senders) s.join();
  for (int t = 0; t < kSenders; ++t) EXPECT_EQ(next[t], kEach);
  unsigned char spare[8];
  // All 1600 messages have been read, so a duplicate would show here as a length instead of -1.
  EXPECT_EQ(mMSG_QueRecvNoWait(eMSG_QueAAL, spare, sizeof spare), -1);
}

TEST_F(QueueTest, LongerDatagramIsCutToTheReadersBuffer) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  std::vector<unsigned char> big(600);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i);
  const unsigned char small[24] = {7};
  ASSERT_EQ(mMSG_SendToHCM(big.data(), static_cast<int>(big.size())), 600);
  ASSERT_EQ(mMSG_SendToHCM(small, sizeof small), 24);
  unsigned char buf[eMSG_BufHCM];
  // The result is the number of bytes copied, not the 600 sent. A datagram receive takes one
  // message and drops what does not fit.
  ASSERT_EQ(mMSG_RecvHCM(buf, sizeof buf), eMSG_BufHCM);
  EXPECT_EQ(std::memcmp(buf, big.data(), sizeof buf), 0);
  // The rest of the long one is gone; the next message is whole.
  ASSERT_EQ(mMSG_RecvHCM(buf, sizeof buf), 24);
  EXPECT_EQ(buf[0], 7);
}

TEST_F(QueueTest, NoWaitReceiveOnEmptyQueueReturnsAtOnceAndBlockingOneStillWaits) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  unsigned char buf[eMSG_BufHCM];
  EXPECT_EQ(mMSG_RecvHCMNoWiat(buf, sizeof buf), -1);
  std::atomic<bool> got{false};
  std::thread reader([&] {
    EXPECT_EQ(mMSG_RecvHCM(buf, sizeof buf), 24);
    got = true;
  });
  // Gives the reader time to enter the receive. If got is still false, the no-wait call above did
  // not leave the queue non-blocking.
  usleep(50 * 1000);
  EXPECT_FALSE(got.load());
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtSYSINIT, 0, 0, 0);
  mMSG_SendToHCM(&hdr, sizeof hdr);
  reader.join();
  EXPECT_TRUE(got.load());
}

// The empty handler is needed: by default SIGUSR1 ends the process, and an ignored signal would
// not interrupt the receive.
void NoteSignal(int) {}

TEST_F(QueueTest, ReceiveInterruptedBySignalGoesOnWaiting) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  struct sigaction sa {}, old {};
  sa.sa_handler = NoteSignal;  // no SA_RESTART: the receive sees EINTR
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, &old);
  std::atomic<int> result{0};
  std::atomic<bool> started{false};
  std::thread reader([&] {
    started = true;
    unsigned char buf[eMSG_BufAAL];
    result = mMSG_RecvAAL(buf, sizeof buf);
  });
  while (!started) usleep(1000);
  // started is set just before the receive, so the first signal may come too early; five, 10 ms
  // apart, make it likely that some hit the wait.
  for (int i = 0; i < 5; ++i) {
    usleep(10 * 1000);
    // Aimed at the reader's thread; a signal to the whole process could be taken by another one.
    pthread_kill(reader.native_handle(), SIGUSR1);
  }
  EXPECT_EQ(result.load(), 0);
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtSWHOOK, stSPEAKERON, 0, 0);
  mMSG_SendToAAL(&hdr, sizeof hdr);
  reader.join();
  EXPECT_EQ(result.load(), 24);
  sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(QueueTest, TracePrintsBannerAndDumpAndNothingForFailedReceive) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  mMSG_TraceOn();
  merrow_test::Capture out(STDOUT_FILENO);
  unsigned char msg[20] = {'A', 'B'};
  mMSG_SendToMMI(msg, sizeof msg);
  unsigned char buf[eMSG_BufHCM];
  EXPECT_EQ(mMSG_RecvHCMNoWiat(buf, sizeof buf), -1);  // fails: no trace
  const std::string text = out.Take();
  mMSG_TraceOff();
  const std::string banner = "\r\n --> [MMI] " + std::string(61, '=');
  // rfind from position 0 can match only at the start, so the banner must come first.
  EXPECT_EQ(text.rfind(banner, 0), 0u) << text;
  EXPECT_NE(text.find("\n+00 | 41 42 00 "), std::string::npos) << text;
  // A row shows 16 bytes, so 20 bytes leave 4 for the second. The 12 missing ones are blanks, 12 *
  // 3 = 36 in the hex column and 12 in the text column; zero bytes print as dots.
  const std::string row1 =
      "\n+01 | 00 00 00 00 " + std::string(36, ' ') + "|...." + std::string(12, ' ') + "|";
  EXPECT_NE(text.find(row1), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(72, '-') + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[HCM]"), std::string::npos);
}

TEST_F(QueueTest, TraceOfLocalKeysShowsTheHeaderButNotTheExtensionAndPassword) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  mMSG_TraceOn();
  merrow_test::Capture out(STDOUT_FILENO);
  unsigned char msg[24 + 8] = {};
  mMSG_LoadMsgHdr(reinterpret_cast<mMSG_MsgHdr*>(msg), mtLOCALKEYS, stLOCKEYSWINFO, 0, 0);
  // Four digits, a NUL, two letters and the literal's own closing NUL make the 8 bytes.
  std::memcpy(msg + 24, "2001\0pw", 8);
  mMSG_SendToHCM(msg, sizeof msg);
  unsigned char buf[eMSG_BufHCM];
  EXPECT_EQ(mMSG_RecvHCM(buf, sizeof buf), static_cast<int>(sizeof msg));
  const std::string text = out.Take();
  mMSG_TraceOff();
  // The header words are little-endian in memory: type 0x0f, then sub type 0x3a.
  EXPECT_NE(text.find("\n+00 | 0f 00 00 00 3a 00 00 00 "), std::string::npos) << text;
  EXPECT_EQ(text.find("32 30 30 31"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n+02 | "), std::string::npos) << text;
  EXPECT_NE(text.find("(8 payload bytes not shown)"), std::string::npos) << text;
}

TEST_F(QueueTest, TraceOfMediaKeysShowsTheHeaderOnly) {
  ASSERT_EQ(mMSG_MakeQue(), 0);
  mMSG_TraceOn();
  for (unsigned sub : {stMEDIAENCRYPT, stMEDIADECRYPT}) {
    // A new capture in each pass, so the second sub type cannot pass on the first one's text.
    merrow_test::Capture out(STDOUT_FILENO);
    unsigned char msg[52] = {};
    mMSG_LoadMsgHdr(reinterpret_cast<mMSG_MsgHdr*>(msg), mtH245, sub, 0, 0);
    msg[24] = 2;
    std::memset(msg + 32, 0xC5, 16);
    mMSG_SendToAAL(msg, sizeof msg);
    unsigned char buf[eMSG_BufAAL];
    EXPECT_EQ(mMSG_RecvAAL(buf, sizeof buf), static_cast<int>(sizeof msg));
    const std::string text = out.Take();
    EXPECT_EQ(text.find("c5 c5"), std::string::npos) << text;
    // 52 bytes less the 24 of the header.
    EXPECT_NE(text.find("(28 payload bytes not shown)"), std::string::npos) << text;
  }
  mMSG_TraceOff();
}

TEST_F(QueueTest, LoadMsgHdrFillsTheSixWords) {
  mMSG_MsgHdr hdr;
  // A word left unwritten would read 0xABABABAB instead of passing as zero.
  std::memset(&hdr, 0xAB, sizeof hdr);
  ASSERT_EQ(mMSG_LoadMsgHdr(&hdr, mtH245, stRTPDEST, 0x11, 0x22), 0);
  EXPECT_EQ(hdr.type, 5u);
  EXPECT_EQ(hdr.subType, 6u);
  EXPECT_NE(hdr.sender, 0u);
  EXPECT_EQ(hdr.reserved, 0u);
  EXPECT_EQ(hdr.data, 0x11u);
  EXPECT_EQ(hdr.value, 0x22u);
}

TEST(MerrowOsTest, CaseCompareFoldsLetters) {
  // In the last pair '[' (0x5B) and '{' (0x7B) differ by 0x20, as a letter's two cases do; folding
  // by that bit alone would wrongly call them equal.
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"abd", "ABC", 1}, {"", "", 0},
               {"a[", "A{", -1}};
  for (const auto& c : cases) {
    const int r = mSTR_CaseCmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(MerrowOsTest, DelayOfThreeClockSecondsWaitsThreeBoardSeconds) {
  Clock::SetVirtual(true);
  // The sleeper notes the board time its delay ended at, while the clock
  // moves a millisecond at a time after the first half.
  const plat::board::Nanos start = Clock::Now();
  // Taken before the sleeper starts, so a changed count shows that it has entered its delay.
  // Advancing earlier would not count towards the three seconds.
  const size_t waiting = Clock::Waiters();
  std::atomic<plat::board::Nanos> done_at{-1};
  std::thread sleeper([&] {
    mLIB_Delay(sysClkRateGet() * 3);
    done_at = Clock::Now();
  });
  for (int i = 0; i < 2000 && Clock::Waiters() == waiting; ++i) usleep(1000);  // into its delay
  Clock::Advance(1500 * kMillis);
  for (int i = 0; i < 4000 && done_at.load() < 0; ++i) Clock::Advance(kMillis);
  sleeper.join();
  // Only a lower bound, because the clock may move on between the end of the delay and the
  // sleeper's reading.
  EXPECT_GE(done_at.load(), start + 3000 * kMillis);
  Clock::SetVirtual(false);
}

TEST(MerrowOsTest, PrintTimeStampsTheLineAndCutsTheText) {
  merrow_test::Capture out(STDOUT_FILENO);
  print_time("value %d", 42);
  print_time("%s", std::string(1500, 'z').c_str());
  const std::string text = out.Take();
  // "[TCPD] yyyy.mm.dd hh:mm:ss - value 42\n"
  const std::string shape = "[TCPD] 9999.99.99 99:99:99 - value 42\n";
  ASSERT_GE(text.size(), shape.size());
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '9') {
      EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    } else {
      EXPECT_EQ(text[i], shape[i]) << text;
    }
  }
  // The dash before and the newline after pin both ends, so exactly 1019 of the 1500 letters must
  // remain.
  EXPECT_NE(text.find(" - " + std::string(1019, 'z') + "\n"), std::string::npos);
}

TEST(MerrowOsTest, SpawnedThreadIsDetachedAndItsPriorityRecorded) {
  pthread_attr_t attr;
  ASSERT_EQ(mTSK_Init(&attr, 84, mTSK_FIFO, 0), 0);
  int state = 0;
  pthread_attr_getdetachstate(&attr, &state);
  EXPECT_EQ(state, PTHREAD_CREATE_DETACHED);
  // Static, so the lambda can use it without a capture and it outlives the detached thread. The
  // separate reset covers a repeated run in one process.
  static std::atomic<bool> ran;
  ran = false;
  ASSERT_EQ(mTSK_Spawn(nullptr, &attr, [](void*) -> void* {
              ran = true;
              return nullptr;
            }, nullptr),
            0);
  pthread_attr_destroy(&attr);
  // A detached thread cannot be joined, so its flag is polled for about half a second.
  for (int i = 0; i < 500 && !ran; ++i) usleep(1000);
  EXPECT_TRUE(ran.load());
  bool recorded = false;
  for (const auto& r : plat::os::SchedRequests()) {
    recorded |= r.what == "thread" && r.policy == SCHED_FIFO && r.priority == 84;
  }
  EXPECT_TRUE(recorded);
  EXPECT_EQ(mTSK_Init(&attr, 84, 3, 0), -1);
}

TEST(MerrowOsTest, SemaphoreStartsAtOne) {
  sem_t sem;
  ASSERT_EQ(makeSem(&sem), 0);
  EXPECT_EQ(takeSem(&sem), 0);
  // The count is now 0, where takeSem would block; sem_trywait returns at once.
  EXPECT_NE(sem_trywait(&sem), 0);
  giveSem(&sem);
  EXPECT_EQ(sem_trywait(&sem), 0);
  sem_destroy(&sem);
}

}  // namespace
