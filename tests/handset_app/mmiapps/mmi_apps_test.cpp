// The MMI's application modules on the MMI process with the built-in
// scripts: the start-up road by card and PIN status, the progress codes
// and registration indications on the network and registration bytes and
// the idle softkey, battery and field into the indicator bar, the main
// menu and the dial screen; and the network module's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/clk/clk_alarm.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/SMP/smo/smo.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/PROT/spv/stk/stk.h"
#include "handset_app/hw/mel/mel_tones.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/mmi_sim_present.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "libmerrow/foundation/msg_queue.h"
#include "tests/handset_app/MMI/look/mmi_dispatch_fixture.h"
#include "tests/support/temp_root.h"

// The program's platform commands: none in this test program.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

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
    saved_indicators_ = gs_lk_IndicatorServices;
  }
  void TearDown() override {
    gs_lk_Services = saved_services_;
    gs_lk_IndicatorServices = saved_indicators_;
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
  LkIndicatorServices saved_indicators_{};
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
  const char* searching = gs_lk_TextServices.lk_get_text(647);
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
  gs_lk_IndicatorServices.lk_ConvertIndicator = [](uint8_t indicator, uint8_t value) { calls.emplace_back(indicator, value); };
  gs_lk_IndicatorServices.lk_SetIndicator = [](uint8_t, uint8_t, uint8_t, uint8_t) {};
  Registered();
  gv_pap_ConnectionWord = 0;
  // The battery handler's level at 12 (0, 5, 10, 15; 255 not measured), its
  // charge state at 13, the field level at 15: the battery as types 6..11
  // (a full battery all six cells), the charging mark as type 12, the
  // field's bar count as types 0..3.
  const struct {
    uint8_t battery, charge, field, battery_type, battery_state, charging, field_type;
  } cases[] = {{15, 0, 0, 11, 1, 0, 0}, {10, 0, 14, 9, 1, 0, 0}, {5, 0, 15, 7, 1, 0, 1},
               {0, 0, 49, 6, 1, 0, 2},  {15, 1, 50, 11, 1, 1, 3}, {100, 0, 50, 11, 1, 0, 3},
               {255, 0, 150, 6, 0, 0, 3}};
  for (const auto& c : cases) {
    calls.clear();
    Deliver(PID_SPP, APPI_PAP_BAT_FIELD_STATUS_IND, From12({c.battery, c.charge, 0, c.field}));
    const std::vector<std::pair<uint8_t, uint8_t>> want = {
        {c.battery_type, c.battery_state}, {kPapChargingType, c.charging}, {c.field_type, 1}};
    EXPECT_EQ(calls, want) << int{c.battery} << " " << int{c.field};
  }
}

// The charger and the headset plugged in show their marks beside the
// battery and in the headset's slot; plugged out, they go.
TEST_F(MmiAppsTest, ChargerAndHeadsetShowTheirMarks) {
  static std::vector<std::pair<uint8_t, uint8_t>> types, slots;
  gs_lk_IndicatorServices.lk_ConvertIndicator = [](uint8_t type, uint8_t state) { types.emplace_back(type, state); };
  gs_lk_IndicatorServices.lk_SetIndicator = [](uint8_t slot, uint8_t state, uint8_t, uint8_t) { slots.emplace_back(slot, state); };
  gv_pap_ConnectionWord = 0;
  gs_look.v_state = MMI_STATE_OPERATIONAL;
  auto connection = [this](uint8_t plug, uint32_t bits) {
    types.clear();
    slots.clear();
    std::vector<uint8_t> p(12, 0);
    p[12 - 8] = plug;
    for (int i = 0; i < 4; ++i) p[16 - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    Deliver(PID_SPP, APPI_PAP_CONNECTION_STATUS_IND, p);
  };
  using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;
  connection(0, kEnvAccCharger);
  EXPECT_EQ(types, (Pairs{{kPapChargingType, 1}}));
  EXPECT_EQ(slots, (Pairs{{kPapHeadsetSlot, 0}}));
  connection(0, kEnvAccHeadset);
  EXPECT_EQ(types, (Pairs{{kPapChargingType, 1}}));
  EXPECT_EQ(slots, (Pairs{{kPapHeadsetSlot, 1}}));
  connection(255, kEnvAccCharger);
  EXPECT_EQ(types, (Pairs{{kPapChargingType, 0}}));
  EXPECT_EQ(slots, (Pairs{{kPapHeadsetSlot, 1}}));
  connection(255, kEnvAccHeadset);
  EXPECT_EQ(slots, (Pairs{{kPapHeadsetSlot, 0}}));
}

// The access module's start takes the lighting time from the display
// settings (a code past 10 min counts as 15 s) and switches the light
// timer on; pap task 0 lights the display once after the switch-on.
std::vector<uint32_t> g_light_ms;
void OnSendToCyc(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) != PID_CYC || m->op != MOBI_CYC_ACTIVE_MAINLIGHT_REQ) return;
  g_light_ms.push_back(reinterpret_cast<const CycMainlightReq*>(m)->on_ms);
}

TEST_F(MmiAppsTest, TheSwitchOnLightLastsTheSettingsLightingTime) {
  uint8_t* bits = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD);
  ASSERT_NE(bits, nullptr);
  const uint8_t kept = bits[1];
  MccRecord task{};
  task.v_attrib1 = LK_MOD_PAP;
  task.v_attrib2 = kPapTaskSwitchOnLight;
  RtkSetIpcHooks(&OnSendToCyc, nullptr);
  for (const auto& [code, ms] : {std::pair<uint8_t, uint32_t>{2, 60000}, {4, 600000}, {7, 15000}}) {
    bits[1] = static_cast<uint8_t>(code << 5 | (kept & 0x1F));
    lk_RunMmiModuleInits();
    g_light_ms.clear();
    gs_look.v_flag.fetch_or(FL_SWITCH_ON);
    lk_GetMmiModule(LK_MOD_PAP)->task(&task);
    lk_GetMmiModule(LK_MOD_PAP)->task(&task);  // once only
    EXPECT_EQ(g_light_ms, (std::vector<uint32_t>{ms})) << int{code};
    EXPECT_EQ(gs_look.v_flag.load() & FL_SWITCH_ON, 0u);
  }
  RtkSetIpcHooks(nullptr, nullptr);
  bits[1] = kept;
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

// A wait that its delay ended, not a key, is told apart from the last key,
// whose fields the expiry leaves as they were.
TEST_F(MmiAppsTest, AWaitEndedByItsDelayIsNoKey) {
  p_mes.kind = 0;
  p_mes.key_code = kEdpKeyUp;
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfNoKey), 0);
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfKeyUp), 1);
  p_mes.kind = 1;
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfNoKey), 1);
  p_mes.kind = 0;
}

TEST_F(MmiAppsTest, LeftSoftkeyOpensTheMainMenuAndBackLeavesIt) {
  Registered();
  Key(kLkKeyLeftSoft);
  EXPECT_TRUE(Started("mcc_lk_feature_menu"));
  ASSERT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  // Down twice (Messages) and select: the messages menu; its Inbox, empty,
  // says so.
  Key(5);
  Key(5);
  Key(kLkKeyLeftSoft);
  EXPECT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  Key(kLkKeyLeftSoft);
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  Key(kLkKeyClear);
  EXPECT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  Key(kLkKeyRightSoft);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
}

// The keypad lock on the registered idle screen: the lock script sets the
// flag and reports it; a key other than the unlock softkey shows the
// "Unlock, then *" hint, the unlock softkey the "press *" hint, and "*"
// then unlocks with its report. While locked the locked idle screen is
// drawn.
TEST_F(MmiAppsTest, TheKeypadLocksShowsItsHintsAndUnlocksWithTheSoftkeyAndStar) {
  constexpr uint8_t kStar = 11;
  Registered();
  lk1_StartHandler(kLkKeypadLockScript);
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  ASSERT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  Key(kLkKeyLeftSoft);  // ends the report
  lk1_ClearHandlerHistory();
  Key(kLkKeyDigit, 5);
  EXPECT_TRUE(Started("mcc_lk_unlock_and_star"));
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);  // the hint leaves the keys to the root stage
  Key(kLkKeyLeftSoft);
  EXPECT_TRUE(Started("mcc_lk_unlock_hint"));
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  lk1_ClearHandlerHistory();
  Key(kLkKeyDigit, kStar);
  EXPECT_TRUE(Started("mcc_lk_keypad_unlock"));
  EXPECT_EQ(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
}

// Key sequences on the locked idle screen: only Unlock and then "*"
// within the hint's five seconds unlocks; every other sequence leaves the
// keypad locked with the hint that says what to press.
TEST_F(MmiAppsTest, OnlyUnlockThenStarWithinTheHintUnlocks) {
  constexpr uint8_t kStar = 11;
  constexpr uint8_t kWait = 0;  // six seconds pass
  struct Step {
    uint8_t code;
    uint8_t character;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool locked;
    const char* last;
  } const cases[] = {
      {"Unlock then *", {{kLkKeyLeftSoft, 0}, {kLkKeyDigit, kStar}}, false, "mcc_lk_keypad_unlock"},
      {"* alone", {{kLkKeyDigit, kStar}}, true, "mcc_lk_unlock_and_star"},
      {"Unlock then a digit", {{kLkKeyLeftSoft, 0}, {kLkKeyDigit, 5}}, true, "mcc_lk_unlock_and_star"},
      {"Unlock, the hint's time out, then *", {{kLkKeyLeftSoft, 0}, {kWait, 0}, {kLkKeyDigit, kStar}}, true,
       "mcc_lk_unlock_and_star"},
      {"a digit, Unlock, then *", {{kLkKeyDigit, 5}, {kLkKeyLeftSoft, 0}, {kLkKeyDigit, kStar}}, false,
       "mcc_lk_keypad_unlock"},
  };
  Registered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lk1_StartHandler(kLkKeypadLockScript);
    ASSERT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
    Key(kLkKeyLeftSoft);  // ends the report
    for (const Step& s : c.steps) {
      lk1_ClearHandlerHistory();
      if (s.code == kWait) {
        Ticks(6 * 128);
        while (!Quiet()) ASSERT_TRUE(DispatchNext());
        continue;
      }
      Key(s.code, s.character);
    }
    EXPECT_EQ((gs_look.v_flag.load() & FL_KEYPAD_LOCKED) != 0, c.locked);
    EXPECT_TRUE(Started(c.last));
    if (!c.locked) Key(kLkKeyLeftSoft);  // ends the unlock's report
  }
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

// Back in the dial editor takes the last digit away and the editor goes on
// with the rest; a long Back takes them all; Back with no digit left goes
// back to idle.
TEST_F(MmiAppsTest, BackInTheDialEditorClearsDigitsBeforeItLeaves) {
  Registered();
  Key(kLkKeyDigit, 5);
  ASSERT_TRUE(Started("mcc_lk_dial"));
  // The editor process confirms the editor with its text.
  auto confirm = [&](const std::string& text) {
    std::vector<uint8_t> p(sizeof(EdpInitCnf) - sizeof(RtkMessage), 0);
    const size_t at = offsetof(EdpInitCnf, text) - sizeof(RtkMessage);
    std::memcpy(&p[at], text.data(), text.size());
    p[offsetof(EdpInitCnf, length) - sizeof(RtkMessage)] = static_cast<uint8_t>(text.size());
    p[offsetof(EdpInitCnf, cursor) - sizeof(RtkMessage)] = static_cast<uint8_t>(text.size());
    Deliver(PID_EDP, APPI_EDP_INIT_EDITOR_CNF, p);
    ASSERT_EQ(gs_look.s_me.state, MCC_EDIT_S) << text;
  };
  confirm("0612");
  Key(9);  // Back
  EXPECT_EQ(gs_look.s_me.state, MCC_EDIT_START_S);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "061");
  confirm("061");
  Deliver(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, 9, 1, 0});  // held
  EXPECT_EQ(gs_look.s_me.state, MCC_EDIT_START_S);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "");
  confirm("");
  Key(9);
  EXPECT_NE(gs_look.s_me.state, MCC_EDIT_START_S);
  EXPECT_NE(gs_look.s_me.state, MCC_EDIT_S);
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

// The switch-off script: SPP's indication stops event replay, starts the
// power-off animation and asks ACC; once ACC confirms and the animation has
// had its second, the call manager's queues stop and ENV is asked to power
// the board off, once.
TEST_F(MmiAppsTest, SwitchOffAsksAccFirstAndTheBoardOffAfterItsConfirmAndTheAnimation) {
  Registered();
  ClearSent();
  g_to_acc.clear();
  RtkSetIpcHooks(&OnSendToAcc, nullptr);
  Deliver(PID_SPP, APPI_PAP_SWITCH_OFF_IND, {0});
  EXPECT_EQ(g_to_acc, std::vector<uint16_t>{APPI_ACC_SWITCH_OFF_REQ});
  EXPECT_EQ(lk_IsSwitchingOff(), 1);
  // The running animation is the power-off one: its frames are read from
  // the power-off pictures.
  ASSERT_LT(AnimationTimerId, kLkDspImageCount);
  const LkDspImage& running = t_DspImage[AnimationTimerId];
  ASSERT_GT(running.frame_count, 0);
  ASSERT_NE(running.frames[0].file, nullptr);
  EXPECT_NE(std::string(running.frames[0].file).find("/pwroff"), std::string::npos) << running.frames[0].file;
  EXPECT_EQ(gs_look.s_me.state, MCC_BSRP_S);
  const auto to_env = [](const Sent& s) { return s.receiver == PID_ENV && s.id == MOBI_ENV_SWITCHOFF_REQ; };
  const auto env_asked = [&] {
    const std::vector<Sent> sent = SentMessages(0);
    return std::count_if(sent.begin(), sent.end(), to_env);
  };
  // A key while switching off is dropped: nothing else starts.
  lk1_ClearHandlerHistory();
  Key(kLkKeyDigit, 5);
  EXPECT_FALSE(Started("mcc_lk_dial"));
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(env_asked(), 0);

  testing::internal::CaptureStdout();
  Deliver(PID_ACC, APPI_ACC_SWITCH_OFF_CNF, {});
  EXPECT_EQ(gs_look.s_me.state, MCC_DELAY_S);
  // The board clock stepped in animation frames until ENV is asked.
  uint32_t ticks = 0;
  while (env_asked() == 0 && ticks < 4 * 128) {
    Ticks(8);
    ticks += 8;
    while (!Quiet()) ASSERT_TRUE(DispatchNext());
  }
  const std::string out = testing::internal::GetCapturedStdout();
  RtkSetIpcHooks(nullptr, nullptr);
  EXPECT_GE(ticks, 128u);  // the animation's second
  EXPECT_LT(ticks, 4 * 128u);
  EXPECT_NE(out.find("SHUTDOWN"), std::string::npos) << out;
  EXPECT_EQ(AnimationTimerId, 0);
  const std::vector<Sent> sent = SentMessages(0);
  const auto req = std::find_if(sent.begin(), sent.end(), to_env);
  ASSERT_NE(req, sent.end());
  ASSERT_GT(req->bytes.size(), 8u);
  EXPECT_EQ(req->bytes[8], 1);  // switch off now, not a cancel
  EXPECT_EQ(env_asked(), 1);
  EXPECT_EQ(g_to_acc.size(), 1u);
}

// With a screen open the switch-off waits a second, then drops the screen
// and runs once.
TEST_F(MmiAppsTest, SwitchOffOverAnOpenScreenStartsASecondLaterAndOnce) {
  Registered();
  Key(kLkKeyLeftSoft);
  ASSERT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  g_to_acc.clear();
  RtkSetIpcHooks(&OnSendToAcc, nullptr);
  Deliver(PID_SPP, APPI_PAP_SWITCH_OFF_IND, {0});
  EXPECT_TRUE(g_to_acc.empty());
  EXPECT_EQ(lk_IsSwitchingOff(), 0);
  uint32_t ticks = 0;
  while (g_to_acc.empty() && ticks < 4 * 128) {
    Ticks(8);
    ticks += 8;
    while (!Quiet()) ASSERT_TRUE(DispatchNext());
  }
  EXPECT_GE(ticks, 128u);
  EXPECT_EQ(lk_IsSwitchingOff(), 1);
  EXPECT_EQ(gs_look.s_me.state, MCC_BSRP_S);
  for (int i = 0; i < 3 * 16; ++i) {
    Ticks(8);
    while (!Quiet()) ASSERT_TRUE(DispatchNext());
  }
  RtkSetIpcHooks(nullptr, nullptr);
  EXPECT_EQ(g_to_acc, std::vector<uint16_t>{APPI_ACC_SWITCH_OFF_REQ});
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
  // The phonebook's name field: {coding 0, count, UCS-2 big-endian}.
  auto smpb_read = [&](uint16_t op, std::u16string name) {
    RtkMessage* m = message(op, sizeof(SmbReadCnf));
    uint8_t* field = reinterpret_cast<uint8_t*>(m) + offsetof(SmbReadCnf, record) + kSmbName;
    field[1] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
      field[2 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
      field[3 + 2 * i] = static_cast<uint8_t>(name[i]);
    }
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
      {smpb_read(MAPI_SMPB_READ_CNF, u"Dora Twenty Letters!"), &smpb_rp, "Dora Twenty Letters!"},  // the field full
      {smpb_read(MAPI_SMPB_READ_CNF, u"Zo\u00EB"), &smpb_rp, "Zo\xC3\xAB"},  // UTF-8 from UCS-2
      {smpb_read(MAPI_SMPB_READ_ERR, u"Eve"), &smpb_rp, ""},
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

// The phonebook screens' reads: a confirm makes its contact current (the
// name from UCS-2, the first used slot's number, the LUID and the found
// position), an error or a confirmed delete leaves none.
TEST_F(MmiAppsTest, APhonebookReadMakesItsContactCurrent) {
  auto* c = static_cast<SmbReadCnf*>(RtkGetMemory(sizeof(SmbReadCnf)));
  std::memset(RtkParams(&c->h.head), 0, sizeof(SmbReadCnf) - sizeof(RtkMessage));
  c->h.head.op = MAPI_SMPB_READ_CNF;
  uint8_t* r = c->record.b;
  const char16_t name[] = u"Zo\u00EB";
  r[kSmbName + 1] = 3;
  for (size_t i = 0; i < 3; ++i) r[kSmbName + 3 + 2 * i] = static_cast<uint8_t>(name[i]);
  std::strcpy(reinterpret_cast<char*>(r + kSmbSlotSize + kSmbSlotText), "+4711");  // the second slot
  r[kSmbLuid] = 0x01, r[kSmbLuid + 1] = 0x02;
  c->found = 3;
  MccRecord rp{MCC_BSRP, LK_MOD_DIR, kDirBsSearchName, 0, 0, 0, 0, 0};
  lk_GetMmiModule(LK_MOD_DIR)->rp(&c->h.head, 0, &rp);
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfContact), 1);
  EXPECT_STREQ(gv_dir_Contact.name, "Zo\xC3\xAB");
  EXPECT_STREQ(gv_dir_Contact.number, "+4711");
  EXPECT_EQ(gv_dir_Contact.luid, 0x0102);
  EXPECT_EQ(gv_dir_Contact.position, 3);

  c->h.head.op = MAPI_SMPB_READ_ERR;
  rp.v_attrib2 = kDirBsReadNext;
  lk_GetMmiModule(LK_MOD_DIR)->rp(&c->h.head, 0, &rp);
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfContact), 0);

  c->h.head.op = MAPI_SMPB_READ_CNF;
  lk_GetMmiModule(LK_MOD_DIR)->rp(&c->h.head, 0, &rp);
  ASSERT_EQ(Condition(LK_MOD_DIR, kDirIfContact), 1);
  c->h.head.op = MAPI_SMPB_DELETE_CNF;
  rp.v_attrib2 = kDirBsDelete;
  lk_GetMmiModule(LK_MOD_DIR)->rp(&c->h.head, 0, &rp);
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfContact), 0);
  RtkReleaseMemory(&c->h.head);
}

// Sends to SMPB, seen as the kernel sends them: the id and the whole block.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> g_to_smpb;
void OnSendToSmpb(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) != PID_SMPB) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_to_smpb.emplace_back(m->op, std::vector<uint8_t>(b, b + m->length));
}

// A read answer of SMPB from byte 8: a contact named `name` (UTF-16), or
// the error answer when `name` is null.
std::vector<uint8_t> SmbReadAnswer(const char16_t* name) {
  std::vector<uint8_t> p(sizeof(SmbReadCnf) - 8, 0);
  if (name == nullptr) return p;
  uint8_t* r = p.data() + offsetof(SmbReadCnf, record) - 8;
  size_t n = 0;
  for (; name[n] != 0; ++n) {
    r[kSmbName + 2 + 2 * n] = static_cast<uint8_t>(name[n] >> 8);
    r[kSmbName + 3 + 2 * n] = static_cast<uint8_t>(name[n]);
  }
  r[kSmbName + 1] = static_cast<uint8_t>(n);
  return p;
}

class DirScriptTest : public MmiAppsTest {
 protected:
  void SetUp() override {
    MmiAppsTest::SetUp();
    g_to_smpb.clear();
    RtkSetIpcHooks(&OnSendToSmpb, nullptr);
  }
  void TearDown() override {
    RtkSetIpcHooks(nullptr, nullptr);
    MmiAppsTest::TearDown();
  }
  static std::vector<uint16_t> SmpbIds() {
    std::vector<uint16_t> ids;
    for (const auto& m : g_to_smpb) ids.push_back(m.first);
    return ids;
  }
};

// The MMS screens' name search: the number in gv_PhoneNumber is searched
// in the phonebook, the answer's name (cut to whole characters) or
// nothing lands in gv_CallByName, and the script returns.
TEST_F(DirScriptTest, CallNameSearchAnswersFillTheFoundName) {
  const std::u16string twenty_one(21, u'\u00E9');  // 42 bytes as UTF-8
  struct Case {
    const char* what;
    const char16_t* name;  // null: the error answer
    uint16_t answer;
    const char* found;
  } const cases[] = {
      {"a contact has the number", u"Zo\u00EB", MAPI_SMPB_READ_CNF, "Zo\xC3\xAB"},
      {"no contact has it", nullptr, MAPI_SMPB_READ_ERR, ""},
      {"a contact without a name", u"", MAPI_SMPB_READ_CNF, ""},
      {"a long name is cut between characters", twenty_one.c_str(), MAPI_SMPB_READ_CNF,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_to_smpb.clear();
    std::strcpy(gv_PhoneNumber, "+390123");
    std::strcpy(gv_CallByName, "stale");
    ASSERT_TRUE(lk1_StartHandler("mcc_dir_search_call_name"));
    ASSERT_EQ(g_to_smpb.size(), 1u);
    EXPECT_EQ(g_to_smpb[0].first, MAPI_SMPB_READ_REQ);
    const auto& q = g_to_smpb[0].second;
    ASSERT_GE(q.size(), sizeof(SmbReadReq));
    EXPECT_EQ(q[offsetof(SmbReadReq, mode)], 1);  // the whole number compared
    EXPECT_STREQ(reinterpret_cast<const char*>(q.data() + offsetof(SmbReadReq, text)), "+390123");
    Deliver(PID_SMPB, c.answer, SmbReadAnswer(c.name));
    EXPECT_STREQ(gv_CallByName, c.found);
    EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  }
}

// The call manager writes the caller's number on its own thread (under
// its lock) while the MMI task starts the name search: every search
// carries one whole number, never a mix of two.
TEST_F(DirScriptTest, CallNameSearchReadsTheNumberWhole) {
  const char* const numbers[] = {"+3901234567", "4711"};
  std::strcpy(gv_PhoneNumber, numbers[0]);
  std::atomic<bool> stop{false};
  std::thread call_manager([&] {
    for (int i = 0; !stop.load(); ++i) {
      std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
      std::memset(gv_PhoneNumber, 0, sizeof gv_PhoneNumber);
      std::strcpy(gv_PhoneNumber, numbers[i & 1]);
    }
  });
  for (int i = 0; i < 2000; ++i) dir_SendCallNameSearch();
  stop = true;
  call_manager.join();
  ASSERT_EQ(g_to_smpb.size(), 2000u);
  for (const auto& m : g_to_smpb) {
    ASSERT_GE(m.second.size(), sizeof(SmbReadReq));
    const std::string text(reinterpret_cast<const char*>(m.second.data() + offsetof(SmbReadReq, text)));
    ASSERT_TRUE(text == numbers[0] || text == numbers[1]) << "[" << text << "]";
  }
}

// Delete all: confirmed, SMPB's delete-all goes out and its answer gives
// the report; cancelled with Back or the end key, nothing is sent.
TEST_F(DirScriptTest, DeleteAllIsSentOnlyWhenConfirmed) {
  struct Case {
    uint8_t key;
    bool sent;
  } const cases[] = {{kLkKeyLeftSoft, true}, {kLkKeyClear, false}, {kLkKeyRightSoft, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.key});
    g_to_smpb.clear();
    Registered();
    ASSERT_TRUE(lk1_StartHandler("mcc_dir_delete_all"));
    ASSERT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
    EXPECT_TRUE(g_to_smpb.empty());
    Key(c.key);
    if (!c.sent) {
      EXPECT_TRUE(g_to_smpb.empty());
      EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
      continue;
    }
    ASSERT_EQ(SmpbIds(), std::vector<uint16_t>{MAPI_SMPB_DELETE_REQ});
    SmbDeleteReq q{};
    std::memcpy(&q, g_to_smpb[0].second.data(), sizeof q);
    EXPECT_EQ(q.mask, kSmbMaskContacts);
    EXPECT_EQ(q.position, 0);
    EXPECT_EQ(q.mode, kSmbModeByPosition);
    EXPECT_EQ(q.filter, kSmbFilterEveryContact);
    Deliver(PID_SMPB, MAPI_SMPB_DELETE_CNF, std::vector<uint8_t>(sizeof(SmbDeleteCnf) - 8, 0));
    EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
  }
}

// The contact list walks SMPB's answers: the first read's contact is
// shown, Down asks for the next, and past the end the first again; an
// empty phonebook reports "No contacts".
TEST_F(DirScriptTest, ContactListShowsEachAnswersContact) {
  Registered();
  ASSERT_TRUE(lk1_StartHandler("mcc_dir_list"));
  ASSERT_EQ(SmpbIds(), std::vector<uint16_t>{MAPI_SMPB_READ_REQ});
  Deliver(PID_SMPB, MAPI_SMPB_READ_CNF, SmbReadAnswer(u"Ann"));
  EXPECT_STREQ(gv_dir_Contact.name, "Ann");
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  Key(5);  // Down
  ASSERT_EQ(SmpbIds(), (std::vector<uint16_t>{MAPI_SMPB_READ_REQ, MAPI_SMPB_READ_NEXT_REQ}));
  Deliver(PID_SMPB, MAPI_SMPB_READ_CNF, SmbReadAnswer(u"Bob"));
  EXPECT_STREQ(gv_dir_Contact.name, "Bob");
  Key(5);
  Deliver(PID_SMPB, MAPI_SMPB_READ_ERR, SmbReadAnswer(nullptr));  // past the end
  ASSERT_EQ(SmpbIds().back(), MAPI_SMPB_READ_REQ);
  Deliver(PID_SMPB, MAPI_SMPB_READ_CNF, SmbReadAnswer(u"Ann"));
  EXPECT_STREQ(gv_dir_Contact.name, "Ann");
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  Key(kLkKeyClear);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);

  g_to_smpb.clear();
  ASSERT_TRUE(lk1_StartHandler("mcc_dir_list"));
  Deliver(PID_SMPB, MAPI_SMPB_READ_ERR, SmbReadAnswer(nullptr));
  EXPECT_EQ(Condition(LK_MOD_DIR, kDirIfContact), 0);
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
}

// The MMS screens' new contact: the kept name and the e-mail address, no
// number, saved as a new contact.
TEST_F(DirScriptTest, ANewContactForAnMmsAddressCarriesTheAddress) {
  std::memset(ga_SMPBEmail_MMS, 'x', sizeof ga_SMPBEmail_MMS);  // no zero: cut to the field
  std::memcpy(ga_SMPBEmail_MMS, "ann@example.org", 16);
  lk3_2WriteEditBuffer("Ann");
  MccRecord r{MCC_TASK, LK_MOD_DIR, kDirTaskKeepNewName, 0, 0, 0, 0, 0};
  lk_GetMmiModule(LK_MOD_DIR)->task(&r);
  r = MccRecord{MCC_BSRP, LK_MOD_DIR, kDirBsSaveAddress, 0, 0, 0, 0, 0};
  lk_GetMmiModule(LK_MOD_DIR)->bs(&r);
  ASSERT_EQ(SmpbIds(), std::vector<uint16_t>{MAPI_SMPB_SAVE_REQ});
  const uint8_t* rec = g_to_smpb[0].second.data() + offsetof(SmbSaveReq, record);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec + kSmbEmail), "ann@example.org");
  EXPECT_EQ(rec[kSmbSlotText], 0);  // no number
  EXPECT_EQ(rec[kSmbName + 1], 3);
  MmiReplyPair pair{};
  ASSERT_TRUE(lk_FindMmiReply(LK_MOD_DIR, kDirBsSaveAddress, &pair));
  EXPECT_EQ(pair.cnf, MAPI_SMPB_SAVE_CNF);
  EXPECT_EQ(pair.err, MAPI_SMPB_SAVE_ERR);
}

}  // namespace looktest

namespace looktest {
namespace {

// ---- The security and battery-and-field modules --------------------------------------

// While the security module refuses, a screen's report (the empty
// inbox's) says "Not allowed" as an error report for two seconds; once the flag
// is cleared reports are the scripts' own again.
TEST_F(MmiAppsTest, TheSecurityModulesRefusalTurnsAReportIntoNotAllowed) {
  MccRecord r{};
  r.v_attrib1 = LK_MOD_SEC;
  r.v_attrib2 = kSecTaskRefusal;
  for (const uint16_t refusal : {1, 0}) {
    SCOPED_TRACE(refusal);
    r.v_attrib3 = refusal;
    lk_GetMmiModule(LK_MOD_SEC)->task(&r);
    EXPECT_EQ(sec_RefusalFlag.load(), refusal);
    Registered();
    Key(kLkKeyLeftSoft);
    Key(5);
    Key(5);
    Key(kLkKeyLeftSoft);
    Key(kLkKeyLeftSoft);
    ASSERT_EQ(gs_look.s_me.state, MCC_REPORT_S);
    EXPECT_EQ(lk_CurrentReportType(), refusal != 0 ? 5 : 1);
    if (refusal != 0) {
      EXPECT_NEAR(RtkTimerExtractValue(MMI_DISPLAY_TIMEOUT), RtkMsToTicks(2000), 1);
    }
    Key(kLkKeyClear);
    Key(kLkKeyRightSoft);
  }
  // The security module's task and conditions: configuration access and
  // lock options from att3; the start clears the access mode.
  r.v_attrib2 = kSecTaskConfigAccess;
  r.v_attrib3 = 1;
  lk_GetMmiModule(LK_MOD_SEC)->task(&r);
  EXPECT_EQ(Condition(LK_MOD_SEC, kSecIfConfigBlocked), 1);
  r.v_attrib2 = kSecTaskLockOptions;
  r.v_attrib3 = 0x1A;  // bits 1, 3 and 4
  lk_GetMmiModule(LK_MOD_SEC)->task(&r);
  const uint8_t ticks[] = {sec_LockOptionTick(0), sec_LockOptionTick(1), sec_LockOptionTick(2), sec_LockOptionTick(3),
                           sec_LockOptionTick(4)};
  EXPECT_EQ(std::vector<uint8_t>(std::begin(ticks), std::end(ticks)), (std::vector<uint8_t>{0, 1, 1, 1, 0}));
  gv_sec_LockOptions = 0;
  lk_RunMmiModuleInits();
  EXPECT_EQ(Condition(LK_MOD_SEC, kSecIfConfigBlocked), 0);
}

// The connection indications set and clear their accessories' bits in
// the peripheral-connection word, which decides the keypad lock.
TEST_F(MmiAppsTest, ConnectionIndicationsKeepThePeripheralConnectionWord) {
  gv_pap_ConnectionWord = 0;
  auto connection = [this](uint8_t plug, uint32_t bits) {
    std::vector<uint8_t> p(12, 0);
    p[12 - 8] = plug;
    for (int i = 0; i < 4; ++i) p[16 - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    Deliver(PID_SPP, APPI_PAP_CONNECTION_STATUS_IND, p);
  };
  gs_look.v_state = MMI_STATE_OPERATIONAL;
  connection(0, kPapNoKeypadLock | kPapRelockAllowed);
  EXPECT_TRUE(Started("mcc_pap_ip_5"));
  EXPECT_EQ(gv_pap_ConnectionWord, kPapNoKeypadLock | kPapRelockAllowed);
  EXPECT_EQ(Condition(LK_MOD_SEC, kSecIfKeypadLockAllowed), 0);
  connection(255, kPapNoKeypadLock);
  EXPECT_EQ(gv_pap_ConnectionWord, kPapRelockAllowed);
  EXPECT_EQ(Condition(LK_MOD_SEC, kSecIfKeypadLockAllowed), 1);
  connection(255, kPapRelockAllowed);
  EXPECT_EQ(gv_pap_ConnectionWord, 0u);
}

}  // namespace
}  // namespace looktest

// ---- The organiser module ------------------------------------------------------------

namespace looktest {
namespace {
namespace orgtest {

// A card of the organiser server: its type, start, flags, alarm offset
// and UCS-2 text.
SmoCard Card(uint8_t type, PackedDateTime start, uint8_t flags, uint8_t alarm, const std::u16string& text) {
  SmoCard c{};
  smo_Put32(c.b + kSmoCardStart, start);
  smo_Put32(c.b + kSmoCardEnd, start);
  c.b[kSmoCardFlags] = flags;
  c.b[kSmoCardAlarm] = alarm;
  c.b[kSmoCardType] = type;
  smo_Put16(c.b + kSmoCardTextLength, static_cast<uint16_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) smo_Put16(c.b + kSmoCardText + 2 * i, text[i]);
  return c;
}

OrgRecord Entry(uint8_t kind, uint16_t year, uint8_t month, uint8_t day) {
  OrgRecord r{};
  r.kind = kind;
  r.year = year;
  r.month = month;
  r.day = day;
  return r;
}

std::vector<std::pair<uint16_t, std::vector<uint8_t>>> g_to_smo;
void OnSendToSmo(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) != PID_SMO) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_to_smo.emplace_back(m->op, std::vector<uint8_t>(b, b + m->length));
}

struct SentBlock {
  uint8_t pid;
  uint16_t id;
  std::vector<uint8_t> bytes;
};
std::vector<SentBlock> g_sent;
void OnSend(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_sent.push_back({RtkPidOf(receiver), m->op, std::vector<uint8_t>(b, b + m->length)});
}

}  // namespace orgtest

// The server's cards as entries: each type to its kind, the start, the
// alarm time of an armed card, a call's name and number; another type is
// refused.
TEST_F(MmiAppsTest, OrganiserCardsBecomeEntriesOfTheirKind) {
  using orgtest::Card;
  struct Case {
    const char* name;
    SmoCard card;
    bool taken;
    uint8_t kind, alarm_on, alarm_hour, alarm_minute;
    const char* text;
    const char* number;
  };
  const PackedDateTime start = clk_Make(2027, 3, 14, 9, 30);
  const uint8_t kMinutesBefore15 = static_cast<uint8_t>(kSmoAlarmMinutes << 6 | 15);
  const Case cases[] = {
      {"meeting", Card(kSmoType04, start, kSmoFlagArmed, kMinutesBefore15, u"Review"), true, kOrgKindScheduler, 1, 9,
       15, "Review", ""},
      {"to-do", Card(kSmoType80, start, 0, 0, u"Caf\u00e9"), true, kOrgKindToDo, 0, 0, 0, "Caf\xc3\xa9", ""},
      {"call", Card(kSmoType40, start, 0, 0, u"Anna\n0301234"), true, kOrgKindCall, 0, 0, 0, "Anna", "0301234"},
      {"anniversary", Card(kSmoType20, start, 0, 0, u"Jo"), true, kOrgKindAnniversary, 0, 0, 0, "Jo", ""},
      {"other type", Card(0x03, start, 0, 0, u"x"), false, 0, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrgRecord r{};
    ASSERT_EQ(org_CardToRecord(c.card, &r), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.year, 2027);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 14);
    EXPECT_EQ(r.hour, 9);
    EXPECT_EQ(r.minute, 30);
    EXPECT_EQ(r.alarm_on, c.alarm_on);
    EXPECT_EQ(r.alarm_hour, c.alarm_hour);
    EXPECT_EQ(r.alarm_minute, c.alarm_minute);
    EXPECT_STREQ(r.name, c.text);
    EXPECT_STREQ(r.number, c.number);
  }
  // A text of 50 characters is cut to whole characters within the name.
  OrgRecord r{};
  ASSERT_TRUE(org_CardToRecord(Card(kSmoType20, start, 0, 0, std::u16string(50, u'\u00e9')), &r));
  EXPECT_EQ(std::strlen(r.name), (kOrgNameSize - 1) / 2 * 2);
}

// The read requests go to the organiser server by list position; each
// answer is kept at its position and moves the next one on; an error
// answer keeps nothing. The index table then answers the screens, and the
// day flags count the month's entries by kind.
TEST_F(MmiAppsTest, OrganiserEntriesAreReadFromTheServerIntoTheIndexTable) {
  orgtest::g_to_smo.clear();
  MccRecord r{};
  r.v_attrib1 = LK_MOD_ORG;
  r.v_attrib2 = kOrgTaskStartLoading;
  lk_GetMmiModule(LK_MOD_ORG)->task(&r);
  EXPECT_EQ(gv_org_EntryCount, 0);
  EXPECT_EQ(Condition(LK_MOD_ORG, kOrgIfRoom), 1);
  RtkSetIpcHooks(&orgtest::OnSendToSmo, nullptr);
  r.v_attrib2 = kOrgBsReadCard;
  lk_GetMmiModule(LK_MOD_ORG)->bs(&r);
  RtkSetIpcHooks(nullptr, nullptr);
  ASSERT_EQ(orgtest::g_to_smo.size(), 1u);
  ASSERT_EQ(orgtest::g_to_smo[0].first, MAPI_SMO_READ_REQ);
  SmoReadReq q{};
  ASSERT_EQ(orgtest::g_to_smo[0].second.size(), sizeof q);
  std::memcpy(&q, orgtest::g_to_smo[0].second.data(), sizeof q);
  EXPECT_EQ(q.date_time, 0u);
  EXPECT_EQ(q.index, 0);
  EXPECT_EQ(q.selection, 0xFF);
  EXPECT_EQ(q.kind, 0);

  const PackedDateTime days[] = {clk_Make(2027, 3, 14, 9, 0), clk_Make(2027, 3, 14, 18, 0), clk_Make(2027, 4, 2, 8, 0)};
  const uint8_t types[] = {kSmoType04, kSmoType40, kSmoType04};
  for (uint16_t i = 0; i < 3; ++i) {
    auto* a = static_cast<SmoReadCnf*>(RtkGetMemory(sizeof(SmoReadCnf)));
    ASSERT_NE(a, nullptr);
    std::memset(RtkParams(&a->h.head), 0, sizeof(SmoReadCnf) - sizeof(RtkMessage));
    a->h.head.op = MAPI_SMO_READ_CNF;
    a->card = orgtest::Card(types[i], days[i], 0, 0, u"e");
    a->position = i;
    r.v_attrib2 = kOrgRpReadCard;
    lk_GetMmiModule(LK_MOD_ORG)->rp(&a->h.head, 1, &r);
    RtkReleaseMemory(&a->h.head);
    EXPECT_EQ(gv_org_NextPosition, i + 1);
  }
  auto* err = static_cast<RtkMessage*>(RtkGetMemory(sizeof(SmoReadErr)));
  ASSERT_NE(err, nullptr);
  err->op = MAPI_SMO_READ_ERR;
  EXPECT_FALSE(org_KeepReadAnswer(err));
  RtkReleaseMemory(err);
  EXPECT_EQ(gv_org_EntryCount, 3);
  OrgRecord e{};
  ASSERT_TRUE(org_ReadRecord(2, &e));
  EXPECT_EQ(e.kind, kOrgKindCall);
  EXPECT_EQ(e.hour, 18);
  EXPECT_FALSE(org_ReadRecord(4, &e));
  EXPECT_FALSE(org_ReadRecord(0, &e));

  OrgMonthInfo march{};
  ASSERT_TRUE(org_SetMonthInfo(&march, 2027, 3));
  ASSERT_TRUE(org_CollectScheduleDays(&march));
  const uint8_t* day14 = ga_org_DayFlags + 4 * 13;
  EXPECT_EQ(std::vector<uint8_t>(day14, day14 + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
  EXPECT_EQ(std::count(ga_org_DayFlags, ga_org_DayFlags + kOrgDayFlagBytes, 0), kOrgDayFlagBytes - 2);
  OrgMonthInfo bad{2027, 13, 0, 0};
  EXPECT_FALSE(org_CollectScheduleDays(&bad));
  EXPECT_EQ(std::count(ga_org_DayFlags, ga_org_DayFlags + kOrgDayFlagBytes, 0), kOrgDayFlagBytes);

  // A stored entry of another kind than the four is refused; the table
  // empties.
  OrgRecord wrong = orgtest::Entry(4, 2027, 3, 1);
  EXPECT_FALSE(org_StoreRecord(5, &wrong));
  EXPECT_FALSE(org_StoreRecord(kOrgIndexEntries + 1, &e));
  org_ClearIndexTable();
  EXPECT_EQ(gv_org_EntryCount, 0);
  EXPECT_FALSE(org_ReadRecord(1, &e));
}

// The alarms on: each one's clock entry (mode 1, its index) is replaced
// by its next occurrence when it repeats, and removed when it rings once;
// an alarm off keeps its entry.
TEST_F(MmiAppsTest, ReloadingTheAlarmsRenewsTheRepeatingOnesInTheClocksList) {
  auto block_of = [](uint8_t index) {
    return static_cast<BlockName>(kClkAlarmFirstBlock + clk_AlarmEntryNumber(CLK_ALARM_REPEATING, index));
  };
  auto entry = [&](uint8_t index) {
    RtcAlarmEntry e{};
    std::memcpy(&e, hfd2_30ReadBlockNameInRamImage(block_of(index)), sizeof e);
    return e;
  };
  // Stale entries of all three.
  for (uint8_t i = 0; i < kOrgAlarmCount; ++i) {
    RtcAlarmEntry stale{};
    clk_SetEntryYear(stale, 2020);
    stale.month = 1, stale.day = 1, stale.hour = 1, stale.mode = CLK_ALARM_REPEATING, stale.index = i;
    RTC_AddAlarm(stale);
  }
  const OrgAlarm daily{1, 6, 45, 2, kOrgAlarmEveryDay, 0};
  const OrgAlarm once{1, 7, 0, 0, 0, 0};
  const OrgAlarm off{0, 8, 0, 0, kOrgAlarmEveryDay, 0};
  ASSERT_TRUE(HEE_WriteAlarm(0, &daily));
  ASSERT_TRUE(HEE_WriteAlarm(1, &once));
  ASSERT_TRUE(HEE_WriteAlarm(2, &off));
  OrgAlarm back{};
  ASSERT_TRUE(HEE_ReadAlarm(0, &back));
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(kOrgAlarmFirstBlock)[4], kOrgAlarmEveryDay);
  EXPECT_FALSE(HEE_ReadAlarm(kOrgAlarmCount, &back));

  Org_ReloadAlarm();
  const RtcAlarmEntry renewed = entry(0);
  EXPECT_EQ(renewed.mode, CLK_ALARM_REPEATING);
  EXPECT_EQ(renewed.index, 0);
  EXPECT_EQ(renewed.mask, kClkEveryDay);
  EXPECT_EQ(renewed.hour, 6);
  EXPECT_EQ(renewed.minute, 45);
  EXPECT_NE(clk_EntryYear(renewed), 2020);
  EXPECT_EQ(entry(1).mode, CLK_ALARM_EMPTY);
  EXPECT_EQ(clk_EntryYear(entry(2)), 2020);
  for (uint8_t i = 0; i < kOrgAlarmCount; ++i) {
    const OrgAlarm none{};
    HEE_WriteAlarm(i, &none);
    RTC_RemoveAlarm(CLK_ALARM_REPEATING, i);
  }
}

// The alert of a ringing entry: the backlight, the melody at the ring
// volume, the LED and the alarm screen's repeat timer.
TEST_F(MmiAppsTest, AnEntrysAlertLightsPlaysBlinksAndArmsItsRepeat) {
  struct Played {
    int melody, volume, mode, vibrator;
  };
  static std::vector<Played> played;
  played.clear();
  hs_InstallServices(HsMelodyServices{
      .hmel_StartMelody = [](int id, int volume, int mode) { played.push_back({id, volume, mode, -1}); },
      .hmel_SetVibrator = [](int on) { played.push_back({-1, -1, -1, on}); },
  });
  uint8_t* ring = hfd2_30ReadBlockNameInRamImage(0x0F01);
  ASSERT_NE(ring, nullptr);
  ring[1] = static_cast<uint8_t>(3 << 1);
  cal_VibrationMode = 1;
  orgtest::g_sent.clear();
  RtkSetIpcHooks(&orgtest::OnSend, nullptr);
  org_StartAlarmAlert(3, 7);
  RtkSetIpcHooks(nullptr, nullptr);
  hs_InstallServices(HsMelodyServices{});
  cal_VibrationMode = 0;
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].melody, 3);
  EXPECT_EQ(played[0].volume, 3);
  EXPECT_EQ(played[0].mode, kOrgAlertMode);
  EXPECT_EQ(played[1].vibrator, 1);
  auto sent = [](uint8_t pid, uint16_t id, size_t size) {
    return std::any_of(orgtest::g_sent.begin(), orgtest::g_sent.end(), [&](const orgtest::SentBlock& b) {
      return b.pid == pid && (id == 0 || b.id == id) && (size == 0 || b.bytes.size() == size);
    });
  };
  EXPECT_TRUE(sent(PID_CYC, 0, kLkLedPatternReqSize));
  EXPECT_TRUE(sent(PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ, 0));
  EXPECT_GT(RtkTimerExtractValue(MMI_ALARM_OUT_NOINPUT), 0u);
  RtkStopTimer(MMI_ALARM_OUT_NOINPUT);
}

// ---- Toolkit module ------------------------------------------------------------------

// A toolkit indication's parameters (offset 8 on) of `size` bytes, the
// command number at 12 and `at` bytes set.
std::vector<uint8_t> StkInd(uint16_t size, uint8_t number, std::vector<std::pair<size_t, uint8_t>> at = {}) {
  std::vector<uint8_t> p(size - 8, 0);
  p[12 - 8] = number;
  for (const auto& [offset, value] : at) p[offset - 8] = value;
  return p;
}

TEST_F(MmiAppsTest, EveryToolkitIndicationThatWaitsIsAnsweredInEveryState) {
  struct Case {
    const char* name;
    uint16_t id;
    std::vector<uint8_t> params;
    uint16_t answer;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // of the answer
  };
  const Case cases[] = {
      {"set up menu", APPI_STK_SETUP_MENU_IND, StkInd(kStkMenuSize, 0, {{offsetof(StkMenuRecord, number), 7}}),
       APPI_STK_SETUP_MENU_RSP, {{12, 7}, {13, 0}}},
      {"set up menu with an icon", APPI_STK_SETUP_MENU_IND,
       StkInd(kStkMenuSize, 7, {{offsetof(StkMenuRecord, icon), 5}}), APPI_STK_SETUP_MENU_RSP, {{13, 2}}},
      {"remove menu", APPI_STK_REMOVE_MENU_IND, StkInd(16, 3), APPI_STK_REMOVE_MENU_RSP, {{12, 3}, {13, 0}}},
      {"get inkey in UCS2", APPI_STK_GET_INKEY_IND,
       StkInd(kStkGetInkeySize, 1, {{offsetof(StkGetInkeyRecord, alphabet), kStkTextUcs2}}), APPI_STK_COMMAND_RJT,
       {{13, 0x12}, {14, 0x30}}},
      {"get input in UCS2", APPI_STK_GET_INPUT_IND,
       StkInd(kStkGetInputSize, 1, {{offsetof(StkGetInputRecord, alphabet), kStkTextUcs2}}), APPI_STK_COMMAND_RJT,
       {{13, 0x12}, {14, 0x30}}},
      {"select item without items", APPI_STK_SELECT_ITEM_IND,
       StkInd(kStkMenuSize, 0, {{offsetof(StkMenuRecord, number), 3}}), APPI_STK_COMMAND_RJT,
       {{12, 3}, {13, 0x12}, {14, 0x30}}},
      {"play tone of a tone the handset lacks", APPI_STK_PLAY_TONE_IND,
       StkInd(kStkPlayToneSize, 0, {{offsetof(StkPlayToneRecord, number), 1}, {offsetof(StkPlayToneRecord, tone), 0x30}}),
       APPI_STK_COMMAND_RJT, {{12, 1}, {13, 0x12}, {14, 0x30}}},
      {"notification", APPI_STK_NOTIFICATION_IND, StkInd(68, 2), APPI_STK_NOTIFICATION_RSP, {{12, 2}, {13, 0}}},
      {"notification with an icon", APPI_STK_NOTIFICATION_IND, StkInd(68, 2, {{kStkMmiNoticeIconAt, 1}}),
       APPI_STK_NOTIFICATION_RSP, {{12, 2}, {13, 2}}},
      {"send result, success", APPI_STK_SEND_RESULT_IND, StkInd(16, 1), APPI_STK_SEND_RESULT_RSP, {{12, 1}}},
      {"send result, error", APPI_STK_SEND_RESULT_IND, StkInd(16, 2), APPI_STK_SEND_RESULT_RSP, {{12, 2}}},
      {"short message sent", APPI_STK_SEND_SMS_CNF, StkInd(16, 0), APPI_STK_SEND_RESULT_RSP, {{12, 1}}},
      {"short message refused", APPI_STK_SEND_SMS_ERR, StkInd(16, 0x2A), APPI_STK_SEND_RESULT_RSP, {{12, 2}}},
      {"supplementary service refused", APPI_STK_SEND_SS_ERR, StkInd(16, 0), APPI_STK_SEND_RESULT_RSP, {{12, 2}}},
  };
  const uint8_t states[] = {MMI_STATE_INIT, MMI_STATE_WAIT, MMI_STATE_OPERATIONAL, MMI_STATE_WAP, MMI_STATE_FAILURE};
  for (const uint8_t state : states) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in state " + std::to_string(state));
      gs_look.v_state = state;
      ClearSent();
      Deliver(PID_STK, c.id, c.params);
      ASSERT_TRUE(SentWhere([&](const Sent& m) { return m.receiver == PID_STK; }));
      const std::vector<Sent> sent = SentMessages(1);
      const auto answer = std::find_if(sent.begin(), sent.end(), [](const Sent& m) { return m.receiver == PID_STK; });
      ASSERT_NE(answer, sent.end());
      EXPECT_EQ(answer->id, c.answer);
      ASSERT_GE(answer->bytes.size(), kStkMmiAnswerSize);
      for (const auto& [offset, value] : c.bytes) EXPECT_EQ(answer->bytes[offset], value) << "byte " << offset;
    }
  }
  stk_ResetMmi();
}

TEST_F(MmiAppsTest, TheCardsMenuAndIdleTextAreKeptUntilRemoved) {
  stk_ResetMmi();
  gs_look.v_state = MMI_STATE_OPERATIONAL;
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfMenu), 0);
  EXPECT_FALSE(stk_SendMenuSelection(0, false));
  std::vector<uint8_t> menu =
      StkInd(kStkMenuSize, 1, {{offsetof(StkMenuRecord, alpha), 1}, {offsetof(StkMenuRecord, number), 4}});
  const char alpha[] = "Toolkit";
  std::memcpy(menu.data() + offsetof(StkMenuRecord, alpha) + 2 - 8, alpha, sizeof alpha - 1);
  Deliver(PID_STK, APPI_STK_SETUP_MENU_IND, menu);
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_SETUP_MENU_RSP; }));
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfMenu), 1);
  EXPECT_STREQ(stk_MmiMenu().alpha, "Toolkit");
  EXPECT_EQ(stk_MmiMenu().number, 4);
  // No items published by the toolkit process (it does not run here): no
  // item to choose.
  EXPECT_FALSE(stk_SendMenuSelection(0, false));

  std::vector<uint8_t> idle = StkInd(kStkIdleTextSize, 5, {{offsetof(StkIdleTextRecord, text), kStkText8Bit}});
  const char text[] = "Welcome";
  std::memcpy(idle.data() + offsetof(StkIdleTextRecord, text) + 1 - 8, text, sizeof text - 1);
  ClearSent();
  Deliver(PID_STK, APPI_STK_SET_UP_IDLE_MODE_TEXT_IND, idle);
  EXPECT_EQ(stk_MmiIdleText().present, 1);
  EXPECT_STREQ(stk_MmiIdleText().text, "Welcome");
  EXPECT_TRUE(Quiet());
  for (const Sent& m : SentMessages(0)) EXPECT_NE(m.receiver, PID_STK) << "an idle mode text is not answered";

  Deliver(PID_STK, APPI_STK_REMOVE_MENU_IND, StkInd(16, 6));
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_REMOVE_MENU_RSP; }));
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfMenu), 0);
  EXPECT_EQ(stk_MmiMenu().alpha[0], '\0');
  stk_ResetMmi();
}

// The main menu has the card's menu as its last item, labelled with the
// SET UP MENU alpha, only while the card has a menu; the item opens the
// card menu's screen, whose Back returns to the main menu.
TEST_F(MmiAppsTest, TheMainMenuShowsTheCardsMenuOnlyWhileTheCardHasOne) {
  const uint8_t kMainMenuItems = 8;
  auto open_main_menu = [] {
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
    ASSERT_TRUE(lk1_StartHandler("mcc_lk_main_menu"));
    ASSERT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  };
  auto set_up_menu = [this](const char* alpha, uint8_t coding) {
    std::vector<uint8_t> menu = StkInd(kStkMenuSize, 1,
                                       {{offsetof(StkMenuRecord, alpha), 1},
                                        {offsetof(StkMenuRecord, alpha) + 1, coding},
                                        {offsetof(StkMenuRecord, number), 4}});
    std::memcpy(menu.data() + offsetof(StkMenuRecord, alpha) + 2 - 8, alpha, std::strlen(alpha));
    ClearSent();
    Deliver(PID_STK, APPI_STK_SETUP_MENU_IND, menu);
    ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_SETUP_MENU_RSP; }));
  };
  stk_ResetMmi();
  Registered();
  open_main_menu();
  EXPECT_EQ(gs_lk_Menu.MaxItemMenu, kMainMenuItems);
  // Its digit is refused without a card menu.
  Key(kLkKeyDigit, kMainMenuItems + 1);
  EXPECT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  EXPECT_EQ(gs_look.s_me.menu_depth, 0);

  struct Case {
    const char* name;
    const char* alpha;
    uint8_t coding;
    const char* label;
  };
  const std::string fallback = gs_lk_TextServices.lk_get_text(3387);
  const Case cases[] = {
      {"the card's alpha", "Toolkit", kStkText8Bit, "Toolkit"},
      {"an alpha in UCS2: the handset's own label", "\x80\x00T", kStkTextUcs2, fallback.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up_menu(c.alpha, c.coding);
    open_main_menu();
    ASSERT_EQ(gs_lk_Menu.MaxItemMenu, kMainMenuItems + 1);
    EXPECT_STREQ(gs_lk_Menu.items[kMainMenuItems], c.label);
    // Chosen: the card menu's screen waits for a key; Back returns to the
    // main menu without a word to the card.
    ClearSent();
    Key(kLkKeyDigit, kMainMenuItems + 1);
    EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    EXPECT_EQ(gs_look.s_me.menu_depth, 1);
    Key(kLkKeyClear);
    EXPECT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
    EXPECT_EQ(gs_look.s_me.menu_depth, 0);
    EXPECT_EQ(gs_lk_Menu.MaxItemMenu, kMainMenuItems + 1);
    EXPECT_TRUE(Quiet());
    for (const Sent& m : SentMessages(0)) EXPECT_NE(m.receiver, PID_STK);
  }

  // REMOVE MENU takes the item out.
  Deliver(PID_STK, APPI_STK_REMOVE_MENU_IND, StkInd(16, 6));
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_REMOVE_MENU_RSP; }));
  open_main_menu();
  EXPECT_EQ(gs_lk_Menu.MaxItemMenu, kMainMenuItems);
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk2_11init_menu_edit_fsm();
  stk_ResetMmi();
}

// The answer the MMI sent to the toolkit, waited for.
Sent StkAnswer(const std::vector<Sent>& sent) {
  for (const Sent& m : sent)
    if (m.receiver == PID_STK) return m;
  return Sent{};
}

// DISPLAY TEXT on its screen: the text shown until a key; OK answers it
// shown, Back a backward move (0x11), the end key ended by the user (0x10).
TEST_F(MmiAppsTest, DisplayTextWaitsForTheUsersKey) {
  struct Case {
    const char* name;
    uint8_t key;
    uint16_t answer;
    std::vector<std::pair<size_t, uint8_t>> bytes;
  };
  const Case cases[] = {
      {"OK", kLkKeyLeftSoft, APPI_STK_DISPLAY_TEXT_RSP, {{13, 0}}},
      {"Back", kLkKeyClear, APPI_STK_COMMAND_RJT, {{13, 0x12}, {14, 0x11}}},
      {"end key", kLkKeyRightSoft, APPI_STK_COMMAND_RJT, {{13, 0x12}, {14, 0x10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registered();
    std::vector<uint8_t> ind = StkInd(kStkDisplayTextSize, 3, {{offsetof(StkDisplayTextRecord, text), kStkText8Bit}});
    const char text[] = "Hello card";
    std::memcpy(ind.data() + offsetof(StkDisplayTextRecord, text) + 1 - 8, text, sizeof text - 1);
    ClearSent();
    Deliver(PID_STK, APPI_STK_DISPLAY_TEXT_IND, ind);
    EXPECT_TRUE(Started("mcc_stk_ip"));
    EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    EXPECT_STREQ(stk_MmiScreen().text, "Hello card");
    EXPECT_TRUE(Quiet());
    for (const Sent& m : SentMessages(0)) EXPECT_NE(m.receiver, PID_STK) << "answered before the key";
    Key(c.key);
    ASSERT_TRUE(SentWhere([](const Sent& m) { return m.receiver == PID_STK; }));
    const Sent answer = StkAnswer(SentMessages(1));
    EXPECT_EQ(answer.id, c.answer);
    for (const auto& [offset, value] : c.bytes) EXPECT_EQ(answer.bytes[offset], value) << "byte " << offset;
    EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
  }
  stk_ResetMmi();
}

// GET INPUT opens the editor; its kind follows the command, the length
// limits are checked, and the answer carries the text at byte 13 (cut to
// the maximum) with the icon status at 289.
TEST_F(MmiAppsTest, GetInputOpensTheEditorAndAnswersTheTextTyped) {
  Registered();
  std::vector<uint8_t> ind = StkInd(kStkGetInputSize, 0,
                                    {{offsetof(StkGetInputRecord, number), 9},
                                     {offsetof(StkGetInputRecord, hidden), 1},
                                     {offsetof(StkGetInputRecord, text), kStkText8Bit},
                                     {offsetof(StkGetInputRecord, default_text), kStkTextNone},
                                     {offsetof(StkGetInputRecord, min_length), 2},
                                     {offsetof(StkGetInputRecord, max_length), 4},
                                     {offsetof(StkGetInputRecord, icon), 1}});
  std::memcpy(ind.data() + offsetof(StkGetInputRecord, text) + 1 - 8, "Code?", 5);
  ClearSent();
  Deliver(PID_STK, APPI_STK_GET_INPUT_IND, ind);
  EXPECT_TRUE(Started("mcc_stk_ip"));
  EXPECT_EQ(gs_look.s_me.state, MCC_EDIT_START_S);
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfGetInput), 1);
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfHidden), 1);
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfDigits), 1);
  EXPECT_STREQ(stk_MmiScreen().text, "Code?");
  for (const auto& [typed, refused] :
       {std::pair<const char*, uint8_t>{"1", 1}, {"12", 0}, {"1234", 0}, {"12345", 1}}) {
    lk3_2WriteEditBuffer(typed);
    EXPECT_EQ(Condition(LK_MOD_STK, kStkIfInputShort), refused) << typed;
  }
  lk3_2WriteEditBuffer("4711");
  MccRecord r{MCC_TASK, LK_MOD_STK, kStkTaskDone, 0, 0, 0, 0, 0};
  lk_GetMmiModule(LK_MOD_STK)->task(&r);
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_GET_INPUT_RSP; }));
  const Sent answer = StkAnswer(SentMessages(1));
  EXPECT_EQ(answer.id, APPI_STK_GET_INPUT_RSP);
  ASSERT_GE(answer.bytes.size(), kStkMmiInputIconAt + 1);
  EXPECT_EQ(answer.bytes[12], kStkTextGsm7);
  EXPECT_STREQ(reinterpret_cast<const char*>(&answer.bytes[kStkMmiInputTextAt]), "4711");
  EXPECT_EQ(answer.bytes[kStkMmiInputIconAt], kStkIconNotShown);
  EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk2_11init_menu_edit_fsm();
  stk_ResetMmi();
}

// The alpha field (present, coding, text) at `at` of an indication's
// parameters.
void PutAlpha(std::vector<uint8_t>& ind, size_t at, const char* text) {
  ind[at - 8] = 1;
  ind[at + 1 - 8] = kStkText8Bit;
  std::memcpy(ind.data() + at + 2 - 8, text, std::strlen(text));
}

// GET INKEY: a digit key answers at once with its character; the yes/no
// question takes Yes or No; one character of the alphabet comes from the
// editor; Back and the end key refuse (0x11, 0x10).
TEST_F(MmiAppsTest, GetInkeyAnswersTheKeyPressed) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t key, character;
    uint16_t answer;
    std::vector<std::pair<size_t, uint8_t>> bytes;
  };
  const Case cases[] = {
      {"digit 7", kStkInkeyDigits, kLkKeyDigit, 7, APPI_STK_GET_INKEY_RSP,
       {{12, kStkText8Bit}, {13, '7'}, {14, 0}, {kStkMmiInkeyIconAt, 0}}},
      {"digit 0", kStkInkeyDigits, kLkKeyDigit, 10, APPI_STK_GET_INKEY_RSP, {{13, '0'}}},
      {"star", kStkInkeyDigits, kLkKeyDigit, 11, APPI_STK_GET_INKEY_RSP, {{13, '*'}}},
      {"hash", kStkInkeyDigits, kLkKeyDigit, 12, APPI_STK_GET_INKEY_RSP, {{13, '#'}}},
      {"digit, Back", kStkInkeyDigits, kLkKeyClear, 0, APPI_STK_COMMAND_RJT, {{13, 0x12}, {14, 0x11}}},
      {"digit, end key", kStkInkeyDigits, kLkKeyRightSoft, 0, APPI_STK_COMMAND_RJT, {{13, 0x12}, {14, 0x10}}},
      {"yes", kStkInkeyYesNo, kLkKeyLeftSoft, 0, APPI_STK_GET_INKEY_RSP, {{12, 0xFF}, {13, 1}}},
      {"no", kStkInkeyYesNo, kLkKeyClear, 0, APPI_STK_GET_INKEY_RSP, {{12, 0xFF}, {13, 0}}},
      {"yes/no, end key", kStkInkeyYesNo, kLkKeyRightSoft, 0, APPI_STK_COMMAND_RJT, {{13, 0x12}, {14, 0x10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registered();
    std::vector<uint8_t> ind = StkInd(kStkGetInkeySize, 6,
                                      {{offsetof(StkGetInkeyRecord, kind), c.kind},
                                       {offsetof(StkGetInkeyRecord, alphabet), kStkText8Bit},
                                       {offsetof(StkGetInkeyRecord, text), kStkText8Bit}});
    std::memcpy(ind.data() + offsetof(StkGetInkeyRecord, text) + 1 - 8, "Key?", 4);
    ClearSent();
    Deliver(PID_STK, APPI_STK_GET_INKEY_IND, ind);
    EXPECT_TRUE(Started("mcc_stk_ip"));
    EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    EXPECT_STREQ(stk_MmiScreen().text, "Key?");
    EXPECT_TRUE(Quiet());
    for (const Sent& m : SentMessages(0)) EXPECT_NE(m.receiver, PID_STK) << "answered before the key";
    Key(c.key, c.character);
    ASSERT_TRUE(SentWhere([](const Sent& m) { return m.receiver == PID_STK; }));
    const Sent answer = StkAnswer(SentMessages(1));
    EXPECT_EQ(answer.id, c.answer);
    ASSERT_GE(answer.bytes.size(), c.answer == APPI_STK_GET_INKEY_RSP ? kStkMmiInkeyAnswerSize : kStkMmiAnswerSize);
    if (c.answer == APPI_STK_COMMAND_RJT) {
      EXPECT_EQ(answer.bytes[12], 6) << "command number";
    }
    for (const auto& [offset, value] : c.bytes) EXPECT_EQ(answer.bytes[offset], value) << "byte " << offset;
    EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
  }
  // One character of the alphabet: the text editor, one character at most.
  Registered();
  std::vector<uint8_t> ind = StkInd(kStkGetInkeySize, 6,
                                    {{offsetof(StkGetInkeyRecord, kind), kStkInkeyAlphabet},
                                     {offsetof(StkGetInkeyRecord, alphabet), kStkText8Bit},
                                     {offsetof(StkGetInkeyRecord, icon), 3}});
  ClearSent();
  Deliver(PID_STK, APPI_STK_GET_INKEY_IND, ind);
  EXPECT_EQ(gs_look.s_me.state, MCC_EDIT_START_S);
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfGetInkeyText), 1);
  for (const auto& [typed, refused] : {std::pair<const char*, uint8_t>{"", 1}, {"x", 0}, {"xy", 1}}) {
    lk3_2WriteEditBuffer(typed);
    EXPECT_EQ(Condition(LK_MOD_STK, kStkIfInputShort), refused) << typed;
  }
  lk3_2WriteEditBuffer("x");
  MccRecord r{MCC_TASK, LK_MOD_STK, kStkTaskDone, 0, 0, 0, 0, 0};
  lk_GetMmiModule(LK_MOD_STK)->task(&r);
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_GET_INKEY_RSP; }));
  const Sent answer = StkAnswer(SentMessages(1));
  ASSERT_GE(answer.bytes.size(), kStkMmiInkeyAnswerSize);
  EXPECT_EQ(answer.bytes[13], 'x');
  EXPECT_EQ(answer.bytes[14], 0);
  EXPECT_EQ(answer.bytes[kStkMmiInkeyIconAt], kStkIconNotShown);
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk2_11init_menu_edit_fsm();
  stk_ResetMmi();
}

// SET UP CALL waits for the user's confirmation: Yes lets the toolkit
// make the call, No and the end key refuse it (0x22); nothing goes before.
TEST_F(MmiAppsTest, SetUpCallIsMadeOnlyOnTheUsersYes) {
  struct Case {
    const char* name;
    const char* alpha;  // null: none
    uint8_t icon;
    uint8_t key;
    uint16_t answer;
    std::vector<std::pair<size_t, uint8_t>> bytes;
    const char* shown;
  };
  const Case cases[] = {
      {"yes", "Call home", 0, kLkKeyLeftSoft, APPI_STK_SETUP_CALL_RSP, {{12, 4}, {13, 0}}, "Call home"},
      {"yes, icon not shown", "Call home", 2, kLkKeyLeftSoft, APPI_STK_SETUP_CALL_RSP, {{13, 2}}, "Call home"},
      {"no", "Call home", 0, kLkKeyClear, APPI_STK_COMMAND_RJT, {{12, 4}, {13, 0x12}, {14, 0x22}}, "Call home"},
      {"end key", nullptr, 0, kLkKeyRightSoft, APPI_STK_COMMAND_RJT, {{13, 0x12}, {14, 0x22}}, "Call?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registered();
    std::vector<uint8_t> ind = StkInd(156, 4, {{13, 0x10}, {14, 1}, {kStkMmiCallIconAt, c.icon}});
    if (c.alpha != nullptr) PutAlpha(ind, kStkMmiCallAlphaAt, c.alpha);
    ClearSent();
    Deliver(PID_STK, APPI_STK_SETUP_CALL_IND, ind);
    EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    EXPECT_EQ(Condition(LK_MOD_STK, kStkIfSetUpCall), 1);
    EXPECT_STREQ(stk_MmiScreen().text, c.shown);
    EXPECT_TRUE(Quiet());
    for (const Sent& m : SentMessages(0)) EXPECT_NE(m.receiver, PID_STK) << "answered before the key";
    Key(c.key);
    ASSERT_TRUE(SentWhere([](const Sent& m) { return m.receiver == PID_STK; }));
    const Sent answer = StkAnswer(SentMessages(1));
    EXPECT_EQ(answer.id, c.answer);
    ASSERT_GE(answer.bytes.size(), kStkMmiAnswerSize);
    for (const auto& [offset, value] : c.bytes) EXPECT_EQ(answer.bytes[offset], value) << "byte " << offset;
    EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
  }
  stk_ResetMmi();
}

// PLAY TONE: the tone goes to the melody process for the card's duration
// (its score again until then) or one second of its score; the tone's end
// answers the card; Stop or the end key stop it and refuse (0x11, 0x10).
TEST_F(MmiAppsTest, PlayToneSoundsTheToneAndAnswersAtItsEnd) {
  struct Case {
    const char* name;
    uint8_t tone;
    uint32_t tenths;
    uint8_t melody;
    uint32_t ms;
    uint8_t repeat;
    uint8_t key;  // 0: the tone runs to its end
    uint16_t answer;
    uint8_t value;
  };
  const Case cases[] = {
      {"positive acknowledgement, 2.5 s", 0x11, 25, 63, 2500, 1, 0, APPI_STK_PLAY_TONE_RSP, 0},
      {"general beep, no duration", 0x10, 0, 62, kStkToneDefaultMs, 0, 0, APPI_STK_PLAY_TONE_RSP, 0},
      {"busy tone", 0x02, 50, 75, 5000, 1, 0, APPI_STK_PLAY_TONE_RSP, 0},
      {"error tone", 0x06, 10, 64, 1000, 1, 0, APPI_STK_PLAY_TONE_RSP, 0},
      {"negative acknowledgement", 0x12, 10, 64, 1000, 1, 0, APPI_STK_PLAY_TONE_RSP, 0},
      {"dial tone stopped", 0x01, 600, 75, 60000, 1, kLkKeyClear, APPI_STK_COMMAND_RJT, 0x11},
      {"ringing tone, end key", 0x08, 600, 75, 60000, 1, kLkKeyRightSoft, APPI_STK_COMMAND_RJT, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registered();
    std::vector<uint8_t> ind = StkInd(kStkPlayToneSize, 0,
                                      {{offsetof(StkPlayToneRecord, number), 8}, {offsetof(StkPlayToneRecord, tone), c.tone}});
    std::memcpy(ind.data() + offsetof(StkPlayToneRecord, duration) - 8, &c.tenths, sizeof c.tenths);
    PutAlpha(ind, offsetof(StkPlayToneRecord, alpha), "Beep");
    ClearSent();
    Deliver(PID_STK, APPI_STK_PLAY_TONE_IND, ind);
    EXPECT_EQ(gs_look.s_me.state, MCC_BSRP_S);
    EXPECT_STREQ(stk_MmiScreen().text, "Beep");
    ASSERT_TRUE(SentWhere([](const Sent& m) { return m.receiver == PID_MEL; }));
    EXPECT_TRUE(Quiet());
    std::vector<Sent> sent = SentMessages(1);
    for (const Sent& m : sent) EXPECT_NE(m.receiver, PID_STK) << "answered before the tone's end";
    const auto tone = std::find_if(sent.begin(), sent.end(), [](const Sent& m) { return m.receiver == PID_MEL; });
    ASSERT_EQ(tone->id, MOBI_MEL_MELODY_REQ);
    ASSERT_EQ(tone->bytes.size(), sizeof(MelMelodyReq));
    MelMelodyReq q{};
    std::memcpy(&q, tone->bytes.data(), sizeof q);
    EXPECT_EQ(q.command, 0);
    EXPECT_EQ(q.melody_id, c.melody);
    EXPECT_EQ(q.duration_ms, c.ms);
    EXPECT_EQ(q.urgent_repeat, c.repeat);
    EXPECT_EQ(mel_MelodyEntry(q.melody_id)->type, kMelTypeTone);
    ClearSent();
    if (c.key != 0) {
      Key(c.key);
    } else {
      Deliver(PID_MEL, MOBI_MEL_MELODY_CNF, {c.melody});
    }
    ASSERT_TRUE(SentWhere([](const Sent& m) { return m.receiver == PID_STK; }));
    sent = SentMessages(1);
    const Sent answer = StkAnswer(sent);
    EXPECT_EQ(answer.id, c.answer);
    ASSERT_GE(answer.bytes.size(), kStkMmiAnswerSize);
    EXPECT_EQ(answer.bytes[12], 8);
    if (c.key != 0) {
      EXPECT_EQ(answer.bytes[14], c.value);
      const bool stopped = std::any_of(sent.begin(), sent.end(), [](const Sent& m) {
        return m.receiver == PID_MEL && m.id == MOBI_MEL_MELODY_REQ && m.bytes[8] == 1;
      });
      EXPECT_TRUE(stopped) << "the tone stopped";
    }
    EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
  }
  stk_ResetMmi();
}

// A notification's alpha is shown while the command runs (answered at
// once); END SESSION takes the screen back to idle. A null alpha shows
// nothing; END SESSION without a toolkit screen leaves the screen alone.
TEST_F(MmiAppsTest, NotificationAlphasShowUntilTheSessionEnds) {
  Registered();
  std::vector<uint8_t> ind = StkInd(68, 5, {{13, 0x13}});
  PutAlpha(ind, kStkMmiNoticeAlphaAt, "Sending...");
  ClearSent();
  Deliver(PID_STK, APPI_STK_NOTIFICATION_IND, ind);
  EXPECT_TRUE(Started("mcc_stk_ip"));
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfNotice), 1);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  EXPECT_STREQ(stk_MmiScreen().text, "Sending...");
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == APPI_STK_NOTIFICATION_RSP; }));
  lk1_ClearHandlerHistory();
  Deliver(PID_STK, APPI_STK_END_SESSION_IND, {0, 0, 0, 0});
  EXPECT_TRUE(Started("mcc_stk_ip"));
  EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 1);

  std::vector<uint8_t> null_alpha = StkInd(68, 6, {{13, 0x11}, {kStkMmiNoticeAlphaAt, 1}});
  lk1_ClearHandlerHistory();
  Deliver(PID_STK, APPI_STK_NOTIFICATION_IND, null_alpha);
  EXPECT_EQ(stk_MmiScreenKind(), kStkScreenNone);
  // The idle mode text has its line on the idle screen.
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfIdleText), 0);
  std::vector<uint8_t> idle = StkInd(kStkIdleTextSize, 7, {{offsetof(StkIdleTextRecord, text), kStkText8Bit}});
  std::memcpy(idle.data() + offsetof(StkIdleTextRecord, text) + 1 - 8, "Welcome", 7);
  gs_look.v_UpdateIdleScreen = 0;
  lk1_ClearHandlerHistory();
  Deliver(PID_STK, APPI_STK_SET_UP_IDLE_MODE_TEXT_IND, idle);
  EXPECT_EQ(Condition(LK_MOD_STK, kStkIfIdleText), 1);
  EXPECT_TRUE(Started("mcc_lk_idle_screen")) << "the idle screen drawn again";
  stk_ResetMmi();
}

}  // namespace
}  // namespace looktest
