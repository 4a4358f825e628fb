// SPS on a small kernel: task 9 hosts it, task 1 hosts recorders standing
// for the MMI (27), ACC (13) and SAP (8), which also send the test's
// messages. The access supervisor's services are the test's own
// (sps_acc_fake.cpp).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/spvss/sps.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace sps_testing {

struct AccCall {
  std::string what;
  uint8_t pid, a, b;
};
struct AccFake {
  std::mutex mu;
  std::vector<AccCall> calls;
  std::map<uint16_t, uint8_t> status;  // access status by file code
};
AccFake& Acc();

using Got = handset_testing::RecordedMessage;

using Recorder = handset_testing::MessageRecorder;

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpsTask = 9;

using Side = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_ACC, PID_SAP>;

inline RtkFsmControl g_sps_fsm;
inline const RtkProcessRecord kSpsRecord{&g_sps_fsm, nullptr, s_sps_Idle, kRtkStateMachine, PID_SPS};
inline const RtkTaskDescriptor kSpsDesc{&kSpsRecord, kSpsTask, kSpsTask, 1};

inline void* SpsTask(void*) {
  sps1_0InitProcess();
  RtkTaskLoop(&kSpsDesc);
  return nullptr;
}

class SpsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    {
      std::lock_guard<std::mutex> lock(Acc().mu);
      Acc().calls.clear();
      Acc().status.clear();
    }
    rap_RestoreTables();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpsTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpsTstSide");
    tasks_[kSpsTask] = {"SpsTstSps", 60, 65536, SpsTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPS] = {&kSpsDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    ASSERT_TRUE(WaitState(s_sps_Idle));
  }
  void TearDown() override {
    if (started_) RtkStop();
  }

  // A message of `size` bytes with the parameter bytes from offset 8.
  static void SendBytes(uint8_t from, RtkMessageId id, std::vector<uint8_t> params, uint16_t size = 0) {
    if (size == 0) size = static_cast<uint16_t>(8 + params.size());
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8);
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), std::min<size_t>(params.size(), size - 8u));
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPS), id, m);
  }
  // A block of `size` bytes with `bytes` placed at their offsets.
  static void SendAt(uint8_t from, RtkMessageId id, uint16_t size, std::map<size_t, std::vector<uint8_t>> at) {
    std::vector<uint8_t> params(size - 8u, 0);
    for (const auto& [offset, bytes] : at) {
      for (size_t i = 0; i < bytes.size() && offset + i - 8 < params.size(); ++i) params[offset + i - 8] = bytes[i];
    }
    SendBytes(from, id, params, size);
  }
  static std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_SPS, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits until SPS has handled every message sent so far: a string check
  // (served in every state) makes the round trip. What came meanwhile,
  // without the checks' answers.
  std::vector<Got> Settle() {
    ++settles_;
    SendBytes(PID_MMI, APPI_SS_CHECK_GSM_STRING_REQ, {}, 176);
    std::vector<Got> out;
    for (Got& g : Recorder::Get().WaitFor(APPI_SS_CHECK_GSM_STRING_CNF, settles_)) {
      if (g.op != APPI_SS_CHECK_GSM_STRING_CNF) out.push_back(std::move(g));
    }
    return out;
  }
  static std::vector<Got> Only(const std::vector<Got>& all, RtkMessageId op) {
    std::vector<Got> out;
    for (const Got& g : all)
      if (g.op == op) out.push_back(g);
    return out;
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  size_t settles_ = 0;
  RtkTaskDefinition tasks_[kSpsTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

}  // namespace sps_testing
