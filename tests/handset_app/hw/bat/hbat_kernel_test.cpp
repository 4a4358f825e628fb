// HBAT in a kernel of its own: task 11 hosts it, task 3 a recorder in the
// place of ENV. The start's messages and a level report go through the
// kernel's sends, and the first samples through its timers on the board
// clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handset_app/hw/bat/hbat.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Env = handset_testing::RecordingTask<kRtkProcessTask[PID_ENV], PID_ENV>;

RtkFsmControl g_fsm{};
const RtkProcessRecord kHbatRecord[] = {{&g_fsm, nullptr, s_hbat_InitState, kRtkStateMachine, PID_HBAT}};
const RtkTaskDescriptor kHbatTask = {kHbatRecord, kRtkProcessTask[PID_HBAT], kRtkProcessTask[PID_HBAT], 1};

void* HbatTask(void*) {
  hbat_CreateProcess();
  RtkTaskLoop(&kHbatTask);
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
    tasks_[kRtkProcessTask[PID_ENV]] = Env::Definition("EnvTask", 74);
    tasks_[kRtkProcessTask[PID_HBAT]] = {"HbatTask", 53, 65536, HbatTask, 0xFF, 0xFF};
    Env::Place(processes_);
    processes_[PID_HBAT] = {&kHbatTask, 0};
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(tasks_, processes_).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  // Waits (real time, bounded) for a message to ENV with this id.
  bool WaitFor(RtkMessageId id, std::vector<uint8_t>* params, size_t skip = 0) {
    bool found = false;
    handset_testing::MessageRecorder::Get().WaitUntil([&](const auto& env) {
      size_t seen = 0;
      for (const auto& m : env) {
        if (m.op == id && seen++ == skip) {
          *params = m.params();
          return found = true;
        }
      }
      return false;
    });
    return found;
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
