// The SIM side's start in the program's tables: SAP reports the virtual
// card, or the emulated one without a card, and the access supervisor runs
// its start-up on the answers of SAP, the security process and the other
// supervisors to "END OF SPV INITIALISATION".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/PROT/spv/stk/stk.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/kld_main/system_start.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/devices/sim_device.h"
#include "platform/devices/sim_card_files.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/handset_app/hw/sim/sim_side.h"

namespace {

class AccBootTest : public hw_testing::HwFixture {
 protected:
  void TearDown() override {
    if (running_) StopKernel();
    wdt_Close();
    HwFixture::TearDown();
  }
  // The supervisors wait on the board clock: it runs on while the kernel
  // stops.
  void StopKernel() {
    running_ = false;
    hsmc_Stop();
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
  }
  void Boot() {
    // Each boot starts a fresh program: ACC's and SAP's module data as at load.
    acc::ResetState();
    sap_ResetFileTable();
    hw_SetStartFlags();
    dpw_OpenPowerControl();
    // As the start does: the MMI's and the cycle process's kicks find the
    // watchdog open.
    wdt_Open();
    // As the start does: ACC's links to the modules above it.
    for (unsigned i = 0; i < kKldInitStepCount; ++i) {
      if (std::string(kKldInitTable[i].name) == "SIM side links") kKldInitTable[i].run();
    }
    RtkInitWithTables(KldKernelTables());
    running_ = true;
  }
  void RunBoot(bool with_card, const std::string& card_text = "");
  // The user types the PIN until ACC is ready; the trace so far.
  bool TypePinUntilReady(bool with_card, std::string* out);
  bool running_ = false;
  static bool RunUntil(const RtkTransition* state, int steps = 20000) {
    const RtkTransition* now = nullptr;
    for (int i = 0; i < steps; ++i) {
      // Board time no faster than real time: a loaded host still serves
      // every step before its timers run out.
      plat::board::Clock::Advance(plat::board::kMillis);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (RtkGetInstanceState(PID_ACC, 0, &now) == RtkOk && now == state) return true;
    }
    for (int i = 0; a_acc_StateList[i] != nullptr; ++i) {
      if (a_acc_StateList[i] == now) std::printf("ACC rests in state %d\n", i);
    }
    return false;
  }
};

// One boot per test: each runs a fresh board and kernel, as a power-on does,
// in a process of its own (the environment process starts the SIM side and
// ACC once per program).
void AccBootTest::RunBoot(bool with_card, const std::string& card_text) {
  if (with_card) {
    auto files = std::make_shared<plat::devices::SimCardFiles>();
    std::string err;
    const std::string text = card_text.empty() ? sim_testing::CardText(HANDSET_SOURCE_DIR) : card_text;
    ASSERT_TRUE(plat::devices::SimCardFiles::Parse(text, files.get(), &err)) << err;
    plat::devices::SimCardScript card;
    card.atr = {0x3B, 0x00};
    card.files = files;
    ASSERT_TRUE(plat::devices::SimInsertCard(card));
  } else {
    ASSERT_TRUE(plat::devices::SimRemoveCard());
  }
  Boot();
  std::string out;
  ASSERT_TRUE(TypePinUntilReady(with_card, &out)) << out;
  EXPECT_NE(out.find("END OF SPV INITIALISATION"), std::string::npos);
  EXPECT_EQ(acc3_0ActivationStatus(36) & 0xFF, 2) << "EF ECC known present from SAP's answer";
}

bool AccBootTest::TypePinUntilReady(bool with_card, std::string* out) {
  gv_ui_print_flag = 1;
  gv_trace_print_mask = ~0ull;
  testing::internal::CaptureStdout();
  // CHV1 is enabled on both: 1234 on the virtual card, the emulator's fixed
  // 7158 without a card. The user types it.
  const bool asked = RunUntil(s_acc_WaitChv1Verification);
  // The user types the PIN, and types it again while the handset still
  // asks for it (a card exchange the driver lost leaves the request open).
  bool ready = false;
  for (int attempt = 0; asked && !ready && attempt < 3; ++attempt) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 32));
    memset(RtkParams(m), 0, 32);
    RtkParams(m)[4] = 1;
    memcpy(RtkParams(m) + 5, with_card ? "1234" : "7158", 4);
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPE), APPI_SEC_PIN_VERIFY_REQ, m);
    ready = RunUntil(s_acc_Ready, attempt < 2 ? 6000 : 20000);
  }
  *out = testing::internal::GetCapturedStdout();
  gv_ui_print_flag = 0;
  gv_trace_print_mask = 0;
  if (asked && ready) return true;
  // On a failure, the trace's last lines tell where the start-up stood.
  std::string log = asked ? "ACC never got ready\n" : "ACC never asked for the PIN\n";
  for (const auto& l : LogLines("RTK")) log += l + "\n";
  *out = log + (out->size() > 6000 ? out->substr(out->size() - 6000) : *out);
  return false;
}

TEST_F(AccBootTest, VirtualCardRunsTheStartUpToItsEnd) { RunBoot(true); }

TEST_F(AccBootTest, EmulatedCardRunsTheStartUpToItsEnd) { RunBoot(false); }

// The toolkit card (phase 3) gets the toolkit's terminal profile; the SET UP
// MENU it announces then is fetched, kept until the toolkit's profile
// initialisation and handed to the MMI, whose toolkit module keeps the menu
// and answers: the card gets the terminal response and STK is idle again.
TEST_F(AccBootTest, AToolkitCardGetsTheProfileAndItsMenuReachesTheMmi) {
  std::ifstream in(std::string(HANDSET_SOURCE_DIR) + "/data/sim/toolkit_card.txt");
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty());
  RunBoot(true, text.str());
  auto files = plat::devices::SimCardFileSystem();
  ASSERT_TRUE(files);
  // The toolkit's fetch of the menu may still be on its way when ACC is
  // ready: the board clock runs until the card has the menu's answer.
  auto responses = [&] {
    std::lock_guard<std::mutex> lk(plat::devices::SimFilesMutex());
    return files->Responses();
  };
  const RtkTransition* stk = nullptr;
  for (int i = 0; i < 6000; ++i) {
    if (!responses().empty() && RtkGetInstanceState(PID_STK, 0, &stk) == RtkOk && stk == s_stk_Idle) break;
    plat::board::Clock::Advance(plat::board::kMillis);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(stk, s_stk_Idle);
  const auto answers = responses();
  ASSERT_EQ(answers.size(), 1u);
  // Command details of SET UP MENU (type 0x25), then result 0x00.
  const std::vector<uint8_t>& r = answers[0];
  ASSERT_GE(r.size(), 12u);
  EXPECT_EQ(r[0], 0x81);
  EXPECT_EQ(r[3], 0x25);
  EXPECT_EQ(r[r.size() - 1], 0x00);
  std::lock_guard<std::mutex> lk(plat::devices::SimFilesMutex());
  ASSERT_EQ(files->Profiles().size(), 1u);
  EXPECT_EQ(files->Profiles()[0], std::vector<uint8_t>(kStkDefaultProfile, kStkDefaultProfile + 16));
  EXPECT_EQ(files->ProactivePending(), 0u);
}

// The board's card taken out and put back after the start (boardctl's
// "sim remove" and "sim insert"): the presence interrupt reaches SAP through
// the driver and HSMC, ACC rests without the SIM and starts again with it.
TEST_F(AccBootTest, CardTakenOutAndPutBackAfterTheStart) {
  RunBoot(true);
  if (HasFatalFailure()) return;
  gv_ui_print_flag = 1;
  gv_trace_print_mask = ~0ull;
  ASSERT_TRUE(plat::board::RunControlCommand("sim remove").ok);
  const bool out_seen = RunUntil(s_acc_NoService, 6000);
  gv_ui_print_flag = 0;
  gv_trace_print_mask = 0;
  ASSERT_TRUE(out_seen);
  EXPECT_EQ(acc3_20GetSimConfig(), 0xFC);
  EXPECT_EQ(acc3_0ActivationStatus(48) & 0xFF, 1) << "no SIM file while the card is out";
  // The memory manager serves EF ECC from its copy meanwhile.
  EXPECT_EQ(acc3_0ActivationStatus(36), 0x8002);
  uint8_t route = 0;
  EXPECT_EQ(acc3_1TestSimAccessFile(36, &route), 2);
  EXPECT_EQ(route, PID_SMM);
  EXPECT_EQ(g_sap_RealCardInUse.load(), 0);

  ASSERT_TRUE(plat::board::RunControlCommand("sim insert").ok);
  std::string out;
  ASSERT_TRUE(TypePinUntilReady(true, &out)) << out;
  EXPECT_NE(out.find("END OF SPV INITIALISATION"), std::string::npos);
  EXPECT_EQ(g_sap_RealCardInUse.load(), 1);
  EXPECT_EQ(acc3_0ActivationStatus(36) & 0xFF, 2);
}

// The virtual card inserted after a start without a card: the emulated
// card goes out, and the start runs again on the card.
TEST_F(AccBootTest, CardInsertedAfterAStartWithoutACard) {
  RunBoot(false);
  if (HasFatalFailure()) return;
  ASSERT_EQ(g_sap_RealCardInUse.load(), 0);
  auto files = std::make_shared<plat::devices::SimCardFiles>();
  std::string err;
  ASSERT_TRUE(plat::devices::SimCardFiles::Parse(sim_testing::CardText(HANDSET_SOURCE_DIR), files.get(), &err)) << err;
  plat::devices::SimCardScript card;
  card.atr = {0x3B, 0x00};
  card.files = files;
  ASSERT_TRUE(plat::devices::SimInsertCard(card));
  ASSERT_TRUE(RunUntil(s_acc_NoService, 6000));
  std::string out;
  ASSERT_TRUE(TypePinUntilReady(true, &out)) << out;
  EXPECT_EQ(g_sap_RealCardInUse.load(), 1);
  EXPECT_EQ(files->Attempts(1), 3);
}

// A SIM reset while SPN was never asked for a mode (registration state 0,
// as ACC rests after a start that ended before the profile step, a blocked
// PUK1 for one): the reset's registration request has no deregistration
// answer to wait for, and the start runs again against the least-form SPN.
TEST_F(AccBootTest, SimResetFromTheIdleRegistrationState) {
  RunBoot(true);
  if (HasFatalFailure()) return;
  ASSERT_EQ(acc::S().registration, 1);  // the profile step asked for mode 1
  acc::S().registration = 0;            // ACC is idle in its task meanwhile
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 4));
  memset(RtkParams(m), 0, 4);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_STK), RtkAddress(0, PID_ACC), APPI_ACC_RESET_REQ, m);
  std::string out;
  ASSERT_TRUE(TypePinUntilReady(true, &out)) << out;
  EXPECT_NE(out.find("END OF SPV INITIALISATION"), std::string::npos);
  EXPECT_EQ(acc::S().registration, 1);
}

}  // namespace
