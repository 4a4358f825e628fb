// The MMI process on a small kernel and the virtual clock: the display
// timer slots, the automatic keypad lock, event intake, keyboard
// configurations and the dispatcher's stages, store and replay.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/MMI/look/mmi_dispatch_fixture.h"

namespace looktest {
namespace {

// What the fake stages saw.
struct Stages {
  std::vector<uint16_t> root;  // message ids the root stage got
  int idle = 0;
  // The answer of the faked routing stage. With 0 the event goes on to the root stage, which is
  // what these tests watch.
  uint8_t route_result = 0;
};
// Global because the fake stages are lambdas without captures and have no other place to leave
// their results.
Stages g_stages;

class DispatcherTest : public MmiDispatchTest {
 protected:
  void SetUp() override {
    MmiDispatchTest::SetUp();
    if (HasFatalFailure()) return;
    // The services are saved before the fakes replace them, and TearDown puts them back for the
    // tests that follow.
    saved_ = gs_lk_Services;
    g_stages = Stages{};
    gs_lk_Services.lk1_1rout_fsm = [] { return g_stages.route_result; };
    // Events that are not messages are noted as 0xFFFF, since v_OpType would still hold the id of
    // an earlier message.
    gs_lk_Services.lk1_3root_fsm = [] { g_stages.root.push_back(p_mes.kind == 0 ? p_mes.v_OpType : 0xFFFF); };
    gs_lk_Services.lk1_4idle_screen = [] { ++g_stages.idle; };
    lk5_ClearStore();
    lk0_1InitMmi();
    // The start request is awaited before the list is cleared; otherwise it could arrive late and
    // be counted as a test's own message.
    SentMessages(1);  // the LCD start request
    ClearSent();
  }
  void TearDown() override {
    lk5_ClearStore();
    gs_lk_Services = saved_;
    MmiDispatchTest::TearDown();
  }

  LkLookServices saved_{};
};

TEST_F(DispatcherTest, DisplayTimerSlotsAreTakenLowestFirstAndZeroWhenFull) {
  for (uint8_t n = 1; n <= 7; ++n) EXPECT_EQ(lk2_GetTimer(), n);
  EXPECT_EQ(lk2_GetTimer(), 0);
  lk2_EndTimer(4);
  // Slot 0 means no timer, so ending it frees nothing: the next slot handed out is 4, freed just
  // before.
  lk2_EndTimer(0);
  EXPECT_EQ(lk2_GetTimer(), 4);
  // The timer ids run on with the slots from 0x1B362E for slot 1, so slot 3 is 0x1B3630 and slot 7
  // is 0x1B3634.
  EXPECT_EQ(lk2_GetTimerIdOfSlot(1), 0x1B362Eu);
  EXPECT_EQ(lk2_GetTimerIdOfSlot(7), 0x1B3634u);
  EXPECT_EQ(lk2_GetSlotOfTimerId(0x1B3630), 3);
}

TEST_F(DispatcherTest, ASlotTimerRunsOnTheVirtualClockAndAFreeSlotStartsNothing) {
  lk2_InitTimerList();
  lk2_StartTimer(3, 100);  // free slot: nothing
  EXPECT_EQ(RtkTimerExtractValue(0x1B3630), 0u);
  // Slots are handed out lowest first, so three have to be taken before slot 3 can run a timer.
  ASSERT_EQ(lk2_GetTimer(), 1);
  ASSERT_EQ(lk2_GetTimer(), 2);
  ASSERT_EQ(lk2_GetTimer(), 3);
  lk2_StartTimer(3, 100);  // 13 ticks and the kernel's one
  EXPECT_EQ(RtkTimerExtractValue(0x1B3630), 14u);
  // The timer must still be silent after 13 ticks and arrive with the 14th.
  Ticks(13);
  EXPECT_TRUE(Quiet());
  Ticks(1);
  RtkReceived r{};
  ASSERT_TRUE(Next(&r));
  EXPECT_EQ(r.kind, kRtkReceivedTimer);
  EXPECT_EQ(r.timer_id(), 0x1B3630u);
  lk2_StartTimer(2, 1000);
  lk2_StopTimer(2);
  EXPECT_EQ(RtkTimerExtractValue(0x1B362F), 0u);
  // At about 13 ticks per 100, a timer of 1000 would have expired well within 200 ticks, so
  // silence shows that it was really stopped.
  Ticks(200);
  EXPECT_TRUE(Quiet());
}

TEST_F(DispatcherTest, EventIntakeFillsTheCurrentEvent) {
  // The key fields follow the first four bytes: the code 7, the type 1 and the character 11.
  SendToMmi(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, 7, 1, 11, 1});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(p_mes.kind, 0);
  EXPECT_EQ(p_mes.v_OpType, APPI_EDP_KEY_INFO_IND);
  EXPECT_EQ(RtkPidOf(p_mes.sender), PID_EDP);
  EXPECT_EQ(p_mes.msg_class, LK_CLASS_IND);
  EXPECT_EQ(p_mes.key_code, 7);
  EXPECT_EQ(p_mes.key_type, 1);
  EXPECT_EQ(p_mes.key_char, 11);
  // A short key message leaves the bytes it does not hold at 0.
  SendToMmi(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, 9});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(p_mes.key_code, 9);
  EXPECT_EQ(p_mes.key_type, 0);
  // A timer changes only its own fields.
  lk_StartMmiTimer(LkMmiTimerId(0x0D), 10);
  Ticks(3);
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(p_mes.kind, 1);
  EXPECT_EQ(p_mes.timer_id, LkMmiTimerId(0x0D));
  EXPECT_EQ(p_mes.message, nullptr);
  // The message id and key code are left over from the last key. Code that handles an event
  // therefore has to look at kind first, or it would take a timer for a key.
  EXPECT_EQ(p_mes.v_OpType, APPI_EDP_KEY_INFO_IND);
  EXPECT_EQ(p_mes.key_code, 9);
}

TEST_F(DispatcherTest, MessageClasses) {
  struct Case {
    uint16_t id;
    uint8_t want;
  };
  // The eight ids in a row walk through the classes; the last two, 0x2A0E and 0x2A0F, come out as
  // CNF like 0x2A09.
  const Case cases[] = {
      {0x2A08, LK_CLASS_REQ}, {0x2A09, LK_CLASS_CNF}, {0x2A0A, LK_CLASS_ERR}, {0x2A0B, LK_CLASS_IND},
      {0x2A0C, LK_CLASS_RSP}, {0x2A0D, LK_CLASS_RJT}, {0x2A0E, LK_CLASS_CNF}, {0x2A0F, LK_CLASS_CNF},
      {MOBI_ENV_REMOTE_HEADSET_INFO_IND, LK_CLASS_IND}, {MOBI_CLK_TIME_DATE_SETUP_CNF, LK_CLASS_CNF},
      {MOBI_CLK_TIME_DATE_CNF, LK_CLASS_CNF}, {MOBI_CLK_TIME_DATE_SETUP_ERR, LK_CLASS_ERR},
  };
  for (const Case& c : cases) {
    // Just the id is filled in, so the class cannot come from any other field of the event.
    LkEvent e{};
    e.v_OpType = c.id;
    EXPECT_EQ(lk2_34GetMsgType(&e), c.want) << std::hex << c.id;
  }
}

TEST_F(DispatcherTest, AKeyboardConfigurationIsSentOncePerChange) {
  lk_SetKeyboardConfig(2);
  // The first call sends all five messages. The repeat finds the configuration already set and
  // must add none, which the count and the final quiet check confirm.
  lk_SetKeyboardConfig(2);
  const auto sent = SentMessages(5);
  ASSERT_EQ(sent.size(), 5u);
  const std::vector<std::vector<uint8_t>> want = {
      {0, 7, 14, 15, 6, 7, 3, 11, 12}, {2, 2, 4, 5}, {3, 1, 2}, {3, 1, 8}, {1, 3, 3, 11, 12}};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].receiver, PID_EDP);
    EXPECT_EQ(sent[i].id, APPI_EDP_CHANGE_KBD_CONFIG_REQ);
    // The first eight bytes are skipped, so only the configuration data is compared.
    EXPECT_EQ(std::vector<uint8_t>(sent[i].bytes.begin() + 8, sent[i].bytes.end()), want[i]) << i;
  }
  EXPECT_TRUE(Quiet());
  // 1 after 4 in a call does nothing; configuration 5 outside editor kinds 13 and 14 neither.
  ClearSent();
  lk_SetKeyboardConfig(4);
  SetLookFlag(kLkFlagSelector, FL_INCALL);
  lk_SetKeyboardConfig(1);
  lk_SetKeyboardConfig(5);
  // The one message belongs to configuration 4. A refused configuration is not remembered either,
  // so 4 is still the current one.
  EXPECT_EQ(SentMessages(1).size(), 1u);
  EXPECT_EQ(lk_GetKeyboardConfig(), 4);
}

TEST_F(DispatcherTest, LookFlagSelectors) {
  const uint32_t before2 = GetLookFlag2();
  SetLookFlag(kLkFlagSelector, FL_TEST_MODE);
  EXPECT_NE(GetLookFlag() & FL_TEST_MODE, 0u);
  EXPECT_EQ(GetLookFlag2(), before2);
  // The second flag word is set through the plain number 61 and cleared through its constant; both
  // have to reach the same word and leave the first alone.
  SetLookFlag(61, FL_SIP_SETTINGS);
  EXPECT_NE(GetLookFlag2() & FL_SIP_SETTINGS, 0u);
  ResetLookFlag(kLkFlag2Selector, FL_SIP_SETTINGS);
  EXPECT_EQ(GetLookFlag2(), before2);
  ResetLookFlag(kLkFlagSelector, FL_TEST_MODE);
  EXPECT_EQ(GetLookFlag() & FL_TEST_MODE, 0u);
  EXPECT_NE(GetLookFlag() & FL_SWITCH_ON, 0u);  // set at start
  EXPECT_EQ(gs_look.v_state, MMI_STATE_INIT);
}

// A wait that stores what is not a key and ends on a key.
uint8_t StoringWait(LkMeState* me) {
  // Both branches answer MCC_TAKEN, which keeps the event from the root stage. The key ends the
  // script, and anything else is put in the store for later.
  if (p_mes.kind == 0 && p_mes.v_OpType == APPI_EDP_KEY_INFO_IND) {
    lk_EndScript(me);
    return MCC_TAKEN;
  }
  lk5_0StoreMsg(&p_mes);
  return MCC_TAKEN;
}
uint8_t StartWait(LkMeState* me) {
  // The new state decides which handler gets the next event, here StoringWait, which the test
  // installs for MCC_GETKEY_S.
  me->state = MCC_GETKEY_S;
  me->event_mask = 0;
  return MCC_TAKEN;
}

TEST_F(DispatcherTest, AnEventStoredByAWaitIsReplayedWhenTheScriptEnds) {
  HandlerOverride wait{MCC_GETKEY, StartWait};
  HandlerOverride wait_s{MCC_GETKEY_S, StoringWait};
  std::vector<uint8_t> image;
  std::vector<std::string> problems;
  ASSERT_TRUE(MccAssemble({MccSource{"t.mcc", "script w notrack\n MCC_GETKEY\n MCC_EXIT\n"}}, &image, &problems));
  ASSERT_NE(lk_LoadScriptImage(image.data(), image.size(), nullptr), nullptr);
  lk2_12start_menu_edit_fsm(lk_FindScript("w"), nullptr);

  // The indication reaches the wait, not the root stage: the root list stays empty and the store
  // holds one event.
  SendToMmi(21, APPI_NET_NO_REGISTRATION_IND, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  EXPECT_TRUE(g_stages.root.empty());
  EXPECT_EQ(lk5_StoredCount(), 1u);
  SendToMmi(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, 7, 0, 7, 1});
  ASSERT_TRUE(DispatchNext());
  // The key ended the script; the stored indication went to the root stage.
  ASSERT_EQ(g_stages.root.size(), 1u);
  EXPECT_EQ(g_stages.root[0], APPI_NET_NO_REGISTRATION_IND);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  // The store is compacted before it is counted, so the check does not depend on a replayed entry
  // leaving the store by itself.
  lk5_CompactStore();
  EXPECT_EQ(lk5_StoredCount(), 0u);
}

TEST_F(DispatcherTest, WithSwitchOffNothingIsReplayedAndNoIdleScreenDrawn) {
  LkEvent e{};
  e.v_OpType = APPI_NET_NO_REGISTRATION_IND;
  // This event goes into the store directly and skips the intake, so its class has to be filled in
  // by hand.
  e.msg_class = LK_CLASS_IND;
  lk5_0StoreMsg(&e);
  SetLookFlag(kLkFlagSelector, FL_SWITCH_OFF);
  gs_look.v_UpdateIdleScreen = 1;
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  // Switch-off holds back only the replay and the idle screen; the event just received still
  // reaches the root stage.
  EXPECT_EQ(g_stages.root, std::vector<uint16_t>{0x2A0B});
  EXPECT_EQ(g_stages.idle, 0);
  EXPECT_EQ(lk5_StoredCount(), 1u);
  ResetLookFlag(kLkFlagSelector, FL_SWITCH_OFF);
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  // The new event is handled first and the stored one after it. The idle screen is drawn now
  // because the redraw asked for earlier was still pending.
  EXPECT_EQ(g_stages.root, (std::vector<uint16_t>{0x2A0B, 0x2A0B, APPI_NET_NO_REGISTRATION_IND}));
  EXPECT_EQ(g_stages.idle, 1);
}

TEST_F(DispatcherTest, AnEventNoStageTakesLeavesTheLookStateAlone) {
  // The auto-lock can be armed in the operational state, so the timer check at the end is not met
  // merely because the state was wrong.
  gs_look.v_state = MMI_STATE_OPERATIONAL;
  const uint32_t flags = GetLookFlag();
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(gs_look.v_state, MMI_STATE_OPERATIONAL);
  EXPECT_EQ(GetLookFlag(), flags);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_EQ(g_stages.idle, 0);  // no idle redraw was due
  EXPECT_EQ(RtkTimerExtractValue(kLkAutoLockTimer), 0u);
}

TEST_F(DispatcherTest, TheAutoLockSettingArmsTheTimerOncePerIdlePeriod) {
  uint8_t block[128] = {};
  struct Case {
    uint8_t setting;
    uint32_t ticks;  // 0: no timer
  };
  // Settings 1 to 4 give 640, 3840, 7680 and 15360 ticks, plus the kernel's one. Zero and values
  // above 4 start no timer.
  const Case cases[] = {{0, 0}, {5, 0}, {255, 0}, {1, 641}, {2, 3841}, {3, 7681}, {4, 15361}};
  for (const Case& c : cases) {
    RtkStopTimer(kLkAutoLockTimer);
    // The running mark is cleared along with the timer. If it stayed set, the next case would
    // count as already armed and start nothing.
    gs_look.v_AutoLockRunning = 0;
    block[kLkAutoLockByte] = c.setting;
    hfd2_31SaveBlockNameInRamImage(kLkAutoLockBlock, block);
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    gs_look.v_UpdateIdleScreen = 1;
    SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
    ASSERT_TRUE(DispatchNext());
    EXPECT_EQ(RtkTimerExtractValue(kLkAutoLockTimer), c.ticks) << int(c.setting);
    EXPECT_EQ(gs_look.v_AutoLockRunning, c.ticks != 0 ? 1 : 0) << int(c.setting);
  }
  // Running: a second idle redraw does not restart it.
  Ticks(100);
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  // 15361 less the 100 ticks that passed is 15261; a restart would show 15361 again.
  EXPECT_EQ(RtkTimerExtractValue(kLkAutoLockTimer), 15261u);
  // Not in the operational state, or in a call: nothing.
  RtkStopTimer(kLkAutoLockTimer);
  // With the mark cleared and the timer stopped, the state is left as the reason for not arming.
  gs_look.v_AutoLockRunning = 0;
  gs_look.v_state = MMI_STATE_WAIT;
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  EXPECT_EQ(RtkTimerExtractValue(kLkAutoLockTimer), 0u);
}

TEST_F(DispatcherTest, ARelockRequestRunsTheKeypadLockAndReportsIt) {
  gs_look.v_RelockRequest[0] = 1;
  gs_look.v_UpdateIdleScreen = 1;
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  const auto sent = SentMessages(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].receiver, PID_ENV);
  EXPECT_EQ(sent[0].id, MOBI_ENV_KEYLOCK_IND);
  // The byte after the eight skipped ones carries the lock state, 1 for locked.
  EXPECT_EQ(sent[0].bytes.at(8), 1);
  EXPECT_EQ(gs_look.v_LockShown, 1);
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 0);
  // The request is used up once it is served, so the next event does not lock again.
  EXPECT_EQ(gs_look.v_RelockRequest[0], 0);
}

TEST_F(DispatcherTest, TheBuiltInKeypadLockScriptLocksTheKeypad) {
  ASSERT_TRUE(lk_LoadBuiltInScripts());
  ASSERT_NE(lk_FindScript(kLkKeypadLockScript), nullptr);
  // The test before used entry 0 of the requests; entry 2 has to lead to the lock as well.
  gs_look.v_RelockRequest[2] = 1;  // an alarm unlocked it
  gs_look.v_UpdateIdleScreen = 1;
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  EXPECT_NE(GetLookFlag() & FL_KEYPAD_LOCKED, 0u);
  // The script shows its "Keypad locked" report.
  EXPECT_EQ(get_current_me_state(), MCC_REPORT_S);
  const char* names[kLkMccHistorySize];
  ASSERT_EQ(lk8_MccHistoryNames(names), 1u);
  EXPECT_STREQ(names[0], kLkKeypadLockScript);
  auto lock_reports = [&] {
    size_t n = 0;
    for (const auto& m : SentMessages(1)) n += m.id == MOBI_ENV_KEYLOCK_IND;
    return n;
  };
  // The report is looked for before it is counted, so the count is not taken too early.
  ASSERT_TRUE(SentWhere([](const Sent& m) { return m.id == MOBI_ENV_KEYLOCK_IND; }));
  EXPECT_EQ(lock_reports(), 1u);
  // Locked: no relock and no auto-lock on the next redraw.
  gs_look.v_RelockRequest[0] = 1;
  SendToMmi(21, 0x2A0B, {0, 0, 0, 0});
  ASSERT_TRUE(DispatchNext());
  EXPECT_TRUE(Quiet());
  // The list was not cleared, so it still holds the first report; a count of 1 means that no
  // second one was sent.
  EXPECT_EQ(lock_reports(), 1u);
}

TEST_F(DispatcherTest, TheMenuAnswerGoesToTheEditorProcess) {
  lk1_SendP9EnterMenuRsp(4, 2);
  const auto sent = SentMessages(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].receiver, PID_EDP);
  EXPECT_EQ(sent[0].id, APPI_EDP_P9_ENTERMENU_RSP);
  ASSERT_EQ(sent[0].bytes.size(), 16u);
  // The two arguments differ, so swapped bytes would be noticed.
  EXPECT_EQ(sent[0].bytes[12], 4);
  EXPECT_EQ(sent[0].bytes[13], 2);
}

TEST(LookServices, WordWrap) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // Lines are 16 characters, padded with blanks. A word longer than a line is cut, so 20 letters
  // give 16 and 4; "hello world and " fills a line exactly and pushes "more" to the next. Empty
  // lines are dropped, and a text of exactly 16 adds no blank line.
  const Case cases[] = {
      {"abcdefghijklmnopqrst", {"abcdefghijklmnop", "qrst            "}},
      {"ab\r\n\r\ncd", {"ab              ", "cd              "}},
      {"hello world and more text", {"hello world and ", "more text       "}},
      {"sixteen chars ok", {"sixteen chars ok"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    char out[16 * 8 + 1];
    const size_t n = lk2_41ConvertToWordBuffer(c.text, out, sizeof out);
    ASSERT_EQ(n, c.lines.size()) << c.text;
    // The lines lie end to end with a terminator only after the last, so each is taken by position
    // and length.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(std::string(out + 16 * i, 16), c.lines[i]) << c.text;
    EXPECT_EQ(out[16 * n], '\0');
  }
  // The output is bounded by its size.
  char small[16 + 1];
  // 17 bytes hold one line and the terminator, so the last four letters are left out.
  EXPECT_EQ(lk2_41ConvertToWordBuffer("abcdefghijklmnopqrst", small, sizeof small), 1u);
  EXPECT_EQ(small[16], '\0');
}

TEST(LookServices, DigitsAndNumbers) {
  // Code 0 and codes past 16 give a blank, while the digit zero has code 10.
  EXPECT_STREQ(lk2_40DigitToString(0), " ");
  EXPECT_STREQ(lk2_40DigitToString(10), "0");
  EXPECT_STREQ(lk2_40DigitToString(11), "*");
  EXPECT_STREQ(lk2_40DigitToString(16), "?");
  EXPECT_STREQ(lk2_40DigitToString(17), " ");
  EXPECT_EQ(lk2_DecimalToNumber("1234"), 1234);
  // The result wraps at 16 bits: 65537 less 65536 is 1.
  EXPECT_EQ(lk2_DecimalToNumber("65537"), 1);
  EXPECT_EQ(lk2_DecimalToNumber(""), 0);
  EXPECT_EQ(lk2_13ErrorText(APPI_NET_REGISTRATION_ERR, 0, 0), 2161);
  EXPECT_EQ(lk2_13ErrorText(0x2032, 0, 0), 2170);
  // An id without a text of its own falls back to the unknown-error text.
  EXPECT_EQ(lk2_13ErrorText(0x1234, 0, 0), kLkUnknownErrorText);
  EXPECT_EQ(lk2_13ErrorText(0, 200, 5), kLkUnknownErrorText);
}

}  // namespace
}  // namespace looktest
