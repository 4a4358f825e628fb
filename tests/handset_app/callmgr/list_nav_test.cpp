// The appearance list: scrolling in both views, entries, presses of the
// highlighted entry, auto-scroll to a ringing appearance, the other calls'
// state, the indicator priority list, the hook and key events.
#include <cstring>

#include "handset_app/callmgr/list_nav.h"
#include "libmerrow/foundation/program_services.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

// Drives the appearance list through the call manager's global state and checks scroll positions,
// button codes, indicators and hook messages. Tests set records up with MakeCa, Fb or plain
// assignments, call the list functions, then read the position back or inspect the messages the
// fixture captured for a queue. Position, settings and captured messages persist between the calls
// of a test, so its steps depend on their order.
class ListNav : public CallMgrTest {
 protected:
  // With the flags cleared the record is no call appearance, and the one-letter label makes it
  // count as an entry of the feature-button view.
  void Fb(int index) {
    pCaFb[index].flags = 0;
    pCaFb[index].serverLabel[0] = 'F';
  }
  std::pair<int, int> Pos() {
    int view, top, line;
    CallMgr_GetScrollPos(&view, &top, &line);
    return {top, line};
  }
  // Button codes of the pushes posted to tPParse.
  std::vector<int> Pushes() {
    std::vector<int> out;
    // Byte 24 is the first one after the 24-byte message header.
    for (const Sent& s : On(kCallMgrQueueParse)) out.push_back(s.bytes[24]);
    return out;
  }
};

TEST_F(ListNav, ScrollingWrapsInBothDirections) {
  for (int i : {0, 1, 3, 4, 6}) MakeCa(i);
  Fb(2);
  Fb(5);
  using P = std::pair<int, int>;
  // Five appearances share a window of three lines. The line moves down to 2, then the top moves
  // until 2 + 2 reaches the last entry, 4, and the next step wraps to the start.
  const std::vector<P> down = {{0, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 0}};
  for (const P& want : down) {
    CallMgr_ScrollDown();
    EXPECT_EQ(Pos(), want);
  }
  CallMgr_ScrollUp();
  EXPECT_EQ(Pos(), P(2, 2));
  CallMgr_ScrollUp();
  EXPECT_EQ(Pos(), P(2, 1));
  // The feature-button view keeps its own position: two entries.
  CallMgr_ToggleFbView();
  EXPECT_EQ(CallMgr_IsFbView(), 1);
  EXPECT_EQ(Pos(), P(0, 0));
  CallMgr_ScrollUp();
  EXPECT_EQ(Pos(), P(0, 1));
  // The feature buttons are records 2 and 5, so entry 1 is record 5. An index past the end, such
  // as 7, gives the last entry.
  EXPECT_EQ(CallMgr_GetNthAppearance(1, 1), 5);
  EXPECT_EQ(CallMgr_GetNthAppearance(1, 7), 5);
  EXPECT_EQ(CallMgr_GetNthAppearance(0, 2), 3);
  // The highlighted feature button is record 5: code 2 x 5 + 14.
  CallMgr_PressHighlightedButton();
  CallMgr_ToggleFbView();
  EXPECT_EQ(Pos(), P(2, 1));
  CallMgr_PressHighlightedButton();  // entry 3: record 4
  EXPECT_EQ(Pushes(), (std::vector<int>{24, 22}));
}

TEST_F(ListNav, EmptyViewsAndUnnamedRegistration) {
  CallMgr_ScrollUp();
  EXPECT_EQ(Pos(), std::make_pair(0, 0));
  EXPECT_EQ(CallMgr_GetNthAppearance(0, 0), 0);
  CallMgr_PressHighlightedButton();
  // With no entry to press, the code is that of record 0: 2 x 0 + 14.
  EXPECT_EQ(Pushes(), std::vector<int>{14});
  gv_CallMgr.unnamed = true;
  CallMgr_ToggleFbView();
  EXPECT_EQ(CallMgr_IsFbView(), 0);
  EXPECT_EQ(CallMgr_GetNthAppearance(0, 0), kCaFbUnnamed);
  EXPECT_EQ(CallMgr_OthersCallState(0), 0);
  pCaFb[kCaFbUnnamed].state = caActive;
  EXPECT_EQ(CallMgr_OthersCallState(0), -1);
}

TEST_F(ListNav, RingingAppearanceIsScrolledIntoView) {
  for (int i = 0; i < 8; ++i) MakeCa(i);
  Fb(8);
  MakeCa(9);  // list position 8
  CallMgr_HighlightOnRinging(9);
  EXPECT_EQ(Pos(), std::make_pair(6, 2));
  CallMgr_HighlightOnRinging(7);
  EXPECT_EQ(Pos(), std::make_pair(6, 1));
  CallMgr_HighlightOnRinging(1);
  EXPECT_EQ(Pos(), std::make_pair(1, 0));
  // Not while another appearance rings, nor when switched off.
  pCaFb[3].state = caRinging;
  CallMgr_HighlightOnRinging(9);
  EXPECT_EQ(Pos(), std::make_pair(1, 0));
  pCaFb[3].state = caIdle;
  log().settings[{0x2301, 10}] = 1;
  CallMgr_HighlightOnRinging(9);
  EXPECT_EQ(Pos(), std::make_pair(1, 0));
  // A feature button is no list entry.
  log().settings[{0x2301, 10}] = 0;
  CallMgr_AutoScroll(8);
  EXPECT_EQ(Pos(), std::make_pair(1, 0));
}

TEST_F(ListNav, OthersCallState) {
  for (int i = 0; i < 4; ++i) MakeCa(i);
  // For an active or held call the substate decides: transfer gives 1, either conference substate
  // 2, and a normal active call 3. The idle and ringing rows give 0.
  struct Row {
    int state, sub, want;
  } rows[] = {
      {caIdle, subConf, 0},     {caActive, subTrsf, 1}, {caHeld, subConf, 2},  {caSftHld, subInConf, 2},
      {caSftHld, subTrsf, 1},   {caActive, subNorm, 3}, {caRinging, subNorm, 0},
  };
  for (const Row& r : rows) {
    pCaFb[2].state = r.state;
    pCaFb[2].subState = r.sub;
    EXPECT_EQ(CallMgr_OthersCallState(0), r.want) << r.state << "/" << r.sub;
    // The appearance asked about is left out of the search, so its own call gives 0.
    EXPECT_EQ(CallMgr_OthersCallState(2), 0);
  }
  pCaFb[2].state = caActive;
  CallMgr_SetCaCount(4);
  EXPECT_EQ(CaFb_FindActiveCa(), 2);
  EXPECT_EQ(CaFb_FindIdleCa(), 0);
  // The count bounds the search: with 2, records 0 and 1 are looked at and the active record 2 is
  // not found.
  CallMgr_SetCaCount(2);
  EXPECT_EQ(CaFb_FindActiveCa(), -1);
}

TEST_F(ListNav, OneIndicatorOfThePriorityListIsShown) {
  CallMgr_SetIndicator(kIndicatorUnnamed, 1);
  EXPECT_EQ(log().indicators[kIndicatorUnnamed], 1);
  // Off hook ranks before unnamed registration and hides it. The hidden indicator stays
  // remembered, so it returns once the phone is on hook.
  CallMgr_SetHookState(1);
  EXPECT_EQ(log().indicators[kIndicatorOffHook], 1);
  EXPECT_EQ(log().indicators[kIndicatorUnnamed], 0);
  EXPECT_EQ(OffHook(), 1);
  CallMgr_SetHookState(0);
  EXPECT_EQ(log().indicators[kIndicatorOffHook], 0);
  EXPECT_EQ(log().indicators[kIndicatorUnnamed], 1);
  // One outside the list hides the listed ones; off, the first still on
  // comes back.
  CallMgr_SetIndicator(7, 1);
  EXPECT_EQ(log().indicators[7], 1);
  EXPECT_EQ(log().indicators[kIndicatorUnnamed], 0);
  CallMgr_SetIndicator(7, 0);
  EXPECT_EQ(log().indicators[kIndicatorUnnamed], 1);
}

TEST_F(ListNav, HookToAudioKeyEventsAndFixedButtons) {
  CallMgr_SendHookToAudio(1);
  CallMgr_SendHookToAudio(0);
  const auto audio = On(kCallMgrQueueAal);
  ASSERT_EQ(audio.size(), 2u);
  mMSG_MsgHdr h;
  std::memcpy(&h, audio[0].bytes.data(), sizeof h);
  EXPECT_EQ(audio[0].bytes.size(), 24u);
  EXPECT_EQ(h.type, static_cast<uint32_t>(mtSWHOOK));
  EXPECT_EQ(h.subType, 22u);
  EXPECT_EQ(h.data, 1u);
  std::memcpy(&h, audio[1].bytes.data(), sizeof h);
  EXPECT_EQ(h.subType, 23u);
  // The pair of hook messages closes voice once, not once each.
  EXPECT_EQ(log().voiceClosed, 1);

  EXPECT_EQ(CallMgr_SendKeyEvent(31, 0x204), 1);
  const auto keys = On(kCallMgrQueuePhone);
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_EQ(keys[0].bytes.size(), 36u);
  std::memcpy(&h, keys[0].bytes.data(), sizeof h);
  EXPECT_EQ(h.type, kCallMgrMtKeyEvent);
  EXPECT_EQ(h.subType, 31u);
  EXPECT_EQ(h.data, 100u + kCallMgrQueuePhone);
  int32_t k;
  std::memcpy(&k, keys[0].bytes.data() + 24, 4);
  EXPECT_EQ(k, 0x204);

  MakeCa(1);
  gv_CallMgr.selectedCA = 1;
  StoreDigit(1, '5');
  CallMgr_SendButton2();
  // Button 2 also discards the digits stored for the selected appearance.
  EXPECT_EQ(CaFb_GetDigitCount(1), 0);
  CallMgr_SendButton3();
  CallMgr_SendButton4();
  CallMgr_SendButton5();
  CallMgr_SendButton2Alt();
  CallMgr_PressAppearance(3);
  std::vector<std::pair<int, int>> pushes;
  for (const Sent& s : On(kCallMgrQueueParse)) pushes.emplace_back(s.bytes[24], s.bytes[25]);
  // The alternate button 2 has the same code 4 and differs in the second byte. Appearance 3 gives
  // 2 x 3 + 14 = 20.
  EXPECT_EQ(pushes, (std::vector<std::pair<int, int>>{{4, 0}, {6, 0}, {8, 0}, {10, 0}, {4, 2}, {20, 0}}));
}

}  // namespace
