// SPG's NSAPI table on a small kernel: the initialisation step, the
// allocation of NSAPIs with the limit of two, the QoS check and messages
// its initial state drops. The application and session management are
// names only (the kernel refuses sends to them), so the test plays the
// session management's answers itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/spvgcall/spg.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpgTask = 9;

using Side = handset_testing::RecordingTask<kSideTask, PID_ACC>;
using Recorder = handset_testing::MessageRecorder;

RtkFsmControl g_spg_fsm;
const RtkProcessRecord kSpgRecord{&g_spg_fsm, nullptr, s_spg_Init, kRtkStateMachine, PID_SPG};
const RtkTaskDescriptor kSpgDesc{&kSpgRecord, kSpgTask, kSpgTask, 1};

void* SpgTask(void*) {
  spg0_01InitInstance();
  RtkTaskLoop(&kSpgDesc);
  return nullptr;
}

class SpgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpgTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpgTstSide");
    tasks_[kSpgTask] = {"SpgTstSpg", 60, 65536, SpgTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPG] = {&kSpgDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    ASSERT_TRUE(WaitState(s_spg_Init));
  }
  void TearDown() override {
    if (started_) RtkStop();
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_SPG, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // A message of `size` bytes from ACC with bytes set at their offsets.
  static void Send(RtkMessageId id, uint16_t size, std::vector<std::pair<size_t, uint8_t>> set = {}) {
    auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
    std::memset(m + 8, 0, size - 8);
    for (auto [at, v] : set) m[at] = v;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, PID_SPG), id, m);
  }
  static void Activate(std::vector<std::pair<size_t, uint8_t>> qos = {}) {
    Send(APPI_GCALL_PDP_ACTIVATE_REQ, kSpgActivateReqSize, qos);
  }
  static void SmActivated(uint8_t nsapi) { Send(CAPI_SM_PDP_ACT_CNF, kSpgActivateCnfSize, {{292, nsapi}}); }
  static size_t Got(RtkMessageId op) {
    size_t n = 0;
    for (const auto& m : Recorder::Get().Now()) n += m.op == op;
    return n;
  }
  // A round trip through SPG's queue (in the idle state): the disconnect
  // indication is answered.
  static void Settle() {
    const size_t before = Got(SPV_GCALL_DISCONNECT_RSP);
    Send(SPV_GCALL_DISCONNECT_IND, 12);
    for (int i = 0; i < 10000 && Got(SPV_GCALL_DISCONNECT_RSP) == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(Got(SPV_GCALL_DISCONNECT_RSP), before);
  }
  void Init() {
    Send(SPV_GCALL_START_INIT_PDP_REQ, 16, {{13, 0xFF}});
    ASSERT_TRUE(WaitState(s_spg_Idle));
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kSpgTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(SpgTest, OnlyTheInitialisationRequestLeavesTheInitialState) {
  Activate();
  Send(SPV_GCALL_DISCONNECT_IND, 12);
  Init();  // handled after both: they were dropped
  EXPECT_EQ(spg_AllocatedCount(), 0);
  EXPECT_EQ(Got(SPV_GCALL_DISCONNECT_RSP), 0u);
  const auto acc =
      Recorder::Get().WaitUntil([](const auto& got) { return !got.empty(); }, std::chrono::milliseconds(1000));
  ASSERT_FALSE(acc.empty());
  EXPECT_EQ(acc[0].op, APPI_ACC_START_INIT_PROFILE_CNF);
  for (uint8_t n = 5; n <= 15; ++n) {
    const SpgNsapi* e = spg_Nsapi(n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, kSpgFree);
    EXPECT_EQ(e->pid, kSpgNone);
    EXPECT_EQ(e->instance, kSpgNone);
  }
  EXPECT_EQ(spg_Nsapi(4), nullptr);
  EXPECT_EQ(spg_Nsapi(16), nullptr);
}

TEST_F(SpgTest, AThirdActivationIsRefusedWhileTwoNsapisAreAllocated) {
  Init();
  Activate();
  ASSERT_TRUE(WaitState(s_spg_WaitActCnf));
  EXPECT_EQ(spg_Nsapi(5)->state, kSpgAllocated);
  EXPECT_EQ(spg_Nsapi(5)->pid, PID_ACC);
  SmActivated(5);
  ASSERT_TRUE(WaitState(s_spg_Idle));
  EXPECT_EQ(spg_Nsapi(5)->state, kSpgActivated);
  Activate();
  ASSERT_TRUE(WaitState(s_spg_WaitActCnf));
  SmActivated(6);
  ASSERT_TRUE(WaitState(s_spg_Idle));
  Activate();
  Settle();
  EXPECT_TRUE(WaitState(s_spg_Idle));
  EXPECT_EQ(spg_AllocatedCount(), 2);
  EXPECT_EQ(spg_Nsapi(7)->state, kSpgFree);
  // A release frees both.
  Send(CAPI_SM_REL_IND, 12);
  Settle();
  EXPECT_EQ(spg_AllocatedCount(), 0);
  EXPECT_EQ(spg_Nsapi(5)->state, kSpgFree);
}

TEST_F(SpgTest, ARequestedQosWorseThanTheMinimumFreesTheNsapi) {
  Init();
  // Field 1 (delay class) 3 against a minimum of 2.
  Activate({{8, 3}, {16, 2}});
  Settle();
  EXPECT_TRUE(WaitState(s_spg_Idle));
  EXPECT_EQ(spg_AllocatedCount(), 0);
}

TEST(SpgQos, TheFieldsAreComparedWhereBothAreSet) {
  struct Case {
    std::vector<uint8_t> requested, minimum, qos;
    bool ok;
  } const cases[] = {
      {{9, 9, 1, 9, 31}, {0, 0, 0, 0, 0}, {9, 9, 1, 9, 31}, true},  // a minimum of zeros accepts all
      {{2, 2, 5, 2, 9}, {2, 2, 5, 2, 9}, {2, 2, 5, 2, 9}, true},
      {{2, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, false},   // field 1 above the minimum
      {{0, 3, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 3, 0, 0, 0}, true},    // neither field set in both
      {{0, 0, 4, 0, 0}, {0, 0, 5, 0, 0}, {0, 0, 4, 0, 0}, false},   // field 3 below the minimum
      {{0, 0, 0, 0, 31}, {0, 0, 0, 0, 9}, {0, 0, 0, 0, 31}, false}, // 31 is refused...
      {{0, 0, 0, 0, 31}, {0, 0, 0, 0, 31}, {0, 0, 0, 0, 31}, true}, // ...unless it is the minimum
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = c.requested, m = c.minimum, q = c.qos;
    r.resize(8), m.resize(8), q.resize(8);
    EXPECT_EQ(spg_QosAcceptable(r.data(), m.data(), q.data()), c.ok);
  }
}

}  // namespace
