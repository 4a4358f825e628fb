// MAT on a small kernel with the board's timer on the virtual clock: task 11
// hosts it, task 7 records for the MMI, ENV and the SMS supervisor and
// answers the flash manager's block reads from the RAM image. Requests come
// as MAT_DO_ACTION_REQ from the MMI's address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/PROT/spv/spvsec/spe_simlock.h"
#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/run_tool.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

// The debug section as the flash manager reads it from flash (it is not in
// the RAM image).
uint8_t g_debug_section[180];

// The flash manager's answer to a block read: the block from the RAM image,
// the debug section from the test's copy.
int AnswerFmm(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != MOBI_FMM_READ_BLOCKNAME_REQ) return 0;
  const auto* q = reinterpret_cast<const eep::FmmBlockReq*>(r->message);
  auto* a = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
  std::memset(RtkParams(&a->header), 0, sizeof(eep::FmmBlockCnf) - sizeof(RtkMessage));
  a->id = q->id;
  if (q->id == 0x0E00) {
    std::memcpy(a->bytes, g_debug_section, sizeof g_debug_section);
  } else if (const uint8_t* b = hfd2_30ReadBlockNameInRamImage(q->id)) {
    std::memcpy(a->bytes, b, 8);
  }
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_FMM), q->header.tx, MOBI_FMM_READ_BLOCKNAME_CNF, &a->header);
  return 0;
}

constexpr uint8_t kSideTask = 7;
using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMI>, handset_testing::Recorded<PID_ENV>,
                                       handset_testing::Recorded<PID_FMM, AnswerFmm>, handset_testing::Recorded<PID_SPM>>;

RtkFsmControl g_mat_fsm;
const RtkProcessRecord kMatRecord{&g_mat_fsm, nullptr, s_mat_Idle, kRtkStateMachine, PID_MAT};
const RtkTaskDescriptor kMatDesc{&kMatRecord, kMatTask, kMatTask, 1};

void* MatTask(void*) {
  mat_Init();
  RtkTaskLoop(&kMatDesc);
  return nullptr;
}

// The seven lines of a screen message.
std::vector<std::string> Lines(const Got& g) {
  std::vector<std::string> out;
  const uint16_t length = g.half(8);
  size_t at = 10;
  while (at < 10u + length && out.size() < 7) {
    const std::string line = g.text(at);
    out.push_back(line);
    at += line.size() + 1;
  }
  return out;
}
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::vector<std::string> Trimmed(const Got& g) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(g)) out.push_back(Trim(l));
  return out;
}

const uint8_t kIdentity[8] = {0x29, 0x80, 0x10, 0x42, 0x11, 0x22, 0x33, 0x44};

class MatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<handset_testing::TempRoot>("mat-test");
    ASSERT_TRUE(root_->ok()) << root_->error();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    Recorder::Get().Clear();
    g_mat_fsm = RtkFsmControl{};
    for (auto& t : tasks_) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[kSideTask] = Side::Definition("MatTstSide");
    tasks_[kMatTask] = {"MatTstMat", 60, 65536, MatTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_MAT] = {&kMatDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Timers());
    started_ = true;
    acc::S().sim_config = 0;
    hfd_SaveBlockAndWait(eep::block::HEE_SETTINGS_IMSI, kIdentity);
    sec1_SetLockFlags(0xFFFFFFFF, 0);
    for (uint16_t b = 0x0805; b <= 0x0809; ++b) {
      uint8_t zero[132] = {};
      hfd_SaveBlockAndWait(b, zero);
    }
    ASSERT_TRUE(WaitState(s_mat_Idle));
  }
  void TearDown() override {
    if (started_) RtkStop();
    RtkCloseTimerDevice();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    root_.reset();
  }

  static void Request(uint16_t action, const std::string& parameters = "") {
    auto* m = static_cast<MatDoActionReq*>(RtkGetMemory(sizeof(MatDoActionReq)));
    std::memset(RtkParams(&m->header), 0, sizeof(MatDoActionReq) - sizeof(RtkMessage));
    m->action = action;
    std::memcpy(m->parameters, parameters.data(), std::min<size_t>(parameters.size(), 31));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MAT), MAT_DO_ACTION_REQ, &m->header);
  }
  static void Stop() {
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MAT), MAT_STOP_REPEAT_REQ,
                            RtkGetMemory(sizeof(RtkMessage)));
  }
  // The n-th screen message to the MMI (from 1), waited for.
  static Got Screen(size_t n) {
    const auto got = Recorder::Get().WaitUntil([n](const std::vector<Got>& all) {
      size_t k = 0;
      for (const Got& g : all) k += g.pid == PID_MMI;
      return k >= n;
    });
    size_t k = 0;
    for (const Got& g : got)
      if (g.pid == PID_MMI && ++k == n) return g;
    ADD_FAILURE() << "no screen " << n;
    return Got{};
  }
  // A request MAT sends on to MIS (absent: the kernel refuses it), so no
  // screen follows; MAT is back in Idle.
  void MisRequest() {
    EXPECT_TRUE(WaitState(s_mat_Idle));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ScreenCount(), screens_);
  }
  // An answer of MIS with its first parameter byte.
  static void MisAnswer(RtkMessageId id, uint8_t first) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
    std::memset(RtkParams(m), 0, 8);
    RtkParams(m)[0] = first;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MIS), RtkAddress(0, PID_MAT), id, m);
  }
  static size_t ScreenCount() {
    size_t k = 0;
    for (const Got& g : Recorder::Get().Now()) k += g.pid == PID_MMI;
    return k;
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_MAT, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static void Ticks(uint32_t n) {
    plat::board::Clock::Advance(static_cast<int64_t>(n) * plat::devices::kRelTickNanos);
  }

  std::unique_ptr<handset_testing::TempRoot> root_;
  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  size_t screens_ = 0;
  RtkTaskDefinition tasks_[kMatTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

std::string Code(uint16_t action) { return tat_ActionTable[action].code; }

TEST(MatTable, RowsHoldTheirShapesAndRepeatPeriods) {
  EXPECT_EQ(tat_ActionTable[kTatNoAction].length, 0);
  EXPECT_EQ(std::string(tat_ActionTable[25].code), tat_ActionTable[26].code);
  for (int a = 0; a < kTatActionCount - 1; ++a) EXPECT_EQ(std::strlen(tat_ActionTable[a].code), tat_ActionTable[a].length) << a;
  EXPECT_EQ(tat_RepeatTicks(1000), 128u);
  EXPECT_EQ(tat_RepeatTicks(5000), 640u);
  EXPECT_EQ(tat_RepeatTicks(130), 17u);
  EXPECT_EQ(tat_ActionTable[43].period_ms, 5000);
  EXPECT_EQ(tat_ActionTable[25].repeat_mode, kTatRepeatTimed);
}

// Failures: the code line and the status text, then empty lines.
TEST_F(MatTest, FailureScreensNameTheCodeAndTheStatus) {
  struct Case {
    uint16_t action;
    std::string parameters;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {100, "", {"Command " + Code(100), "Does not Exist", "", "", "", "", ""}},
      {205, "", {"Command ", "Does not Exist", "", "", "", "", ""}},
      {12, "0124", {"Command " + Code(12), "Parameter out", "of Range", "", "", "", ""}},
      {12, "0886", {"Command " + Code(12), "Parameter out", "of Range", "", "", "", ""}},
      {22, "16", {}},  // within 5..19 for channel 0: sent on, no failure
      {22, "1x", {"Command " + Code(22), "Invalid Number", "of Parameters", "", "", "", ""}},
      {15, "5", {"Command " + Code(15), "Parameter out", "of Range", "", "", "", ""}},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    Request(c.action, c.parameters);
    if (c.lines.empty()) {
      // Goes to MIS; the screen waits for its answer.
      screens_ = n;
      MisRequest();
      continue;
    }
    const Got g = Screen(++n);
    EXPECT_EQ(g.op, MAT_ACTION_OVR_CNF) << c.action;
    EXPECT_EQ(Lines(g), c.lines) << c.action << " " << c.parameters;
  }
  EXPECT_TRUE(WaitState(s_mat_Idle));
}

TEST_F(MatTest, ChannelsOfTheThreeBandsPass) {
  for (const char* ok : {"0123", "0512", "0885", "0975", "1023"}) {
    Request(12, ok);
    MisRequest();
  }
}

// 23 after a layer-1 test names the stopped test; a second 23 names itself.
TEST_F(MatTest, ActionTwentyThreeStopsThenNamesItself) {
  Request(12, "0600");
  MisRequest();
  Request(23);
  EXPECT_EQ(Lines(Screen(1)), (std::vector<std::string>{"Command " + Code(12), "Stopped", "", "", "", "", ""}));
  Request(23);
  EXPECT_EQ(Lines(Screen(2)), (std::vector<std::string>{"Command " + Code(23), "!!! ERROR !!! ", "", "", "", "", ""}));
}

// The transmit level's range follows the stored channel; MIS's answer
// shows the level, a failed answer the failure screen.
TEST_F(MatTest, TransmitLevelFollowsTheChannelsBand) {
  Request(12, "0600");
  MisRequest();
  Request(22, "16");
  EXPECT_EQ(Lines(Screen(1)), (std::vector<std::string>{"Command " + Code(22), "Parameter out", "of Range", "", "", "", ""}));
  screens_ = 1;
  Request(12, "0060");
  MisRequest();
  Request(22, "04");
  EXPECT_EQ(Lines(Screen(2)).at(1), "Parameter out");
  screens_ = 2;
  Request(22, "19");
  MisRequest();
  MisAnswer(MIS_TX_LEVEL_CNF, 0);
  EXPECT_EQ(Trimmed(Screen(3)), (std::vector<std::string>{"Tx Level:", "19", "", "", "", "", ""}));
  MisAnswer(MIS_TX_LEVEL_CNF, 1);
  EXPECT_EQ(Lines(Screen(4)).at(1), "!!! ERROR !!! ");
  EXPECT_TRUE(WaitState(s_mat_Idle));
}

// Counters are capped at 999999; a switch inverts its bit alone.
TEST_F(MatTest, CountersAndSwitches) {
  tat_L1Stats.ko.bcch_serving = 1500000;
  Request(69, "1");
  EXPECT_EQ(Trimmed(Screen(1)), (std::vector<std::string>{"L1 debug KO:", "BCCH S: 999999", "BCCH N: 0", "FCH:    0",
                                                          "SCH:    0", "CCCH:   0", ""}));
  Request(90);
  Screen(2);
  Request(70, "1");
  EXPECT_EQ(Trimmed(Screen(3)).at(1), "BCCH S: 0");
  EXPECT_EQ(tat_L1Stats.ko.bcch_serving, 0u);

  // Byte 11 of section 0x15, in whichever block holds it.
  const auto byte11 = []() -> int {
    for (unsigned b = 1; b < 256; ++b) {
      uint16_t offset = 0, size = 0;
      if (!eep::LocateBlock(static_cast<uint16_t>(0x1500 | b), &offset, &size)) break;
      if (offset <= 11 && 11 < offset + size) return hfd2_30ReadBlockNameInRamImage(static_cast<uint16_t>(0x1500 | b))[11 - offset];
    }
    return -1;
  };
  const int before = byte11();
  ASSERT_GE(before, 0);
  Request(41, "1");
  EXPECT_EQ(Trimmed(Screen(4)).at(0), Trim(tat_TextTable[29].text));
  EXPECT_EQ(byte11(), before | 1);
  Request(41, "0");
  Screen(5);
  EXPECT_EQ(byte11(), before & ~1);
  Request(85);
  const std::vector<std::string> rlc = Trimmed(Screen(6));
  Request(85);
  const std::vector<std::string> rlc_again = Trimmed(Screen(7));
  EXPECT_EQ(rlc.at(2) == "ACTIVATED", rlc_again.at(2) == "DEACTIVATED");
  EXPECT_NE(rlc.at(2), rlc_again.at(2));
}

TEST_F(MatTest, RamDumpSwitchReturnsAfterTwoRuns) {
  const uint8_t first = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_RAM_DUMP_ON)[0];
  Request(165);
  const std::string line1 = Trim(Lines(Screen(1)).at(0));
  EXPECT_EQ(line1, first == 1 ? "RAM Dump: Off" : "RAM Dump: On");
  Request(165);
  Screen(2);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_RAM_DUMP_ON)[0], first == 1 ? 1 : 0);
}

TEST_F(MatTest, IdentityScreenFromTheSimBlock) {
  Request(3);
  const Got g = Screen(1);
  EXPECT_EQ(g.op, MAT_ACTION_OVR_CNF);
  const std::vector<std::string> want = {"IMSI:", "", "MCC: 2 0 8", "MNC: 0 1", "42 11 22 33 44", "", ""};
  EXPECT_EQ(Trimmed(g), want);
  EXPECT_TRUE(WaitState(s_mat_Idle));
}

TEST_F(MatTest, DefenceRingNewestFirst) {
  uint8_t* section = g_debug_section;
  std::memset(section, 0xFF, sizeof g_debug_section);
  section[8] = 1;
  section[9] = 4;
  for (uint32_t i = 0; i < 15; ++i) {
    const uint32_t code = 0x41000000u + i;
    std::memcpy(section + 12 + 8 * i, &code, 4);
  }
  Request(45, "1");
  const std::vector<std::string> want = {"Gen Defense", " 1   41000001", " 0   41000000", " 14  4100000E",
                                         " 13  4100000D", "", ""};
  EXPECT_EQ(Trimmed(Screen(1)), want);
}

TEST_F(MatTest, TextTableLineOfEighteenGoesWhole) {
  Request(140);  // no network lock: the switch needs nothing, answers 591
  Screen(1);
  EXPECT_EQ(gv_tat_PersoResult, 591);
  Request(204);
  const Got g = Screen(2);
  EXPECT_EQ(Lines(g), (std::vector<std::string>{"", " HW Module Test", " Start ", "", "", "", ""}));
  // "Auto network lock" is 17 characters: a table line is sent as it is.
  EXPECT_EQ(std::string(tat_TextTable[62].text), "Auto network lock");
}

TEST_F(MatTest, RepeatsOnTheVirtualClockUntilStopped) {
  Request(25);
  Screen(1);
  ASSERT_TRUE(WaitState(s_mat_Running));
  EXPECT_EQ(Screen(1).op, MAT_ACTION_OK_IND);
  Ticks(127);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ScreenCount(), 1u);
  Ticks(1);
  Screen(2);
  Ticks(128);
  Screen(3);
  Stop();
  ASSERT_TRUE(WaitState(s_mat_Idle));
  Ticks(256);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ScreenCount(), 3u);
  // Action 43 every 640 ticks; a request of mode 0 ends it before it runs.
  Request(43, "1");
  Screen(4);
  Ticks(639);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ScreenCount(), 4u);
  Ticks(1);
  Screen(5);
  Request(1);
  EXPECT_EQ(Screen(6).op, MAT_ACTION_OVR_CNF);
  ASSERT_TRUE(WaitState(s_mat_Idle));
  Ticks(1280);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ScreenCount(), 6u);
}

// The lock status: ON when the bit is clear.
TEST_F(MatTest, NetworkLockThenStatusThenDepersonalise) {
  Request(127);
  EXPECT_EQ(Trimmed(Screen(1)),
            (std::vector<std::string>{"NCK : ON", "Subset : ON", "SP : ON", "CP : ON", "SIM : ON", "Multi : ON", ""}));
  // Explicit form: code, key, key again.
  Request(128, "20801*12345678*12345670");
  Screen(2);
  EXPECT_EQ(gv_tat_PersoResult, 601);
  Request(128, "20801*12345678*12345678");
  Screen(3);
  EXPECT_EQ(gv_tat_PersoResult, 577);
  EXPECT_EQ(sec1_GetLockFlags() & 1u, 1u);
  SpeNetworkBlock b;
  std::memcpy(&b, hfd2_30ReadBlockNameInRamImage(0x0805), sizeof b);
  EXPECT_EQ(b.slot[0], 0x10F802u);
  EXPECT_EQ(b.head.maximum, 10);
  uint32_t stored = 0;
  ASSERT_EQ(acc1_ReadStoredCode(64, &stored), 1);
  EXPECT_EQ(stored, sec1_EncodeSecurityCode("12345678"));
  Request(128, "20801*12345678*12345678");
  Screen(4);
  EXPECT_EQ(gv_tat_PersoResult, 603);
  Request(127);
  EXPECT_EQ(Trimmed(Screen(5)).at(0), "NCK : OFF");
  EXPECT_EQ(Trimmed(Screen(5)).at(1), "Subset : ON");
  // The SIM form of the subset lock; a wrong key; the right one.
  Request(130, "12345678*12345678");
  Screen(6);
  EXPECT_EQ(gv_tat_PersoResult, 579);
  std::memcpy(&b, hfd2_30ReadBlockNameInRamImage(0x0806), 92);
  EXPECT_EQ(b.slot[0], 0x24u);
  Request(129, "11111111");
  Screen(7);
  EXPECT_EQ(gv_tat_PersoResult, 602);
  Request(129, "12345678");
  Screen(8);
  EXPECT_EQ(gv_tat_PersoResult, 578);
  EXPECT_EQ(sec1_GetLockFlags() & 1u, 0u);
  Request(129, "12345678");
  Screen(9);
  EXPECT_EQ(gv_tat_PersoResult, 604);
}

TEST_F(MatTest, PersonalisationRefusals) {
  // 605: the service-provider lock needs the network lock.
  Request(132, "300*12345678*12345678");
  Screen(1);
  EXPECT_EQ(gv_tat_PersoResult, 605);
  sec1_SetLockFlags(1, 1);
  // 601: four code digits in the explicit form.
  Request(132, "3000*12345678*12345678");
  Screen(2);
  EXPECT_EQ(gv_tat_PersoResult, 601);
  Request(132, "300*12345678*12345678");
  Screen(3);
  EXPECT_EQ(gv_tat_PersoResult, 581);
  SpeGroupBlock b;
  std::memcpy(&b, hfd2_30ReadBlockNameInRamImage(0x0807), sizeof b);
  EXPECT_EQ(b.slot[0], (44u << 16) | 0xFFFF);
  // 606: the SIM forms without a card.
  acc::S().sim_config = kAccConfigNoSim;
  Request(128, "12345678*12345678");
  Screen(4);
  EXPECT_EQ(gv_tat_PersoResult, 606);
  Request(136, "12345678*12345678");
  Screen(5);
  EXPECT_EQ(gv_tat_PersoResult, 606);
}

TEST_F(MatTest, WepKeyRecord) {
  Request(202, "123456789012345");
  EXPECT_EQ(Lines(Screen(1)).at(1), "Invalid Number");
  Request(202, "12345678901234x6");
  EXPECT_EQ(Lines(Screen(2)).at(1), "Invalid Number");
  Request(202, "1234567890123456");
  EXPECT_EQ(Trimmed(Screen(3)).at(0), "Change WEP key");
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_VOICEMAILNB);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[15], 6);
  const uint8_t before = b[kAccWepEnableAt];
  Request(203);
  Screen(4);
  EXPECT_EQ(b[kAccWepEnableAt], before == 1 ? 0 : 1);
}

}  // namespace

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kDigits[p[i] >> 4], s += kDigits[p[i] & 15];
  return s;
}

void SeedProfiles(uint8_t fill) {
  for (int slot = 0; slot < tat_profile::kSlots; ++slot) {
    uint8_t block[tat_profile::kBlockSize];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(fill + i + slot);
    hfd_SaveBlockAndWait(static_cast<BlockName>(tat_profile::kFirstBlock + slot), block);
  }
}

std::string DumpProfiles() {
  std::string out;
  for (int slot = 0; slot < tat_profile::kSlots; ++slot)
    out += Hex(hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(tat_profile::kFirstBlock + slot)),
               tat_profile::kBlockSize) + "\n";
  return out;
}

// Every loader's slots as our reader of the slot layout reads them, against
// the operators' data; untouched bytes and the other kind's slots unchanged.
TEST_F(MatTest, LoadersWriteTheirSlotsAsTheReaderReadsThem) {
  std::string dump;
  size_t n = 0;
  const uint16_t kActions[] = {166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177,
                               179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190};
  for (uint16_t action : kActions) {
    SeedProfiles(static_cast<uint8_t>(action));
    gv_MMS_NetChanged = 0;
    int wap_changed = 0;
    static int* changed = nullptr;
    changed = &wap_changed;
    gs_tat_ProfileServices.wap_params_changed = [] { ++*changed; };
    const std::string before = DumpProfiles();
    Request(action);
    const Got g = Screen(++n);
    const int text = action <= 177 ? 84 + action - 166 : 97 + action - 179;
    EXPECT_EQ(Lines(g).at(0), std::string(tat_TextTable[text].text)) << action;
    Request(1);  // the loader writes after its screen: wait for the next one
    Screen(++n);
    dump += "action " + std::to_string(action) + "\n" + before + DumpProfiles();
    EXPECT_EQ(wap_changed > 0, action <= 177) << action;
    EXPECT_EQ(gv_MMS_NetChanged, action <= 177 ? 0 : 1) << action;
    gs_tat_ProfileServices.wap_params_changed = nullptr;
  }
  const std::string path = root_->path() + "/profiles.dump";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(dump.c_str(), f);
  std::fclose(f);
  const std::string out = handset_testing::RunTool(
      root_->path(), {"python3", HANDSET_SOURCE_DIR "/tests/handset_app/TAT/tatman/profile_reader.py", path,
                      HANDSET_SOURCE_DIR "/data/eng/operator_profiles.tsv"});
  EXPECT_EQ(out, "");
}

// Names of 31 characters are kept whole, longer ones cut to 31; slot 12
// writes slot 0; the Italy loader's bookmarks.
TEST_F(MatTest, ProfileWriterEdges) {
  TatProfile p{};
  p.name = "0123456789012345678901234567890";  // 31
  p.start = "http://";
  p.port = p.packet_port = 9201;
  p.bearer = 7;
  p.kind = 4;
  tat_WriteConnectionProfile(12, p);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(tat_profile::kFirstBlock);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + tat_profile::kNameAt)), p.name);
  EXPECT_EQ((b[tat_profile::kFlagsAt] >> 2) & 3, 2);
  EXPECT_EQ((b[tat_profile::kFlagsAt] >> 1) & 1, 0);
  p.name = "0123456789012345678901234567890123456789";  // 40
  tat_WriteConnectionProfile(3, p);
  b = hfd2_30ReadBlockNameInRamImage(tat_profile::kFirstBlock + 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + tat_profile::kNameAt)), std::string(p.name, 31));
  Request(171);
  Request(1);
  Screen(2);
  const uint8_t* marks = hfd2_30ReadBlockNameInRamImage(tat_profile::kBookmarkBlock);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(marks)), "Attiva servizi");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(marks + 120 * 7)), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(marks + 120 * 7 + 32)), "http://");
  // The settings reset's default MMS profile in slot 5.
  tat_SetOperatorMmsProfile();
  b = hfd2_30ReadBlockNameInRamImage(tat_profile::kFirstBlock + 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + tat_profile::kNameAt)), "ZV MMS");
  EXPECT_EQ(b[tat_profile::kPortAt] << 8 | b[tat_profile::kPortAt + 1], 8012);
  EXPECT_EQ((b[tat_profile::kFlagsAt] >> 2) & 3, 1);
}

// What WAP control reads after a WAP loader: the loaders' fields through its
// item reader (texts, addresses, ports, bearer bits) and the bookmarks.
TEST_F(MatTest, WapControlReadsTheLoadersProfiles) {
  struct Case {
    uint16_t action;
    uint8_t slot;
    const char *name, *number, *home, *address, *port, *apn, *packet_port;
    uint8_t mode, line;
  };
  const Case cases[] = {
      {171, 0, "Zarvo", "+393472000", "http://wap.zarvo.it", "10.4.0.12", "9201", "wap.zarvo.it", "9201", 2, 0},
      {171, 1, "Zarvo Sicuro", "+393472000", "https://wap.zarvo.it", "10.4.0.12", "9203", "wap.zarvo.it", "9203", 2,
       0},
      {171, 2, "", "", "http://", "0.0.0.0", "9201", "", "9201", 3, 0},
      {167, 4, "MVIVA", "+447958879880", "http://wap.mviva.com", "212.183.137.13", "9201", "", "9201", 1, 1},
      {177, 1, "Beeline", "0877", "http://wap.beeline.ru", "192.168.17.1", "9201", "wap.beeline.ru", "9201", 2, 1},
  };
  size_t n = 0;
  uint16_t loaded = 0;
  for (const Case& c : cases) {
    if (c.action != loaded) {
      Request(c.action);
      Screen(++n);
      Request(1);  // the loader writes after its screen
      Screen(++n);
      loaded = c.action;
    }
    const auto read = [&](uint8_t item) { return std::string(wap1_0ReadEeprom(item, c.slot)); };
    EXPECT_EQ(read(TPW_PROFILE_NAME), c.name) << c.action << "/" << int(c.slot);
    EXPECT_EQ(read(TPW_ISP_NUMBER), c.number) << c.action << "/" << int(c.slot);
    EXPECT_EQ(read(TPW_HOMEPAGE_URL), c.home) << c.action << "/" << int(c.slot);
    EXPECT_EQ(read(TPW_IP_ADDRESS), c.address) << c.action << "/" << int(c.slot);
    EXPECT_EQ(read(TPW_IP_PORT), c.port) << c.action << "/" << int(c.slot);
    EXPECT_EQ(read(TPW_APN), c.apn) << c.action << "/" << int(c.slot);
    EXPECT_EQ(read(TPW_GPRS_IP_PORT), c.packet_port) << c.action << "/" << int(c.slot);
    EXPECT_EQ(wap1_0ReadEeprom(TPW_CONNECTION_MODE, c.slot)[0], c.mode) << c.action << "/" << int(c.slot);
    EXPECT_EQ(wap1_0ReadEeprom(TPW_LINE_TYPE, c.slot)[0], c.line) << c.action << "/" << int(c.slot);
  }
  Request(171);
  Screen(++n);
  Request(1);
  Screen(++n);
  EXPECT_EQ(std::string(wap1_0ReadEeprom(TPW_BOOKMARK_TITLE, 0)), "Attiva servizi");
  EXPECT_EQ(std::string(wap1_0ReadEeprom(TPW_BOOKMARK_TITLE, 7)), "");
  EXPECT_EQ(std::string(wap1_0ReadEeprom(TPW_BOOKMARK_URL, 7)), "http://");
}

// Action 80: a delete request for each stored message number (at least 1 to
// 50), byte 12 the number, bytes 8 and 9 zero.
TEST_F(MatTest, DeleteAllSmsAsksForEveryNumber) {
  Request(80);
  EXPECT_EQ(Trimmed(Screen(1)).at(0), "All SMS");
  std::vector<int> numbers;
  for (const Got& g : Recorder::Get().Now()) {
    if (g.pid != PID_SPM) continue;
    EXPECT_EQ(g.op, APPI_SMS_DELETE_MSG_REQ);
    EXPECT_EQ(g.bytes.size(), 16u);
    EXPECT_EQ(g.half(8), 0);
    numbers.push_back(g.at(12));
  }
  ASSERT_GE(numbers.size(), 50u);
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i + 1));
}

}  // namespace


namespace {

// Fixed notices: their lines as the table gives them (0x11 joining the
// words of an option name); 153 never repeats.
TEST_F(MatTest, NoticesAndServiceScreens) {
  Request(96);
  EXPECT_EQ(Trimmed(Screen(1)), (std::vector<std::string>{"EGSM", "", "CMD: Set", "DUAL\x11" "BAND\x11" "FTR",
                                                          "in ci\x11" "hard.opt", "", ""}));
  Request(153);
  const Got mic = Screen(2);
  EXPECT_EQ(mic.op, MAT_ACTION_OVR_CNF);
  EXPECT_EQ(Trimmed(mic).at(0), "MIC off");
  EXPECT_EQ(Trimmed(mic).at(3), "DSP\x11" "MT\x11" "CV11\x11");
  // The flash-section rows end with "Calendar" on page 7.
  Request(46, "7");
  EXPECT_EQ(Trimmed(Screen(3)), (std::vector<std::string>{"EEProm Status:", "Calendar 0", "", "", "", "", ""}));
  // Action 54 twice leaves the sleep vote as it was.
  const uint32_t before = dpw_SleepVoteMask() & 0x1000;
  Request(54);
  Screen(4);
  EXPECT_NE(dpw_SleepVoteMask() & 0x1000, before);
  Request(54);
  Screen(5);
  EXPECT_EQ(dpw_SleepVoteMask() & 0x1000, before);
  tat_Sleep.since_switch_off = TatSleepTimes{13000, 0, 26000};  // frames
  Request(65);
  EXPECT_EQ(Trimmed(Screen(6)), (std::vector<std::string>{"Sleeptime", "since SwitchOf", "", "sleep 1.00", "SMReq 0.00",
                                                          "awake 2.00", ""}));
  tat_Sleep = TatSleepValues{};
}

}  // namespace
