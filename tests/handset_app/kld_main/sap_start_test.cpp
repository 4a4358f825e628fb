// SAP in the program's tables: the card is reset as soon as HSMC reports
// the interface active, and SAP is ready once the card (here a card that
// answers every command with 90 00) or the emulator took over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/kld_main/process_table.h"
#include "handset_app/kld_main/system_start.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/devices/sim_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;

class SapStartTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    DefenceRecorder::Clear();
    ASSERT_TRUE(plat::board::RunControlCommand("sim card atr=3B00").ok);
    gv_ui_print_flag = 1;
    gv_trace_print_mask = ~0ull;
    testing::internal::CaptureStdout();
    hw_SetStartFlags();
    dpw_OpenPowerControl();
    RtkInitWithTables(KldKernelTables());
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    hsmc_Stop();
    RtkStopTimer(ACC_CARD_IN_DELAY_TIMER);  // ACC's settling after the card-in, if it still runs
    // The supervisors that the card-in starts wait on the board clock: it
    // runs on while the kernel stops.
    std::atomic<bool> stopped{false};
    std::thread clock([&stopped] {
      while (!stopped) {
        plat::board::Clock::Advance(plat::board::kMillis);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    RtkStop();
    stopped = true;
    clock.join();
    gv_ui_print_flag = 0;
    gv_trace_print_mask = 0;
    HwFixture::TearDown();
  }
  DefenceRecorder defences_;
};

TEST_F(SapStartTest, TheCardIsResetOnceTheInterfaceIsActiveAndSapGetsReady) {
  hsmc_SendInitReq();
  // Board time moves a millisecond at a time and gives the processes real
  // time to run, so that a loaded host does not see the card's answers
  // time out.
  bool answered = false;
  for (int i = 0; i < 5000 && !answered; ++i) {
    plat::board::Clock::Advance(plat::board::kMillis);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answered = hsmc_Phase() == 3;
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(plat::devices::SimState().resets, 1);
  const RtkTransition* state = nullptr;
  for (int i = 0; i < 5000 && state != s_sap_Ready; ++i) {
    plat::board::Clock::Advance(plat::board::kMillis);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Rtk05_9GetActiveProcessState(PID_SAP, &state);
  }
  EXPECT_EQ(state, s_sap_Ready);
  // ACC's settling after the card-in runs out and is served.
  for (int i = 0; i < 300; ++i) {
    plat::board::Clock::Advance(plat::board::kMillis);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(plat::devices::SimState().supply, 2);
}

}  // namespace
