// The context manager and the context opcodes: screens stored on the two
// stacks, resumed, discarded and forgotten; restore procedures detached,
// rebuilt and cleaned up with their screen; the saved pictures.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk4driv.h"
#include "handset_app/MMI/look/srce/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_context.h"
#include "handset_app/MMI/look/srce/lk9_anim.h"
#include "handset_app/ids/message_ids.h"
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
    Calls().clear();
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
