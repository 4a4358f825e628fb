// The routing and root stages on the MMI's kernel and the virtual clock,
// with the built-in handler scripts and fake modules: the event tables as
// cases (state, event -> routing result, handler script, module call), the
// idle keys, keypad lock and unlock, 1-1-2 on a locked keypad, the
// no-action timeout and the settings backups.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/MMI/look/srce/lk1disp_debug.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/mmi_dispatch_fixture.h"

namespace looktest {
namespace {

using Names = std::vector<std::string>;

class RoutingTest : public MmiDispatchTest {
 protected:
  void SetUp() override {
    MmiDispatchTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_NE(lk_LoadScriptImage(ga_lk_BuiltInScripts, ga_lk_BuiltInScripts_size, &error), nullptr) << error;
    lk0_1InitMmi();
    SentMessages(1);  // the LCD start request
    ClearSent();
    fakes_ = std::make_unique<FakeModules>();
    lk1_ResetRout();
    Operational();
  }
  void TearDown() override {
    fakes_.reset();
    lk1_ClearHandlerHistory();
    MmiDispatchTest::TearDown();
  }

  static void Operational(uint8_t network = 54) {
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    gs_look.v_flag.store(0);
    gs_look.v_flag2.store(0);
    gv_net_NetworkState = network;
  }
  static Names History() {
    const char* names[kLkHandlerHistory];
    const unsigned n = lk1_HandlerHistory(names);
    return Names(names, names + n);
  }
  // Handler scripts chosen, without the prologue that runs for every event.
  static Names Handlers() {
    Names out;
    for (const std::string& n : History()) {
      if (n != kLkRoutPrologueScript) out.push_back(n);
    }
    return out;
  }
  void Clear() {
    lk1_ClearHandlerHistory();
    fakes_->ClearCalls();
  }
  // The module calls other than the prologue's editor tasks.
  std::vector<ModuleCall> Calls() const {
    std::vector<ModuleCall> out;
    for (const ModuleCall& c : fakes_->calls()) {
      if (!(c.entry == 't' && c.column == LK_MOD_ED && (c.operation == 0 || c.operation == 2))) out.push_back(c);
    }
    return out;
  }
  // An event through the routing stage and, when it gives way, the root
  // stage (no script runs in these cases).
  uint8_t Route(uint16_t id, uint8_t sender = 0) {
    FakeModules::SetMessage(id, sender);
    const uint8_t r = lk1_1rout_fsm();
    if (r != MCC_TAKEN) lk1_3root_fsm();
    return r;
  }
  uint8_t Key(uint8_t code, uint8_t character = 0, uint8_t type = 0) {
    FakeModules::SetMessage(APPI_EDP_KEY_INFO_IND, PID_EDP);
    p_mes.key_code = code;
    p_mes.key_char = character;
    p_mes.key_type = type;
    const uint8_t r = lk1_1rout_fsm();
    if (r != MCC_TAKEN) lk1_3root_fsm();
    return r;
  }
  uint8_t Digit(uint8_t character) { return Key(kLkKeyDigit, character); }
  // Keypad lock indications the MMI sent to ENV (1 locked, 0 unlocked).
  std::vector<uint8_t> KeylockInds(size_t expected) {
    auto is_keylock = [](const Sent& s) { return s.receiver == PID_ENV && s.id == MOBI_ENV_KEYLOCK_IND; };
    // Other messages may be recorded first: wait for the indication itself.
    if (expected > 0) SentWhere(is_keylock);
    std::vector<uint8_t> out;
    for (const Sent& s : SentMessages(expected)) {
      if (is_keylock(s)) out.push_back(s.bytes[8]);
    }
    return out;
  }
  static bool Running(uint32_t timer_id) { return RtkTimerExtractValue(timer_id) != 0; }
  // Lets the clock run and serves the timer expiries that reach the MMI.
  void Wait(uint32_t ticks) {
    Ticks(ticks);
    while (!Quiet()) DispatchNext();
  }

  std::unique_ptr<FakeModules> fakes_;
};

ModuleCall Ip(uint8_t column, uint16_t op, uint16_t id) { return {'i', column, op, id, 0}; }
ModuleCall If(uint8_t column, uint16_t op, uint16_t id) { return {'f', column, op, id, 0}; }
ModuleCall Task(uint8_t column, uint16_t op) { return {'t', column, op, 0, 0}; }
// What the idle screen asks of the modules when it is drawn after an event
// (the switch-on light, whether a wallpaper is chosen, clock, date line,
// network line, the softkey's conditions).
std::vector<ModuleCall> IdleScreenCalls(uint16_t id) {
  return {Task(LK_MOD_PAP, 0),    If(LK_MOD_SET, 124, id), Task(LK_MOD_ORG, 0),    Task(LK_MOD_ORG, 1),
          Task(LK_MOD_NET, 44),   If(LK_MOD_STK, 18, id),  If(LK_MOD_NET, 31, id), If(LK_MOD_NET, 30, id)};
}

// ---- Event tables ------------------------------------------------------------------

TEST_F(RoutingTest, IndicationsReachTheirHandlerScriptsByState) {
  struct Case {
    uint8_t state;
    uint16_t id;
    uint8_t route;                  // routing result
    uint8_t idle_redraw;            // v_UpdateIdleScreen after routing
    Names handlers;                 // scripts the stages chose
    std::vector<ModuleCall> calls;  // what they asked of the modules
  };
  const Case cases[] = {
      {MMI_STATE_INIT, APPI_ACC_SIM_CARD_IN_IND, 2, 1, {"mcc_acc_ip_0"}, {Ip(LK_MOD_ACC, 0, APPI_ACC_SIM_CARD_IN_IND)}},
      // The PIN status branches on the card's answer (none holds here).
      {MMI_STATE_WAIT, APPI_ACC_PIN_STATUS_IND, 2, 1, {"mcc_acc_ip_2"},
       {Ip(LK_MOD_ACC, 2, APPI_ACC_PIN_STATUS_IND), If(LK_MOD_ACC, 2, APPI_ACC_PIN_STATUS_IND),
        If(LK_MOD_ACC, 0, APPI_ACC_PIN_STATUS_IND), If(LK_MOD_ACC, 1, APPI_ACC_PIN_STATUS_IND)}},
      // Accepted while operational, dropped while the handset waits for its PIN.
      {MMI_STATE_OPERATIONAL, 0x5F0B, 2, 1, {"mcc_wap_ip_3"}, {Ip(LK_MOD_WAP, 3, 0x5F0B)}},
      {MMI_STATE_WAIT, 0x5F0B, 1, 1, {}, {}},
      {MMI_STATE_FAILURE, APPI_ACC_SIM_CARD_IN_IND, 2, 1, {"mcc_acc_ip_0"},
       {Ip(LK_MOD_ACC, 0, APPI_ACC_SIM_CARD_IN_IND)}},
      {MMI_STATE_FAILURE, APPI_ACC_PIN_STATUS_IND, 1, 0, {}, {}},
      {MMI_STATE_PWR_OFF, APPI_CALL_COST_IND, 2, 1, {"mcc_aoc_ip_0"}, {Ip(LK_MOD_AOC, 0, APPI_CALL_COST_IND)}},
      // The no-display table: served, the idle screen left as it is.
      {MMI_STATE_OPERATIONAL, APPI_NET_SERVICES_IND, 2, 0, {"mcc_net_ip_5"},
       {Ip(LK_MOD_NET, 5, APPI_NET_SERVICES_IND)}},
      // Served by the routing stage; with no script running the idle screen stays.
      {MMI_STATE_OPERATIONAL, APPI_SMS_STATUS_MSG_LIST_IND, 1, 0, {"mcc_sms_status_msg_list_ind"},
       {Ip(LK_MOD_SMS, 1, APPI_SMS_STATUS_MSG_LIST_IND), Task(LK_MOD_SMS, 101)}},
      // A case of the routing stage, then the operational table.
      {MMI_STATE_OPERATIONAL, APPI_NET_NO_REGISTRATION_IND, 2, 1, {"mcc_net_ip_1", "mcc_net_if_2_4"},
       {Ip(LK_MOD_NET, 1, APPI_NET_NO_REGISTRATION_IND), If(LK_MOD_NET, 2, APPI_NET_NO_REGISTRATION_IND),
        If(LK_MOD_NET, 4, APPI_NET_NO_REGISTRATION_IND)}},
      {MMI_STATE_OPERATIONAL, MOBI_CLK_EVENT_IND, 2, 1, {"mcc_set_if_26_24"},
       {If(LK_MOD_SET, 26, MOBI_CLK_EVENT_IND), If(LK_MOD_SET, 24, MOBI_CLK_EVENT_IND)}},
      {MMI_STATE_INIT, MOBI_CLK_EVENT_IND, 2, 1, {"mcc_pap_if_8_cal_task_4"}, {If(LK_MOD_PAP, 8, MOBI_CLK_EVENT_IND)}},
      {MMI_STATE_OPERATIONAL, APPI_ACC_SIM_CONFIG_IND, 1, 1, {"mcc_acc_ip_3"},
       {Ip(LK_MOD_ACC, 3, APPI_ACC_SIM_CONFIG_IND)}},
      // Confirmations and errors by their tables; one in neither is ignored.
      {MMI_STATE_OPERATIONAL, APPI_EDP_DBG_STR_ERR, 2, 1, {"mcc_ed_ip_6"}, {Ip(LK_MOD_ED, 6, APPI_EDP_DBG_STR_ERR)}},
      {MMI_STATE_OPERATIONAL, APPI_CALL_MO_SETUP_CNF, 2, 1, {}, {}},
      {MMI_STATE_OPERATIONAL, MAPI_IRMC_ABORT_OPERATION_CNF, 2, 1, {"lk_empty_script"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << int{c.state} << " id 0x" << std::hex << c.id);
    Operational();
    gs_look.v_state = c.state;
    Clear();
    FakeModules::SetMessage(c.id);
    EXPECT_EQ(lk1_1rout_fsm(), c.route);
    EXPECT_EQ(gs_look.v_UpdateIdleScreen, c.idle_redraw);
    if (c.route != MCC_TAKEN) lk1_3root_fsm();
    EXPECT_EQ(Handlers(), c.handlers);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  }
  // The prologue ran each time: the editor module's tasks 0 and 2.
  EXPECT_EQ(History().front(), kLkRoutPrologueScript);
}

// The browser state: its tables first leave the browser, its no-display
// table serves without leaving, anything else leaves it.
TEST_F(RoutingTest, BrowserStateLeavesTheBrowserForItsIndications) {
  struct Case {
    uint16_t id;
    uint8_t route;
    Names handlers;
  };
  const Case cases[] = {
      {MOBI_CLK_ALARM_EVENT_IND, 2, {"mcc_wap_exit", "mcc_net_task_41_alarm"}},
      {MOBI_CLK_EVENT_IND, 2, {"mcc_set_if_26_24"}},
      {APPI_NET_REGISTRATION_CNF, 2, {"mcc_net_registration_exit"}},
      {APPI_SMS_SEND_MSG_CNF, 2, {}},  // only ga_cnf has it
      {APPI_ACC_PIN_STATUS_IND, 1, {}},
  };
  for (const Case& c : cases) {
    Operational();
    gs_look.v_state = MMI_STATE_WAP;
    Clear();
    EXPECT_EQ(Route(c.id, PID_ACC), c.route) << std::hex << c.id;
    EXPECT_EQ(Handlers(), c.handlers) << std::hex << c.id;
  }
  // An indication the routing stage gives on but no browser table holds
  // leaves the browser.
  Clear();
  FakeModules::SetMessage(APPI_STK_END_CALL_IND, PID_ACC);
  lk1_3root_fsm();
  EXPECT_EQ(Handlers(), Names{"mcc_wap_exit"});
  // A toolkit indication leaves it for the toolkit's handler.
  Clear();
  FakeModules::SetMessage(APPI_STK_NOTIFICATION_IND, PID_ACC);
  lk1_3root_fsm();
  EXPECT_EQ(Handlers(), (Names{"mcc_wap_exit", "mcc_stk_ip"}));
}

// In the browser state an indication first makes the browser's page the
// screen memory again (what its handler shades or stores is the page
// shown); the browser's own key message leaves the screen memory alone.
TEST_F(RoutingTest, BrowserStateIndicationsTakeTheBrowsersPageBack) {
  struct Case {
    uint16_t id;
    bool copied;
  };
  const Case cases[] = {
      {MOBI_CLK_EVENT_IND, true},
      {MAPI_WCTR_WML_CALL_ASER_IND, true},
      {MAPI_WCTR_BROWSER_KEY_IND, false},
  };
  for (const Case& c : cases) {
    Operational();
    gs_look.v_state = MMI_STATE_WAP;
    Clear();
    std::fill_n(vScreenMem, kLcdPagePixels, uint16_t{0x1234});
    std::fill_n(vScreenMem + kLcdCursorPage * kLcdPagePixels, kLcdPagePixels, uint16_t{0xBEEF});
    FakeModules::SetMessage(c.id, PID_WCTR);
    lk1_3root_fsm();
    const uint16_t want = c.copied ? 0xBEEF : 0x1234;
    EXPECT_EQ(vScreenMem[0], want) << std::hex << c.id;
    EXPECT_EQ(vScreenMem[kLcdPagePixels - 1], want) << std::hex << c.id;
  }
}

TEST_F(RoutingTest, MmsMessagesByOperation) {
  struct Case {
    unsigned operation;
    uint8_t saved_state;
    uint8_t route;
    Names handlers;
  };
  const Case cases[] = {
      {47, MCC_ZERO_S, 1, {"mcc_mms_notification"}},
      {45, MCC_ZERO_S, 2, {"mcc_mms_general_information"}},  // the root stage's
      {44, MCC_ZERO_S, 1, {}},
      {52, MCC_ZERO_S, 1, {"mcc_mms_notification_on"}},
      {52, MCC_GETKEY_MSGBOX_IN_MMS_S, 2, {"mcc_mms_notification_on"}},
      {60, MCC_ZERO_S, 1, {}},
  };
  for (const Case& c : cases) {
    Operational();
    gs_look.s_me.state = c.saved_state;
    gs_look.s_me.p_mcc = lk_FindScript("mcc_lk_exit");
    Clear();
    const uint16_t id = static_cast<uint16_t>(0x5000 | c.operation << 3 | 3);  // an indication
    FakeModules::SetMessage(id, PID_MMS);
    const uint8_t r = lk1_1rout_fsm();
    EXPECT_EQ(r, c.route) << c.operation;
    gs_look.s_me.state = MCC_ZERO_S;
    if (r != MCC_TAKEN) lk1_3root_fsm();
    EXPECT_EQ(Handlers(), c.handlers) << c.operation;
  }
}

TEST_F(RoutingTest, TablesHoldTheirEntriesAndStatesTheirTables) {
  // With the toolkit's 13 indications in each state's table.
  EXPECT_EQ(ga_ind_init.count, 16u + 13u);
  EXPECT_EQ(ga_ind_operational.count, 36u + 13u);
  for (const LkIndTable* t : {&ga_ind_init, &ga_ind_wait, &ga_ind_operational, &ga_ind_wap, &ga_ind_failure}) {
    const LkIndEntry* stk = lk1_FindEvent(*t, APPI_STK_SELECT_ITEM_IND);
    ASSERT_NE(stk, nullptr);
    EXPECT_STREQ(stk->script, "mcc_stk_ip");
  }
  EXPECT_EQ(&lk1_IndTableOfState(MMI_STATE_PWR_OFF), &ga_ind_failure);
  EXPECT_EQ(&lk1_IndTableOfState(0), &ga_ind_failure);
  EXPECT_EQ(lk1_NoDispTableOfState(MMI_STATE_WAIT), nullptr);
  // An entry without a script starts nothing.
  const LkIndEntry* e = lk1_FindEvent(ga_ind_operational_no_disp, APPI_SMS_STATUS_MSG_LIST_IND);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->script, nullptr);
  EXPECT_FALSE(lk1_StartHandler(nullptr));
  EXPECT_EQ(lk1_FindEvent(ga_cnf, APPI_CALL_MO_SETUP_CNF), nullptr);
}

// A handler script is a new screen: the calculator's result that the last
// screen kept is cleared. The editor's sub mode stays, for the handler of
// the predictive editor's indication that set it.
TEST_F(RoutingTest, AHandlerScriptStartsWithoutTheLastScreensState) {
  gs_Editor.sub_mode = 3;
  std::snprintf(gv_lk_CalcResult, sizeof gv_lk_CalcResult, "%s", "42");
  gv_lk_CalcResultShown = 1;
  ASSERT_TRUE(lk1_StartHandler("mcc_ed_if_9"));
  EXPECT_EQ(gs_Editor.sub_mode, 3);
  EXPECT_STREQ(gv_lk_CalcResult, "");
  EXPECT_EQ(gv_lk_CalcResultShown, 0);
}

TEST_F(RoutingTest, ErrorAnswersKeepTheirParameterWord) {
  SendToMmi(PID_EDP, APPI_EDP_DBG_STR_ERR, {0x34, 0x12});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(gs_lk_Rout.error_word, 0x1234);
  // The root stage's script, then the dispatcher's idle screen.
  EXPECT_EQ(Handlers(), (Names{"mcc_ed_ip_6", "mcc_lk_idle_screen"}));
}

// The card's service table reaches the look engine's status text and the
// directory module's copy read by the service table list.
TEST_F(RoutingTest, TheServiceTableIsKeptInBothCopies) {
  std::memset(DirSharedText.service_table, 0, sizeof DirSharedText.service_table);
  const std::vector<uint8_t> table{0xFF, 0x03, 0xFC, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0x0C};
  SendToMmi(PID_SAP, MOBI_SAP_SERVICE_TABLE_IND, table);
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(std::memcmp(DirSharedText.service_table, table.data(), table.size()), 0);
  EXPECT_EQ(std::memcmp(gs_lk_Rout.status_text, table.data(), table.size()), 0);
  // A message too short for the table changes neither copy.
  SendToMmi(PID_SAP, MOBI_SAP_SERVICE_TABLE_IND, {0x11, 0x22});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(DirSharedText.service_table[0], 0xFF);
  EXPECT_EQ(DirSharedText.service_table[12], 0x0C);
  std::memset(DirSharedText.service_table, 0, sizeof DirSharedText.service_table);
}

// A routing script leaves the suspended script as it was.
TEST_F(RoutingTest, RoutingScriptsLeaveTheSuspendedScriptAsItWas) {
  gs_look.s_me.state = MCC_GETKEY_S;
  const MccRecord* cursor = lk_FindScript("mcc_lk_exit");
  gs_look.s_me.p_mcc = cursor;
  gs_look.s_me.key_mask = 0x1234;
  lk3_2WriteEditBuffer("kept");
  FakeModules::SetMessage(APPI_ACC_SIM_CONFIG_IND);
  EXPECT_EQ(lk1_1rout_fsm(), MCC_TAKEN);
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  EXPECT_EQ(gs_look.s_me.p_mcc, cursor);
  EXPECT_EQ(gs_look.s_me.key_mask, 0x1234);
  ASSERT_NE(lk3_3ReadEditBuffer(), nullptr);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "kept");
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{Ip(LK_MOD_ACC, 3, APPI_ACC_SIM_CONFIG_IND)}));
}

// ---- Timers ------------------------------------------------------------------------------

TEST_F(RoutingTest, TimerExpiriesAreServedOrPassedOn) {
  struct Case {
    uint32_t timer;
    uint8_t route;
    uint8_t idle_redraw;
  };
  const Case cases[] = {
      {MMI_DISPLAY_TIMEOUT, 2, 1},     {MMI_USER_DELAY, 2, 0},         {kLkAutoLockTimer, 2, 0},
      {MMI_MMS_ALERT_TIMER, 2, 1},     {MMI_VIB_TIMER, 2, 0},          {MMI_ANIMATION_TIMER, 2, 0},
      {MMI_CURSOR_TIMER, 1, 0},        {0x1B362E, 1, 0},               {MMI_IDLE_IN_TIMER, 1, 1},
      {MMI_SMS_CB_REDISPLAY_TIMER, 1, 1}, {0x1B3700, 1, 0}, {MMI_DISPLAY_SPN_PLMN_TIMER, 1, 1},
  };
  for (const Case& c : cases) {
    Operational();
    p_mes.kind = 1;
    p_mes.timer_id = c.timer;
    EXPECT_EQ(lk1_1rout_fsm(), c.route) << std::hex << c.timer;
    EXPECT_EQ(gs_look.v_UpdateIdleScreen, c.idle_redraw) << std::hex << c.timer;
  }
  EXPECT_EQ(gs_look.v_CbDisplayRequest, 1);
  EXPECT_EQ(gs_lk_Rout.idle_entry_done, 1);
  EXPECT_NE(gs_look.v_flag2.load() & FL_FIRST_SPN_DISPLAY, 0u);
  // In the start-up states the idle screen is redrawn after every event.
  gs_look.v_state = MMI_STATE_WAIT;
  p_mes.timer_id = MMI_CURSOR_TIMER;
  lk1_1rout_fsm();
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 1);
}

// The messaging engine's timer and the object chooser's animation timer
// reach the SMS module's entries.
int g_engine_expiries = 0, g_chooser_expiries = 0;
TEST_F(RoutingTest, MessagingTimersReachTheSmsEntries) {
  LkSmsServices sms{};
  sms.engine_timer_expired = [] { ++g_engine_expiries; };
  sms.chooser_timer_expired = [] { ++g_chooser_expiries; };
  lk_BindSmsServices(sms);
  Operational();
  p_mes.kind = 1;
  p_mes.timer_id = MMI_TESSAN_ANIM_TIMER;
  lk1_1rout_fsm();
  lk1_1rout_fsm();
  p_mes.timer_id = MMI_TESSAN_TIMER;
  lk1_1rout_fsm();
  EXPECT_EQ(g_chooser_expiries, 2);
  EXPECT_EQ(g_engine_expiries, 1);
  lk_ResetSmsServices();
}

// The MMI's watchdog cycle: each expiry kicks and starts the timer again
// while the look engine's watchdog flag is set.
TEST_F(RoutingTest, TheWatchdogTimerKicksAndRunsAgainWhileTheFlagIsSet) {
  wdt_Open();
  lk_StartWatchdogCycle();
  EXPECT_EQ(WatchdogKicks(), 0u);  // the start itself does not kick
  EXPECT_EQ(RtkTimerExtractValue(MMI_WATCHDOG_TIMER), kLkWatchdogTicks + 1);
  for (size_t n = 1; n <= 3; ++n) {
    Ticks(kLkWatchdogTicks + 1);
    ASSERT_TRUE(DispatchNext());
    EXPECT_EQ(WatchdogKicks(), n);
    EXPECT_EQ(RtkTimerExtractValue(MMI_WATCHDOG_TIMER), kLkWatchdogTicks + 1);
  }
  lk_StopWatchdogTimer();
  EXPECT_EQ(gv_lk_WatchdogOn, 0);
  EXPECT_FALSE(Running(MMI_WATCHDOG_TIMER));
  // An expiry on its way when the flag was cleared: no kick, no restart.
  p_mes.kind = 1;
  p_mes.timer_id = MMI_WATCHDOG_TIMER;
  EXPECT_EQ(lk1_1rout_fsm(), MCC_TAKEN);
  EXPECT_EQ(WatchdogKicks(), 3u);
  EXPECT_FALSE(Running(MMI_WATCHDOG_TIMER));
  EXPECT_TRUE(Defences().empty());
}

// The auto-answer setting counts 3-second steps of ringing.
TEST_F(RoutingTest, AutoAnswerRingsTheSettingTimesThreeSecondsFirst) {
  uint8_t block[64] = {};
  struct Case {
    uint8_t setting;  // byte 3 of block 0x0F0B
    uint8_t ringer;
    uint32_t ticks;   // 0: no answer timer
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, RtkMsToTicks(3000)}, {7, 5, RtkMsToTicks(21000)}, {0x0A, 1, RtkMsToTicks(6000)},
                        {3, 0, 0}, {3, kLkRingerOnce, 0}};
  for (const Case& c : cases) {
    lk_StopMmiTimer(MMI_AUTO_ANSWER_TIMEOUT);
    block[kLkAutoAnswerByte] = c.setting;
    hfd2_31SaveBlockNameInRamImage(kLkAutoAnswerBlock, block);
    Clear();
    SendToMmi(PID_ACC, APPI_CALL_RINGER_UPDATE_IND, {0, 0, 0, 0, c.ringer, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    const uint32_t left = RtkTimerExtractValue(MMI_AUTO_ANSWER_TIMEOUT);
    if (c.ticks == 0) {
      EXPECT_EQ(left, 0u) << int{c.setting};
    } else {
      EXPECT_GE(left, c.ticks) << int{c.setting};
      EXPECT_LE(left, c.ticks + 2) << int{c.setting};
    }
    EXPECT_EQ(gs_lk_Rout.ringer_state, c.ringer);
  }
  lk_StopMmiTimer(MMI_AUTO_ANSWER_TIMEOUT);
}

// ---- Call alert ------------------------------------------------------------------------

// The vibrator's switchings sent to the melody process so far ("+" on,
// "-" off), waited for until `n` arrived (bounded).
std::string VibratorSwitchings(size_t n) {
  const auto read = [](const std::vector<handset_testing::RecordedMessage>& got) {
    std::string out;
    for (const auto& m : got) {
      if (m.pid != PID_MEL || m.op != MOBI_MEL_MULTIPOLY_MELODY_REQ) continue;
      if (m.at(8) == kMelVibratorOn) out += '+';
      if (m.at(8) == kMelVibratorOff) out += '-';
    }
    return out;
  };
  return read(handset_testing::MessageRecorder::Get().WaitUntil([&](const auto& got) { return read(got).size() >= n; },
                                                                std::chrono::seconds(2)));
}

// The ringer's alert by the call alert type: "Ring" rings at once and
// never vibrates; "Vibrate" vibrates 1.5 s on and 2 s off and does not
// ring; "Vibrate then ring" rings after its third vibration. The ringer's
// end switches a running vibration off.
TEST_F(RoutingTest, CallAlertVibratesAndRingsByTheAlertType) {
  struct Case {
    uint8_t type;
    const char* switchings;  // over up to eight phases
    int rings_after;         // the vibration after which it rings; 0 at once, -1 never
    const char* again;       // ringing again and the ringer's end
  };
  const Case cases[] = {{kLkAlertRing, "", 0, ""}, {kLkAlertVibrate, "+-+-+-+-+", -1, "-+-"},
                        {kLkAlertVibrateThenRing, "+-+-+-", kLkCallVibBeforeRing, "+-"}};
  // The ringtone's script asks the settings which ringtone is chosen.
  const auto Rang = [this] {
    for (const ModuleCall& m : fakes_->Calls('f')) {
      if (m.column == LK_MOD_SET && m.operation == 29) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.type});
    cal_VibrationMode = c.type;
    // The script's tests of the alert type: 1, 2 and 3 in turn.
    fakes_->SetCondition(LK_MOD_SET, 18, {c.type == 1, c.type == 2, c.type == 3});
    ClearSent();
    Clear();
    SendToMmi(PID_ACC, APPI_CALL_RINGER_UPDATE_IND, {0, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    EXPECT_EQ(Rang(), c.rings_after == 0);
    int vibrations = 0;
    for (int phase = 0; phase < 8 && c.rings_after != 0; ++phase) {
      const bool on = phase % 2 == 0;
      const uint32_t left = RtkTimerExtractValue(MMI_VIB_TIMER);
      const uint32_t ticks = RtkMsToTicks(on ? kLkCallVibOnMs : kLkCallVibOffMs);
      if (vibrations == c.rings_after) {
        EXPECT_EQ(left, 0u) << phase;
        break;
      }
      EXPECT_GE(left, ticks) << phase;
      EXPECT_LE(left, ticks + 1) << phase;
      EXPECT_EQ(mmi_vib_on_flag, on ? 1 : 0) << phase;
      EXPECT_FALSE(Rang()) << phase;
      Clear();
      Wait(left);
      if (on) ++vibrations;
      EXPECT_EQ(Rang(), vibrations == c.rings_after) << phase;
    }
    const std::string want = c.switchings;
    EXPECT_EQ(VibratorSwitchings(want.size()), want);
    // Ringing again (a vibration left on is switched off first), then the
    // ringer's end, which switches the new one off.
    ClearSent();
    SendToMmi(PID_ACC, APPI_CALL_RINGER_UPDATE_IND, {0, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    SendToMmi(PID_ACC, APPI_CALL_RINGER_UPDATE_IND, {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    const std::string again = c.again;
    EXPECT_EQ(VibratorSwitchings(again.size()), again);
    EXPECT_EQ(RtkTimerExtractValue(MMI_VIB_TIMER), 0u);
    EXPECT_EQ(mmi_vib_on_flag, 0);
  }
  cal_VibrationMode = kLkAlertRing;
}

// In quiet mode the ringer vibrates every second whatever the alert type,
// unless quiet mode's vibration is off (bit 7 of byte 3 of the sound
// settings); it never rings.
TEST_F(RoutingTest, CallAlertInQuietModeVibratesEverySecondUnlessItsVibrationIsOff) {
  uint8_t sound[92] = {};
  for (const bool vibration_off : {false, true}) {
    SCOPED_TRACE(vibration_off);
    sound[3] = vibration_off ? 0x80 : 0;
    hfd2_31SaveBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS, sound);
    mmi_quiet_mode_onoff = 1;
    cal_VibrationMode = kLkAlertVibrateThenRing;
    ClearSent();
    Clear();
    SendToMmi(PID_ACC, APPI_CALL_RINGER_UPDATE_IND, {0, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    for (int step = 0; step < 6; ++step) {
      const uint32_t left = RtkTimerExtractValue(MMI_VIB_TIMER);
      if (vibration_off) {
        EXPECT_EQ(left, 0u);
        break;
      }
      EXPECT_GE(left, RtkMsToTicks(kLkCallVibQuietMs)) << step;
      EXPECT_LE(left, RtkMsToTicks(kLkCallVibQuietMs) + 1) << step;
      Wait(left);
    }
    SendToMmi(PID_ACC, APPI_CALL_RINGER_UPDATE_IND, {0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    // The ringer's end switches the vibration left on off; waited for, so
    // that it is not taken for the next case's.
    const std::string want = vibration_off ? "" : "+-+-+-+-";
    EXPECT_EQ(VibratorSwitchings(want.size()), want);
    EXPECT_EQ(mmi_vib_on_flag, 0);
    EXPECT_EQ(RtkTimerExtractValue(MMI_VIB_TIMER), 0u);
  }
  mmi_quiet_mode_onoff = 0;
  cal_VibrationMode = kLkAlertRing;
}

// ---- No-action timeout -----------------------------------------------------------------

TEST_F(RoutingTest, NoActionTimeoutReturnsARunningScreenToIdle) {
  // A key restarts the two-minute timer outside the start-up states.
  Key(4);
  EXPECT_TRUE(Running(MMI_NO_ACTION_TIMEOUT));
  lk_StopMmiTimer(MMI_NO_ACTION_TIMEOUT);
  gs_look.v_state = MMI_STATE_WAIT;
  Key(4);
  EXPECT_FALSE(Running(MMI_NO_ACTION_TIMEOUT));
  gs_look.v_state = MMI_STATE_OPERATIONAL;

  struct Case {
    uint8_t script_state;
    uint32_t flags;
    bool back_to_idle;
    bool engine_softkeys = false;  // the messaging engine's screen runs
  };
  const Case cases[] = {
      {MCC_GETKEY_S, 0, true}, {MCC_ZERO_S, 0, false}, {MCC_GETKEY_S, FL_INCALL, false},
      {MCC_GETKEY_S, FL_INTERNAL_MENU, false}, {MCC_GETKEY_S, 0, false, true},
  };
  static bool engine_softkeys = false;
  LkSmsServices sms{};
  sms.engine_softkey_mode = [] { return engine_softkeys; };
  lk_BindSmsServices(sms);
  for (const Case& c : cases) {
    Clear();
    engine_softkeys = c.engine_softkeys;
    gs_look.v_flag.store(c.flags);
    gs_look.s_me.state = c.script_state;
    gs_look.s_me.p_mcc = lk_FindScript("mcc_lk_exit");
    p_mes.kind = 1;
    p_mes.timer_id = MMI_NO_ACTION_TIMEOUT;
    EXPECT_EQ(lk1_1rout_fsm(), MCC_TAKEN);
    EXPECT_EQ(Handlers(), c.back_to_idle ? Names{kLkBackToIdleScript} : Names{}) << int{c.script_state};
    EXPECT_EQ(gs_look.s_me.state, c.back_to_idle ? uint8_t{MCC_ZERO_S} : c.script_state);
  }
  lk_ResetSmsServices();
}

// Each key and key press starts the two minutes again: a screen in use
// for longer than that from its first key stays up.
TEST_F(RoutingTest, EveryKeyStartsTheNoActionTimeAgain) {
  const uint32_t full = RtkMsToTicks(kLkNoActionMs) + 1;
  Key(4);
  EXPECT_EQ(RtkTimerExtractValue(MMI_NO_ACTION_TIMEOUT), full);
  Ticks(full - 100);
  Key(4);
  EXPECT_EQ(RtkTimerExtractValue(MMI_NO_ACTION_TIMEOUT), full);
  Ticks(full - 100);
  Route(APPI_EDP_KEY_PRESSED_IND, PID_EDP);
  EXPECT_EQ(RtkTimerExtractValue(MMI_NO_ACTION_TIMEOUT), full);
  Ticks(full - 100);
  EXPECT_TRUE(Running(MMI_NO_ACTION_TIMEOUT));
  lk_StopMmiTimer(MMI_NO_ACTION_TIMEOUT);
}

TEST_F(RoutingTest, AScreenTakenOverHasItsDisplayItemsCleanedUp) {
  static int cleaned = 0;
  struct Case {
    uint32_t flags;
    int cleaned;  // the screen's item cleaned up (it went back to idle)
  };
  for (const Case& c : {Case{0, 1}, Case{FL_INCALL, 0}}) {
    Clear();
    cleaned = 0;
    gs_look.v_flag.store(c.flags);
    gs_look.s_me.state = MCC_GETKEY_S;
    gs_look.s_me.p_mcc = lk_FindScript("mcc_lk_exit");
    const uint8_t record[4] = {};
    lk6_RegisterRestoreProc(kLkRestoreTitle, record, sizeof record, nullptr, nullptr,
                            [](void*, uint8_t discard, uint8_t) { cleaned += discard; });
    p_mes.kind = 1;
    p_mes.timer_id = MMI_NO_ACTION_TIMEOUT;
    EXPECT_EQ(lk1_1rout_fsm(), MCC_TAKEN);
    EXPECT_EQ(cleaned, c.cleaned) << c.flags;
    EXPECT_EQ(lk6_FindRestoreData(kLkRestoreTitle, 255) != nullptr, c.cleaned == 0) << c.flags;
    lk6_ClearOneContext(kLkLiveContext, 0);
  }
}

// ---- Keypad lock -----------------------------------------------------------------------

TEST_F(RoutingTest, OneOneTwoOnALockedKeypadUnlocksForTheEmergencyScreen) {
  struct Case {
    const char* name;
    std::vector<uint8_t> digits;  // 0: a pause beyond the unlock-sequence time
    bool unlocks;
  };
  const Case cases[] = {
      {"1 1 2", {1, 1, 2}, true},          {"1 2", {1, 2}, false},
      {"1 1 3", {1, 1, 3}, false},         {"1 1 1 2", {1, 1, 1, 2}, true},  // a third 1 is ignored
      {"1 pause 1 2", {1, 0, 1, 2}, false}, {"3 1 1 2", {3, 1, 1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lk1_ResetRout();
    Operational();
    gs_look.v_flag.store(FL_KEYPAD_LOCKED);
    ClearSent();
    Clear();
    for (uint8_t d : c.digits) {
      if (d == 0) {
        Wait(RtkMsToTicks(kLkUnlockSequenceMs) + 2);
        continue;
      }
      EXPECT_EQ(Digit(d), MCC_TO_ROOT);  // the root stage sees the key too
    }
    EXPECT_EQ(gs_lk_Rout.emergency_unlock, c.unlocks ? 1 : 0);
    EXPECT_EQ(KeylockInds(c.unlocks ? 1 : 0), c.unlocks ? std::vector<uint8_t>{0} : std::vector<uint8_t>{});
    // The idle screen shows the emergency screen once.
    Clear();
    lk1_4idle_screen();
    EXPECT_EQ(Handlers(), Names{c.unlocks ? "mcc_lk_emergency_screen" : "mcc_lk_unlock_and_star"});
    EXPECT_EQ(gs_lk_Rout.emergency_unlock, 0);
    lk_StopMmiTimer(MMI_UNLOCK_SEQUENCE_TIMER);
  }
}

TEST_F(RoutingTest, UnlockSoftKeyThenStarUnlocksWithinFiveSeconds) {
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  Key(kLkKeyLeftSoft);
  EXPECT_EQ(Handlers(), (Names{kLkSettingsCleanUpScript, "mcc_lk_unlock_hint"}));
  EXPECT_TRUE(Running(MMI_UNLOCK_HINT_TIMER));
  Clear();
  Key(kLkKeyDigit, kLkCharStar);
  EXPECT_EQ(Handlers(), Names{"mcc_lk_keypad_unlock"});
  EXPECT_EQ(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);  // the unlock script clears the flag
  EXPECT_EQ(KeylockInds(1), std::vector<uint8_t>{0});

  // After more than five seconds "*" gives the hint again.
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  Key(kLkKeyLeftSoft);
  Wait(RtkMsToTicks(5000) + 2);
  EXPECT_EQ(gs_lk_Rout.unlock_pending, 0);
  Clear();
  Key(kLkKeyDigit, kLkCharStar);
  EXPECT_EQ(Handlers(), Names{"mcc_lk_unlock_and_star"});
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
}

TEST_F(RoutingTest, MenuKeyUnlocksAndOpensTheMainMenu) {
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  Key(kLkKeyMenu, 0, kLkPressLong);  // a long press only gives the error tone
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(Handlers(), Names{});
  Key(kLkKeyMenu);
  EXPECT_EQ(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(gs_look.v_RelockRequest[1], 1);
  EXPECT_EQ(gs_lk_Rout.menu_type, 3);
  EXPECT_EQ(Handlers(), (Names{kLkSettingsCleanUpScript, "mcc_lk_main_menu"}));
}

// The main-light requests sent to CYC: their on times.
std::vector<uint32_t> g_light_ms;
void OnSendToCyc(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) != PID_CYC || m->op != MOBI_CYC_ACTIVE_MAINLIGHT_REQ) return;
  const auto* q = reinterpret_cast<const CycMainlightReq*>(m);
  if (q->count == 1 && q->off_ms == 0) g_light_ms.push_back(q->on_ms);
}

// Each key, and a key that only woke the display, lights it for the
// lighting time; nothing once the handset switches off.
TEST_F(RoutingTest, KeysLightTheDisplayForTheLightingTime) {
  gv_LightTimerFlag = 1;
  gv_BacklightSetting = 1;  // 30 s
  g_light_ms.clear();
  RtkSetIpcHooks(&OnSendToCyc, nullptr);
  Key(4);
  EXPECT_EQ(g_light_ms, (std::vector<uint32_t>{30000}));
  gv_BacklightSetting = 4;  // 10 min
  Route(MOBI_HKBD_NO_MEANING_KEY_IND, PID_HKBD);
  EXPECT_EQ(g_light_ms, (std::vector<uint32_t>{30000, 600000}));
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  Key(4);
  EXPECT_EQ(g_light_ms.size(), 3u);
  g_light_ms.clear();
  gs_look.v_flag.store(FL_SWITCH_OFF);
  Key(4);
  Route(MOBI_HKBD_NO_MEANING_KEY_IND, PID_HKBD);
  EXPECT_TRUE(g_light_ms.empty());
  RtkSetIpcHooks(nullptr, nullptr);
  gv_LightTimerFlag = 0;
  gv_BacklightSetting = 0;
}

TEST_F(RoutingTest, KeyHeldFlagRunsFromTheKeyEventToItsRelease) {
  struct Case {
    uint32_t flags;
    const char* name;
  };
  for (const Case& c : {Case{0, "idle"}, Case{FL_KEYPAD_LOCKED, "locked"}, Case{FL_SWITCH_OFF, "switching off"}}) {
    gs_look.v_flag.store(c.flags);
    EXPECT_EQ(lk_GetKeyHeldFlag(), 0) << c.name;
    Key(4, 0, kLkPressLong);
    EXPECT_EQ(lk_GetKeyHeldFlag(), 1) << c.name;
    Route(APPI_EDP_KEY_RELEASED_IND, PID_EDP);
    EXPECT_EQ(lk_GetKeyHeldFlag(), 0) << c.name;
  }
}

TEST_F(RoutingTest, AutoLockTimerLocksTheIdleKeypad) {
  gs_look.v_AutoLockRunning = 1;
  lk_StartMmiTimer(kLkAutoLockTimer, 5000);
  Wait(RtkMsToTicks(5000) + 2);
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(gs_look.v_AutoLockRunning, 0);
  EXPECT_EQ(KeylockInds(1), std::vector<uint8_t>{1});
}

TEST_F(RoutingTest, AlarmUnlocksALockedKeypadWithRelockRequestThree) {
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  FakeModules::SetMessage(MOBI_CLK_ALARM_EVENT_IND);
  EXPECT_EQ(lk1_1rout_fsm(), MCC_TO_ROOT);
  EXPECT_EQ(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(gs_look.v_RelockRequest[2], 1);
  EXPECT_EQ(KeylockInds(1), std::vector<uint8_t>{0});
}

TEST_F(RoutingTest, IncomingCallAlertUnlocksWithRelockRequestFourAndAKeyPressMovesIt) {
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  FakeModules::SetMessage(APPI_CALL_USER_ALERT_IND);
  lk1_1rout_fsm();
  EXPECT_EQ(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
  EXPECT_EQ(gs_look.v_RelockRequest[3], 1);
  FakeModules::SetMessage(APPI_EDP_KEY_PRESSED_IND, PID_EDP);
  EXPECT_EQ(lk1_1rout_fsm(), MCC_TAKEN);
  EXPECT_EQ(gs_look.v_RelockRequest[3], 0);
  EXPECT_EQ(gs_look.v_RelockRequest[4], 1);
  // While waiting for the PIN no unlock is needed: nothing changes.
  std::memset(gs_look.v_RelockRequest, 0, sizeof gs_look.v_RelockRequest);
  gs_look.v_state = MMI_STATE_WAIT;
  gs_look.v_flag.store(FL_KEYPAD_LOCKED);
  FakeModules::SetMessage(APPI_CALL_USER_ALERT_IND);
  lk1_1rout_fsm();
  EXPECT_NE(gs_look.v_flag.load() & FL_KEYPAD_LOCKED, 0u);
}

// A screen's shortcut: the screen goes on the context stack with its edit
// buffer and the shortcut script takes over.
TEST_F(RoutingTest, ShortcutKeyStartsTheScreensShortcutScript) {
  gs_look.s_me.state = MCC_GETKEY_S;
  gs_look.s_me.p_mcc = lk_FindScript("mcc_lk_exit");
  gs_look.s_me.shortcut_script = lk_FindScript("mcc_acc_ip_0");
  gs_look.s_me.shortcut_keys = 0xFFFF;
  lk3_2WriteEditBuffer("typed");
  Clear();
  EXPECT_EQ(Key(4), MCC_TAKEN);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{Ip(LK_MOD_ED, 3, APPI_EDP_KEY_INFO_IND),
                                               Ip(LK_MOD_ACC, 0, APPI_EDP_KEY_INFO_IND)}));
  const LookEditBuffer& live = gs_lk_EditBuffer;
  ASSERT_TRUE(live.slots != nullptr && live.slot_count > 0 && live.slots[0] != nullptr);
  EXPECT_STREQ(live.slots[0]->text, "typed");
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
}

// ---- Idle keys ---------------------------------------------------------------------------

TEST_F(RoutingTest, IdleKeyMap) {
  struct Case {
    uint8_t network;
    uint8_t code, character, type;
    uint32_t flags;
    Names handlers;  // after the routing stage's editor-key script
  };
  const Case cases[] = {
      {54, kLkKeyMenu, 0, 0, 0, {"mcc_lk_main_menu"}},
      {54, kLkKeyMenu, 0, 1, 0, {}},
      {54, kLkKeyLeftSoft, 0, 0, 0, {"mcc_lk_feature_menu"}},
      {30, kLkKeyLeftSoft, 0, 0, 0, {"mcc_lk_registration_menu"}},
      {54, kLkKeyRightSoft, 0, 0, 0, {"mcc_lk_registration_menu_2"}},
      {54, kLkKeyRightSoft, 0, 0, FL_MISSEDCALL_SCREEN, {"mcc_call_missed_calls_view"}},
      {54, kLkKeyRightSoft, 0, 0, FL_NEWSMS_SCREEN, {"mcc_sms_new_message_view"}},
      {54, kLkKeyDigit, 5, 0, 0, {"mcc_lk_dial"}},
      {30, kLkKeyDigit, 5, 0, 0, {}},
      {54, 16, 0, 0, 0, {"mcc_lk_volume_screen"}},
      {54, 22, 0, 0, 0, {"mcc_lk_icon_menu"}},
      {54, 18, 0, 1, 0, {"mcc_wap_key"}},
      {54, 4, 0, 0, 0, {"mcc_lk_idle_screen"}},
      {54, 1, 0, 1, 0, {"mcc_org_idle_1", "mcc_org_idle_2"}},
      {54, 10, 0, 0, 0, {}},
      {4, kLkKeyMenu, 0, 0, 0, {"mcc_lk_not_registered_notice"}},
      {4, 5, 0, 0, 0, {"mcc_lk_idle_screen"}},
      {54, kLkKeyMenu, 0, 0, FL_INCALL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "network " << int{c.network} << " key " << int{c.code} << "/"
                                    << int{c.character} << "/" << int{c.type});
    Operational(c.network);
    gs_look.v_flag.store(c.flags);
    Clear();
    lk2_11init_menu_edit_fsm();  // a placeholder's report of the case before ends
    Key(c.code, c.character, c.type);
    Names want = {kLkSettingsCleanUpScript, kLkEditorKeyScript};
    want.insert(want.end(), c.handlers.begin(), c.handlers.end());
    EXPECT_EQ(Handlers(), want);
  }
  // Keys 6 and 7 alternate the idle screens while not registered.
  Operational(30);
  Clear();
  Key(6);
  Key(7);
  EXPECT_EQ(Handlers(), (Names{kLkSettingsCleanUpScript, kLkEditorKeyScript, "mcc_lk_display_verbose_mode",
                               kLkSettingsCleanUpScript, kLkEditorKeyScript, "mcc_lk_idle_screen"}));
}

TEST_F(RoutingTest, ClearKeyClearsTheFirstNotice) {
  struct Case {
    uint32_t flags, flags2;
    uint32_t want_flags, want_flags2;
  };
  const Case cases[] = {
      {FL_MISSEDCALL_SCREEN | FL_NEWSMS_SCREEN, 0, FL_NEWSMS_SCREEN, 0},
      {FL_NEWSMS_SCREEN, FL_SMS_VMAIL_WAITING, FL_NEWSMS_SCREEN, 0},
      {FL_NEWSMS_SCREEN, FL_NEWMMS_SCREEN | FL_MMS_MEMORY_FULL, FL_NEWSMS_SCREEN, 0},
      {FL_NEWSMS_SCREEN, FL_SMS_MEMORY_FULL | FL_SMS_CARD_MEMORY_FULL, 0, 0},
      {FL_SMS_CB_VALID, FL_SMS_CARD_MEMORY_FULL, FL_SMS_CB_VALID, 0},
  };
  for (const Case& c : cases) {
    Operational();
    gs_look.v_flag.store(c.flags);
    gs_look.v_flag2.store(c.flags2);
    Key(kLkKeyClear);
    EXPECT_EQ(gs_look.v_flag.load(), c.want_flags) << std::hex << c.flags << " " << c.flags2;
    EXPECT_EQ(gs_look.v_flag2.load(), c.want_flags2) << std::hex << c.flags << " " << c.flags2;
  }
}

TEST_F(RoutingTest, FailureStateTakesOnlyEmergencyKeys) {
  struct Case {
    uint8_t code, character;
    Names handlers;
  };
  const Case cases[] = {
      {kLkKeyDigit, 1, {"mcc_lk_emergency_dial"}}, {kLkKeyDigit, 10, {"mcc_lk_emergency_dial"}},
      {kLkKeyDigit, kLkCharStar, {}},                {8, 0, {"mcc_lk_emergency_screen"}},
      {kLkKeyLeftSoft, 0, {"mcc_lk_emergency_screen"}}, {kLkKeyMenu, 0, {}},
      {kLkKeyRightSoft, 0, {}},
  };
  for (const Case& c : cases) {
    Operational();
    gs_look.v_state = MMI_STATE_FAILURE;
    Clear();
    Key(c.code, c.character);
    Names want = {kLkSettingsCleanUpScript, kLkEditorKeyScript};
    want.insert(want.end(), c.handlers.begin(), c.handlers.end());
    EXPECT_EQ(Handlers(), want) << int{c.code} << "/" << int{c.character};
  }
}

// ---- Idle screen -----------------------------------------------------------------------------

TEST_F(RoutingTest, IdleScreenByStateAndSettingsBackups) {
  struct Case {
    uint8_t state;
    uint32_t flags;
    const char* screen;
  };
  const Case cases[] = {
      {MMI_STATE_INIT, 0, "mcc_lk_startup_screen"},       {MMI_STATE_INIT, FL_INCALL, "mcc_lk_incall_idle"},
      {MMI_STATE_WAIT, 0, "mcc_lk_waiting_screen"},       {MMI_STATE_FAILURE, 0, "mcc_lk_failure_screen"},
      {MMI_STATE_FAILURE, FL_MAT, "mcc_lk_test_mode_screen"}, {MMI_STATE_OPERATIONAL, 0, "mcc_lk_idle_screen"},
      {MMI_STATE_OPERATIONAL, FL_KEYPAD_LOCKED, "mcc_lk_locked_idle"},
      {MMI_STATE_OPERATIONAL, FL_SMS_NOT_STORED, "mcc_sms_not_stored_notice"},
  };
  for (const Case& c : cases) {
    Operational();
    gs_look.v_state = c.state;
    gs_look.v_flag.store(c.flags);
    gs_look.v_UpdateIdleScreen = 1;
    Clear();
    lk1_4idle_screen();
    EXPECT_EQ(Handlers(), Names{c.screen}) << int{c.state} << " " << std::hex << c.flags;
  }
  // Not registered; no redraw requested: nothing.
  Operational(4);
  Clear();
  lk1_4idle_screen();
  EXPECT_EQ(Handlers(), Names{"mcc_lk_not_registered_idle"});
  Operational();
  gs_look.v_UpdateIdleScreen = 0;
  Clear();
  lk1_4idle_screen();
  EXPECT_EQ(Handlers(), Names{});

  // Backups go once the start-up name display is done, type 2 first.
  lk1_RequestSettingsBackup(1);
  lk1_RequestSettingsBackup(2);
  lk1_RequestSettingsBackup(7);  // no such type
  lk1_4idle_screen();
  EXPECT_EQ(gs_lk_Rout.backup_pending[1] + gs_lk_Rout.backup_pending[2], 2);
  static std::vector<std::pair<uint16_t, uint8_t>> sent;  // id, backup type
  sent.clear();
  RtkSetIpcHooks(
      [](RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
        if (RtkPidOf(receiver) == PID_PROV) sent.emplace_back(m->op, RtkParams(m)[0]);
      },
      nullptr);
  gs_lk_Rout.spn_display_done = 1;
  lk1_4idle_screen();
  lk1_4idle_screen();  // each backup goes once
  RtkSetIpcHooks(nullptr, nullptr);
  EXPECT_EQ(gs_lk_Rout.backup_pending[1] + gs_lk_Rout.backup_pending[2], 0);
  const std::vector<std::pair<uint16_t, uint8_t>> want = {{APPI_SET_ORVEX_BACKUP_DATA_REQ, 2},
                                                          {APPI_SET_ORVEX_BACKUP_DATA_REQ, 1}};
  EXPECT_EQ(sent, want);
}

// ---- Through the dispatcher ------------------------------------------------------------------

// The debug request starts a test screen by name; a waiting screen gives
// way to the next one and comes back when that one ends. Names that are
// empty, too long or not in the image start nothing.
TEST_F(RoutingTest, DebugRequestsStartScreensThatReturnToTheScreenTheyInterrupted) {
  // In the browser state no idle screen is drawn between the events.
  gs_look.v_state = MMI_STATE_WAP;
  lk6_2ClearContext(kLkStackInCall);
  lk6_2ClearContext(kLkStackNoCall);
  EXPECT_FALSE(lk1_SendStartScriptRequest(""));
  EXPECT_FALSE(lk1_SendStartScriptRequest(std::string(kLkDebugScriptNameMax + 1, 'x').c_str()));
  ASSERT_TRUE(lk1_SendStartScriptRequest("test_no_such_screen"));
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);

  ASSERT_TRUE(lk1_SendStartScriptRequest("test_menu"));
  ASSERT_TRUE(DispatchNext());
  ASSERT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  const MccRecord* menu_record = gs_look.s_me.p_mcc;
  ASSERT_TRUE(lk1_SendStartScriptRequest("test_report"));
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  EXPECT_NE(lk6_HasStoredContext(kLkStackOfCall), 0);
  // Back ends the report; the menu comes back on its record.
  SendToMmi(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, kLkKeyClear});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
  EXPECT_EQ(gs_look.s_me.p_mcc, menu_record);
  EXPECT_EQ(lk6_HasStoredContext(kLkStackOfCall), 0);
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk2_11init_menu_edit_fsm();
}

TEST_F(RoutingTest, EventsReachHandlerScriptsThroughTheDispatcher) {
  lk8_ClearMccHistory();
  SendToMmi(PID_ACC, APPI_ACC_SIM_CONFIG_IND, {});
  SendToMmi(PID_ACC, APPI_NET_NO_REGISTRATION_IND, {});
  ASSERT_TRUE(DispatchNext());
  ASSERT_TRUE(DispatchNext());
  // Each event ends with the idle screen drawn again.
  std::vector<ModuleCall> expected = {Ip(LK_MOD_ACC, 3, APPI_ACC_SIM_CONFIG_IND)};
  for (const ModuleCall& c : IdleScreenCalls(APPI_ACC_SIM_CONFIG_IND)) expected.push_back(c);
  for (const ModuleCall& c : {Ip(LK_MOD_NET, 1, APPI_NET_NO_REGISTRATION_IND),
                              If(LK_MOD_NET, 2, APPI_NET_NO_REGISTRATION_IND),
                              If(LK_MOD_NET, 4, APPI_NET_NO_REGISTRATION_IND)}) {
    expected.push_back(c);
  }
  for (const ModuleCall& c : IdleScreenCalls(APPI_NET_NO_REGISTRATION_IND)) expected.push_back(c);
  EXPECT_EQ(Calls(), expected);
  // The interpreter's script-name history (the look trace) shows them.
  const char* names[kLkMccHistorySize];
  const unsigned n = lk8_MccHistoryNames(names);
  const Names seen(names, names + n);
  EXPECT_EQ(seen, (Names{"mcc_acc_ip_3", "mcc_net_ip_1", "mcc_net_if_2_4"}));
}

}  // namespace
}  // namespace looktest
