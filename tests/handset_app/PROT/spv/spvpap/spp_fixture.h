// SPP on a small kernel: task 9 hosts it, task 1 hosts recorders standing
// for the MMI (27), ENV (3) and ACC (13), which also send the test's
// messages. The access supervisor's services and the link quality are the
// test's own (spp_links_fake.cpp). Defences are recorded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/spvpap/spp.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace spp_testing {

using Got = handset_testing::RecordedMessage;

// What the test's access supervisor was asked, and what it answers.
struct AccCall {
  const char* what;
  uint8_t pid, file, record, operation, answer_wanted;
  std::vector<uint8_t> data;
};
struct AccFake {
  std::mutex mu;
  std::vector<AccCall> calls;
  uint8_t status[75] = {};   // read access status by file index
  uint8_t update[75] = {};   // update access status
  uint8_t cause = 0x21;
  uint32_t spv_flags = 0;
};
AccFake& Acc();
extern std::atomic<int> g_link_quality;

using Recorder = handset_testing::MessageRecorder;

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSppTask = 9;

using Side = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_ENV, PID_ACC, PID_SAP>;

inline RtkFsmControl g_spp_fsm;
inline const RtkProcessRecord kSppRecord{&g_spp_fsm, nullptr, s_spp_Initial, kRtkStateMachine, PID_SPP};
inline const RtkTaskDescriptor kSppDesc{&kSppRecord, kSppTask, kSppTask, 1};

inline void* SppTask(void*) {
  spp_InitProcess();
  RtkTaskLoop(&kSppDesc);
  return nullptr;
}

class SppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    {
      std::lock_guard<std::mutex> lock(Acc().mu);
      Acc().calls.clear();
      std::memset(Acc().status, 0, sizeof Acc().status);
      std::memset(Acc().update, 0, sizeof Acc().update);
      Acc().spv_flags = 0;
    }
    g_link_quality = 0;
    v_spp_BatFieldStatus = 0;
    gv_hw_NormalStart = 1;
    rap_RestoreTables();
    hs_ResetNeighbourServices();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SppTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SppTstSide");
    tasks_[kSppTask] = {"SppTstSpp", 60, 65536, SppTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPP] = {&kSppDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    ASSERT_TRUE(WaitState(s_spp_Initial));
  }
  void TearDown() override {
    if (started_) RtkStop();
    hs_ResetNeighbourServices();
  }

  static void Send(uint8_t from, RtkMessageId id, void* block) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPP), id, block);
  }
  // A message of `size` bytes with the parameter bytes from offset 8.
  static void SendBytes(uint8_t from, RtkMessageId id, std::vector<uint8_t> params, uint16_t size = 0) {
    if (size == 0) size = static_cast<uint16_t>(8 + params.size());
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8);
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), std::min<size_t>(params.size(), size - 8u));
    Send(from, id, m);
  }
  static void SendBattery(uint8_t level, uint8_t charge, uint8_t low, uint8_t spare, uint8_t full, uint8_t key) {
    SendBytes(PID_ENV, MOBI_ENV_BAT_STATUS_IND, {level, charge, low, spare, full, key});
  }
  // A supervisor request whose answer flag (byte 13) asks for an answer.
  static void SendInitStep(RtkMessageId id) {
    SendBytes(PID_ACC, id, {0, 0, 0, 0, 0, 0xFF});
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_SPP, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits until SPP has no message waiting and has handled the last one: a
  // status request makes the round trip.
  std::vector<Got> Settle() {
    size_t before = 0;
    for (const Got& g : Recorder::Get().Now()) before += g.op == APPI_PAP_CONNECTION_STATUS_CNF;
    SendBytes(PID_MMI, APPI_PAP_CONNECTION_STATUS_REQ, {});
    std::vector<Got> out;
    for (Got& g : Recorder::Get().WaitFor(APPI_PAP_CONNECTION_STATUS_CNF, before + 1))
      if (g.op != APPI_PAP_CONNECTION_STATUS_CNF) out.push_back(std::move(g));
    return out;
  }
  void ToIdle() {
    SendInitStep(SPV_PAP_START_INIT_FIELDLEV_REQ);
    ASSERT_TRUE(WaitState(s_spp_Idle));
  }
  static std::vector<Got> Only(const std::vector<Got>& all, RtkMessageId op) {
    std::vector<Got> out;
    for (const Got& g : all)
      if (g.op == op) out.push_back(g);
    return out;
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kSppTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

}  // namespace spp_testing
