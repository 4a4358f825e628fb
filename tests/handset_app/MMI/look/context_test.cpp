// The context manager and the context opcodes: screens stored on the two
// stacks, resumed, discarded and forgotten; restore procedures detached,
// rebuilt and cleaned up with their screen; the saved pictures.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/look/srce/lk8_mcc_context.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

// What the restore callbacks of the test's procedures were asked, in order.
std::vector<std::string>& Calls() {
  static std::vector<std::string> c;
  return c;
}
struct Item {
  char name[8];
};
void ItemSave(void* d) { Calls().push_back(std::string("save ") + static_cast<Item*>(d)->name); }
void ItemRestore(void* d) { Calls().push_back(std::string("restore ") + static_cast<Item*>(d)->name); }
void ItemCleanUp(void* d, uint8_t discard, uint8_t reason) {
  Calls().push_back(std::string("clean ") + static_cast<Item*>(d)->name + " " + std::to_string(discard) + " " +
                    std::to_string(reason));
}
uint16_t ItemHook(void* d, uint8_t number, const LkEvent*, uint32_t kind_high) {
  Calls().push_back(std::string("hook ") + static_cast<Item*>(d)->name + " " + std::to_string(number) + " " +
                    std::to_string(kind_high >> 16));
  return 1;
}

class ContextTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    Reset();
  }
  void TearDown() override {
    Reset();
    OpsKernelTest::TearDown();
  }
  static void Reset() {
    lk6_2ClearContext(kLkStackInCall);
    lk6_2ClearContext(kLkStackNoCall);
    lk6_ClearOneContext(kLkLiveContext, 0);
    for (LkScrMemSlot& s : gs_lk_ScrMem) s.in_use = 0;
    gs_look.v_flag = 0;
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    gv_lk_InitRestoreCount = 0;
    gs_lk_TsnEditor = LkTsnEditorStore{};
    gs_Editor.v_Editor = 0;
    gs_Editor.active = 0;
    p_mes = LkEvent{};
    Calls().clear();
  }
  // The context manager's UI traces of `run`.
  template <typename F>
  static std::string Traced(F run) {
    const uint32_t flag = gv_ui_print_flag.exchange(1);
    const uint64_t mask = gv_trace_print_mask.exchange(~uint64_t{0});
    testing::internal::CaptureStdout();
    run();
    std::string out = testing::internal::GetCapturedStdout();
    gv_ui_print_flag = flag;
    gv_trace_print_mask = mask;
    return out;
  }
  // A live screen waiting in `state`, stored on the stack of `selector`.
  static void Push(uint8_t selector, uint8_t state) {
    gs_look.s_me.state = state;
    lk6_0StoreContext(selector, 0);
  }
  static std::vector<int> States(const LkContextStack& s) {
    std::vector<int> out;
    for (uint8_t i = 0; i < s.count; ++i) out.push_back(s.contexts[i].state);
    return out;
  }
  static void Register(uint16_t kind, const char* name) {
    Item item{};
    std::strncpy(item.name, name, sizeof item.name - 1);
    lk6_RegisterRestoreProcEx(kind, &item, sizeof item, ItemSave, ItemRestore, ItemCleanUp, ItemHook);
  }
  static void Paint(uint16_t colour) {
    for (int i = 0; i < kLcdPagePixels; ++i) vScreenMem[i] = static_cast<uint16_t>(colour + i % 7);
  }
  static bool PageIs(uint16_t colour) {
    for (int i = 0; i < kLcdPagePixels; ++i) {
      if (vScreenMem[i] != static_cast<uint16_t>(colour + i % 7)) return false;
    }
    return true;
  }
};

// Pushes on the stacks, an operation, then the stacks and the live screen.
TEST_F(ContextTest, StackOperationsKeepTheirOrderAndRefuseBadPositions) {
  enum Op { kNone, kResume, kClearOne, kDropTop, kClearStack };
  struct Case {
    const char* name;
    uint32_t flags;           // v_flag while pushing and operating
    std::vector<int> pushed;  // states pushed, oldest first, with selector 2
    Op op;
    uint8_t position;
    std::vector<int> left;    // states left on the chosen stack
    int live;                 // live state afterwards (-1: unchanged)
  };
  const Case cases[] = {
      {"eight fit", 0, {11, 12, 13, 14, 15, 16, 17, 18}, kNone, 0, {11, 12, 13, 14, 15, 16, 17, 18}, -1},
      {"the ninth is refused", 0, {11, 12, 13, 14, 15, 16, 17, 18, 19}, kNone, 0, {11, 12, 13, 14, 15, 16, 17, 18},
       -1},
      {"resume the top", 0, {11, 12, 13}, kResume, 0, {11, 12}, 13},
      {"resume the oldest", 0, {11, 12, 13}, kResume, 1, {12, 13}, 11},
      {"resume the middle", 0, {11, 12, 13}, kResume, 2, {11, 13}, 12},
      {"resume past the count", 0, {11, 12, 13}, kResume, 4, {11, 12, 13}, -1},
      {"resume position 9", 0, {11, 12, 13}, kResume, 9, {11, 12, 13}, -1},
      {"during a call on INCALL", FL_INCALL, {11, 12}, kResume, 0, {11}, 12},
      {"at a call on INCALL", FL_AT_CALL, {11, 12}, kResume, 1, {12}, 11},
      {"clear the oldest", 0, {11, 12, 13}, kClearOne, 1, {12, 13}, -1},
      {"clear the top", 0, {11, 12, 13}, kClearOne, 0, {11, 12}, -1},
      {"clear past the count", 0, {11, 12, 13}, kClearOne, 5, {11, 12, 13}, -1},
      {"drop the top", 0, {11, 12, 13}, kDropTop, 0, {11, 12}, -1},
      {"clear the stack", 0, {11, 12, 13}, kClearStack, 0, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    gs_look.v_flag = c.flags;
    for (int s : c.pushed) Push(kLkStackOfCall, static_cast<uint8_t>(s));
    gs_look.s_me.state = 99;
    switch (c.op) {
      case kNone: break;
      case kResume: lk6_1RestoreContext(kLkStackOfCall, c.position); break;
      case kClearOne: lk6_ClearOneContext(kLkStackOfCall, c.position); break;
      case kDropTop: lk6_DropTopContext(kLkStackOfCall, 0); break;
      case kClearStack: lk6_2ClearContext(kLkStackOfCall); break;
    }
    const bool incall = c.flags != 0;
    EXPECT_EQ(States(incall ? gs_lk_InCallStack : gs_lk_NoCallStack), c.left);
    EXPECT_EQ(States(incall ? gs_lk_NoCallStack : gs_lk_InCallStack), std::vector<int>{});
    EXPECT_EQ(gs_look.s_me.state, c.live < 0 ? 99 : c.live);
  }
}

TEST_F(ContextTest, StateQueriesSearchFromTheTop) {
  for (int s : {20, 21, 20, 22, 23}) Push(kLkStackNoCall, static_cast<uint8_t>(s));
  EXPECT_EQ(lk6_IsStateStored(kLkStackNoCall, kLkAnyState), 5);
  EXPECT_EQ(lk6_IsStateStored(kLkStackNoCall, 20), 3);
  EXPECT_EQ(lk6_IsStateStored(kLkStackNoCall, 24), 0);
  EXPECT_EQ(lk6_IsStateStored(kLkStackInCall, kLkAnyState), 0);
  EXPECT_EQ(lk6_HasStoredContext(kLkStackNoCall), 1);
  EXPECT_EQ(lk6_HasStoredContext(kLkStackInCall), 0);
  EXPECT_EQ(lk6_GetMccPtr(kLkStackInCall, 0), nullptr);
}

TEST_F(ContextTest, UserWaitsAreFoundByTheirWaitId) {
  Load("script w notrack\n  MCC_GETKEY att4=7\n");
  gs_look.s_me.p_mcc = Script("w");
  Push(kLkStackNoCall, MCC_USER_EVENT_WAIT_S);
  EXPECT_EQ(lk6_IsUserWaitStored(kLkStackNoCall, 7), 1);
  EXPECT_EQ(lk6_IsUserWaitStored(kLkStackNoCall, 8), 0);
  EXPECT_EQ(lk6_GetMccPtr(kLkStackNoCall, 0), Script("w"));
}

TEST_F(ContextTest, RestoreProceduresTravelWithTheirScreen) {
  Register(kLkRestoreImage, "img");
  Register(kLkRestoreList, "list");
  // While live, the hooks see key events and the look display timers.
  p_mes = LkEvent{};
  p_mes.v_OpType = APPI_EDP_KEY_INFO_IND;
  EXPECT_EQ(lk6_DispatchEventToRestoreProcs(&p_mes), 2);
  p_mes = LkEvent{};
  p_mes.kind = 1;
  p_mes.timer_id = 0x1B3630;
  EXPECT_EQ(lk6_DispatchEventToRestoreProcs(&p_mes), 2);
  p_mes.timer_id = MMI_ANIMATION_TIMER;
  EXPECT_EQ(lk6_DispatchEventToRestoreProcs(&p_mes), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"hook img 8 4096", "hook list 8 32776", "hook img 3 4096",
                                              "hook list 3 32776"}));
  Calls().clear();

  Push(kLkStackNoCall, 30);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"save img", "save list"}));
  EXPECT_EQ(gs_look.s_me.restore[0].kind, 0);
  EXPECT_EQ(lk6_FindRestoreData(kLkRestoreList, 255), nullptr);
  Calls().clear();

  // A second screen with its own item; interrupted, then discarded.
  Register(kLkRestoreTitle, "title");
  Push(kLkStackNoCall, 31);
  lk6_ClearOneContext(kLkStackNoCall, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"save title", "clean title 1 1"}));
  Calls().clear();

  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"restore img", "restore list"}));
  EXPECT_EQ(gs_look.s_me.state, 30);
  auto* list = static_cast<Item*>(lk6_FindRestoreData(kLkRestoreList, 255));
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "list");
  Calls().clear();

  lk6_ClearOneContext(kLkLiveContext, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"clean img 1 3", "clean list 1 3"}));
  EXPECT_EQ(lk6_FindRestoreData(kLkRestoreImage, 255), nullptr);
}

TEST_F(ContextTest, SlotsAreTakenInTurnAndTimersReplaceEachOther) {
  Register(kLkRestoreTimer, "t1");
  Register(kLkRestoreTimer, "t2");  // the first one's clean-up runs first
  Register(kLkRestoreImage, "a");
  Register(kLkRestoreImage, "b");   // a second image takes a new slot
  EXPECT_EQ(Calls(), (std::vector<std::string>{"clean t1 0 3"}));
  EXPECT_EQ(gs_look.s_me.restore[0].kind, kLkRestoreTimer);
  EXPECT_STREQ(reinterpret_cast<Item*>(gs_look.s_me.restore[0].data)->name, "t2");
  EXPECT_EQ(gs_look.s_me.restore[2].kind, kLkRestoreImage);
  Register(kLkRestoreEdit, "e");
  Register(kLkRestoreSoftkeys, "s");
  Register(kLkRestoreListRow, "r");
  // Every slot taken: the seventh is not kept.
  const Item extra{"x"};
  EXPECT_EQ(lk6_RegisterRestoreProc(kLkRestoreTitle, &extra, sizeof extra, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lk6_FindRestoreData(kLkRestoreTitle, 255), nullptr);
}

TEST_F(ContextTest, RecordsAreCopiedUpToTheirOwnSize) {
  // The 0x8001 record is larger than the data area: not offered.
  const uint8_t big[692] = {};
  EXPECT_EQ(lk6_RegisterRestoreProc(0x8001, big, sizeof big, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(gs_look.s_me.restore[0].kind, 0);
  // A title record of 4 bytes fills 4 bytes of its 248.
  const uint8_t title[4] = {1, 2, 3, 4};
  lk6_RegisterRestoreProc(kLkRestoreTitle, title, sizeof title, nullptr, nullptr, nullptr);
  const uint8_t* data = gs_look.s_me.restore[0].data;
  EXPECT_EQ(data[3], 4);
  EXPECT_EQ(data[4], 0);
  // A display text's area starts with its in-use byte.
  auto* text = static_cast<uint8_t*>(lk6_look_dsptext_register());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 1);
  EXPECT_EQ(gs_look.s_me.restore[1].kind, kLkRestoreDisplayText);
}

TEST_F(ContextTest, ARestorableTimerRunsOnWithTheTicksItHadLeft) {
  lk6_StartRestorableTimer(MMI_USER_WAIT_TIMER, 1000);  // 128 ticks and the kernel's one
  EXPECT_EQ(RtkTimerExtractValue(MMI_USER_WAIT_TIMER), 129u);
  Ticks(28);
  Push(kLkStackNoCall, 40);
  EXPECT_EQ(RtkTimerExtractValue(MMI_USER_WAIT_TIMER), 0u);
  Ticks(500);
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_USER_WAIT_TIMER), 101u);
  lk6_ClearOneContext(kLkLiveContext, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_USER_WAIT_TIMER), 0u);
}

TEST_F(ContextTest, TheScreenPictureComesBackWithItsContext) {
  // With the flag: the picture is saved and drawn back.
  Paint(0x1000);
  lk6_SetUseScrMemFlag();
  Push(kLkStackNoCall, 50);
  EXPECT_EQ(gs_lk_ScrMem[0].in_use, 1);
  Paint(0x2000);
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_TRUE(PageIs(0x1000));
  EXPECT_EQ(gs_lk_ScrMem[0].in_use, 0);
  // Without it: the screen memory is left as it is.
  lk6_ClearUseScrMemFlag();
  Push(kLkStackNoCall, 51);
  EXPECT_EQ(gs_lk_ScrMem[0].in_use, 0);
  lk6_ClearUseScrMemFlag();  // the store left the flag set on the live screen
  Paint(0x3000);
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_TRUE(PageIs(0x3000));
  // Five save slots: the sixth screen goes without its picture.
  for (int i = 0; i < 6; ++i) {
    lk6_SetUseScrMemFlag();
    Push(kLkStackNoCall, static_cast<uint8_t>(60 + i));
  }
  EXPECT_EQ(gs_lk_NoCallStack.contexts[5].scrmem.in_use, 0);
  // Dropping the top releases only its save slot.
  lk6_DropTopContext(kLkStackNoCall, 0);
  lk6_DropTopContext(kLkStackNoCall, 0);
  EXPECT_EQ(gs_lk_ScrMem[4].in_use, 0);
  EXPECT_EQ(gs_lk_ScrMem[3].in_use, 1);
}

TEST_F(ContextTest, AnimationTimersAreSavedWithTheScreenAndForgotten) {
  AnimationTimerId = 7;
  AnimIconTimerId = 3;
  Push(kLkStackNoCall, 70);
  EXPECT_EQ(AnimationTimerId, 0);
  EXPECT_EQ(AnimIconTimerId, 0);
  EXPECT_EQ(gs_lk_NoCallStack.contexts[0].v_TimerId, 7);
  AnimationTimerId = 8;
  Push(kLkStackNoCall, 71);
  lk6_ForgetAnimationTimer(7);
  EXPECT_EQ(gs_lk_NoCallStack.contexts[0].v_TimerId, 0);
  EXPECT_EQ(gs_lk_NoCallStack.contexts[1].v_TimerId, 8);
  // A navigation wait stored without the navigation flag keeps them live.
  AnimationTimerId = 9;
  Push(kLkStackNoCall, MCC_NAVIG_S);
  EXPECT_EQ(AnimationTimerId, 9);
  AnimationTimerId = 0;
}

// ---- The opcodes through the interpreter ------------------------------------------------

TEST_F(ContextTest, AnInterruptingScreenReturnsToTheOneItInterrupted) {
  Load("script first notrack\n"
       "  MCC_INIT_RESTORE\n"
       "  MCC_SAVE_CTX att2=0x12 att3=0x3456 link=second\n"
       "  MCC_GETKEY\n"
       "  MCC_EXIT\n"
       "script second notrack\n"
       "  MCC_INIT_RESTORE\n"
       "  MCC_GETKEY\n"
       "script back notrack\n"
       "  MCC_RESTORE_CTX att1=1 att2=0x34\n"
       "  MCC_EXIT\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("first"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_GETKEY_S);
  EXPECT_EQ(me().shortcut_keys, 0x123456u);
  EXPECT_EQ(me().shortcut_script, Script("second"));
  const MccRecord* waiting = me().p_mcc;
  Paint(0x4000);
  // Interrupted: stored on NOCALL (MCC_INIT_RESTORE set the picture flag).
  lk6_0StoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("second"), nullptr), MCC_TAKEN);
  Paint(0x5000);
  // Another script resumes the screen that waits for a key.
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("back"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_GETKEY_S);
  EXPECT_EQ(me().p_mcc, waiting);
  EXPECT_EQ(me().shortcut_script, Script("second"));
  EXPECT_TRUE(PageIs(0x4000));
  EXPECT_EQ(gs_lk_NoCallStack.count, 0);
  EXPECT_EQ(gv_lk_InitRestoreCount, 2);
}

TEST_F(ContextTest, ContextOpcodesOnStoredScreens) {
  Load("script restore_empty notrack\n"
       "  MCC_RESTORE_CTX att1=0 att2=231\n"
       "  MCC_RESET_INIT_RESTORE\n"
       "  MCC_GETKEY\n"
       "script restore_any notrack\n"
       "  MCC_RESTORE_CTX att1=1 att2=200\n"
       "  MCC_EXIT\n"
       "script clear_second notrack\n"
       "  MCC_CLEAR_CTX att1=1 att2=2\n"
       "  MCC_INIT_CTX att1=1\n"
       "  MCC_GETKEY\n"
       "script clear_all notrack\n"
       "  MCC_SCEN_BEGIN\n"
       "  MCC_CLEAR_STORED_CONTEXT\n"
       "  MCC_GETKEY\n"
       "script clear_incall notrack\n"
       "  MCC_CLEAR_STORED_CONTEXT_INCALL\n"
       "  MCC_CLEAR_STORED_CONTEXT_NOCALL\n"
       "  MCC_GETKEY\n"
       "script stop_here notrack\n"
       "  MCC_INIT_DISPLAY_CONTEXT\n"
       "  MCC_EXIT\n"
       "script two_inits notrack\n"
       "  MCC_INIT_RESTORE\n"
       "  MCC_INIT_RESTORE\n"
       "  MCC_GETKEY\n");
  // An empty stack: the record is passed.
  gv_lk_InitRestoreCount = 3;
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("restore_empty"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_GETKEY_S);
  EXPECT_EQ(gv_lk_InitRestoreCount, 0);
  // A state no stored screen waits in resumes the top.
  for (int s : {81, 82, 83}) Push(kLkStackNoCall, static_cast<uint8_t>(s));
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("restore_any"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().state, 83);
  EXPECT_EQ(States(gs_lk_NoCallStack), (std::vector<int>{81, 82}));
  // Clear position 2, then forget the top.
  Push(kLkStackNoCall, 84);
  lk2_12start_menu_edit_fsm(Script("clear_second"), nullptr);
  EXPECT_EQ(States(gs_lk_NoCallStack), (std::vector<int>{81}));
  Push(kLkStackNoCall, 85);
  Push(kLkStackInCall, 86);
  lk2_12start_menu_edit_fsm(Script("clear_all"), nullptr);
  EXPECT_EQ(gs_lk_NoCallStack.count + gs_lk_InCallStack.count, 0);
  Push(kLkStackNoCall, 85);
  Push(kLkStackInCall, 86);
  lk2_12start_menu_edit_fsm(Script("clear_incall"), nullptr);
  EXPECT_EQ(gs_lk_NoCallStack.count + gs_lk_InCallStack.count, 0);
  // The run ends at MCC_INIT_DISPLAY_CONTEXT, on that record.
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("stop_here"), nullptr), MCC_TAKEN);
  EXPECT_EQ(me().p_mcc, Script("stop_here"));
  lk2_12start_menu_edit_fsm(Script("two_inits"), nullptr);
  EXPECT_EQ(gv_lk_InitRestoreCount, 2);
  EXPECT_EQ(me().use_scrmem, 1);
}

TEST_F(ContextTest, TheSavedScreenIsDrawnBackWithOrWithoutRefresh) {
  Load("script keep notrack\n"
       "  MCC_STORE_CURSCREEN\n"
       "  MCC_GETKEY\n"
       "script back notrack\n"
       "  MCC_RESTORE_CURSCREEN att1=0\n"
       "  MCC_GETKEY\n");
  Paint(0x6000);
  lk2_12start_menu_edit_fsm(Script("keep"), nullptr);
  EXPECT_EQ(gv_lk_SavedScreen[0], 0x00);
  EXPECT_EQ(gv_lk_SavedScreen[2], 0x01);  // low byte first
  EXPECT_EQ(gv_lk_SavedScreen[3], 0x60);
  Paint(0x7000);
  lk2_12start_menu_edit_fsm(Script("back"), nullptr);
  EXPECT_TRUE(PageIs(0x6000));
}

}  // namespace
}  // namespace looktest

namespace looktest {
namespace {

// The message editor of the messaging engine, open in MCC_EDIT_S and
// interrupted with selector 2: stored once, on NOCALL even in a call, for a
// call end, an alert or a key; nothing else is stored while it is held.
TEST_F(ContextTest, TheOpenMessageEditorIsStoredOnceOnTheNoCallStack) {
  struct Case {
    const char* name;
    uint8_t kind;         // 1 timer expiry
    uint16_t message;
    uint8_t remembered;   // the held editor's position before
    int nocall, incall;   // counts afterwards
    uint8_t position;     // the held position afterwards
    const char* trace;
  };
  const Case cases[] = {
      {"a key stores it", 0, APPI_EDP_KEY_INFO_IND, 0, 1, 0, 1, "***TSN_EDIT CONTEXT SAVE(1) ***"},
      {"a call end stores it", 0, APPI_CALL_ASYNC_DISCONNECT_IND, 0, 1, 0, 1, "***TSN_EDIT CONTEXT SAVE(1) ***"},
      {"an alert stores it", 0, APPI_CALL_USER_ALERT_IND, 0, 1, 0, 1, "***TSN_EDIT CONTEXT SAVE(1) ***"},
      {"a key while held", 0, APPI_EDP_KEY_INFO_IND, 1, 0, 0, 1, "***ALREADY SAVED TSN_EDIT CONTEXT***"},
      {"a timer while held", 1, APPI_EDP_KEY_INFO_IND, 1, 0, 0, 1, "***ALREADY SAVED TSN_EDIT CONTEXT***"},
      {"another message while held", 0, APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND, 1, 0, 0, 1,
       "***ALREADY SAVED TSN_EDIT CONTEXT***"},
      {"another message, none held", 0, APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND, 0, 0, 1, 0, "lk6_0StoreContext(INCALL:1)"},
      {"a timer, none held", 1, APPI_EDP_KEY_INFO_IND, 0, 0, 1, 0, "lk6_0StoreContext(INCALL:1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    gs_look.v_flag = FL_INCALL;
    gs_look.s_me.state = MCC_EDIT_S;
    gs_Editor.v_Editor = 56;
    gs_Editor.active = 1;
    gs_lk_TsnEditor.context = c.remembered;
    p_mes.kind = c.kind;
    p_mes.v_OpType = c.message;
    const std::string out = Traced([] { lk6_0StoreContext(kLkStackOfCall, 0); });
    EXPECT_NE(out.find(c.trace), std::string::npos) << out;
    EXPECT_EQ(gs_lk_NoCallStack.count, c.nocall);
    EXPECT_EQ(gs_lk_InCallStack.count, c.incall);
    EXPECT_EQ(gs_lk_TsnEditor.context, c.position);
    gs_lk_TsnEditor.context = 0;
  }
}

// The held position follows the stack: a context taken from below moves
// it down, resuming the editor's own context forgets it.
TEST_F(ContextTest, TheHeldEditorPositionFollowsTheStack) {
  Push(kLkStackNoCall, 20);
  gs_look.s_me.state = MCC_EDIT_S;
  gs_Editor.v_Editor = 56;
  gs_Editor.active = 1;
  p_mes.v_OpType = APPI_EDP_KEY_INFO_IND;
  lk6_0StoreContext(kLkStackOfCall, 0);
  EXPECT_EQ(gs_lk_TsnEditor.context, 2);
  gs_Editor.v_Editor = 0;
  lk6_ClearOneContext(kLkStackNoCall, 1);
  EXPECT_EQ(gs_lk_TsnEditor.context, 1);
  lk6_1RestoreContext(kLkStackNoCall, 1);
  EXPECT_EQ(gs_look.s_me.state, MCC_EDIT_S);
  EXPECT_EQ(gs_lk_TsnEditor.context, 0);
  // Without a held editor the next interruption stores it again.
  gs_Editor.v_Editor = 56;
  lk6_0StoreContext(kLkStackOfCall, 0);
  EXPECT_EQ(gs_lk_TsnEditor.context, 1);
}

// A stored organizer screen is drawn again when it is resumed, as its own
// display draws it, and its timers run again; the stopwatch keeps its laps.
TEST_F(ContextTest, StoredOrganizerScreensAreRedrawnOnResume) {
  gv_org_TimeFormat = 0;
  const OrgAlarm alarm{1, 6, 45, 2, kOrgAlarmOnDays, 0x3E};
  ASSERT_TRUE(HEE_WriteAlarm(2, &alarm));
  struct Case {
    const char* name;
    uint8_t state;
    void (*draw)();     // the screen as its display draws it, from blank
    uint32_t timer;     // runs after the resume (0 none)
  };
  const Case cases[] = {
      {"month calendar", MCC_NAVIG_CALENDAR,
       [] {
         gs_lk_MonthView = LkMonthView{};
         gs_lk_MonthView.year = 2026;
         gs_lk_MonthView.month = 12;
         gs_lk_MonthView.selected = 29;
         gs_lk_MonthView.redraw = 2;
         lk_DisplayCalendarMonth();
       },
       0},
      {"world time", MCC_NAVIG_WORLDTIME,
       [] {
         gs_lk_WorldTime = LkWorldTime{};
         gs_lk_WorldTime.selected = 5;
         lk_DisplayWorldTime();
       },
       0},
      {"alarm", MCC_NAVIG_ALARM, [] { lk_DisplayAlarm(2); }, 0},
      {"countdown", MCC_DISP_TIMER_S,
       [] {
         gs_lk_Countdown = LkCountdown{};
         gs_lk_Countdown.preset = 90 * 100;
         gs_lk_Countdown.redraw_picture = gs_lk_Countdown.redraw_time = gs_lk_Countdown.redraw_softkeys = 1;
         lk_DisplayCountdownTimer();
       },
       MMI_ALARM_OUT_ANIMATION},
      {"stopwatch", MCC_STOPWATCH_S,
       [] {
         gs_lk_Stopwatch = LkStopwatch{};
         gs_lk_Stopwatch.phase = 2;
         gs_lk_Stopwatch.elapsed = 1234;
         gs_lk_Stopwatch.laps[0] = 1234;
         lk_RedrawStopwatch();
       },
       MMI_STOPWATCH_TIMER},
      {"alarm ringing", MCC_DISP_ALARM_OUT_S, [] { lk_DisplayAlarmOut(LkAlertRecord{0, 2, 1, 0}); },
       MMI_ALARM_OUT_ANIMATION},
      {"countdown finished", MCC_DISP_TIME_OUT_S, [] { lk_DisplayTimeOut(3); }, MMI_ALARM_OUT_ANIMATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    lk6_ClearUseScrMemFlag();
    Paint(0);
    c.draw();
    const std::vector<uint16_t> drawn(vScreenMem, vScreenMem + kLcdPagePixels);
    gs_look.s_me.state = c.state;
    lk6_0StoreContext(kLkStackNoCall, 0);
    lk6_ClearUseScrMemFlag();
    Paint(0);
    lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
    lk_StopMmiTimer(MMI_STOPWATCH_TIMER);
    lk6_1RestoreContext(kLkStackNoCall, 0);
    EXPECT_EQ(gs_look.s_me.state, c.state);
    EXPECT_FALSE(PageIs(0));
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), vScreenMem)) << "not drawn as before";
    if (c.timer != 0) {
      EXPECT_NE(RtkTimerExtractValue(c.timer), 0u);
    }
  }
  EXPECT_EQ(gs_lk_Stopwatch.elapsed, 1234u);
  EXPECT_EQ(gs_lk_Stopwatch.laps[1], 0u);
  lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
  lk_StopMmiTimer(MMI_STOPWATCH_TIMER);
  const OrgAlarm off{};
  HEE_WriteAlarm(2, &off);
}

// Images and display texts are the only kinds with display relations; any
// other kind asked for one is reported and nothing is drawn.
TEST_F(ContextTest, ARelationOfAnotherKindIsAWrongRestoreType) {
  Register(kLkRestoreList, "list");
  testing::internal::CaptureStdout();
  lk6_common_display(0);
  lk6_SetDisplayRelation(kLkRestoreTimer, LkDisplayRelation{});
  const std::string out = testing::internal::GetCapturedStdout();
  size_t count = 0;
  for (size_t at = out.find("Wrong restore type"); at != std::string::npos; at = out.find("Wrong restore type", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << out;
  EXPECT_NE(out.find("ASSERTION failed"), std::string::npos);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// The user operations of MCC_USER_EVENT_WAIT_S by their number: the stack
// that receives the screen and the interpreter's status.
TEST_F(ContextTest, UserOperationsStoreOrResetTheScreen) {
  struct Case {
    uint8_t operation;
    uint32_t flags;
    int nocall, incall;
    uint8_t status;
  };
  const Case cases[] = {
      {0, 0, 1, 0, MCC_TO_ROOT}, {0, FL_INCALL, 0, 1, MCC_TO_ROOT}, {1, FL_INCALL, 1, 0, MCC_TO_ROOT},
      {2, 0, 0, 1, MCC_TO_ROOT}, {3, 0, 0, 0, MCC_TO_ROOT},         {5, 0, 0, 0, MCC_TAKEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Reset();
    gs_look.v_flag = c.flags;
    gs_look.s_me.state = 30;
    uint8_t status = 0xFF;
    const std::string out = Traced([&] { status = lk6_RunUserOperation(&gs_look.s_me, c.operation); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(gs_lk_NoCallStack.count, c.nocall);
    EXPECT_EQ(gs_lk_InCallStack.count, c.incall);
    EXPECT_NE(out.find("lk6_RunUserOperation(Optype:" + std::to_string(c.operation) +
                       ", v_Status:" + std::to_string(c.status) + ")"),
              std::string::npos)
        << out;
  }
  Load("script u notrack\n  MCC_GETKEY\n  MCC_EXIT\n");
  gs_look.s_me.p_mcc = Script("u");
  EXPECT_EQ(lk6_RunUserOperation(&gs_look.s_me, 6), MCC_CONTINUE);
  EXPECT_EQ(gs_look.s_me.p_mcc, Script("u") + 1);
}

}  // namespace
}  // namespace looktest
