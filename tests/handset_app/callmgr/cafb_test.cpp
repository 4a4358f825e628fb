// Lamps into appearance states, timers, call logging and queries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/handset_app/callmgr/callmgr_fixture.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/ids/message_ids.h"

namespace {

class CaFbTest : public CallMgrTest {
 protected:
  void SetUp() override {
    CallMgrTest::SetUp();
    MakeCa(0);
    MakeCa(1);
  }
  std::u16string Units(const uint16_t* p, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(p[i]));
    return s;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) CallMgr_Tick();
  }
};

// Status and in-use lamps with the hook into the state of a call appearance.
struct LampCase {
  int status, inUse;
  bool offHook;
  int state;
};

TEST_F(CaFbTest, LampsIntoStates) {
  const LampCase rows[] = {
      {0, 0, false, caIdle},    {1, 0, false, caHeld},    {4, 0, false, caRinging}, {5, 0, false, caSftHld},
      {6, 0, false, caBrkFlt},  {7, 7, true, caActive},   {7, 7, false, caInUse},   {7, 0, true, caInUse},
  };
  for (const LampCase& r : rows) {
    CallMgr_ResetState();
    MakeCa(0);
    gv_CallMgr.hookState = r.offHook ? 1 : 0;
    Lamps(0, r.status, r.inUse);
    EXPECT_EQ(pCaFb[0].state, r.state) << r.status << "/" << r.inUse << " off hook " << r.offHook;
  }
}

TEST_F(CaFbTest, UnchangedLampsLeaveTheState) {
  gv_CallMgr.hookState = 1;
  Lamps(0, 4, 0);
  ASSERT_EQ(pCaFb[0].state, caRinging);
  Lamps(0, 2, 0);  // value 2: unchanged
  EXPECT_EQ(pCaFb[0].state, caRinging);
  Lamps(0, 7, 3);  // off hook, in-use 1..6: unchanged
  EXPECT_EQ(pCaFb[0].state, caRinging);
  // An unchanged lamp posts no evaluation.
  Clear();
  CaFb_StoreLamp(0, 3, 1);
  EXPECT_TRUE(On(kCallMgrQueuePhone).empty());
}

TEST_F(CaFbTest, InUseStaysUntilNextLamp) {
  Lamps(0, 7, 7);
  ASSERT_EQ(pCaFb[0].state, caInUse);
  CallMgr_SetHookState(1);
  EXPECT_EQ(pCaFb[0].state, caInUse);
  CaFb_StoreLamp(0, 0, 1);
  RunPhone();
  EXPECT_EQ(pCaFb[0].state, caInUse);
  CaFb_StoreLamp(0, 7, 1);
  RunPhone();
  EXPECT_EQ(pCaFb[0].state, caActive);
  EXPECT_EQ(log().voiceOpened, 1);
  EXPECT_EQ(gv_CallMgr.selectedCA, 0);
}

TEST_F(CaFbTest, AnsweredCallTimedAndLoggedOnce) {
  Lamps(0, 4, 0);
  ASSERT_EQ(pCaFb[0].state, caRinging);
  EXPECT_EQ(CallMgr_IsRinging(), 1);
  CallMgr_SetHookState(1);
  Lamps(0, 7, 7);
  ASSERT_EQ(pCaFb[0].state, caActive);
  EXPECT_EQ(CallMgr_QueryActive(), 1);
  EXPECT_EQ(pCaFb[0].log.callType, kCallAnswered);
  EXPECT_EQ(gv_CallMgr.callTimerState[0], -1);
  EXPECT_EQ(gv_CallMgr.toplineCT, 0);
  Ticks(65);
  EXPECT_EQ(Units(pCaFb[0].callTimerText, 7), u"   1:05");
  ASSERT_FALSE(log().timers.empty());
  EXPECT_EQ(log().timers.back(), "   1:05");
  // The feature-button view hides the timer; it keeps counting.
  const size_t drawn = log().timers.size();
  CallMgr_SetFbView(1);
  Ticks(1);
  EXPECT_EQ(log().timers.size(), drawn);
  CallMgr_SetFbView(0);
  Ticks(1);
  EXPECT_EQ(log().timers.back(), "   1:07");
  Lamps(0, 0, 0);
  ASSERT_EQ(pCaFb[0].state, caIdle);
  ASSERT_EQ(log().logged.size(), 1u);
  EXPECT_EQ(log().logged[0].callType, kCallAnswered);
  EXPECT_EQ(Units(log().logged[0].durationText, 7), u"   1:07");
  EXPECT_EQ(log().missed, 0);
  // The stopped time stays for five ticks.
  Ticks(4);
  EXPECT_EQ(Units(pCaFb[0].callTimerText, 7), u"   1:07");
  Ticks(1);
  EXPECT_EQ(pCaFb[0].callTimerText[0], 0);
  EXPECT_EQ(gv_CallMgr.callTimerState[0], 0);
  EXPECT_EQ(gv_CallMgr.toplineCT, -1);
  EXPECT_EQ(log().logged.size(), 1u);
}

TEST_F(CaFbTest, MissedCall) {
  Lamps(0, 4, 0);
  Lamps(0, 0, 0);
  ASSERT_EQ(log().logged.size(), 1u);
  EXPECT_EQ(log().logged[0].callType, kCallMissed);
  EXPECT_EQ(log().missed, 1);
  EXPECT_EQ(log().indicators[39], 1);
}

TEST_F(CaFbTest, LoggingFollowsTheSettings) {
  log().settings[{0x2304, 2}] = 0;  // own buttons' calls not logged
  Lamps(0, 4, 0);
  Lamps(0, 0, 0);
  EXPECT_TRUE(log().logged.empty());
  EXPECT_EQ(log().missed, 1);
  log().settings[{0x2308, 6}] = 0;  // no call logging at all
  Lamps(0, 4, 0);
  Lamps(0, 0, 0);
  EXPECT_EQ(log().missed, 1);
}

TEST_F(CaFbTest, RingingPushesFixedButton) {
  log().settings[{0x2301, 8}] = 0;
  Lamps(1, 4, 0);
  const std::vector<std::vector<uint8_t>> push = {{0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x62, 0x02}};
  EXPECT_EQ(Uplink(), push);
}

TEST_F(CaFbTest, HeldCall) {
  CallMgr_SetHookState(1);
  Lamps(0, 4, 0);
  Lamps(0, 7, 7);
  Ticks(10);
  Lamps(0, 1, 7);
  ASSERT_EQ(pCaFb[0].state, caHeld);
  EXPECT_EQ(CallMgr_IsHeld(), 1);
  EXPECT_EQ(gv_CallMgr.callTimerState[0], -2);
  EXPECT_EQ(gv_CallMgr.holdTimerState[0], -1);
  EXPECT_EQ(gv_CallMgr.toplineCT, -1);
  Ticks(3);
  EXPECT_EQ(Units(pCaFb[0].holdTimerText, 7), u"   0:03");
  EXPECT_EQ(Units(pCaFb[0].callTimerText, 7), u"   0:13");  // counting hidden
  Lamps(0, 7, 7);
  ASSERT_EQ(pCaFb[0].state, caActive);
  EXPECT_EQ(gv_CallMgr.holdTimerState[0], 0);
  EXPECT_EQ(pCaFb[0].holdTimerText[0], 0);
  EXPECT_EQ(gv_CallMgr.callTimerState[0], -1);
  EXPECT_EQ(gv_CallMgr.toplineCT, 0);
}

TEST_F(CaFbTest, TimerTexts) {
  struct Row {
    int32_t hms[3];
    const char16_t* text;
  } rows[] = {
      {{0, 5, 7}, u"   5:07"}, {{0, 12, 0}, u"  12:00"}, {{1, 2, 3}, u"1:02:03"}, {{9, 59, 59}, u"9:59:59"}};
  for (const Row& r : rows) {
    uint16_t out[7];
    CaFb_TimerText(r.hms, out);
    EXPECT_EQ(Units(out, 7), r.text);
  }
  // 9:59:59 stays there.
  pCaFb[1].callTimer[0] = 9;
  pCaFb[1].callTimer[1] = 59;
  pCaFb[1].callTimer[2] = 58;
  gv_CallMgr.callTimerState[1] = -2;
  Ticks(3);
  EXPECT_EQ(Units(pCaFb[1].callTimerText, 7), u"9:59:59");
}

TEST_F(CaFbTest, FeatureButtons) {
  const uint8_t text[] = {'D', 'N', 'D'};
  CallMgr_SetBtnLabel(5, text, 3, 0x20);
  gv_CallMgr.buttonType[5] = 74;
  Lamps(5, 7, 0);
  EXPECT_EQ(pCaFb[5].state, fbOn);
  EXPECT_EQ(log().indicators[38], 1);
  Lamps(5, 0, 0);
  EXPECT_EQ(pCaFb[5].state, fbOff);
  EXPECT_EQ(log().indicators[38], 0);
  Lamps(5, 2, 0);
  EXPECT_EQ(pCaFb[5].state, fbInvWink);
  Lamps(5, 6, 0);
  EXPECT_EQ(pCaFb[5].state, fbDenied);
  EXPECT_EQ(log().keyTones, std::vector<int>{110});
  // With a call of one's own, the error tone instead.
  Lamps(0, 4, 0);
  Lamps(5, 0, 0);
  Lamps(5, 6, 0);
  EXPECT_EQ(log().errorTones, 1);
  EXPECT_EQ(CallMgr_QueryActive(), 0);
}

// The call server's channel closes during a call: the talking call and
// the one ringing end as the switch's release would end them (logged,
// their lamps off), a line lit before its label came goes dark too, the
// ringer stops and the terminal goes on hook with its voice path closed;
// a feature button keeps its lamp.
TEST_F(CaFbTest, ChannelLossEndsTheCallsAsTheSwitchsReleaseWould) {
  const uint8_t text[] = {'D', 'N', 'D'};
  CallMgr_SetBtnLabel(5, text, 3, 0x20);
  Lamps(5, 7, 0);
  Lamps(0, 4, 0);
  CallMgr_SetHookState(1);
  Lamps(0, 7, 7);
  Lamps(1, 4, 0);
  Lamps(2, 7, 7);  // lit before its label came
  ASSERT_EQ(pCaFb[0].state, caActive);
  ASSERT_EQ(pCaFb[1].state, caRinging);
  Clear();
  const int closedBefore = log().voiceClosed;
  mMSG_MsgHdr lost{};
  lost.type = mtCONTROL;
  lost.subType = stSIGLOST;
  EXPECT_EQ(CallMgr_ParseDispatch(reinterpret_cast<const uint8_t*>(&lost), sizeof lost), 1);
  RunPhone();
  EXPECT_EQ(pCaFb[0].state, caIdle);
  EXPECT_EQ(pCaFb[1].state, caIdle);
  EXPECT_EQ(pCaFb[0].lamps & 0x77, 0u);
  EXPECT_EQ(pCaFb[2].lamps & 0x77, 0u);
  EXPECT_EQ(pCaFb[2].state, 0);
  ASSERT_EQ(log().logged.size(), 2u);
  EXPECT_EQ(log().logged[0].callType, kCallAnswered);
  EXPECT_EQ(log().logged[1].callType, kCallMissed);
  EXPECT_EQ(log().missed, 1);
  EXPECT_EQ(pCaFb[5].state, fbOn);
  EXPECT_EQ(gv_CallMgr.hookState, 0);
  EXPECT_EQ(log().voiceClosed, closedBefore + 1);
  bool ringerOff = false;
  for (const Sent& m : On(kCallMgrQueuePhone)) {
    mMSG_MsgHdr h;
    std::memcpy(&h, m.bytes.data(), sizeof h);
    ringerOff |= h.type == kCallMgrMtRinger && h.subType == kCallMgrStRingOff;
  }
  EXPECT_TRUE(ringerOff);
  auto aal = On(kCallMgrQueueAal);
  ASSERT_EQ(aal.size(), 1u);
  mMSG_MsgHdr h;
  std::memcpy(&h, aal[0].bytes.data(), sizeof h);
  EXPECT_EQ(h.type, mtSWHOOK);
  EXPECT_EQ(h.subType, stSPEAKEROFF);
  // The redraw signal last, once no call is left.
  const auto router = On(kCallMgrQueueRouter);
  ASSERT_FALSE(router.empty());
  uint16_t last = 0;
  std::memcpy(&last, router.back().bytes.data() + 6, 2);
  EXPECT_EQ(last, APPI_CALL_USER_ALERT_IND);
  // Idle already: nothing more happens.
  Clear();
  CallMgr_ParseDispatch(reinterpret_cast<const uint8_t*>(&lost), sizeof lost);
  RunPhone();
  EXPECT_EQ(log().logged.size(), 2u);
  EXPECT_TRUE(On(kCallMgrQueueAal).empty());
  EXPECT_EQ(gv_CallMgr.hookState, 0);
}

TEST_F(CaFbTest, QueriesOnlySeeConfiguredAppearances) {
  pCaFb[10].flags = kCaFbFlagCa;  // not configured
  Lamps(10, 4, 0);
  EXPECT_EQ(pCaFb[10].state, caRinging);
  EXPECT_EQ(CallMgr_IsRinging(), 0);
  EXPECT_EQ(CallMgr_HasOwnCall(), 0);
  Lamps(1, 7, 7);  // on hook: InUse, not one's own call
  EXPECT_EQ(CallMgr_HasOwnCall(), 0);
  Lamps(1, 5, 0);
  EXPECT_EQ(CallMgr_IsSoftHeld(), 1);
  EXPECT_EQ(CallMgr_HasOwnCall(), 1);
}

TEST_F(CaFbTest, UnnamedRegistrationUsesRecord48) {
  gv_CallMgr.unnamed = true;
  Lamps(0, 4, 0);
  EXPECT_EQ(pCaFb[0].state, caIdle);
  EXPECT_EQ(pCaFb[kCaFbUnnamed].state, caRinging);
  EXPECT_EQ(CallMgr_IsRinging(), 1);
  Lamps(0, 0, 0);
  EXPECT_TRUE(log().logged.empty());  // record 48 is never logged
}

TEST_F(CaFbTest, ComStartIndication) {
  Clear();
  Lamps(0, 4, 0);
  auto router = On(kCallMgrQueueRouter);
  ASSERT_EQ(router.size(), 1u);
  const std::vector<uint8_t> ind = {12, 0, 0, 0, 0, 0, 0xeb, 0x2c, 0, 0, 0, 0};
  EXPECT_EQ(router[0].bytes, ind);
}

// The switch's hang-up, as it sends it to a handset that went on hook: the
// ringer off, both lamps off, then the line cleared to the extension. The
// display's redraw signals reach the MMI only after the lamps' change of
// state (CA0 idle, COM_START), never against the call still active.
TEST_F(CaFbTest, HangUpRedrawsComeAfterTheLampsGoOff) {
  CallMgr_StoreHookState(1);
  Lamps(0, 7, 7);
  ASSERT_EQ(pCaFb[0].state, caActive);
  CallMgr_StoreHookState(0);
  Clear();
  Feed({0x40, 0x60, 0x00, 0x0F, 0x60, 0x00, 0x0E, 0xA5, 0xE3, 0x1B, 0x5B, 0x02, 0x4B, 0xAD, 0xE3, 0x1B, 0x5B, 0x02,
        0x4B, 0x1B, 0x5B, 0x3B, 0x48, '4', '7', '1', '2'});
  EXPECT_EQ(pCaFb[0].state, caIdle);
  std::vector<uint16_t> ids;
  for (const Sent& m : On(kCallMgrQueueRouter)) {
    uint16_t id = 0;
    std::memcpy(&id, m.bytes.data() + 6, 2);
    if (id == APPI_CALL_USER_ALERT_IND || id == APPI_CALL_COM_START_IND) ids.push_back(id);
  }
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), APPI_CALL_COM_START_IND);
  EXPECT_NE(std::find(ids.begin(), ids.end(), APPI_CALL_USER_ALERT_IND), ids.end());
}

// The ringer off, then the line cleared, with no lamp in the frame: the
// parse sends no redraw signal itself; it waits in tPhone's queue behind
// the ringer's change, and a full queue sends it at once.
class ParsedRedraws : public CaFbTest {
 protected:
  static constexpr uint8_t kFrame[] = {0x40, 0xA5, 0xE3, 0x1B, 0x5B, 0x02, 0x4B, 0xAD, 0xE3, 0x1B, 0x5B,
                                       0x02, 0x4B, 0x1B, 0x5B, 0x3B, 0x48, '4',  '7',  '1',  '2'};
  void SetUp() override {
    CaFbTest::SetUp();
    Lamps(0, 4, 0);
    ASSERT_EQ(pCaFb[0].state, caRinging);
    Clear();
  }
  void Parse() {
    std::vector<uint8_t> f = {0, kDvrxTerminal, kDvrxHeader, kDvrxPort};
    f.insert(f.end(), std::begin(kFrame), std::end(kFrame));
    f[0] = static_cast<uint8_t>(f.size());
    ASSERT_TRUE(CallMgr_StoreFrame(f.data(), static_cast<int>(f.size())));
    CallMgr_ParseFrame();
  }
  // tPhone's queue run in order, as its loop runs it.
  void RunPhoneQueue() {
    auto& sent = log().sent;
    for (size_t i = 0; i < sent.size();) {
      if (sent[i].qid != kCallMgrQueuePhone) {
        ++i;
        continue;
      }
      const std::vector<uint8_t> m = sent[i].bytes;
      sent.erase(sent.begin() + static_cast<long>(i));
      CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
    }
  }
  std::vector<uint16_t> RouterIds() const {
    std::vector<uint16_t> ids;
    for (const Sent& m : On(kCallMgrQueueRouter)) {
      uint16_t id = 0;
      std::memcpy(&id, m.bytes.data() + 6, 2);
      ids.push_back(id);
    }
    return ids;
  }
};

TEST_F(ParsedRedraws, WaitBehindTheRingerChangeInTPhonesQueue) {
  Parse();
  const std::vector<uint16_t> parsed = RouterIds();
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), APPI_CALL_USER_ALERT_IND), 0);
  RunPhoneQueue();
  const std::vector<uint16_t> ids = RouterIds();
  const long ringer = std::find(ids.begin(), ids.end(), APPI_CALL_RINGER_UPDATE_IND) - ids.begin();
  const long redraw = std::find(ids.begin(), ids.end(), APPI_CALL_USER_ALERT_IND) - ids.begin();
  ASSERT_LT(redraw, static_cast<long>(ids.size()));
  EXPECT_LT(ringer, redraw);
}

int (*g_send)(int, const void*, int) = nullptr;

TEST_F(ParsedRedraws, FullQueueSendsThemAtOnce) {
  CallMgrOutlet full = CallMgr_Outlet();
  g_send = full.send;
  full.send = [](int qid, const void* b, int n) { return qid == kCallMgrQueuePhone ? -1 : g_send(qid, b, n); };
  CallMgr_SetOutlet(&full);
  Parse();
  const std::vector<uint16_t> ids = RouterIds();
  EXPECT_GE(std::count(ids.begin(), ids.end(), APPI_CALL_USER_ALERT_IND), 1);
  EXPECT_TRUE(On(kCallMgrQueuePhone).empty());
}

// Redraws asked for outside the parse (a page step of the MMI) are sent
// at once.
TEST_F(ParsedRedraws, PageStepOutsideTheParseIsSentAtOnce) {
  CallMgr_ScreenMode(1);
  Clear();
  {
    const CallMgrQueuedRedraws queued;
    CallMgr_ShowPage(0);
  }
  ASSERT_FALSE(On(kCallMgrQueuePhone).empty());
  Clear();
  CallMgr_ShowPage(0);
  EXPECT_TRUE(On(kCallMgrQueuePhone).empty());
  const std::vector<uint16_t> ids = RouterIds();
  EXPECT_GE(std::count(ids.begin(), ids.end(), APPI_CALL_USER_ALERT_IND), 1);
}

std::vector<uint16_t> Line(const char* text) {
  std::vector<uint16_t> l(kCaFbLineUnits, ' ');
  for (int i = 0; text[i] != 0 && i < kCaFbLineUnits; ++i) l[i] = static_cast<uint8_t>(text[i]);
  return l;
}

// The number of a call comes from its display line; the line's words do
// not become its name.
TEST_F(CaFbTest, NumberFromTheDisplay) {
  struct Row {
    const char* line;
    const char16_t* number;
  } rows[] = {
      {"a= John Smith  5016", u"5016"},
      {"a=4712 calling", u"4712"},
      {"a=(030) 123-45", u"(030) 123-45"},
      {"a=Al 12", u""},
  };
  for (const Row& r : rows) {
    CaFb_ClearRecord(0);
    const auto l = Line(r.line);
    CaFb_SetCallTexts(0, l.data(), true);
    EXPECT_EQ(pCaFb[0].log.nameLength, 0) << r.line;
    EXPECT_EQ(Units(pCaFb[0].log.number, pCaFb[0].log.numberLength), r.number) << r.line;
  }
}

TEST_F(CaFbTest, NumbersGrowOnlyByPrefix) {
  CaFb_SetCallTexts(0, Line("a=John 501").data(), true);
  EXPECT_EQ(Units(pCaFb[0].log.number, pCaFb[0].log.numberLength), u"501");
  CaFb_SetCallTexts(0, Line("a=John Smith 5016").data(), true);
  EXPECT_EQ(Units(pCaFb[0].log.number, pCaFb[0].log.numberLength), u"5016");
  CaFb_SetCallTexts(0, Line("a=Bob 9").data(), true);
  EXPECT_EQ(Units(pCaFb[0].log.number, pCaFb[0].log.numberLength), u"5016");
  // One more unit in front of the stored number replaces it.
  CaFb_SetCallTexts(0, Line("a=John Smith 95016").data(), true);
  EXPECT_EQ(Units(pCaFb[0].log.number, pCaFb[0].log.numberLength), u"95016");
  // Set explicitly, display lines no longer change them.
  const uint16_t name[] = {'X', 'Y', 'Z'};
  CaFb_SetNameNumber(0, name, 3, name, 0, true);
  CaFb_SetCallTexts(0, Line("a=XYZ Other 123").data(), true);
  EXPECT_EQ(Units(pCaFb[0].log.name, pCaFb[0].log.nameLength), u"XYZ");
  EXPECT_EQ(pCaFb[0].log.numberLength, 0);
}

TEST_F(CaFbTest, Utf8Decoder) {
  struct Row {
    const char* in;
    int rc, written;
  } rows[] = {
      {"abc", 0, 3}, {"\xc3\xa9\xe2\x82\xac", 0, 2}, {"a\xc3", 1, 1}, {"a\xc3\x41", 3, 1}, {"\xf0\x9f\x98\x80", 3, 0},
      {"abcdefghijklmnop", 2, 13},
  };
  for (const Row& r : rows) {
    uint16_t out[13];
    int used = 0, written = 0;
    EXPECT_EQ(CaFb_Utf8ToUtf16(reinterpret_cast<const uint8_t*>(r.in), static_cast<int>(std::strlen(r.in)), out, 13,
                               &used, &written),
              r.rc)
        << r.in;
    EXPECT_EQ(written, r.written) << r.in;
  }
}

TEST_F(CaFbTest, DigitsBounded) {
  for (int i = 0; i < 40; ++i) StoreDigit(0, '1');
  EXPECT_EQ(CaFb_GetDigitCount(0), kCaFbTextUnits);
}

}  // namespace
