// The interpreter loop, script start, the call stack, the interpreter's
// defences and the script-name history, on small assembled scripts with
// minimal handlers in place of the opcode families'.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "tests/handset_app/MMI/look/look_fixture.h"

namespace looktest {
namespace {

// Minimal flow handlers: enough to drive the loop.
uint8_t TestCall(LkMeState* me) {
  if (!lk_PushCall(me, me->p_mcc)) return MCC_TO_ROOT;
  me->p_mcc = lk_LinkRecord(me->p_mcc);
  return MCC_CONTINUE;
}
uint8_t TestReturn(LkMeState* me) {
  const MccRecord* caller = nullptr;
  if (!lk_PopCall(me, &caller)) {
    lk_EndScript(me);
    return MCC_TAKEN;
  }
  me->p_mcc = caller + 1;
  return MCC_CONTINUE;
}
uint8_t TestExit(LkMeState* me) {
  lk_EndScript(me);
  return MCC_TAKEN;
}
uint8_t TestTransf(LkMeState* me) {
  me->p_mcc = lk_LinkRecord(me->p_mcc);
  return MCC_CONTINUE;
}
uint8_t TestTracking(LkMeState* me) {
  lk8_TrackMcc(lk_LinkText(me->p_mcc));
  lk_NextRecord(me);
  return MCC_CONTINUE;
}
int g_waits = 0;
uint8_t TestGetkey(LkMeState* me) {
  ++g_waits;
  me->state = MCC_GETKEY_S;
  return MCC_TAKEN;
}
uint8_t TestGetkeyS(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

class InterpreterTest : public LookTest {
 protected:
  HandlerOverride call_{MCC_CALL, TestCall};
  HandlerOverride ret_{MCC_RETURN, TestReturn};
  HandlerOverride exit_{MCC_EXIT, TestExit};
  HandlerOverride transf_{MCC_TRANSF, TestTransf};
  HandlerOverride track_{MCC_TRACKING_MCC, TestTracking};
  HandlerOverride getkey_{MCC_GETKEY, TestGetkey};
  HandlerOverride getkey_s_{MCC_GETKEY_S, TestGetkeyS};
};

TEST_F(InterpreterTest, NoScriptSendsTheEventToTheRootStage) {
  EXPECT_EQ(lk_RunInterpreter(), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_EQ(lk2_12start_menu_edit_fsm(nullptr, nullptr), MCC_CONTINUE);
}

TEST_F(InterpreterTest, AScriptWaitsAndTheNextEventGoesOn) {
  Load("script mcc_wait notrack\n  MCC_GETKEY\n  MCC_EXIT\n");
  g_waits = 0;
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("mcc_wait"), "text"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_EQ(g_waits, 1);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "text");
  // The next event: the wait moves on and the script ends.
  EXPECT_EQ(lk_RunInterpreter(), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_EQ(me().event_mask, kLkAllEventClasses);
  // A following event reaches the root stage.
  EXPECT_EQ(lk_RunInterpreter(), MCC_TO_ROOT);
}

TEST_F(InterpreterTest, AStartedScriptReplacesTheWaitingOne) {
  Load("script mcc_one notrack\n  MCC_CALL link=sub\n  MCC_EXIT\n"
       "script sub notrack\n  MCC_GETKEY\n  MCC_RETURN\n"
       "script mcc_two notrack\n  MCC_GETKEY\n  MCC_EXIT\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("mcc_one"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().call_depth, 1);
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("mcc_two"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().call_depth, 0);
  EXPECT_EQ(me().p_mcc, Script("mcc_two"));
}

// A chain of N nested calls, the innermost waits.
std::string Chain(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "script s" + std::to_string(i) + " notrack\n  MCC_CALL link=s" + std::to_string(i + 1) +
            "\n  MCC_RETURN\n";
  }
  text += "script s" + std::to_string(n) + " notrack\n  MCC_GETKEY\n  MCC_RETURN\n";
  return text;
}

TEST_F(InterpreterTest, TwentyNestedCallsSucceedAndUnwind) {
  Load(Chain(20));
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("s0"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().call_depth, 20);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // The key: every level returns, the outermost return ends the script.
  EXPECT_EQ(lk_RunInterpreter(), MCC_TAKEN);
  EXPECT_EQ(me().call_depth, 0);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_TRUE(Defences().empty());
}

TEST_F(InterpreterTest, TheTwentyFirstCallIsReportedOnceAndAbandonsTheScript) {
  Load(Chain(21));
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("s0"), nullptr), MCC_TO_ROOT);
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0], std::make_pair(uint8_t{DIN3_BLOCKING}, kLkDefCallStackFull));
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  EXPECT_EQ(lk_RunInterpreter(), MCC_TO_ROOT);
  EXPECT_EQ(Defences().size(), 1u);
}

TEST_F(InterpreterTest, ReturnRestoresTheBranchTakenFlag) {
  Load("script top notrack\n  MCC_CALL link=sub\n  MCC_GETKEY\n  MCC_EXIT\n"
       "script sub notrack\n  MCC_RETURN\n");
  HandlerOverride call{MCC_CALL, [](LkMeState* m) -> uint8_t {
                         m->branch_taken = 1;
                         if (!lk_PushCall(m, m->p_mcc)) return MCC_TO_ROOT;
                         m->branch_taken = 0;
                         m->p_mcc = lk_LinkRecord(m->p_mcc);
                         return MCC_CONTINUE;
                       }};
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("top"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().branch_taken, 1);
  EXPECT_EQ(me().call_depth, 0);
}

TEST_F(InterpreterTest, ANestedScriptLeavesTheInterruptedOneAsItWas) {
  Load("script outer notrack\n  MCC_CALL link=sub\n  MCC_EXIT\n"
       "script sub notrack\n  MCC_GETKEY\n  MCC_RETURN\n"
       "script nested notrack\n  MCC_CALL link=sub\n  MCC_EXIT\n");
  ASSERT_EQ(lk2_12start_menu_edit_fsm(Script("outer"), nullptr), MCC_TAKEN);
  const LkMeState before = me();
  EXPECT_EQ(lk2_RunNestedScript(Script("nested"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().p_mcc, before.p_mcc);
  EXPECT_EQ(me().state, before.state);
  EXPECT_EQ(me().call_depth, 1);
  EXPECT_EQ(me().call_stack[0].caller, Script("outer"));
}

TEST_F(InterpreterTest, AnUnknownStateResetsTheInterpreterWithADefence) {
  me().state = 231;
  EXPECT_EQ(lk_RunInterpreter(), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0].second, kLkDefUnknownState);
  EXPECT_EQ(lk_RunInterpreter(), MCC_TO_ROOT);
}

TEST_F(InterpreterTest, AnOpcodeWithoutHandlerEndsTheScriptWithADefence) {
  Load("script s notrack\n  MCC_GAME\n  MCC_EXIT\n");
  HandlerOverride none{MCC_GAME, nullptr};
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("s"), nullptr), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0], std::make_pair(uint8_t{DIN3_NO_BLOCKING}, kLkDefUnbuiltOpcode));
}

TEST_F(InterpreterTest, AScriptThatRunsPastItsLastRecordIsGivenUp) {
  Load("script short notrack\n  MCC_GETKEY\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("short"), nullptr), MCC_TAKEN);
  EXPECT_EQ(lk_RunInterpreter(), MCC_TO_ROOT);  // the key moves the cursor past the image
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0], std::make_pair(uint8_t{DIN3_NO_BLOCKING}, kLkDefUnknownState));
}

TEST_F(InterpreterTest, AScriptThatNeverWaitsIsGivenUp) {
  Load("script spin notrack\nagain: MCC_TRANSF link=again\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("spin"), nullptr), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0].second, kLkDefRecordLimit);
}

TEST_F(InterpreterTest, HistoryKeepsTheLastHundredNamesOldestFirst) {
  lk8_ClearMccHistory();
  std::string text;
  for (int i = 1; i <= 250; ++i) text += "script mcc_n" + std::to_string(i) + "\n  MCC_EXIT\n";
  Load(text);
  for (int i = 1; i <= 250; ++i) {
    const std::string name = "mcc_n" + std::to_string(i);
    EXPECT_EQ(lk2_12start_menu_edit_fsm(Script(name.c_str()), nullptr), MCC_TAKEN);
  }
  const char* names[kLkMccHistorySize];
  ASSERT_EQ(lk8_MccHistoryNames(names), 100u);
  EXPECT_STREQ(names[0], "mcc_n151");
  EXPECT_STREQ(names[99], "mcc_n250");
  testing::internal::CaptureStdout();
  lk8_DispMccHistory();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("=============================\n0.\tmcc_n151 \n1.\tmcc_n152 \n", 0), 0u);
  EXPECT_NE(out.find("99.\tmcc_n250 \n"), std::string::npos);
  lk8_ClearMccHistory();
  EXPECT_EQ(lk8_MccHistoryNames(names), 0u);
}

TEST_F(InterpreterTest, WithBothConsoleFlagsOffNothingIsPrinted) {
  Load("script mcc_quiet\n  MCC_GETKEY\n  MCC_EXIT\n");
  testing::internal::CaptureStdout();
  lk2_12start_menu_edit_fsm(Script("mcc_quiet"), nullptr);
  lk_RunInterpreter();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  mcc_ToggleFuncPrintFlag();
  testing::internal::CaptureStdout();
  lk2_12start_menu_edit_fsm(Script("mcc_quiet"), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  mcc_ToggleFuncPrintFlag();
  EXPECT_NE(out.find("   MCC_GETKEY              mcc(0x"), std::string::npos) << out;
}

TEST(LookFlags, ChangesFromSeveralTasksDoNotInterleave) {
  gs_look.v_flag.store(0);
  gs_look.v_flag2.store(0);
  std::vector<std::thread> tasks;
  for (uint32_t t = 0; t < 4; ++t) {
    tasks.emplace_back([t] {
      const uint32_t mine = 1u << t;
      for (int i = 0; i < 5000; ++i) {
        SetLookFlag(kLkFlagSelector, mine);
        SetLookFlag(kLkFlag2Selector, mine << 8);
        ResetLookFlag(kLkFlagSelector, mine << 16);
        SetLookFlag(kLkFlagSelector, mine << 16);
        ResetLookFlag(kLkFlag2Selector, mine << 8);
      }
    });
  }
  for (std::thread& t : tasks) t.join();
  EXPECT_EQ(GetLookFlag(), 0x000F000Fu);
  EXPECT_EQ(GetLookFlag2(), 0u);
  gs_look.v_flag.store(0);
}

}  // namespace
}  // namespace looktest
