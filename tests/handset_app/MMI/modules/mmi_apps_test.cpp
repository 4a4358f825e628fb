// The MMI's application modules on the MMI process with the built-in
// scripts: the start-up road by card and PIN status, the progress codes
// and registration indications on the network and registration bytes and
// the idle softkey, battery and field into the indicator bar, the main
// menu and the dial screen; and the network module's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/MMI/look/srce/lk0tab.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/lk2sub.h"
#include "handset_app/MMI/look/srce/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_mcc_record.h"
#include "handset_app/MMI/look/srce/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/modules/mmi_apps.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/mmi_sim_present.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "libmerrow/foundation/msg_queue.h"
#include "tests/handset_app/MMI/look/mmi_dispatch_fixture.h"
#include "tests/support/temp_root.h"

// The program's platform commands: none in this test program.
extern "C" int mCMD_PlatformInit(void) { return 0; }

namespace looktest {
namespace {

using Names = std::vector<std::string>;

// An ACC block with its parameters from byte 12 (bytes 8 to 11 zero).
std::vector<uint8_t> From12(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> p(4 + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), p.begin() + 4);
  return p;
}
// A PIN status indication with one record: CHV1 in `status`.
std::vector<uint8_t> PinStatus(uint8_t status) {
  std::vector<uint8_t> p(8 + 16, 0);
  p[12 - 8] = 1;                 // one record
  p[16 - 8] = kSpeChv1;
  p[17 - 8] = status;
  return p;
}

class MmiAppsTest : public MmiDispatchTest {
 protected:
  void SetUp() override {
    MmiDispatchTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_NE(lk_LoadScriptImage(ga_lk_BuiltInScripts, ga_lk_BuiltInScripts_size, &error), nullptr) << error;
    mmi_BindApplicationModules();
    lk0_1InitMmi();
    SentMessages(1);  // the LCD start request
    ClearSent();
    lk1_ResetRout();
    lk1_ClearHandlerHistory();
    gv_net_NetworkState = 0;
    gv_net_RegState = 0;
    MmiSimPresentFlag = 0;
    saved_services_ = gs_lk_Services;
  }
  void TearDown() override {
    gs_lk_Services = saved_services_;
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
    lk1_ClearHandlerHistory();
    lk_ResetMmiModuleTable();
    MmiDispatchTest::TearDown();
  }
  static Names History() {
    const char* names[kLkHandlerHistory];
    const unsigned n = lk1_HandlerHistory(names);
    Names out;
    for (unsigned i = 0; i < n; ++i) {
      if (std::string(names[i]) != kLkRoutPrologueScript) out.push_back(names[i]);
    }
    return out;
  }
  // An event to the MMI, dispatched as its task would.
  void Deliver(uint8_t sender, uint16_t id, std::vector<uint8_t> params) {
    SendToMmi(sender, id, std::move(params));
    ASSERT_TRUE(DispatchNext());
  }
  void Key(uint8_t code, uint8_t character = 0) {
    Deliver(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, code, 0, character});
  }
  void Registered() {
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    Deliver(PID_PROV, APPI_NET_ORVEX_STARTUP_UPDATE_IND, {kNetStateRegistered, 0});
    lk1_ClearHandlerHistory();
  }
  static bool Started(const char* name) {
    const Names h = History();
    return std::find(h.begin(), h.end(), name) != h.end();
  }
  static uint8_t Condition(uint8_t column, uint16_t op) {
    MccRecord r{};
    r.v_attrib1 = column;
    r.v_attrib2 = op;
    return lk_GetMmiModule(column)->cond(nullptr, &r);
  }

  LkLookServices saved_services_{};
};

// ---- Start-up road ------------------------------------------------------------------

TEST_F(MmiAppsTest, StartUpByCardAndPinStatus) {
  struct Case {
    const char* name;
    bool card;
    uint8_t chv1;        // CHV1's status in the PIN status indication
    uint8_t state;       // the MMI state after it
    uint8_t script;      // what the screen waits on
    uint8_t sim_flag;
  };
  const Case cases[] = {
      {"no PIN asked", true, kSpeDisabled, MMI_STATE_OPERATIONAL, MCC_ZERO_S, 1},
      {"no PIN set up", true, kSpeNotInitialised, MMI_STATE_OPERATIONAL, MCC_ZERO_S, 1},
      {"PIN asked", true, kSpeEnabled, MMI_STATE_WAIT, MCC_EDIT_START_S, 1},
      {"blocked card", true, kSpeBlocked, MMI_STATE_FAILURE, MCC_REPORT_S, 1},
      {"no card", false, 0, MMI_STATE_FAILURE, MCC_ZERO_S, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
    gs_look.v_state = MMI_STATE_INIT;
    Deliver(PID_ACC, c.card ? APPI_ACC_SIM_CARD_IN_IND : APPI_ACC_SIM_CARD_OUT_IND, From12({0, 0, 0}));
    EXPECT_EQ(gs_look.v_state, c.card ? MMI_STATE_WAIT : MMI_STATE_FAILURE);
    if (c.card) Deliver(PID_ACC, APPI_ACC_PIN_STATUS_IND, PinStatus(c.chv1));
    EXPECT_EQ(gs_look.v_state, c.state);
    EXPECT_EQ(gs_look.s_me.state, c.script);
    EXPECT_EQ(MmiSimPresentFlag.load(), c.sim_flag);
    EXPECT_EQ(acc_CardState() & 0x7F, c.card ? 0x41 : 0x42);
    EXPECT_EQ(org_IsSimCardStateA(), c.card ? 1 : 0);
    EXPECT_EQ(org_IsSimCardStateB(), c.card ? 0 : 1);
  }
  // The PIN asked: the secret-code editor was asked of the editor process.
  EXPECT_TRUE(SentWhere([](const looktest::Sent& m) {
    return m.receiver == PID_EDP && m.id == APPI_EDP_INIT_EDITOR_REQ && m.bytes.size() > 12 &&
           m.bytes[12] == kEdpPassword;
  }));
  // A PIN status without CHV1's record (the lock codes) changes nothing.
  std::vector<uint8_t> locks = PinStatus(kSpeDisabled);
  locks[16 - 8] = 0x40;
  gs_look.v_state = MMI_STATE_WAIT;
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk2_11init_menu_edit_fsm();
  Deliver(PID_ACC, APPI_ACC_PIN_STATUS_IND, locks);
  EXPECT_EQ(acc_Chv1Status(), kSpeBlocked);
}

// ---- Network state, registration and the idle softkey ----------------------------------

TEST_F(MmiAppsTest, ProgressCodesAndRegistrationDriveTheNetworkLineAndTheLeftSoftkey) {
  gs_look.v_state = MMI_STATE_OPERATIONAL;
  const char* searching = gs_lk_Services.lk_get_text(647);
  struct Case {
    uint8_t event;
    bool progress;  // the idle left softkey restarts
    bool extension; // the network line shows the extension
  };
  const Case cases[] = {{40, true, false}, {43, true, false}, {50, true, false}, {36, true, false},
                        {kNetStateNotRegistered, false, false}, {kNetStateRegistered, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.event});
    lk1_ClearHandlerHistory();
    Deliver(PID_PROV, APPI_NET_ORVEX_STARTUP_UPDATE_IND, {c.event, 'x', 0});
    EXPECT_EQ(gv_net_NetworkState.load(), c.event);
    EXPECT_TRUE(Started("mcc_lk_rcv_startup_update_ind"));
    EXPECT_EQ(Condition(LK_MOD_NET, kNetIfProgressState), c.progress ? 1 : 0);
    EXPECT_EQ(Condition(LK_MOD_NET, kNetIfRegistered), c.extension ? 1 : 0);
    if (c.extension) {
      EXPECT_STRNE(net_NetworkLineText(), searching);
    } else {
      EXPECT_STREQ(net_NetworkLineText(), searching);
    }
  }
  // The registration state byte is kept apart: 2 from byte 20 of the
  // registration indication, the no-registration's byte 14.
  std::vector<uint8_t> regi(kNetRegistrationIndSize - 8, 0);
  regi[kNetRegistrationStateAt - 8] = kNetRegistrationRegistered;
  Deliver(PID_SPN, APPI_NET_REGISTRATION_IND, regi);
  EXPECT_EQ(gv_net_RegState, kNetRegistrationRegistered);
  EXPECT_EQ(gv_net_NetworkState.load(), kNetStateRegistered);
  EXPECT_EQ(net_IdleState(), 1);
  std::vector<uint8_t> none(16, 0);
  none[kNetNoRegistrationStateAt - 8] = 1;
  Deliver(PID_SPN, APPI_NET_NO_REGISTRATION_IND, none);
  EXPECT_EQ(gv_net_RegState, 1);
  EXPECT_EQ(net_IdleState(), 0);
}

TEST_F(MmiAppsTest, BatteryAndFieldReachTheIndicatorBar) {
  static std::vector<std::pair<uint8_t, uint8_t>> calls;
  calls.clear();
  gs_lk_Services.lk_ConvertIndicator = [](uint8_t indicator, uint8_t value) { calls.emplace_back(indicator, value); };
  Registered();
  // Battery level in per cent at 12 (255 not measured), field level at 15;
  // the battery as types 6..11, the field's bar count as types 0..3.
  const struct {
    uint8_t battery, field, battery_type, battery_state, field_type;
  } cases[] = {{100, 0, 11, 1, 0}, {0, 14, 6, 1, 0},  {50, 15, 8, 1, 1},
               {19, 49, 6, 1, 2},  {20, 50, 7, 1, 3}, {255, 150, 6, 0, 3}};
  for (const auto& c : cases) {
    calls.clear();
    Deliver(PID_SPP, APPI_PAP_BAT_FIELD_STATUS_IND, From12({c.battery, 0, 0, c.field}));
    const std::vector<std::pair<uint8_t, uint8_t>> want = {{c.battery_type, c.battery_state}, {c.field_type, 1}};
    EXPECT_EQ(calls, want) << int{c.battery} << " " << int{c.field};
  }
}

// ---- Menu and dialling ---------------------------------------------------------------

// The dial editor ends with Back or End back to idle, with Call or the send
// key into the call set-up.
TEST_F(MmiAppsTest, TheDialEditorsEndingKeyChoosesTheWay) {
  const struct {
    uint8_t key;
    uint8_t leaves;
  } cases[] = {{9, 1}, {15, 1}, {14, 0}, {8, 0}};
  for (const auto& c : cases) {
    p_mes.key_code = c.key;
    EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfDialLeft), c.leaves) << int{c.key};
  }
}

TEST_F(MmiAppsTest, LeftSoftkeyOpensTheMainMenuAndBackLeavesIt) {
  Registered();
  Key(kLkKeyLeftSoft);
  EXPECT_TRUE(Started("mcc_lk_feature_menu"));
  ASSERT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  // Down and select: the item's module is not built, a report says so.
  Key(5);
  Key(kLkKeyLeftSoft);
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  Key(kLkKeyClear);
  EXPECT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  Key(kLkKeyRightSoft);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
}

TEST_F(MmiAppsTest, DigitOpensTheDialScreenOnlyWhenRegistered) {
  gs_look.v_state = MMI_STATE_OPERATIONAL;
  Deliver(PID_PROV, APPI_NET_ORVEX_STARTUP_UPDATE_IND, {40, 0});
  lk1_ClearHandlerHistory();
  Key(kLkKeyDigit, 5);
  EXPECT_FALSE(Started("mcc_lk_dial"));
  Registered();
  Key(kLkKeyDigit, 5);
  EXPECT_TRUE(Started("mcc_lk_dial"));
  // The dial editor waits for the editor process; the digit is its text.
  EXPECT_EQ(gs_look.s_me.state, MCC_EDIT_START_S);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "5");
}

// Sends to ACC, seen as the kernel sends them.
std::vector<uint16_t> g_to_acc;
void OnSendToAcc(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) == PID_ACC) g_to_acc.push_back(m->op);
}

// The access module's switch-off: bs 1 asks ACC, reply 1 is ACC's confirm.
TEST_F(MmiAppsTest, SwitchOffIsAskedOfAccAndWaitsForItsConfirm) {
  g_to_acc.clear();
  RtkSetIpcHooks(&OnSendToAcc, nullptr);
  MccRecord r{};
  r.v_attrib1 = LK_MOD_ACC;
  r.v_attrib2 = kAccBsSwitchOff;
  lk_GetMmiModule(LK_MOD_ACC)->bs(&r);
  RtkSetIpcHooks(nullptr, nullptr);
  EXPECT_EQ(g_to_acc, std::vector<uint16_t>{APPI_ACC_SWITCH_OFF_REQ});
  MmiReplyPair pair{};
  ASSERT_TRUE(lk_FindMmiReply(LK_MOD_ACC, kAccBsSwitchOff, &pair));
  EXPECT_EQ(pair.cnf, APPI_ACC_SWITCH_OFF_CNF);
  EXPECT_EQ(pair.err, 0);
}

// Sends to SPE, seen as the kernel sends them: the id and the whole block.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> g_to_spe;
void OnSendToSpe(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) != PID_SPE) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_to_spe.emplace_back(m->op, std::vector<uint8_t>(b, b + m->length));
}

// The PUK entry: the unblocking code and the new PIN kept from the first
// two entries go with the second new-PIN entry to SPE in its layout, and
// are wiped once sent (a second request carries none of them).
TEST_F(MmiAppsTest, PukEntrySendsTheUnblockingCodeAndTheNewPinTwice) {
  g_to_spe.clear();
  RtkSetIpcHooks(&OnSendToSpe, nullptr);
  MccRecord r{};
  r.v_attrib1 = LK_MOD_ACC;
  for (const auto& [op, code] : {std::pair<uint8_t, const char*>{kAccTaskKeepPuk, "12345678"}, {kAccTaskKeepNewPin, "4321"}}) {
    lk3_2WriteEditBuffer(code);
    r.v_attrib2 = op;
    lk_GetMmiModule(LK_MOD_ACC)->task(&r);
  }
  lk3_2WriteEditBuffer("4321");
  r.v_attrib2 = kAccBsPinUnblock;
  lk_GetMmiModule(LK_MOD_ACC)->bs(&r);
  lk_GetMmiModule(LK_MOD_ACC)->bs(&r);
  RtkSetIpcHooks(nullptr, nullptr);
  ASSERT_EQ(g_to_spe.size(), 2u);
  const auto& [id, b] = g_to_spe[0];
  EXPECT_EQ(id, APPI_SEC_PIN_UNBLOCK_REQ);
  ASSERT_EQ(b.size(), 13u + 3 * kSpeCodeField);
  EXPECT_EQ(b[12], kSpePuk1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[13]), "12345678");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[13 + kSpeCodeField]), "4321");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[13 + 2 * kSpeCodeField]), "4321");
  const std::vector<uint8_t>& again = g_to_spe[1].second;
  EXPECT_EQ(again[13], 0);
  EXPECT_EQ(again[13 + kSpeCodeField], 0);
  MmiReplyPair pair{};
  ASSERT_TRUE(lk_FindMmiReply(LK_MOD_ACC, kAccBsPinUnblock, &pair));
  EXPECT_EQ(pair.cnf, APPI_SEC_PIN_UNBLOCK_CNF);
  EXPECT_EQ(pair.err, APPI_SEC_PIN_UNBLOCK_ERR);
}

// ---- The security module's block 0x0804 ----------------------------------------------

// The lock word's bits, the freeze byte, the lock-timer flag and the code
// word each change only their own bytes, also from two threads at once as
// the flash writer and the MMI do.
TEST_F(MmiAppsTest, PersonalBlockFieldsKeepToTheirOwnBytes) {
  uint8_t block[kSecPersonalBlockSize] = {0x12, 0x34, 0xFF, 0xFF, 0, 0, 0x40, 0x00, 0, 0, 0xAA, 0xBB};
  hfd2_31SaveBlockNameInRamImage(kSecPersonalBlock, block);
  EXPECT_EQ(sec1_GetLockFlags(), 0x4000u);
  sec1_SetLockFlags(0x00010021, 1);
  EXPECT_EQ(sec1_GetLockFlags(), 0x00014021u);
  acc1_SetLockTimer(0);
  EXPECT_EQ(sec1_CheckMeFreeze(), 0);
  sec1_SetLockFlags(0x4000, 0);
  EXPECT_EQ(sec1_GetLockFlags(), 0x00010021u);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSecPersonalBlock);
  ASSERT_NE(b, nullptr);
  const std::vector<uint8_t> want = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x21, 0, 0, 0xAA, 0xBB};
  EXPECT_EQ(std::vector<uint8_t>(b, b + kSecPersonalBlockSize), want);
  // The SIM lock's second code stays word 0.
  EXPECT_EQ(static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3], sec1_EncodeSecurityCode("1234"));

  // Two writers at once: every bit the one sets stays, whatever the other
  // saves meanwhile.
  std::thread flags([] {
    for (int i = 0; i < 160; ++i) sec1_SetLockFlags(1u << (i % 16), 1);
  });
  for (int i = 0; i < 160; ++i) acc1_SetLockTimer(0);
  flags.join();
  EXPECT_EQ(sec1_GetLockFlags(), 0x0001FFFFu);
  b = hfd2_30ReadBlockNameInRamImage(kSecPersonalBlock);
  EXPECT_EQ(b[kSecFreezeByteAt], 0);
  EXPECT_EQ(b[kSecPersonalCodeAt + 1], 0x34);
  EXPECT_EQ(b[10], 0xAA);
}

// A frozen handset, and a lock timer set, start the MMI's 30-minute timer.
TEST_F(MmiAppsTest, FreezeByteAndLockTimerStartTheMmisTimer) {
  uint8_t block[kSecPersonalBlockSize] = {};
  block[kSecFreezeByteAt] = 1;
  hfd2_31SaveBlockNameInRamImage(kSecPersonalBlock, block);
  EXPECT_EQ(sec1_CheckMeFreeze(), 1);
  EXPECT_GT(RtkTimerExtractValue(MMI_ME_FREEZE_TIMER), 0u);
  RtkStopTimer(MMI_ME_FREEZE_TIMER);
  acc1_SetLockTimer(1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(kSecPersonalBlock)[kSecLockTimerByteAt], 1);
  EXPECT_GT(RtkTimerExtractValue(MMI_ME_FREEZE_TIMER), 0u);
  RtkStopTimer(MMI_ME_FREEZE_TIMER);
}

// ---- The network module's services ------------------------------------------------------

// "ShowProf" prints the current profile's name and SSID, never its key.
TEST_F(MmiAppsTest, ShowProfilePrintsTheCurrentProfileWithoutItsKey) {
  uint8_t* p = hfd2_30ReadBlockNameInRamImage(h323set::kProfileBlock);
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> block(p, p + 372);
  std::memcpy(block.data() + 12, "Office", 7);
  std::memcpy(block.data() + 44, "corp-voice", 11);
  std::memcpy(block.data() + 85, "secretkey123", 13);
  hfd2_31SaveBlockNameInRamImage(h323set::kProfileBlock, block.data());
  ASSERT_TRUE(h323set::SetCurrentProfileIndex(0));
  testing::internal::CaptureStdout();
  net_ShowWifiProfile();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("================= Current Profile Info. ================="), std::string::npos) << out;
  EXPECT_NE(out.find("Name         : Office\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SSID         : corp-voice\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("secretkey"), std::string::npos) << out;
}

TEST_F(MmiAppsTest, ProgressEventsReachTheMmiWithinTheirLimit) {
  testing::internal::CaptureStdout();
  send_update_ind("4711 Login proceeding...", 40);
  send_update_ind(std::string(kUpdateIndTextLimit + 1, 'b').c_str(), 42);
  send_update_ind(nullptr, 45);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("send_update_ind: event 40: 4711 Login proceeding...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("send_update_ind: Message too big"), std::string::npos);
  EXPECT_EQ(out.find("bbb"), std::string::npos);
  EXPECT_NE(out.find("send_update_ind: event 45: \n"), std::string::npos);
  // Two reach the MMI from PROV: the event at 8, the text from 9.
  for (const auto& [event, text] : {std::pair<uint8_t, std::string>{40, "4711 Login proceeding..."}, {45, ""}}) {
    RtkReceived r{};
    ASSERT_TRUE(Next(&r));
    ASSERT_EQ(r.kind, kRtkReceivedMessage);
    const auto* b = reinterpret_cast<const uint8_t*>(r.message);
    EXPECT_EQ(r.message->op, APPI_NET_ORVEX_STARTUP_UPDATE_IND);
    EXPECT_EQ(RtkPidOf(r.message->tx), PID_PROV);
    EXPECT_EQ(b[kNetStartupEventAt], event);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + kNetStartupTextAt)), text);
    EXPECT_EQ(r.message->length, kNetStartupTextAt + text.size() + 1);
    RtkReleaseMemory(r.message);
  }
  EXPECT_TRUE(Quiet());
}

TEST_F(MmiAppsTest, RegistrationIndicationRecordsTheStates) {
  v_spn_CurrRegState = 1;
  testing::internal::CaptureStdout();
  Net0_Send_Regi_Ind();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v_spn_PrevRegState.load(), 1u);
  EXPECT_EQ(v_spn_CurrRegState.load(), 2u);
  RtkReceived r{};
  ASSERT_TRUE(Next(&r));
  EXPECT_EQ(r.message->op, APPI_NET_REGISTRATION_IND);
  EXPECT_EQ(r.message->length, kNetRegistrationIndSize);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(r.message)[kNetRegistrationStateAt], kNetRegistrationRegistered);
  RtkReleaseMemory(r.message);
  v_spn_CurrRegState = 0;
}

// Without the call manager's queues every send fails, and each is tried.
TEST_F(MmiAppsTest, SystemInitialisationTriesEveryQueueInOrder) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(CallMgr_SendSysInit(), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Failed to send SYSINIT message to HCM\nFailed to send SYSINIT message to AAL\n"
            "Failed to send SYSINIT message to QOS\n");
}

// The initialisation and the stop reach the HCM, AAL and QOS queues, each
// as one 24-byte message of its type.
TEST_F(MmiAppsTest, SystemInitialisationAndShutdownReachTheThreeQueues) {
  handset_testing::TempDir dir("mmi-queues");
  ASSERT_TRUE(dir.ok());
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const int queues[] = {eMSG_QueHCM, eMSG_QueAAL, eMSG_QueQOS};
  for (int q : queues) ASSERT_GE(mMSG_MakeTQue(q), 0);
  const struct {
    long (*send)();
    uint32_t type;
    const char* log;
  } cases[] = {
      {[] { return CallMgr_SendSysInit(); }, mtSYSINIT,
       "Sent mtSYSINIT msg to HCM\nSent mtSYSINIT msg to AAL\nSent mtSYSINIT msg to QOS\n"},
      {net_SendShutdown, mtSHUTDOWN,
       "Sent mtSHUTDOWN msg to HCM\nSent mtSHUTDOWN msg to AAL\nSent mtSHUTDOWN msg to QOS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.send(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
    for (int q : queues) {
      mMSG_MsgHdr got{};
      EXPECT_EQ(mMSG_QueRecvNoWait(q, &got, sizeof got), static_cast<int>(sizeof got)) << q;
      EXPECT_EQ(got.type, c.type) << q;
    }
  }
  EXPECT_EQ(mMSG_ShutdownPosted(), 1);
  mMSG_ClearShutdownPosted();
  for (int q : queues) mMSG_TQueClose(q);
  ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
}  // namespace looktest

namespace {

// Every call-log block with a pattern of its own.
std::vector<std::vector<uint8_t>> FillCallLogs(uint8_t seed) {
  std::vector<std::vector<uint8_t>> kept;
  for (unsigned n = 0; n < kDirCallLogEntries; ++n) {
    std::vector<std::pair<uint16_t, size_t>> blocks{{kDirCallLogBlock + n, kDirCallLogBlockSize}};
    for (uint16_t base : kDirCallLogIdBlocks) blocks.emplace_back(base + n, kDirCallLogIdBlockSize);
    for (const auto& [id, size] : blocks) {
      uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
      for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + id + i);
      kept.emplace_back(b, b + size);
    }
  }
  return kept;
}

std::vector<std::vector<uint8_t>> ReadCallLogs() {
  std::vector<std::vector<uint8_t>> got;
  for (unsigned n = 0; n < kDirCallLogEntries; ++n) {
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kDirCallLogBlock + n);
    got.emplace_back(b, b + kDirCallLogBlockSize);
    for (uint16_t base : kDirCallLogIdBlocks) {
      b = hfd2_30ReadBlockNameInRamImage(base + n);
      got.emplace_back(b, b + kDirCallLogIdBlockSize);
    }
  }
  return got;
}

}  // namespace

// The backup keeps every call-log block; restoring it after an erase puts
// them back, and a file that is not a whole backup changes nothing.
TEST(DirCallLogBackup, RestoreGivesBackWhatTheBackupKept) {
  handset_testing::TempRoot root("dir-backup");
  ASSERT_TRUE(root.ok()) << root.error();
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // saves stay in the RAM image
  const auto kept = FillCallLogs(1);
  testing::internal::CaptureStdout();
  dir0_BackupCallLog();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Backup_CallLog: done\n");
  std::string file;
  ASSERT_EQ(plat::fs::ReadFile(kDirCallLogBackupFile, &file, 1 << 20), 0);
  EXPECT_EQ(file.size(), kDirCallLogBackupSize);

  dir2_EraseCallLogs();
  testing::internal::CaptureStdout();
  dir0_RestoreCallLog();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Restore_CallLog: done\n");
  EXPECT_EQ(ReadCallLogs(), kept);

  // A short or a long file is refused whole.
  for (const std::string& bad : {file.substr(0, file.size() - 1), file + "x", std::string()}) {
    ASSERT_EQ(plat::fs::ReplaceFile(kDirCallLogBackupFile, bad, 0600), 0);
    const auto now = FillCallLogs(7);
    testing::internal::CaptureStdout();
    dir0_RestoreCallLog();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Restore_CallLog: no valid backup\n");
    EXPECT_EQ(ReadCallLogs(), now);
  }
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
}

// A name lookup's answer: a complete entry from either server is kept and
// task 53 hands its name on; an incomplete, failed or cut-short answer
// leaves no name.
namespace looktest {

TEST_F(MmiAppsTest, NameLookupAnswersReachTheSharedText) {
  auto message = [](uint16_t op, uint16_t size) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
    m->op = op;
    return m;
  };
  auto dir_read = [&](uint8_t result, const char* name, uint16_t size = 184) {
    RtkMessage* m = message(APPI_DIR_READ_CNF, size);
    auto* b = reinterpret_cast<uint8_t*>(m);
    if (size > kDirReadRecordAt + kDirRecordNameAt) {
      b[kDirReadResultAt] = result;
      const uint8_t client[] = {1, 2, 3, 4};
      std::memcpy(b + kDirReadRecordAt, client, sizeof client);
      std::strcpy(reinterpret_cast<char*>(b + kDirReadRecordAt + kDirRecordNameAt), name);
    }
    return m;
  };
  auto smpb_read = [&](uint16_t op, const char* name) {
    RtkMessage* m = message(op, 548);
    std::memcpy(reinterpret_cast<uint8_t*>(m) + kSmpbReadRecordAt + kSmpbRecordNameAt, name, std::strlen(name));
    return m;
  };
  const MccRecord sim_rp{MCC_BSRP, LK_MOD_DIR, kDirRpSimDirectory, 12, 0, 0, 0, 0};
  const MccRecord smpb_rp{MCC_BSRP, LK_MOD_DIR, kDirRpPhonebook, 12, 0, 0, 0, 0};
  const MccRecord task53{MCC_TASK, LK_MOD_DIR, kDirTaskTakeFoundName, 0, 0, 0, 0, 0};
  const struct {
    RtkMessage* answer;
    const MccRecord* rp;
    const char* shared;
  } cases[] = {
      {dir_read(0, "Alice"), &sim_rp, "Alice"},
      {dir_read(1, "Bob"), &sim_rp, ""},             // no name available
      {dir_read(0, "Carol", 100), &sim_rp, ""},      // shorter than its record
      {message(APPI_DIR_READ_ERR, 60), &sim_rp, ""},
      {smpb_read(MAPI_SMPB_READ_CNF, "Dora Long Name Of Forty Two Characters!!!!"), &smpb_rp,
       "Dora Long Name Of Forty Two Characters!!!!"},  // 42 characters without a zero
      {smpb_read(MAPI_SMPB_READ_ERR, "Eve"), &smpb_rp, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shared);
    std::strcpy(DirSharedText.text, "stale");
    dir0_2rp(c.answer, 0, c.rp);
    dir0_5task(&task53);
    EXPECT_STREQ(DirSharedText.text, c.shared);
    RtkReleaseMemory(c.answer);
  }
  EXPECT_EQ(gv_dir_Lookup.found, 0);
  RtkMessage* alice = dir_read(0, "Alice");
  dir0_2rp(alice, 0, &sim_rp);
  EXPECT_EQ(gv_dir_Lookup.client_data.bytes[3], 4);
  RtkReleaseMemory(alice);
}

}  // namespace looktest
