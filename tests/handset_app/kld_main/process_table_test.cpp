// The kernel with the handset's own tables and task bodies over the real
// hardware layer and the board's devices.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/din/thread_tables.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/kld_main/process_table.h"
#include "handset_app/kld_main/system_start.h"
#include "handset_app/trace/trace.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/thread_names.h"

namespace {

using handset_testing::DefenceRecorder;

class HandsetTables : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    root_ = plat::fs::Root();
    DefenceRecorder::Clear();
    // The hardware level of the start, as the init table runs it.
    hw_SetStartFlags();
    RtkInitWithTables(KldKernelTables());
    pmu_StartInterruptThread();
    wdt_Open();
  }
  void TearDown() override {
    RtkStop();
    HwFixture::TearDown();
  }
  // Waits (bounded) until the test processes saw `done`.
  template <typename F>
  bool Eventually(F done) {
    for (int i = 0; i < 10000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static bool HasDefence(uint32_t code) { return DefenceRecorder::Reported(code); }
  size_t SectionFiles() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(root_ + "/data/eep", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file()) ++n;
    }
    return n;
  }
  std::string root_;
  DefenceRecorder defences_;
};

TEST_F(HandsetTables, TaskZeroRunsTheStartJobAfterEveryTaskWaits) {
  ASSERT_TRUE(Eventually([] { return WatchdogKicks() >= 1; }));
  EXPECT_TRUE(RtkAllTasksWaiting());
  // The start's sleep vote reached the power driver.
  ASSERT_TRUE(Eventually([] { return !plat::devices::ComctlSleepAllowed(); }));
  // The start request reaches ENV, which starts the flash writer: the
  // section files appear.
  ASSERT_TRUE(Eventually([this] { return SectionFiles() == 37; })) << SectionFiles() << ::testing::PrintToString(DefenceRecorder::Codes());
}

TEST_F(HandsetTables, TaskThreadsAreNamedAndRecorded) {
  ASSERT_TRUE(Eventually([] { return WatchdogKicks() >= 1; }));
  const std::set<std::string> names = handset_testing::ThreadNames();
  ASSERT_FALSE(names.empty());
  for (int t = 1; t <= 21; ++t) {
    if (t == 12 || t == 16) continue;
    EXPECT_TRUE(names.count("RtkTask" + std::to_string(t))) << t;
    EXPECT_NE(ga_RtkThreadId[t].load(), 0) << t;
  }
  EXPECT_TRUE(names.count("Fs10_00FileServ"));  // 15 characters are shown
  EXPECT_NE(ga_RtkThreadId[0].load(), 0);
  EXPECT_EQ(ga_RtkThreadId[12].load(), 0);
}

TEST_F(HandsetTables, ProcessesLiveWhereTheTableSays) {
  ASSERT_TRUE(Eventually([] { return WatchdogKicks() >= 1; }));
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(PID_ENV), 3);
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(PID_FSS), 16);
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(PID_HI2C), 12);
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(48), 21);
  const RtkTransition* s = nullptr;
  EXPECT_EQ(RtkGetInstanceState(PID_MEL, 1, &s), RtkOk);  // two instances of MEL
  EXPECT_EQ(RtkGetInstanceState(PID_MEL, 2, &s), 2);
  EXPECT_EQ(RtkProcessName(41), std::string("FSS"));
  EXPECT_EQ(RtkProcessName(49), std::string("HCAM"));
  EXPECT_EQ(RtkProcessName(50), std::string("SL8003 "));
  EXPECT_EQ(RtkProcessName(100), std::string("MODULE_PCX\t\t"));

  // A request shorter than the file server's request block gets no answer;
  // the server reports it.
  void* m = RtkGetMemory(16);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 27), RtkAddress(0, PID_FSS), 0x5200, m), RtkOk);
  ASSERT_TRUE(Eventually([] { return HasDefence(0x4C0A0200); }));
  // Task 12 has no queue: a message to HI2C is lost and counted.
  m = RtkGetMemory(8);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 27), RtkAddress(0, PID_HI2C), 0x4600, m), RtkOk);
  EXPECT_EQ(RtkLostMessageCount(), 1u);
}

// SIPRX lives in task 5 and forwards what it receives onto queue 0;
// SIPTX's task runs the router.
std::mutex g_forwarded_mu;
std::vector<std::vector<uint8_t>> g_forwarded;

TEST_F(HandsetTables, SiprxForwardsItsMessagesOntoQueueZero) {
  CallMgrOutlet o{};
  o.send = [](int qid, const void* buf, int len) {
    const auto* b = static_cast<const uint8_t*>(buf);
    std::lock_guard<std::mutex> lk(g_forwarded_mu);
    if (qid == kCallMgrQueuePhone) g_forwarded.emplace_back(b, b + len);
    return len;
  };
  CallMgr_SetOutlet(&o);
  ASSERT_TRUE(Eventually([] { return WatchdogKicks() >= 1; }));
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(PID_SIPRX), 5);
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(PID_SIPTX), 4);
  void* m = RtkGetMemory(12);
  static_cast<uint8_t*>(m)[8] = 0x5a;
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPC), RtkAddress(0, PID_SIPRX), 0x2c28, m), RtkOk);
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> lk(g_forwarded_mu);
    return !g_forwarded.empty();
  }));
  CallMgr_SetOutlet(nullptr);
  std::lock_guard<std::mutex> lk(g_forwarded_mu);
  ASSERT_EQ(g_forwarded[0].size(), 12u);
  RtkMessage h;
  std::memcpy(&h, g_forwarded[0].data(), sizeof h);
  EXPECT_EQ(h.length, 12);
  EXPECT_EQ(h.op, 0x2c28);
  EXPECT_EQ(g_forwarded[0][8], 0x5a);
}

// The message the controller's task is about to run, once it is seen.
std::atomic<const void*> g_awaited{nullptr};
std::atomic<bool> g_awaitedSeen{false};
void AwaitingReceive(const RtkReceived* r) {
  RtkIpcTraceReceive(r);
  if (r->kind == kRtkReceivedMessage && r->message == g_awaited.load()) g_awaitedSeen = true;
}

// WNET, whose states are built, takes ACC's new-card notice in its warning
// row; MMSPCI drops what it is sent without a report. The MMS controller
// beside it in task 17 takes a message sent after it: once that one is
// received, MMSPCI's has been run.
TEST_F(HandsetTables, MmsPciDropsWhatItIsSent) {
  ASSERT_TRUE(Eventually([] { return WatchdogKicks() >= 1; }));
  DefenceRecorder::Clear();
  void* m = RtkGetMemory(16);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, PID_WNET), APPI_ACC_NEW_SIM_CARD_IN_IND, m),
            RtkOk);
  m = RtkGetMemory(16);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, PID_MMSPCI), MOBI_FMM_INIT_PARAM_REQ, m),
            RtkOk);
  m = RtkGetMemory(16);
  g_awaitedSeen = false;
  g_awaited = m;
  RtkSetIpcHooks(RtkIpcTraceSend, AwaitingReceive);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, PID_MMS), MOBI_FMM_INIT_PARAM_REQ, m),
            RtkOk);
  ASSERT_TRUE(Eventually([] { return g_awaitedSeen.load(); }));
  RtkSetIpcHooks(RtkIpcTraceSend, RtkIpcTraceReceive);
  g_awaited = nullptr;
  for (const uint32_t code : DefenceRecorder::Codes()) EXPECT_NE((code >> 16) & 0xFF, PID_MMSPCI) << std::hex << code;
}

// The start of every task body traced as its utilities run.
class HandsetTablesTraced : public HandsetTables {
 protected:
  void SetUp() override {
    gv_spv_print_flag = 1;
    gv_trace_print_mask = ~0ull;
    testing::internal::CaptureStdout();
    HandsetTables::SetUp();
  }
  void TearDown() override {
    HandsetTables::TearDown();
    gv_spv_print_flag = 0;
    gv_trace_print_mask = 0;
  }
};

TEST_F(HandsetTablesTraced, TaskNineSetsUpTheWeightIndexAtItsStart) {
  // Task 0 runs once task 9 has passed its start and waits for messages.
  const bool started = Eventually([] { return WatchdogKicks() >= 1; });
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(started);
  EXPECT_NE(out.find("Function UPV called : upv5_11InitAlphabeticalIndex"), std::string::npos)
      << out;
}

}  // namespace
