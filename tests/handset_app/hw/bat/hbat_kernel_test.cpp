// HBAT in a kernel of its own: task 11 hosts it, task 3 a recorder in the
// place of ENV. The start's messages and a level report go through the
// kernel's sends, and the first samples through its timers on the board
// clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/hw/bat/hbat.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<std::vector<uint8_t>> g_env;  // id (2 bytes) and parameters

int OnEnv(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  std::vector<uint8_t> rec(reinterpret_cast<const uint8_t*>(&m->op), reinterpret_cast<const uint8_t*>(&m->op) + 2);
  rec.insert(rec.end(), RtkParams(m), RtkParams(m) + (m->length - sizeof(RtkMessage)));
  std::lock_guard<std::mutex> lk(g_mu);
  g_env.push_back(rec);
  g_cv.notify_all();
  return 0;
}

RtkFsmControl g_fsm{};
const RtkProcessRecord kHbatRecord[] = {{&g_fsm, nullptr, s_hbat_InitState, kRtkStateMachine, PID_HBAT}};
const RtkProcessRecord kEnvRecord[] = {{nullptr, OnEnv, nullptr, kRtkFunctionProcess, PID_ENV}};
const RtkTaskDescriptor kHbatTask = {kHbatRecord, kRtkProcessTask[PID_HBAT], kRtkProcessTask[PID_HBAT], 1};
const RtkTaskDescriptor kEnvTask = {kEnvRecord, kRtkProcessTask[PID_ENV], kRtkProcessTask[PID_ENV], 1};

void* HbatTask(void*) {
  hbat_CreateProcess();
  RtkTaskLoop(&kHbatTask);
  return nullptr;
}
void* EnvTask(void*) {
  RtkTaskLoop(&kEnvTask);
  return nullptr;
}

class HbatKernel : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    dpw_OpenPowerControl();
    for (auto& t : tasks_) t = {"Idle", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"Task0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kRtkProcessTask[PID_ENV]] = {"EnvTask", 74, 65536, EnvTask, 0xFF, 0xFF};
    tasks_[kRtkProcessTask[PID_HBAT]] = {"HbatTask", 53, 65536, HbatTask, 0xFF, 0xFF};
    processes_[PID_ENV] = {&kEnvTask, 0};
    processes_[PID_HBAT] = {&kHbatTask, 0};
    g_env.clear();
    RtkInitWithTables(handset_testing::KernelTables(tasks_, processes_).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  // Waits (real time, bounded) for a message to ENV with this id.
  bool WaitFor(RtkMessageId id, std::vector<uint8_t>* params, size_t skip = 0) {
    std::unique_lock<std::mutex> lk(g_mu);
    return g_cv.wait_for(lk, std::chrono::seconds(10), [&] {
      size_t seen = 0;
      for (const auto& rec : g_env) {
        RtkMessageId got;
        std::memcpy(&got, rec.data(), 2);
        if (got == id && seen++ == skip) {
          params->assign(rec.begin() + 2, rec.end());
          return true;
        }
      }
      return false;
    });
  }
  static void Send(RtkMessageId id, std::vector<uint8_t> params) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HBAT), id, m);
  }

  RtkTaskDefinition tasks_[kRtkProcessTask[PID_HBAT] + 1];
  RtkProcessIndex processes_[PID_HBAT + 1]{};
};

TEST_F(HbatKernel, StartAndFirstLevelThroughTheKernel) {
  plat::devices::SetAdcValue(3, 600);  // 4200 mV on the board's calibration
  Send(MOBI_HBAT_INIT_REQ, {0});
  std::vector<uint8_t> cnf;
  ASSERT_TRUE(WaitFor(MOBI_HBAT_INIT_CNF, &cnf));
  EXPECT_EQ(cnf, (std::vector<uint8_t>{0, 0, 0}));
  Send(MOBI_HBAT_START_DISCHARGE_REQ, {});
  std::vector<uint8_t> report;
  RunAdvancing([&] { ASSERT_TRUE(WaitFor(MOBI_HBAT_CHARGE_LEVEL_IND, &report)); });
  EXPECT_EQ(report, (std::vector<uint8_t>{15, 0, 0, 0}));
}

}  // namespace
