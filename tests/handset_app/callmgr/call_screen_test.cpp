// The call screen's choices (header text, lamp icon and image by view,
// state, sub state and the other calls), its list rows, the sub-state
// rules from the switch display, and the call manager's pages with their
// redraw signals.
#include <cstring>
#include <string>

#include "handset_app/callmgr/call_screen.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

class CallScreen : public CallMgrTest {
 protected:
  void SetUp() override {
    CallMgrTest::SetUp();
    for (int i = 0; i < 4; ++i) MakeCa(i);
    Clear();
  }
  static void Set(int record, int state, int sub) {
    pCaFb[record].state = state;
    pCaFb[record].subState = sub;
  }
  // Record 2 as the other call: its state and sub state give the code C.
  static void Other(int code) {
    switch (code) {
      case 1: Set(2, caActive, subTrsf); break;
      case 2: Set(2, caHeld, subConf); break;
      case 3: Set(2, caActive, subNorm); break;
      default: Set(2, caIdle, subNorm); break;
    }
  }
  int Alerts() const {
    int n = 0;
    for (const Sent& s : On(kCallMgrQueueRouter)) {
      uint16_t v = 0;
      std::memcpy(&v, s.bytes.data() + 6, 2);
      n += v == APPI_CALL_USER_ALERT_IND;
    }
    return n;
  }
  static void SwitchLine(const std::string& text) {
    for (int i = 0; i < kCaFbLineUnits; ++i)
      gv_CallMgr.switchDisplay[i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
  }
};

struct Choice {
  int view, state, sub, others, icon, image;
};

TEST_F(CallScreen, LampIconsByViewStateSubStateAndOtherCalls) {
  const Choice rows[] = {
      {0, caIdle, subNorm, 0, 239, 0},      {0, caHeld, subInConf, 0, 236, 0},  {0, caHeld, subTrsf, 0, 238, 0},
      {0, caRinging, subNorm, 3, 240, 32},  {0, caSftHld, subConf, 0, 237, 0},  {0, caSftHld, subInConf, 0, 237, 0},
      {0, caSftHld, subTrsf, 0, 241, 0},    {0, caBrkFlt, subNorm, 0, 239, 0},  {0, caActive, subInConf, 1, 235, 0},
      {0, caActive, subDial, 2, 229, 0},    {0, caActive, subNorm, 2, 232, 0},  {0, caActive, subNorm, 1, 233, 0},
      {0, caActive, subNorm, 3, 231, 0},    {0, caActive, subTrsf, 0, 231, 0},  {0, caInUse, subNorm, 0, 234, 0},
      {1, fbOff, subNorm, 0, 42, 0},        {1, fbWink, subNorm, 0, 238, 155},  {1, fbFlash, subNorm, 0, 240, 157},
      {1, fbFlutter, subNorm, 0, 241, 158}, {1, fbDenied, subNorm, 0, 245, 34}, {1, fbOn, subNorm, 2, 41, 0},
      {1, fbInvWink, subNorm, 0, 234, 0},
  };
  for (const Choice& c : rows) {
    Other(c.others);
    Set(0, c.state, c.sub);
    ASSERT_EQ(CallMgr_OthersCallState(0), c.others);
    const DvrxChoiceRow* row = lk_DvrxLampRow(c.view, 0);
    ASSERT_NE(row, nullptr) << c.view << " " << c.state << "/" << c.sub;
    EXPECT_EQ(lk_DvrxGetLampIcon(c.view, 0), c.icon) << c.view << " " << c.state << "/" << c.sub << " C" << c.others;
    EXPECT_EQ(row->image, c.image) << c.view << " " << c.state << "/" << c.sub;
  }
  // Beyond the seven states and the table: nothing drawn.
  Set(0, 7, subNorm);
  EXPECT_EQ(lk_DvrxGetLampIcon(0, 0), kDvrxNoIcon);
  EXPECT_EQ(lk_DvrxGetLampIcon(0, kCaFbCount), kDvrxNoIcon);
}

TEST_F(CallScreen, UnnamedRegistrationHasItsOwnIconsAndHeaders) {
  CallMgr_EnterUnnamedRegi();
  Set(kCaFbUnnamed, caIdle, subNorm);
  EXPECT_EQ(lk_DvrxGetLampIcon(0, kCaFbUnnamed), 246);
  EXPECT_EQ(lk_DvrxStateTextId(kCaFbUnnamed), 3195);
  Set(kCaFbUnnamed, caActive, subNorm);
  EXPECT_EQ(CallMgr_OthersCallState(kCaFbUnnamed), -1);
  EXPECT_EQ(lk_DvrxGetLampIcon(0, kCaFbUnnamed), 247);
  EXPECT_EQ(lk_DvrxGetLampIcon(1, kCaFbUnnamed), 247);
  EXPECT_EQ(lk_DvrxStateTextId(kCaFbUnnamed), 3192);
  Set(kCaFbUnnamed, caRinging, subNorm);
  EXPECT_EQ(lk_DvrxStateTextId(kCaFbUnnamed), 3195);
}

TEST_F(CallScreen, HeaderTextsByStateSubStateAndOtherCalls) {
  struct Row {
    int state, sub, others;
    bool bridged;
    int text;
  } rows[] = {
      {caIdle, subNorm, 0, false, 3183},  {caIdle, subNorm, 3, true, 3204},   {caHeld, subInConf, 0, false, 3184},
      {caHeld, subNorm, 0, false, 3185},  {caSftHld, subConf, 0, false, 3185}, {caRinging, subNorm, 0, false, 3186},
      {caBrkFlt, subNorm, 0, false, 3187}, {caActive, subInConf, 1, false, 3188}, {caActive, subDial, 0, false, 3189},
      {caActive, subDial, 3, false, 3189}, {caActive, subDial, 2, false, 3190}, {caActive, subDial, 1, false, 3191},
      {caActive, subNorm, 2, false, 3190}, {caActive, subTrsf, 1, false, 3191}, {caActive, subNorm, 3, false, 3192},
      {caActive, subConf, 0, false, 3192}, {caInUse, subNorm, 0, false, 3193},
  };
  for (const Row& r : rows) {
    Other(r.others);
    Set(0, r.state, r.sub);
    pCaFb[0].flags = static_cast<uint8_t>(r.bridged ? pCaFb[0].flags | kCaFbFlagNonPrimary
                                                    : pCaFb[0].flags & ~kCaFbFlagNonPrimary);
    EXPECT_EQ(lk_DvrxStateTextId(0), r.text) << r.state << "/" << r.sub << " C" << r.others;
  }
  char text[kDvrxHeaderTextBytes];
  Other(0);
  Set(0, caRinging, subNorm);
  EXPECT_EQ(lk_DvrxStateText(0, text), 3186);
  EXPECT_STREQ(text, "Call Incoming");
  // A state above 6 writes nothing; a short buffer is never overrun.
  std::strcpy(text, "kept");
  Set(0, 7, subNorm);
  EXPECT_EQ(lk_DvrxStateText(0, text), 0);
  EXPECT_STREQ(text, "kept");
  Set(0, caActive, subNorm);
  char small[5];
  EXPECT_EQ(lk_DvrxStateText(0, small, sizeof small), 3192);
  EXPECT_STREQ(small, "Call");
}

TEST_F(CallScreen, RowsWrapAroundTheEntries) {
  // Four call appearances with menu id 3: entries 3, 0 and 1.
  EXPECT_EQ(lk_DvrxEntryRecord(0, 3, 0, 4), 3);
  EXPECT_EQ(lk_DvrxEntryRecord(0, 3, 1, 4), 0);
  EXPECT_EQ(lk_DvrxEntryRecord(0, 3, 2, 4), 1);
  EXPECT_EQ(lk_DvrxEntryRecord(0, 0, 0, 0), -1);
}

TEST_F(CallScreen, SubStatesFollowTheSwitchDisplay) {
  struct Row {
    const char* line;
    int selState, selSub, recSub;
    bool softHeld, recIsDisplay;
    int wantSel, wantRec;
  } rows[] = {
      // "party conf" from the third column puts the selected call in the conference.
      {"  party conference", caActive, subConf, subNorm, false, false, subInConf, subNorm},
      {"party conference", caActive, subConf, subNorm, false, false, subConf, subNorm},
      {"  party conference", caHeld, subConf, subNorm, false, false, subConf, subNorm},
      // A cancelled transfer on the displayed record.
      {"Transfer canceled.", caActive, subNorm, subTrsf, false, true, subNorm, subNorm},
      {"Transfer canceled.", caActive, subNorm, subTrsf, false, false, subNorm, subTrsf},
      // Dialling with a soft-held call: the record back to normal.
      {"Press conf to join", caActive, subDial, subConf, true, false, subDial, subNorm},
      {"Press tran to end", caActive, subDial, subTrsf, true, false, subDial, subNorm},
      {"Press conf to join", caActive, subDial, subConf, false, false, subDial, subConf},
  };
  for (const Row& r : rows) {
    Set(0, r.selState, r.selSub);
    Set(1, caActive, r.recSub);
    Set(2, r.softHeld ? caSftHld : caIdle, subNorm);
    gv_CallMgr.selectedCA = 0;
    gv_CallMgr.displayCA = r.recIsDisplay ? 1 : -1;
    SwitchLine(r.line);
    lk_DvrxUpdateSubStates(1);
    EXPECT_EQ(pCaFb[0].subState, r.wantSel) << r.line;
    EXPECT_EQ(pCaFb[1].subState, r.wantRec) << r.line;
  }
}

TEST_F(CallScreen, ShowPageSignalsEachRowOfThePage) {
  gv_CallMgr.pageCount[0] = 2;
  gv_CallMgr.pageCount[1] = 1;
  for (auto& mode : gv_CallMgr.layout)
    for (auto& row : mode) row[0] = row[1] = -1;
  // Page 0, full width: a call appearance alone, a feature button with a
  // right neighbour, a right entry beside a call appearance (not
  // signalled), an empty left entry (none).
  pCaFb[5].flags = 0;
  gv_CallMgr.layout[0][0][0] = 0;
  gv_CallMgr.layout[0][1][0] = 5, gv_CallMgr.layout[0][1][1] = 6;
  gv_CallMgr.layout[0][2][0] = 1, gv_CallMgr.layout[0][2][1] = 7;
  gv_CallMgr.layout[0][3][1] = 8;
  gv_CallMgr.layout[0][6][0] = 9;  // page 1
  CallMgr_ShowPage(0);
  EXPECT_EQ(Alerts(), 4);
  Clear();
  CallMgr_ShowPage(-1);
  CallMgr_ShowPage(2);
  EXPECT_EQ(Alerts(), 0);
  // Half width: both entries of a row.
  gv_CallMgr.widthMode = 1;
  gv_CallMgr.layout[1][0][0] = 0, gv_CallMgr.layout[1][0][1] = 1;
  CallMgr_ShowPage(0);
  EXPECT_EQ(Alerts(), 2);
  Clear();
  CallMgr_ShowPage(1);  // beyond half width's one page
  EXPECT_EQ(Alerts(), 0);
  // Alternate-label mode: twelve signals.
  gv_CallMgr.altMode = true;
  CallMgr_ShowPage(0);
  EXPECT_EQ(Alerts(), 12);
  Clear();
  gv_CallMgr.altMode = false;
  // Unnamed registration: one.
  CallMgr_EnterUnnamedRegi();
  Clear();
  CallMgr_ShowPage(0);
  EXPECT_EQ(Alerts(), 1);
}

TEST_F(CallScreen, ShowPageMovesTheDisplayedCallToTheTopLine) {
  gv_CallMgr.pageCount[0] = 2;
  for (auto& row : gv_CallMgr.layout[0]) row[0] = row[1] = -1;
  pCaFb[0].page[0] = 0;
  pCaFb[3].page[0] = 1;
  // The top-line call lies on the shown page: cleared; the displayed one
  // lies on another page: shown on the top line.
  gv_CallMgr.toplineCA = 0;
  gv_CallMgr.displayCA = 3;
  gv_CallMgr.currentPage = 0;
  CallMgr_ShowPage(0);
  EXPECT_EQ(gv_CallMgr.toplineCA, 3);
  EXPECT_EQ(Alerts(), 2);  // the cleared top line and the shown one
  // On its own page it stays off the top line.
  gv_CallMgr.toplineCA = -1;
  gv_CallMgr.currentPage = 1;
  CallMgr_ShowPage(1);
  EXPECT_EQ(gv_CallMgr.toplineCA, -1);
}

TEST_F(CallScreen, PagesWrapAndScreenModesShowOrHide) {
  gv_CallMgr.pageCount[0] = 3;
  EXPECT_EQ(CallMgr_PrevPage(), 1);
  EXPECT_EQ(gv_CallMgr.currentPage, 2);
  EXPECT_EQ(CallMgr_NextPage(), 1);
  EXPECT_EQ(gv_CallMgr.currentPage, 0);
  EXPECT_EQ(Alerts(), 0);  // the call screen is not shown
  gv_CallMgr.pageCount[0] = 1;
  EXPECT_EQ(CallMgr_PrevPage(), 0);
  gv_CallMgr.pageCount[0] = 3;
  gv_CallMgr.unnamed = true;
  EXPECT_EQ(CallMgr_PrevPage(), 0);
  EXPECT_EQ(gv_CallMgr.currentPage, 0);
  gv_CallMgr.unnamed = false;

  gv_CallMgr.pageCount[1] = 1;
  gv_CallMgr.altMode = true;
  CallMgr_ScreenMode(1);
  EXPECT_TRUE(gv_CallMgr.callScreenShown);
  EXPECT_EQ(gv_CallMgr.widthMode, 1);
  EXPECT_EQ(Alerts(), 12);
  Clear();
  gv_CallMgr.currentPage = 1;
  gv_CallMgr.displayCA = 2;
  gv_CallMgr.toplineCA = -1;
  CallMgr_ScreenMode(0);
  EXPECT_FALSE(gv_CallMgr.callScreenShown);
  EXPECT_EQ(gv_CallMgr.currentPage, 0);
  EXPECT_EQ(gv_CallMgr.toplineCA, 2);
  EXPECT_EQ(Alerts(), 1);
  gv_CallMgr.currentPage = 2;
  CallMgr_ScreenOff();
  EXPECT_EQ(gv_CallMgr.currentPage, 0);
}

TEST_F(CallScreen, PageKeysWrapAndRedraw) {
  gv_CallMgr.pageCount[0] = 3;
  for (auto& row : gv_CallMgr.layout[0]) row[0] = row[1] = -1;
  gv_CallMgr.layout[0][12][0] = 0;  // page 2
  gv_CallMgr.callScreenShown = true;
  CallMgr_KeyDown(0x401);  // back from page 0: the last page
  EXPECT_EQ(gv_CallMgr.currentPage, 2);
  EXPECT_EQ(Alerts(), 1);
  CallMgr_KeyDown(0x402);  // on from the last page: page 0
  EXPECT_EQ(gv_CallMgr.currentPage, 0);
  CallMgr_KeyDown(0x402);
  CallMgr_KeyDown(0x402);
  EXPECT_EQ(gv_CallMgr.currentPage, 2);
  CallMgr_KeyDown(0x306);
  EXPECT_EQ(gv_CallMgr.currentPage, 0);
}

TEST_F(CallScreen, ScreenModeMessageAndResetRedraw) {
  auto screenMode = [](int mode) {
    std::vector<uint8_t> m(32, 0);
    const uint32_t type = 29, sub = 93;
    std::memcpy(m.data(), &type, 4);
    std::memcpy(m.data() + 4, &sub, 4);
    std::memcpy(m.data() + 28, &mode, 4);
    CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  };
  gv_CallMgr.pageCount[0] = 1;
  screenMode(1);
  EXPECT_TRUE(gv_CallMgr.callScreenShown);
  // The terminal's reset redraws page 0 of a shown call screen.
  for (auto& row : gv_CallMgr.layout[0]) row[0] = row[1] = -1;
  gv_CallMgr.layout[0][0][0] = 0;
  Clear();
  CallMgr_ResetScreenState();
  EXPECT_EQ(Alerts(), 1);
  screenMode(0);
  EXPECT_FALSE(gv_CallMgr.callScreenShown);
  Clear();
  CallMgr_ResetScreenState();
  EXPECT_EQ(Alerts(), 0);
}

}  // namespace
