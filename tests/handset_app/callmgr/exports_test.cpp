// What the program exports to the call-manager library: the button list
// into the feature table and the hook state byte.
#include "libmerrow/foundation/program_services.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

using Exports = CallMgrTest;

TEST_F(Exports, ButtonListFillsTheFeatureTable) {
  // Buttons 7 and 30 are the first and last of the table; 6 and 31 are
  // outside it.
  const CallMgr_Button buttons[] = {{7, 121}, {6, 5}, {30, 99}, {31, 7}};
  CallMgr_ButtonInfoRes(buttons, 4);
  EXPECT_EQ(gv_CallMgr.buttonType[0], 121);
  EXPECT_EQ(gv_CallMgr.buttonType[23], 99);
  for (int i = 1; i < 23; ++i) EXPECT_EQ(gv_CallMgr.buttonType[i], 0) << i;
  EXPECT_TRUE(gv_CallMgr.buttonInfoReceived);
  // An empty list changes nothing and sets no flag.
  CallMgr_ResetState();
  CallMgr_ButtonInfoRes(nullptr, 3);
  EXPECT_FALSE(gv_CallMgr.buttonInfoReceived);
}

TEST_F(Exports, OffHookIsTheHookByte) {
  EXPECT_EQ(OffHook(), 0);
  CallMgr_SetHookState(1);
  EXPECT_EQ(OffHook(), 1);
  CallMgr_SetHookState(0);
  EXPECT_EQ(OffHook(), 0);
}

}  // namespace
