// What the program exports to the call-manager library: the button list
// into the feature table and the hook state byte.
#include <cstring>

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

namespace {

// The indications on queue 2: length, zero sender and receiver, id, and
// the parameter bytes the handling processes read.
TEST_F(Exports, IndicationRecords) {
  using Bytes = std::vector<uint8_t>;
  struct Row {
    void (*send)();
    Bytes want;
  } rows[] = {
      {[] { CallMgr_SendUserAlertInd(); }, {16, 0, 0, 0, 0, 0, 0xe3, 0x2c, 0, 0, 0, 0, 1, 0, 0, 0}},
      {[] { CallMgr_SendComStartInd(); }, {12, 0, 0, 0, 0, 0, 0xeb, 0x2c, 0, 0, 0, 0}},
      {[] { CallMgr_SendRingerUpdateInd(11, 3); }, {16, 0, 0, 0, 0, 0, 0x43, 0x2d, 0, 0, 0, 0, 11, 3, 0, 0}},
      {[] { CallMgr_SendConfDetailsCnf(); }, {8, 0, 0, 0, 0, 0, 0x41, 0x2d}},
      {[] { CallMgr_SendSmsWaitingInd(1); },
       {20, 0, 0, 0, 0, 0, 0x3b, 0x22, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0}},
      {[] { CallMgr_SendSmsWaitingInd(0); },
       {20, 0, 0, 0, 0, 0, 0x3b, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0}},
  };
  for (const Row& r : rows) {
    Clear();
    r.send();
    const auto sent = On(kCallMgrQueueRouter);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, r.want);
  }
  EXPECT_EQ(gv_CallMgr.lastRingerState, 11);
  EXPECT_EQ(gv_CallMgr.lastRingerValue, 3);
  EXPECT_EQ(gv_CallMgr.comStartSent, 1);
}

}  // namespace

namespace {

int g_request_type = -1;

TEST_F(Exports, FeatureLookupAsksForTheButtonTableFirst) {
  CallMgrOutlet o{};
  o.send = [](int qid, const void* buf, int len) {
    const auto* b = static_cast<const uint8_t*>(buf);
    CallMgrTest::log().sent.push_back({qid, std::vector<uint8_t>(b, b + len)});
    return len;
  };
  o.setSwitchInfoRequestType = [](int type) { g_request_type = type; };
  CallMgr_SetOutlet(&o);
  EXPECT_EQ(CallMgr_findFB(325), 0);
  EXPECT_EQ(g_request_type, kSwitchInfoFeatureButtons);
  const auto hcm = On(kCallMgrQueueHcm);
  ASSERT_EQ(hcm.size(), 1u);
  mMSG_MsgHdr h;
  std::memcpy(&h, hcm[0].bytes.data(), sizeof h);
  EXPECT_EQ(h.type, static_cast<uint32_t>(mtCONTROL));
  EXPECT_EQ(h.subType, static_cast<uint32_t>(stFEATBTN));
  // Buttons 1 to 6 only: the table stays empty, nothing more is asked.
  Clear();
  const CallMgr_Button low[] = {{1, 325}, {6, 325}};
  CallMgr_ButtonInfoRes(low, 2);
  EXPECT_EQ(CallMgr_findFB(325), 0);
  EXPECT_TRUE(On(kCallMgrQueueHcm).empty());
  const CallMgr_Button buttons[] = {{9, 325}, {12, 325}};
  CallMgr_ButtonInfoRes(buttons, 2);
  EXPECT_EQ(CallMgr_findFB(325), 2);
}

}  // namespace
