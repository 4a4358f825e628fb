// The flow-control opcodes on small assembled scripts: calls and returns,
// the ends of a script, flags and state, the script timers, pause and
// delay on the virtual clock, and the user-event block.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/din/watchdog.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

// ---- Without timers -------------------------------------------------------------

class FlowTest : public LookTest {
 protected:
  // The flag words live in the global gs_look, which outlasts a test. They are cleared here
  // because the tests compare whole words: a bit left by an earlier test would fail
  // FlagWordsAreSetAndCleared, and a leftover idle-screen request would fail TheEndsOfAScript.
  void SetUp() override {
    LookTest::SetUp();
    gs_look.v_flag = 0;
    gs_look.v_flag2 = 0;
    gs_look.v_lockflag = 0;
    gs_look.v_UpdateIdleScreen = 0;
  }
  // Runs the named script until it waits or ends and returns the interpreter's result code. The
  // script must have been loaded first.
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  FakeModules fakes_;
};

TEST_F(FlowTest, NestedCallsReturnInTurnAndRestoreTheBranchFlag) {
  // The outer call is made with the flag set, the inner one with it clear.
  Load("script top notrack\n"
       "  MCC_IF att1=empty7 att2=0\n"
       "  MCC_CALL link=outer\n"
       "  MCC_TASK att1=net att2=3\n"
       "  MCC_GETKEY\n"
       "script outer notrack\n"
       "  MCC_IF att1=game att2=0\n"
       "  MCC_CALL link=inner\n"
       "  MCC_TASK att1=net att2=2\n"
       "  MCC_RETURN\n"
       "script inner notrack\n"
       "  MCC_TASK att1=net att2=1\n"
       "  MCC_RETURN\n");
  // Only the first condition is given an answer. The game condition is left unset, so inner is
  // called with the branch flag clear.
  fakes_.SetCondition(LK_MOD_EMPTY7, 0, {1});
  EXPECT_EQ(Start("top"), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(me().call_depth, 0);
  // The inner call was made with the flag clear, so a value of 1 here can only come from the outer
  // return putting back the flag saved at the first call.
  EXPECT_EQ(me().branch_taken, 1);
}

TEST_F(FlowTest, TheEndsOfAScript) {
  Load("script ret notrack\n  MCC_RETURN\n"
       "script ex notrack\n  MCC_CALL link=sub\n  MCC_GETKEY\n"
       "script sub notrack\n  MCC_EXIT\n"
       "script root notrack\n  MCC_EXIT_TO_ROOT\n");
  // Cleared first, so that the check for all event classes below proves that the ending script
  // wrote the mask.
  me().event_mask = 0;
  EXPECT_EQ(Start("ret"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_EQ(me().event_mask, kLkAllEventClasses);
  // A return with no call to go back to ends the script quietly: unlike MCC_EXIT, it does not ask
  // for the idle screen.
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 0);
  // MCC_EXIT inside a call empties the stack and asks for the idle screen.
  EXPECT_EQ(Start("ex"), MCC_TAKEN);
  EXPECT_EQ(me().call_depth, 0);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 1);
  // Still 1 from the script before; without the reset the next check would pass whatever
  // MCC_EXIT_TO_ROOT did.
  gs_look.v_UpdateIdleScreen = 0;
  EXPECT_EQ(Start("root"), MCC_TO_ROOT);
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 1);
}

TEST_F(FlowTest, TheTwentyFirstCallIsReportedOnceAndAbandonsTheScript) {
  std::string text;
  // Script s0 makes call 1 and s20 makes call 21, so twenty calls are accepted and the last is
  // refused. Script s21 gives that last call a target; had it been entered, the run would stop at
  // its MCC_GETKEY and not in the zero state.
  for (int i = 0; i < 21; ++i) {
    text += "script s" + std::to_string(i) + " notrack\n  MCC_CALL link=s" + std::to_string(i + 1) + "\n  MCC_RETURN\n";
  }
  text += "script s21 notrack\n  MCC_GETKEY\n  MCC_RETURN\n";
  Load(text);
  EXPECT_EQ(Start("s0"), MCC_TO_ROOT);
  // The whole list is compared, so a second report from the unwinding of the twenty open calls
  // would fail the test.
  EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{{DIN3_BLOCKING, kLkDefCallStackFull}}));
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

TEST_F(FlowTest, TransferKeepsTheCallStack) {
  Load("script top notrack\n  MCC_CALL link=a\n  MCC_TASK att1=net att2=2\n  MCC_GETKEY\n"
       "script a notrack\n  MCC_TRANSF link=b\n"
       "script b notrack\n  MCC_TASK att1=net att2=1\n  MCC_RETURN\n");
  EXPECT_EQ(Start("top"), MCC_TAKEN);
  // Script b returns straight to top, past a, which gave up its place with the transfer. Task 2
  // would be missing if MCC_TRANSF emptied the stack.
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(FlowTest, FlagWordsAreSetAndCleared) {
  Load("script f notrack\n"
       "  MCC_FLAG att2=1 att3=0x8000 att4=0x0005\n"
       "  MCC_2ND_FLAG att2=1 att4=0x0201\n"
       "  MCC_LOCK_FLAG att2=1 att3=1 att4=1\n"
       "  MCC_FLAG att2=0 att4=0x0004\n"
       "  MCC_2ND_FLAG att2=2 att4=0x0001\n"
       "  MCC_STATE att1=3\n"
       "  MCC_DISABLE_NOACTION_TIMER\n"
       "  MCC_GETKEY\n");
  // Starts from another state, so that MCC_STATE has something to change.
  gs_look.v_state = MMI_STATE_INIT;
  EXPECT_EQ(Start("f"), MCC_TAKEN);
  // att3 is the high half of the word and att4 the low half: the first record sets 0x80000005, and
  // the later one with att2=0 takes 0x0004 away, leaving 0x80000001.
  EXPECT_EQ(gs_look.v_flag.load(), FL_SWITCH_ON | FL_KEYPAD_LOCKED);
  EXPECT_EQ(gs_look.v_flag2.load(), FL_NEWMMS_SCREEN);
  EXPECT_EQ(gs_look.v_lockflag.load(), 0x00010001u);
  EXPECT_EQ(gs_look.v_state, MMI_STATE_OPERATIONAL);
  EXPECT_EQ(me().noaction_disabled, 1);
}

TEST_F(FlowTest, TheScriptNameIsRecorded) {
  // This header has no notrack, unlike the other scripts here, so starting it enters its name in
  // the history.
  Load("script mcc_lk_test_screen\n  MCC_GETKEY\n");
  lk8_ClearMccHistory();
  EXPECT_EQ(Start("mcc_lk_test_screen"), MCC_TAKEN);
  const char* names[kLkMccHistorySize];
  // An assertion that stops the test, because names is not initialised and names[0] may be read
  // only if an entry was written.
  ASSERT_EQ(lk8_MccHistoryNames(names), 1u);
  EXPECT_STREQ(names[0], "mcc_lk_test_screen");
}

// ---- User-event block ----------------------------------------------------------------

constexpr const char* kUserBlock =
    "script u notrack\n"
    "  MCC_USER_EVENT_START\n"
    "  MCC_USER_EVENT att1=6 att2=APPI_NET_REGISTRATION_IND link=far\n"
    "  MCC_USER_KEY att1=6 att2=15 link=endkey\n"
    "  MCC_USER_TIMER att1=6 att2=0x1B att3=0x3640 link=timeout\n"
    "  MCC_USER_EVENT att1=6 att2=APPI_NET_REGISTRATION_IND link=near\n"
    "  MCC_USER_EVENT att1=4 att2=APPI_CALL_MO_SETUP_IND\n"
    "  MCC_USER_EVENT att1=3 att2=APPI_CALL_USER_ALERT_IND link=other\n"
    "  MCC_USER_EVENT_WAIT att1=5 att2=0x4000 att3=0\n"
    "  MCC_TASK att1=net att2=9\n"
    "  MCC_GETKEY\n"
    "far: MCC_TASK att1=net att2=1\n"
    "  MCC_GETKEY\n"
    "near: MCC_TASK att1=net att2=2\n"
    "  MCC_GETKEY\n"
    "endkey: MCC_TASK att1=net att2=3\n"
    "  MCC_GETKEY\n"
    "timeout: MCC_TASK att1=net att2=4\n"
    "  MCC_GETKEY\n"
    "script other notrack\n"
    "  MCC_TASK att1=net att2=5\n"
    "  MCC_GETKEY\n";

// One event delivered to the waiting script. The tasks list is compared whole, so an empty one
// means that no handler ran; deliver is a plain function pointer, so its lambdas cannot capture
// anything.
struct UserCase {
  const char* what;
  uint8_t (*deliver)();
  uint8_t result;
  std::vector<uint16_t> tasks;
  uint8_t state;
};

// The block lists the registration message twice. The search runs back from the wait and meets
// "near" before "far", hence task 2 and not 1. A key that the mask passes has no handler of its
// own and lets the script go on after the wait, to task 9.
TEST_F(FlowTest, TheUserEventBlockAnswersWhatItLists) {
  const UserCase cases[] = {
      {"nearest handler of a message",
       [] { return FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND); }, MCC_TAKEN, {2}, MCC_GETKEY_S},
      {"a named key", [] { return FakeModules::DeliverKey(kLkKeyEnd); }, MCC_TAKEN, {3}, MCC_GETKEY_S},
      {"a key the mask passes",
       [] { return FakeModules::DeliverKey(kLkKeyDigit, 4); }, MCC_TAKEN, {9}, MCC_GETKEY_S},
      {"a key the mask refuses",
       [] { return FakeModules::DeliverKey(kLkKeySoftkey2); }, MCC_TAKEN, {}, MCC_USER_EVENT_WAIT_S},
      {"the named timer", [] { return FakeModules::DeliverTimer(MMI_USER_WAIT_TIMER); }, MCC_TAKEN, {4},
       MCC_GETKEY_S},
      {"another timer", [] { return FakeModules::DeliverTimer(MMI_MINUTE_TIMER); }, MCC_TAKEN, {},
       MCC_USER_EVENT_WAIT_S},
      {"a message kept (operation 4)",
       [] { return FakeModules::DeliverMessage(APPI_CALL_MO_SETUP_IND); }, MCC_TAKEN, {}, MCC_USER_EVENT_WAIT_S},
      {"a reset that starts its link as a new script",
       [] { return FakeModules::DeliverMessage(APPI_CALL_USER_ALERT_IND); }, MCC_TO_ROOT, {5}, MCC_GETKEY_S},
      {"an unlisted message runs the wait's own operation (5: nothing)",
       [] { return FakeModules::DeliverMessage(APPI_NET_SERVICES_IND); }, MCC_TAKEN, {}, MCC_USER_EVENT_WAIT_S},
  };
  for (const UserCase& c : cases) {
    // Each case starts from a freshly loaded script, since the one before may have left the wait
    // or moved to another script.
    lk_UnloadScriptImages();
    Load(kUserBlock);
    // The wait has att3=0, and then the edit-buffer variable gives the time. Zero there means that
    // no wait timer is started.
    lk3_7WriteVariable(0);
    EXPECT_EQ(Start("u"), MCC_TAKEN);
    EXPECT_EQ(get_current_me_state(), MCC_USER_EVENT_WAIT_S);
    EXPECT_EQ(me().key_mask, 0x4000);
    EXPECT_EQ(me().event_mask, 0x400);
    // Drops what was logged on the way to the wait, so that Tasks() shows the effect of the
    // delivery alone.
    fakes_.ClearCalls();
    EXPECT_EQ(c.deliver(), c.result) << c.what;
    EXPECT_EQ(fakes_.Tasks(), c.tasks) << c.what;
    EXPECT_EQ(get_current_me_state(), c.state) << c.what;
  }
}

TEST_F(FlowTest, TheHandlerSearchStopsAtTheScriptStart) {
  // A wait without its block start: the walk ends at the script's first
  // record instead of running into the script before.
  Load("script before notrack\n"
       "  MCC_USER_EVENT att1=6 att2=APPI_NET_REGISTRATION_IND link=x\n"
       "x: MCC_GETKEY\n"
       "script w notrack\n"
       "  MCC_USER_EVENT_WAIT att1=5 att2=0\n"
       "  MCC_GETKEY\n");
  EXPECT_EQ(Start("w"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  // Had the walk gone on into the script before, its handler would have jumped to x and the state
  // would be MCC_GETKEY_S.
  EXPECT_EQ(get_current_me_state(), MCC_USER_EVENT_WAIT_S);
}

// ---- Timers on the virtual clock ---------------------------------------------------

class TimerFlowTest : public OpsKernelTest {
 protected:
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
};

// The clock runs at 128 ticks a second. att3 chooses the unit of att4: 0 is seconds (3 x 128 =
// 384), 1 is minutes (60 x 128 = 7680), and 2 and 7 are milliseconds, where 100 ms is 12.8 ticks,
// taken up to 13.
TEST_F(TimerFlowTest, TimerSelectorsUnitsAndExpiryScripts) {
  struct Case {
    const char* record;
    uint32_t timer;
    uint32_t ticks;
    // Whether the record's link is kept as the expiry script. The animation timer has a link in
    // its record and still keeps none.
    bool script;
  };
  const Case cases[] = {
      {"MCC_TIMER att1=2 att3=0 att4=3", MMI_DISP_TIMER, 384, false},
      {"MCC_TIMER att1=10 att3=1 att4=1", MMI_NO_ACTION_TIMEOUT, 7680, false},
      {"MCC_TIMER att1=0 att3=2 att4=100 link=exp", MMI_AOC_TIMEOUT, 13, true},
      {"MCC_TIMER att1=70 att3=7 att4=1000 link=exp", MMI_CALL_RETRY_TIMER, 128, true},
      {"MCC_TIMER att1=9 att3=0 att4=1 link=exp", MMI_ANIMATION_TIMER, 128, false},
  };
  for (const Case& c : cases) {
    lk_UnloadScriptImages();
    Load(std::string("script t notrack\n  ") + c.record + "\n  MCC_GETKEY\nexp: MCC_EXIT\n");
    // The slot is indexed by the low byte of the timer id. It is emptied first, so that a script
    // kept by an earlier run cannot pass for this one's.
    gs_look.timer_scripts[c.timer & 0xFF] = nullptr;
    EXPECT_EQ(Start("t"), MCC_TAKEN);
    EXPECT_EQ(RtkTimerExtractValue(c.timer), c.ticks) << c.record;
    EXPECT_EQ(gs_look.timer_scripts[c.timer & 0xFF] != nullptr, c.script) << c.record;
    if (c.script) {
      // The slot points at the linked record itself, here the MCC_EXIT at label exp.
      EXPECT_EQ(gs_look.timer_scripts[c.timer & 0xFF]->v_ctrl_code, MCC_EXIT);
    }
    RtkStopTimer(c.timer);
  }
}

TEST_F(TimerFlowTest, StopTimerStopsTheMmiTimerItNames) {
  Load("script t notrack\n"
       "  MCC_TIMER att1=9 att3=0 att4=5\n"
       "  MCC_TIMER att1=2 att3=0 att4=5\n"
       "  MCC_STOP_TIMER att2=0x3609\n"
       "  MCC_TIMER att1=2 att2=1\n"
       "  MCC_GETKEY\n");
  // The two stops use different forms: MCC_STOP_TIMER takes the timer's id in att2, while
  // MCC_TIMER with att2=1 stops the timer chosen by its att1 selector. An extracted value of 0
  // means not running.
  EXPECT_EQ(Start("t"), MCC_TAKEN);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ANIMATION_TIMER), 0u);
  EXPECT_EQ(RtkTimerExtractValue(MMI_DISP_TIMER), 0u);
}

TEST_F(TimerFlowTest, TheWatchdogRecordKicksAndStartsOrStopsItsTimer) {
  wdt_Open();
  Load("script on notrack\n  MCC_WATCHDOG att1=1 att2=1\n  MCC_GETKEY\n"
       "script kick notrack\n  MCC_WATCHDOG att1=1 att2=0\n  MCC_GETKEY\n"
       "script off notrack\n  MCC_WATCHDOG att1=0 att2=1\n  MCC_GETKEY\n");
  struct Case {
    const char* script;
    uint8_t flag;
    size_t kicks;
    uint32_t ticks;
  };
  // The order matters, because each row starts from the state the last one left and the kicks add
  // up. att1 switches the flag and kicks when it is 1; the timer runs only with both attributes at
  // 1, for 2 x 128 + 1 = 257 ticks, so "kick" also ends the timer that "on" started.
  const Case cases[] = {{"on", 1, 1, 257}, {"kick", 1, 2, 0}, {"on", 1, 3, 257}, {"off", 0, 3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Start(c.script), MCC_TAKEN) << c.script;
    EXPECT_EQ(gv_lk_WatchdogOn, c.flag) << c.script;
    EXPECT_EQ(WatchdogKicks(), c.kicks) << c.script;
    EXPECT_EQ(RtkTimerExtractValue(MMI_WATCHDOG_TIMER), c.ticks) << c.script;
  }
  EXPECT_TRUE(Defences().empty());
}

TEST_F(TimerFlowTest, ADelayWaitsForItsTimerAndKeepsOtherMessages) {
  Load("script d notrack\n  MCC_DELAY att2=100\n  MCC_GETKEY\n");
  EXPECT_EQ(Start("d"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_DELAY_S);
  // No event class is let through while the delay lasts, which is why the message below is stored
  // and not handled.
  EXPECT_EQ(me().event_mask, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_USER_DELAY), 14u);  // 12.8 taken up, and the kernel's tick
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_MINUTE_TIMER), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_DELAY_S);
  EXPECT_EQ(lk5_StoredCount(), 1u);  // the message; the other expiry is dropped
  Ticks(13);
  EXPECT_EQ(RtkTimerExtractValue(MMI_USER_DELAY), 1u);
  Ticks(1);
  const std::vector<RtkTimerId> e = Expiries(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], MMI_USER_DELAY);
  // The kernel only posts the expiry; the script moves on when the test hands it to the
  // interpreter.
  EXPECT_EQ(FakeModules::DeliverTimer(e[0]), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
}

TEST_F(TimerFlowTest, APauseWaitsUntilThePowerOnAnimationHasFinished) {
  Load("script p notrack\n  MCC_PAUSE\n  MCC_GETKEY\n");
  gv_lk_PowerOnAnimationDone = 0;
  EXPECT_EQ(Start("p"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_PAUSE_S);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_PAUSE_S);
  // Setting the flag does not wake the script. The pause looks at it again when the next event
  // arrives, so the same message that changed nothing above now ends the wait.
  gv_lk_PowerOnAnimationDone = 1;
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // Once it has finished, a pause does not wait at all.
  EXPECT_EQ(Start("p"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // A global that outlasts the test, so it is put back for the tests that follow.
  gv_lk_PowerOnAnimationDone = 0;
}

TEST_F(TimerFlowTest, AUserWaitTimesOutAfterItsSecondsOrTheEditBufferVariable) {
  struct Case {
    uint16_t seconds;
    int32_t variable;
    uint32_t ticks;  // 0: no timer
  };
  // Two seconds give 2 x 128 + 1 = 257 ticks. With att3=0 the variable counts in milliseconds:
  // 1500 ms is 192 ticks, plus one. With both at 0 the script waits without a time limit.
  for (const Case& c : {Case{2, 0, 257}, Case{0, 1500, 193}, Case{0, 0, 0}}) {
    lk_UnloadScriptImages();
    Load("script u notrack\n"
         "  MCC_USER_EVENT_START\n"
         "  MCC_USER_TIMER att1=6 att2=0x1B att3=0x3640 link=out\n"
         "  MCC_USER_EVENT_WAIT att1=5 att2=0 att3=" + std::to_string(c.seconds) + "\n"
         "  MCC_GETKEY\n"
         "out: MCC_EXIT\n");
    lk3_7WriteVariable(c.variable);
    EXPECT_EQ(Start("u"), MCC_TAKEN);
    EXPECT_EQ(RtkTimerExtractValue(MMI_USER_WAIT_TIMER), c.ticks) << c.seconds << " s, " << c.variable << " ms";
    RtkStopTimer(MMI_USER_WAIT_TIMER);
  }
}

}  // namespace
}  // namespace looktest
