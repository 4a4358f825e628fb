// The MMI's call module on the MMI process with the built-in scripts and
// the call-control front end: what an alert means, the ringer, the call
// screen's keys into key events and hook changes, the voice path to HAU,
// the call log, the registration hook and the status print; a page's call
// request confirmed by the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/wap/module/wap_module.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/mmiapps/call_module.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/layouts/call_layouts.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/mmi_dispatch_fixture.h"
#include "tests/handset_app/MMI/look/panel.h"

// The program's platform commands: none in this test program.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace looktest {
namespace {

using Names = std::vector<std::string>;

// What the front end sent on the call-manager queues.
struct QueueMessage {
  int qid;
  std::vector<uint8_t> bytes;
};
std::mutex g_queue_mu;
std::vector<QueueMessage> g_queued;

int RecordSend(int qid, const void* buf, int len) {
  std::lock_guard<std::mutex> g(g_queue_mu);
  const auto* p = static_cast<const uint8_t*>(buf);
  g_queued.push_back({qid, std::vector<uint8_t>(p, p + len)});
  return len;
}

// The melodies the MMI asked the melody process for.
std::vector<int> g_melodies;

std::vector<QueueMessage> Queued() {
  std::lock_guard<std::mutex> g(g_queue_mu);
  return g_queued;
}

// The key events the front end got: (sub type, key code).
std::vector<std::pair<uint32_t, int32_t>> KeyEvents() {
  std::vector<std::pair<uint32_t, int32_t>> out;
  for (const QueueMessage& m : Queued()) {
    if (m.qid != kCallMgrQueuePhone || m.bytes.size() < sizeof(CallMgrWordMsg)) continue;
    CallMgrWordMsg w;
    std::memcpy(&w, m.bytes.data(), sizeof w);
    if (w.hdr.type == kCallMgrMtKeyEvent) out.emplace_back(w.hdr.subType, w.word);
  }
  return out;
}

// The hook changes tAudio got: their sub types.
std::vector<uint32_t> HookReports() {
  std::vector<uint32_t> out;
  for (const QueueMessage& m : Queued()) {
    if (m.qid != kCallMgrQueueAal || m.bytes.size() < sizeof(mMSG_MsgHdr)) continue;
    mMSG_MsgHdr h;
    std::memcpy(&h, m.bytes.data(), sizeof h);
    if (h.type == mtSWHOOK) out.push_back(h.subType);
  }
  return out;
}

class CallModuleTest : public MmiDispatchTest {
 protected:
  void SetUp() override {
    MmiDispatchTest::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> g(g_queue_mu);
      g_queued.clear();
    }
    g_melodies.clear();
    hs_InstallServices(HsMelodyServices{.hmel_StartMelody = [](int melody, int, int) { g_melodies.push_back(melody); }});
    CallMgrOutlet o{};
    o.send = RecordSend;
    cal_FillOutlet(&o);
    CallMgr_SetOutlet(&o);
    CallMgr_ResetState();
    std::string error;
    ASSERT_NE(lk_LoadScriptImage(ga_lk_BuiltInScripts, ga_lk_BuiltInScripts_size, &error), nullptr) << error;
    mmi_BindApplicationModules();
    lk0_1InitMmi();
    SentMessages(1);  // the LCD start request
    ClearSent();
    lk1_ResetRout();
    lk1_ClearHandlerHistory();
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    Deliver(PID_PROV, APPI_NET_ORVEX_STARTUP_UPDATE_IND, {kNetStateRegistered, 0});
    gv_net_RegState = kNetRegistrationRegistered;
    lk1_ClearHandlerHistory();
    ClearSent();
  }
  void TearDown() override {
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
    lk1_ClearHandlerHistory();
    lk_ResetMmiModuleTable();
    CallMgr_SetOutlet(nullptr);
    CallMgr_ResetState();
    hs_InstallServices(HsMelodyServices{});
    MmiDispatchTest::TearDown();
  }
  static Names History() {
    const char* names[kLkHandlerHistory];
    const unsigned n = lk1_HandlerHistory(names);
    Names out;
    for (unsigned i = 0; i < n; ++i) {
      if (std::string(names[i]) != kLkRoutPrologueScript) out.push_back(names[i]);
    }
    return out;
  }
  static bool Started(const char* name) {
    const Names h = History();
    return std::find(h.begin(), h.end(), name) != h.end();
  }
  void Deliver(uint8_t sender, uint16_t id, std::vector<uint8_t> params) {
    SendToMmi(sender, id, std::move(params));
    ASSERT_TRUE(DispatchNext());
  }
  void Key(uint8_t code, uint8_t character = 0, uint8_t press_kind = 0) {
    Deliver(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, code, press_kind, character});
  }
  void Release(uint8_t code, uint8_t character = 0) {
    Deliver(PID_EDP, APPI_EDP_KEY_RELEASED_IND, {0, 0, 0, 0, code, character});
  }
  // The front end's records, as the router hands them on.
  void Alert() { Deliver(PID_SIPRX, APPI_CALL_USER_ALERT_IND, {0, 0, 0, 0, 1, 0, 0, 0}); }
  void Ringer(uint8_t state) {
    std::vector<uint8_t> p(kCallRingerUpdateSize - 8, 0);
    p[kCallRingerStateAt - 8] = state;
    Deliver(PID_SIPRX, APPI_CALL_RINGER_UPDATE_IND, p);
  }
  static void SetAppearance(int index, int state) {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    gv_CallMgr.callAppearance[index] = true;
    pCaFb[index].state = state;
  }
  void IdleScreen() {
    lk1_StartHandler("mcc_lk_idle_screen");
    lk1_ClearHandlerHistory();
    ASSERT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  }
  // Appearance 0 in a conference, selected, on the call screen.
  void ConferenceOnTheCallScreen() {
    IdleScreen();
    SetAppearance(0, caActive);
    {
      std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
      pCaFb[0].subState = subInConf;
      gv_CallMgr.selectedCA = 0;
    }
    lk1_StartHandler("mcc_call_screen");
  }
  static bool CallScreenShown() {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    return gv_CallMgr.callScreenShown;
  }
};

// ---- What an alert means ------------------------------------------------------------

// The switch shows the extension at registration and its clock later: the
// display lines of an idle handset reach no script and leave the screen
// as it was.
TEST_F(CallModuleTest, DisplayLinesOfAnIdleHandsetLeaveTheScreen) {
  IdleScreen();
  const MccRecord* before = gs_look.s_me.p_mcc;
  Alert();
  Alert();
  EXPECT_FALSE(Started("mcc_call_user_alert_ind"));
  EXPECT_EQ(gs_look.s_me.p_mcc, before);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  EXPECT_FALSE(CallScreenShown());
}

// The ringer on shows the call screen with the incoming call and starts
// the ringtone; a display line then draws the call screen again; the
// ringer off with no call left goes back to idle.
TEST_F(CallModuleTest, RingingShowsTheCallScreenAndItsLinesRefreshIt) {
  IdleScreen();
  SetAppearance(0, caRinging);
  Ringer(1);
  EXPECT_TRUE(Started("mcc_call_default_melody_on"));
  EXPECT_TRUE(CallScreenShown());
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  EXPECT_EQ(g_melodies, std::vector<int>{1});
  lk1_ClearHandlerHistory();
  Alert();
  EXPECT_TRUE(Started("mcc_call_user_alert_ind"));
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  // The caller gave up: the lamp goes idle, the ringer stops (the screen
  // stays), the switch's next line finds no call: back to idle.
  SetAppearance(0, caIdle);
  lk1_ClearHandlerHistory();
  Ringer(0);
  EXPECT_TRUE(Started("mcc_call_stop_melody"));
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  Alert();
  EXPECT_TRUE(Started("mcc_lk_idle_screen"));
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  EXPECT_FALSE(CallScreenShown());
  // Idle again: the next line is kept by the routing stage.
  lk1_ClearHandlerHistory();
  Alert();
  EXPECT_FALSE(Started("mcc_call_user_alert_ind"));
}

// ---- Keys -------------------------------------------------------------------------

TEST(CallModuleKeys, DigitCharactersMapToTheFrontEndsKeyCodes) {
  const struct {
    uint8_t key_char;
    int code;
  } cases[] = {{1, 1}, {5, 5}, {9, 9}, {10, 0}, {11, 10}, {12, 11}, {0, -1}, {13, -1}, {255, -1}};
  for (const auto& c : cases) EXPECT_EQ(cal_FrontEndKeyCode(c.key_char), c.code) << int{c.key_char};
}

// Answering with the send key: off hook (the hook byte, tAudio, HAU's
// voice path opened, the digit keys set to report their releases); a
// digit then goes down at the front end at its press and up at its
// release, a long press or repeat of it sends nothing; the end key goes on
// hook, closes the path and leaves for idle.
TEST_F(CallModuleTest, SendKeyAnswersDigitsGoDownAndUpAtTheSwitchEndKeyHangsUp) {
  using Events = std::vector<std::pair<uint32_t, int32_t>>;
  IdleScreen();
  SetAppearance(0, caRinging);
  Ringer(1);
  ASSERT_TRUE(CallScreenShown());
  // A digit while on hook is not sent, nor is its release.
  Key(kCalKeyDigit, 5);
  Release(kCalKeyDigit, 5);
  EXPECT_TRUE(KeyEvents().empty());
  ClearSent();
  Key(kCalKeySend);
  EXPECT_EQ(CallMgr_HookState(), 1);
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  const std::vector<uint8_t> digits_report_releases = {1, 3, 3, 11, 12};
  EXPECT_TRUE(SentWhere([&](const Sent& m) {
    return m.receiver == PID_EDP && m.id == APPI_EDP_CHANGE_KBD_CONFIG_REQ && m.bytes.size() >= 13 &&
           std::vector<uint8_t>(m.bytes.begin() + 8, m.bytes.begin() + 13) == digits_report_releases;
  }));
  for (uint8_t c : {uint8_t{4}, uint8_t{10}, uint8_t{12}}) {
    Key(kCalKeyDigit, c);
    Key(kCalKeyDigit, c, 1);  // held on: the long press, a repeat
    Key(kCalKeyDigit, c, 2);
    Release(kCalKeyDigit, c);
  }
  EXPECT_EQ(KeyEvents(), (Events{{31, 4}, {32, 4}, {31, 0}, {32, 0}, {31, 11}, {32, 11}}));
  // Other keys' releases and a key value outside the digits send nothing.
  Release(kCalKeyLeftSoft);
  Release(kCalKeyDigit, 13);
  EXPECT_EQ(KeyEvents().size(), 6u);
  // A digit held when the end key goes on hook is let go first.
  Key(kCalKeyDigit, 7);
  lk1_ClearHandlerHistory();
  Key(kCalKeyEnd);
  Release(kCalKeyDigit, 7);
  EXPECT_EQ(KeyEvents(), (Events{{31, 4}, {32, 4}, {31, 0}, {32, 0}, {31, 11}, {32, 11}, {31, 7}, {32, 7}}));
  EXPECT_EQ(CallMgr_HookState(), 0);
  EXPECT_FALSE(CallScreenShown());
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  EXPECT_TRUE(Started("mcc_lk_idle_screen"));
  const std::vector<uint32_t> hooks = {stSPEAKERON, stSPEAKEROFF};
  EXPECT_EQ(HookReports(), hooks);
}

// The call meter: a talking call starts MMI_AOC_TIMEOUT; each expiry sends
// the front end its tick and starts the timer again, and the front end
// draws the call timer one second on. Once no call is left the expiry
// sends the last tick and the timer stays stopped.
TEST_F(CallModuleTest, ATalkingCallTicksTheCallTimerOnceASecond) {
  static std::vector<std::string> shown;
  shown.clear();
  CallMgrOutlet o = CallMgr_Outlet();
  o.showTimer = [](int, const char* text) { shown.emplace_back(text); };
  CallMgr_SetOutlet(&o);
  auto ticks_sent = [] {
    size_t n = 0;
    for (const QueueMessage& m : Queued()) {
      mMSG_MsgHdr h;
      if (m.qid != kCallMgrQueuePhone || m.bytes.size() != sizeof h) continue;
      std::memcpy(&h, m.bytes.data(), sizeof h);
      if (h.type == kCallMgrMtLamp && h.subType == kCallMgrStTick) ++n;
    }
    return n;
  };
  auto expire = [this] {
    Ticks(RtkTimerExtractValue(MMI_AOC_TIMEOUT));
    ASSERT_TRUE(DispatchNext());
  };
  IdleScreen();
  Alert();
  EXPECT_EQ(RtkTimerExtractValue(MMI_AOC_TIMEOUT), 0u) << "no call, no meter";
  SetAppearance(0, caRinging);
  Ringer(1);
  SetAppearance(0, caActive);
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    gv_CallMgr.callTimerState[0] = -1;
  }
  Alert();
  ASSERT_EQ(RtkTimerExtractValue(MMI_AOC_TIMEOUT), kLkCallTickTicks);
  // A second alert leaves the running meter as it is.
  Ticks(10);
  Alert();
  EXPECT_EQ(RtkTimerExtractValue(MMI_AOC_TIMEOUT), kLkCallTickTicks - 10);
  for (size_t second = 1; second <= 2; ++second) {
    expire();
    EXPECT_EQ(ticks_sent(), second);
    EXPECT_EQ(RtkTimerExtractValue(MMI_AOC_TIMEOUT), kLkCallTickTicks);
  }
  for (const QueueMessage& m : Queued()) {
    if (m.qid == kCallMgrQueuePhone) CallMgr_PhoneDispatch(m.bytes.data(), static_cast<int>(m.bytes.size()));
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1].find("0:02"), std::string::npos) << shown[1];
  SetAppearance(0, caIdle);
  expire();
  EXPECT_EQ(ticks_sent(), 3u);
  EXPECT_EQ(RtkTimerExtractValue(MMI_AOC_TIMEOUT), 0u);
}

// A call on a handset that is not registered runs no meter.
TEST_F(CallModuleTest, NoCallMeterWhileTheHandsetIsNotRegistered) {
  IdleScreen();
  gv_net_NetworkState = 0;
  SetAppearance(0, caRinging);
  Ringer(1);
  SetAppearance(0, caActive);
  Alert();
  EXPECT_EQ(RtkTimerExtractValue(MMI_AOC_TIMEOUT), 0u);
}

// The dial editor's number: off hook and the call screen; the digits go
// to the dial task (the queue is not made in this program: nothing more).
TEST_F(CallModuleTest, DiallingTheEditBufferGoesOffHookOntoTheCallScreen) {
  IdleScreen();
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("5016");
  lk1_StartHandler("mcc_call_mo_setup");
  EXPECT_EQ(CallMgr_HookState(), 1);
  EXPECT_TRUE(CallScreenShown());
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  // Off hook, the switch's lines now reach the call screen.
  lk1_ClearHandlerHistory();
  Alert();
  EXPECT_TRUE(Started("mcc_call_user_alert_ind"));
}

// ---- A page's call -----------------------------------------------------------------

// The browser's session on screen (the MMI in its WAP state), then a
// page's call request as WCTR sends it: the number at byte 8.
class WmlCallTest : public CallModuleTest {
 protected:
  void SetUp() override {
    CallModuleTest::SetUp();
    if (HasFatalFailure()) return;
    wap_BindModule();
    IdleScreen();
    wcr_SetState(0x0202, 0);
    lk1_StartHandler("mcc_wap_browse");
    ASSERT_EQ(gs_look.v_state, MMI_STATE_WAP);
    ASSERT_EQ(gs_look.s_me.state, MCC_WAP_S);
    lk1_ClearHandlerHistory();
    ClearSent();
  }
  void PageCalls(const std::string& number) {
    std::vector<uint8_t> params(number.begin(), number.end());
    params.resize(params.size() + 4, 0);
    Deliver(PID_WCTR, MAPI_WCTR_WML_CALL_ASER_IND, params);
  }
  bool SentToWctr(uint16_t id) {
    return SentWhere([id](const Sent& m) { return m.receiver == PID_WCTR && m.id == id; });
  }
  // The request, the session held, the number shown for the user.
  void Confirmation(const std::string& number, const std::string& shown) {
    PageCalls(number);
    EXPECT_TRUE(Started("mcc_wap_wml_call"));
    EXPECT_STREQ(wap_CallNumber(), number.c_str());
    ASSERT_TRUE(SentToWctr(MAPI_WCTR_SUSPEND_HSER_REQ));
    Deliver(PID_WCTR, MAPI_WCTR_SUSPEND_HSER_CNF, {});
    ASSERT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
    EXPECT_STREQ(lk3_3ReadEditBuffer(), shown.c_str());
    EXPECT_EQ(CallMgr_HookState(), 0);
  }
};

// Yes ends the session and dials the shown number through the dialler's
// road: off hook, onto the call screen, the MMI out of its WAP state.
TEST_F(WmlCallTest, YesEndsTheSessionAndDialsTheNumber) {
  Confirmation("5016", "5016");
  Key(kCalKeyLeftSoft);
  ASSERT_TRUE(SentToWctr(MAPI_WCTR_DEACTIVATE_HSER_REQ));
  EXPECT_EQ(CallMgr_HookState(), 0);
  Deliver(PID_WCTR, MAPI_WCTR_DEACTIVATE_HSER_CNF, {});
  EXPECT_EQ(CallMgr_HookState(), 1);
  EXPECT_TRUE(CallScreenShown());
  EXPECT_EQ(gs_look.v_state, MMI_STATE_OPERATIONAL);
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
}

// No, or the end key, dials nothing: the session is taken up again and
// the browser has the screen and the MMI's WAP state back.
TEST_F(WmlCallTest, NoOrTheEndKeyGivesTheBrowserItsScreenBack) {
  for (uint8_t key : {uint8_t{9}, kCalKeyEnd}) {
    SCOPED_TRACE(key);
    ClearSent();
    lk1_ClearHandlerHistory();
    Confirmation("*72#5016", "*72#5016");
    Key(key);
    EXPECT_TRUE(SentToWctr(MAPI_WCTR_REACTIVATE_ASER_REQ));
    EXPECT_EQ(gs_look.v_state, MMI_STATE_WAP);
    EXPECT_EQ(gs_look.s_me.state, MCC_WAP_S);
    EXPECT_EQ(CallMgr_HookState(), 0);
    EXPECT_FALSE(CallScreenShown());
    // The recorder takes the messages in the order sent: all are in.
    for (const Sent& m : SentMessages(0)) EXPECT_NE(m.id, MAPI_WCTR_DEACTIVATE_HSER_REQ);
  }
}

// The minute's clock tick while the question is asked leaves it asked.
TEST_F(WmlCallTest, TheClockTickKeepsTheQuestion) {
  Confirmation("5016", "5016");
  Deliver(PID_CLK, MOBI_CLK_EVENT_IND, {0, 0, 0, 0});
  EXPECT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "5016");
  Key(kCalKeyLeftSoft);
  EXPECT_TRUE(SentToWctr(MAPI_WCTR_DEACTIVATE_HSER_REQ));
}

// Other keys leave the question on screen.
TEST_F(WmlCallTest, OtherKeysKeepTheQuestion) {
  Confirmation("5016", "5016");
  Key(kCalKeyDigit, 5);
  Key(kCalKeySend);
  EXPECT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
  EXPECT_EQ(CallMgr_HookState(), 0);
}

// ---- Call log -------------------------------------------------------------------------

CaFbCallLog LogEntry(const std::u16string& name, const std::u16string& number, int16_t type) {
  CaFbCallLog e{};
  std::copy(name.begin(), name.end(), e.name);
  std::copy(number.begin(), number.end(), e.number);
  e.nameLength = static_cast<int16_t>(name.size());
  e.numberLength = static_cast<int16_t>(number.size());
  e.callType = type;
  e.dateTime = 0x12345678;
  return e;
}

// The call log's block saves go to the RAM image alone: no flash writer
// runs in these tests. No directory server runs either: the kernel's
// report of each call-list save that finds no process is kept from the
// restart count.
struct ImageOnlySaves {
  ImageOnlySaves() : sink(din3_SetSink([](uint8_t, uint32_t) {})) {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
  }
  ~ImageOnlySaves() {
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
    din3_SetSink(sink);
  }
  Din3Sink sink;
};

TEST(CallModuleLog, EntriesInUtf8NewestFirstBoundedAndMissedCallsCounted) {
  ImageOnlySaves saves;
  cal_ClearCallLog();
  CaFbCallLog accented = LogEntry(u"J\u00FCrgen \u20AC", u"5016", 2);
  cal_AddCallLog(&accented);
  CalCallLogEntry got{};
  ASSERT_TRUE(cal_CallLogEntry(0, &got));
  EXPECT_STREQ(got.name, "J\xC3\xBCrgen \xE2\x82\xAC");
  EXPECT_STREQ(got.number, "5016");
  EXPECT_EQ(got.call_type, 2);
  EXPECT_EQ(got.date_time, 0x12345678u);
  // Lengths beyond the texts' room are bounded; a length below 0 is empty.
  CaFbCallLog odd = LogEntry(std::u16string(kCaFbTextUnits, u'\u20AC'), u"1", 1);
  odd.nameLength = 999;
  odd.numberLength = -4;
  cal_AddCallLog(&odd);
  ASSERT_TRUE(cal_CallLogEntry(0, &got));
  EXPECT_EQ(std::strlen(got.name), 3u * kCaFbTextUnits);
  EXPECT_STREQ(got.number, "");
  for (int i = 0; i < 25; ++i) {
    CaFbCallLog e = LogEntry(u"n", std::u16string(1, static_cast<char16_t>(u'a' + i)), 0);
    cal_AddCallLog(&e);
  }
  EXPECT_EQ(cal_CallLogCount(), kCalCallLogEntries);
  ASSERT_TRUE(cal_CallLogEntry(0, &got));
  EXPECT_STREQ(got.number, "y");
  ASSERT_TRUE(cal_CallLogEntry(kCalCallLogEntries - 1, &got));
  EXPECT_STREQ(got.number, "f");
  EXPECT_FALSE(cal_CallLogEntry(kCalCallLogEntries, &got));
  gv_call_MissedCount = 0;
  cal_MissedCall();
  cal_MissedCall();
  EXPECT_EQ(gv_call_MissedCount, 2);
  gv_call_MissedCount = UINT16_MAX;
  cal_MissedCall();
  EXPECT_EQ(gv_call_MissedCount, UINT16_MAX);
  cal_ClearCallLog();
  EXPECT_EQ(cal_CallLogCount(), 0u);
}

TEST(CallModuleLog, TheConsoleListsEachEntryWithItsKindNumberAndDate) {
  ImageOnlySaves saves;
  cal_ClearCallLog();
  const std::pair<int16_t, const char*> kinds[] = {{0, "missed"}, {1, "answered"}, {2, "dialled"}, {7, "unknown"}};
  for (const auto& [type, name] : kinds) {
    CaFbCallLog e = LogEntry(u"Anna", u"4712", type);
    e.dateTime = 2027u << 20 | 1u << 16 | 4u << 11 | 9u << 6 | 30u;
    cal_AddCallLog(&e);
    testing::internal::CaptureStdout();
    cal_ShowCallLog();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("0: ") + name + " number=4712 name=Anna date=2027-01-04 09:30\n"),
              std::string::npos)
        << out;
  }
  testing::internal::CaptureStdout();
  cal_ShowCallLog();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("3: missed number=4712"), std::string::npos);
  cal_ClearCallLog();
}

// The front end logs through the call module once it is bound.
TEST_F(CallModuleTest, TheFrontEndsCallLogAndMissedCallsReachTheModule) {
  ImageOnlySaves saves;
  cal_ClearCallLog();
  CaFbCallLog e = LogEntry(u"Anna", u"4711", 1);
  CallMgr_Outlet().callLog(&e);
  CallMgr_Outlet().missedCall();
  EXPECT_EQ(cal_CallLogCount(), 1u);
  EXPECT_EQ(gv_call_MissedCount, 1);
  cal_ClearCallLog();
}

// The switch's destructive reset clears the module's shared call state.
TEST_F(CallModuleTest, TheSwitchsDestructiveResetClearsTheSharedCallState) {
  gv_cal_Shared.flags = 0x15;
  gv_cal_Shared.area[0] = 1;
  gv_cal_Shared.area[kCalSharedAreaBytes - 1] = 2;
  const uint8_t frame[] = {5, kDvrxTerminal, kDvrxHeader, kDvrxPort, 0x80};
  ASSERT_TRUE(CallMgr_StoreFrame(frame, sizeof frame));
  EXPECT_EQ(CallMgr_ParseFrame(), 1);
  EXPECT_EQ(gv_cal_Shared.flags, 0u);
  EXPECT_EQ(gv_cal_Shared.area[0], 0);
  EXPECT_EQ(gv_cal_Shared.area[kCalSharedAreaBytes - 1], 0);
}

// ---- Conference details -------------------------------------------------------------

// In a conference the right softkey collects the switch's list of its
// parties; once it has come, the parties are shown one at a time, Up and
// Down step through them, Delete drops the one shown (with one left the
// conference is a call again) and the send key acts on it; Back gives the
// collection up. The switch's lines meanwhile leave the details on the
// screen.
TEST_F(CallModuleTest, TheConferenceDetailsShowThePartiesAndDropOne) {
  look_testing::OpenClearedPanel();
  ConferenceOnTheCallScreen();
  ASSERT_TRUE(CallScreenShown());
  // Not in a conference the right softkey does nothing.
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    pCaFb[0].subState = subNorm;
  }
  Key(9);
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  EXPECT_FALSE(cal_ConfShown());
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    pCaFb[0].subState = subInConf;
  }
  Key(9);
  EXPECT_EQ(gs_look.s_me.state, MCC_BSRP_S);
  EXPECT_TRUE(cal_ConfShown());
  EXPECT_FALSE(CallScreenShown());  // no balloon or redraw over the details
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    EXPECT_TRUE(gv_CallMgr.confCapture);
  }
  // A line of the switch meanwhile keeps the details.
  Alert();
  EXPECT_EQ(gs_look.s_me.state, MCC_BSRP_S);
  // The capture ends with three lines.
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    const char16_t* lines[] = {u"4711 Anna", u"4712 Bert", u"4713 Carl"};
    for (int i = 0; i < 3; ++i) {
      std::fill(std::begin(gv_CallMgr.confLines[i]), std::end(gv_CallMgr.confLines[i]), 0);
      for (int k = 0; lines[i][k] != 0; ++k) gv_CallMgr.confLines[i][k] = lines[i][k];
    }
    gv_CallMgr.confCount = 3;
    gv_CallMgr.confCapture = false;
  }
  Deliver(PID_SIPRX, APPI_CALL_CONF_DETAILS_CNF, {});
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  // The switch's lines that come now leave the details too.
  lk1_ClearHandlerHistory();
  Alert();
  EXPECT_TRUE(Started("mcc_call_user_alert_ind"));
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  EXPECT_TRUE(cal_ConfShown());
  Key(5);  // down
  Key(5);
  Key(4);  // up: the second party
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    EXPECT_EQ(gv_CallMgr.confSelected, 1);
  }
  // The second party under the title, its place below it.
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  look_testing::ExpectGoldenPicture("call_conference_details", look_testing::Screenshot(root_), root_);
  Key(kCalKeyLeftSoft);  // Delete
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    EXPECT_TRUE(gv_CallMgr.dropSeek);
    EXPECT_EQ(gv_CallMgr.confCount, 2);
    EXPECT_EQ(pCaFb[0].subState, subInConf);
  }
  EXPECT_TRUE(CallScreenShown());
  EXPECT_FALSE(cal_ConfShown());
  // Once more, with one party left the conference is a call again.
  Key(9);
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    gv_CallMgr.confCount = 2;
    gv_CallMgr.confCapture = false;
  }
  Deliver(PID_SIPRX, APPI_CALL_CONF_DETAILS_CNF, {});
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  Key(kCalKeyLeftSoft);
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    EXPECT_EQ(gv_CallMgr.confCount, 1);
    EXPECT_EQ(pCaFb[0].subState, subNorm);
  }
  lcd_CloseDevice();
}

TEST_F(CallModuleTest, BackGivesTheConferenceCollectionUp) {
  ConferenceOnTheCallScreen();
  Key(9);
  ASSERT_EQ(gs_look.s_me.state, MCC_BSRP_S);
  Key(9);  // Back
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
  EXPECT_TRUE(CallScreenShown());
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  EXPECT_FALSE(gv_CallMgr.confCapture);
}

// ---- Registration ------------------------------------------------------------------------

TEST_F(CallModuleTest, RegistrationWithoutAnExtensionIsUnnamedAndSipStartFollowsTheState) {
  cal_OnRegistration("");
  EXPECT_EQ(CallMgr_IsUnnamedRegi(), 1);
  cal_OnRegistration("4711");
  EXPECT_EQ(CallMgr_IsUnnamedRegi(), 0);
  // A registration with an extension keeps what the switch already sent.
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    gv_CallMgr.switchDisplay[0] = u'x';
  }
  cal_OnRegistration("4711");
  {
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    EXPECT_EQ(gv_CallMgr.switchDisplay[0], u'x');
  }
  for (uint32_t state : {0u, 1u, 3u}) {
    cal_FollowRegistration(state);
    EXPECT_EQ(sip_start_flag.load(), 0) << state;
  }
  cal_FollowRegistration(kNetRegistrationRegistered);
  EXPECT_EQ(sip_start_flag.load(), 1);
  // The network module's registration indication runs the hook.
  std::vector<uint8_t> none(16, 0);
  none[kNetNoRegistrationStateAt - 8] = 1;
  Deliver(PID_SPN, APPI_NET_NO_REGISTRATION_IND, none);
  EXPECT_EQ(sip_start_flag.load(), 0);
}

TEST_F(CallModuleTest, StatusPrintNamesTheCallAndNetworkState) {
  SetAppearance(0, caActive);
  testing::internal::CaptureStdout();
  cal_ShowMmiStatus();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Active call  : 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Registration : 2"), std::string::npos) << out;
}

// ---- Call lists -------------------------------------------------------------------------

// What went to the directory server: the id and the whole block.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> g_to_spd;
void OnSendToSpd(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (RtkPidOf(receiver) != PID_SPD) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_to_spd.emplace_back(m->op, std::vector<uint8_t>(b, b + m->length));
}

// The front end's packed date-time.
constexpr uint32_t Packed(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  return year << 20 | month << 16 | day << 11 | hour << 6 | minute;
}

// One entry of a call list as the directory server keeps it; a name only
// where its number links to a card entry.
struct Call {
  const char* number;
  const char* name;
  uint32_t time;
};

// A directory server's call lists, newest first, answering the reads the
// MMI sent: the entry of the asked rank, rank 0 the oldest and one past
// the oldest the newest; an empty list answers "M".
class CallListTest : public CallModuleTest {
 protected:
  void SetUp() override {
    CallModuleTest::SetUp();
    if (HasFatalFailure()) return;
    g_to_spd.clear();
    RtkSetIpcHooks(&OnSendToSpd, nullptr);
    DirectoryReady();
  }
  void TearDown() override {
    RtkSetIpcHooks(nullptr, nullptr);
    spd0_1Initialization();
    CallModuleTest::TearDown();
  }
  // The directory server past its start-up: its answer to the call lists'
  // order table (refused: an empty table) taken by its own row; the MMI
  // takes the list status indications it sends.
  void DirectoryReady() {
    RtkMessage m{};
    m.length = sizeof m;
    m.op = MOBI_FMM_READ_BLOCKNAME_ERR;
    RtkReceived r{};
    r.message = &m;
    for (const RtkTransition* t = a_spd_EepromTableOrderInit; t->id != kRtkIdDefault; ++t) {
      if (t->id == m.op) t->handler(&r);
    }
    ASSERT_TRUE(spd_DirectoryReady());
    while (!Quiet()) DispatchNext();
  }
  // The last read asked of the directory server.
  static DirReadQuery LastRead() {
    DirReadReq q{};
    EXPECT_FALSE(g_to_spd.empty());
    if (g_to_spd.empty()) return q.query;
    EXPECT_EQ(g_to_spd.back().first, APPI_DIR_READ_REQ);
    std::memcpy(&q, g_to_spd.back().second.data(), std::min(sizeof q, g_to_spd.back().second.size()));
    return q.query;
  }
  void Answer(const std::vector<Call>& list) {
    const DirReadQuery q = LastRead();
    const size_t count = list.size();
    size_t rank = q.record == 0 ? count : (q.record == count + 1 ? 1 : q.record);
    if (count == 0 || rank > count) {
      DirReadErr e{};
      e.error_class = kDirClassRefused;
      e.cause = 'M';
      e.request = q;
      const auto* b = reinterpret_cast<const uint8_t*>(&e);
      Deliver(PID_SPD, APPI_DIR_READ_ERR, std::vector<uint8_t>(b + 8, b + sizeof e));
      return;
    }
    const Call& call = list[rank - 1];
    DirReadCnf c{};
    std::memset(reinterpret_cast<uint8_t*>(&c) + sizeof(DirHead), 0xFF, sizeof c - sizeof(DirHead));
    c.request = q;
    c.entry_list = q.list_mask;
    c.entry_record = static_cast<uint8_t>(rank);
    c.result = call.name != nullptr ? 0 : 1;
    for (int i = 0; i < 4; ++i) c.entry.call_data[i] = static_cast<uint8_t>(call.time >> (24 - 8 * i));
    std::memset(c.entry.number, 0, sizeof c.entry.number);
    std::strcpy(c.entry.number, call.number);
    c.entry.name_coding = kDirNamePcc;
    std::memset(c.entry.name, 0, sizeof c.entry.name);
    if (call.name != nullptr) std::strcpy(reinterpret_cast<char*>(c.entry.name), call.name);
    const auto* b = reinterpret_cast<const uint8_t*>(&c);
    Deliver(PID_SPD, APPI_DIR_READ_CNF, std::vector<uint8_t>(b + 8, b + sizeof c));
  }
  // The Calls menu's item `item` (0 dialled, 1 received, 2 missed) chosen.
  void OpenList(int item) {
    IdleScreen();
    ASSERT_TRUE(lk1_StartHandler("mcc_dir_calls"));
    ASSERT_EQ(gs_look.s_me.state, MCC_NAVIG_S);
    for (int i = 0; i < item; ++i) Key(5);
    Key(kLkKeyLeftSoft);
  }
  static std::string ShownTime() {
    char text[24];
    dir_FormatCallTime(gv_dir_CallEntry.date_time, text, sizeof text);
    return text;
  }
};

const std::vector<Call> kDialled = {{"4712", "Anna", Packed(2026, 12, 30, 9, 5)},
                                    {"+3902555", nullptr, Packed(2026, 12, 29, 18, 40)},
                                    {"4713", "Bert", Packed(2026, 1, 2, 0, 0)}};

// Each list of the Calls menu reads its own call list of the directory
// server, the newest entry first; Down goes to the older entries and past
// the oldest to the newest again, Up from the newest to the oldest. Each
// entry's number, name and time are the screen's.
TEST_F(CallListTest, EachListShowsItsEntriesNewestFirstAndWraps) {
  const struct {
    int item;
    uint16_t mask;
  } lists[] = {{0, 0x0100}, {1, 0x0200}, {2, 0x0800}};
  for (const auto& l : lists) {
    SCOPED_TRACE(l.item);
    g_to_spd.clear();
    OpenList(l.item);
    DirReadQuery q = LastRead();
    EXPECT_EQ(q.list_mask, l.mask);
    EXPECT_EQ(q.record, 1);
    EXPECT_EQ(q.mode, kDirModeRecord);
    EXPECT_EQ(q.key[0], 0);
    Answer(kDialled);
    ASSERT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    EXPECT_STREQ(gv_dir_CallEntry.number, "4712");
    EXPECT_STREQ(gv_dir_CallEntry.name, "Anna");
    EXPECT_EQ(ShownTime(), "30.12.2026 09:05");
    const struct {
      uint8_t key;
      uint16_t asked;
      const char* number;
    } steps[] = {{5, 2, "+3902555"}, {5, 3, "4713"}, {5, 4, "4712"}, {4, 0, "4713"}, {4, 2, "+3902555"}};
    for (const auto& s : steps) {
      Key(s.key);
      q = LastRead();
      EXPECT_EQ(q.list_mask, l.mask);
      EXPECT_EQ(q.record, s.asked);
      Answer(kDialled);
      EXPECT_STREQ(gv_dir_CallEntry.number, s.number);
      EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    }
    EXPECT_STREQ(gv_dir_CallEntry.name, "");  // no card entry links to it
    EXPECT_EQ(ShownTime(), "29.12.2026 18:40");
    Key(kLkKeyClear);
    EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  }
}

// An empty call list reports "No entries" and shows none.
TEST_F(CallListTest, AnEmptyListReportsNoEntries) {
  OpenList(2);
  Answer({});
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  EXPECT_EQ(gv_dir_CallEntry.found, 0);
}

// The send key, or the Call softkey, calls the shown entry's number back
// through the dial task; other keys keep the list.
TEST_F(CallListTest, SendKeyCallsTheShownNumberBack) {
  for (const uint8_t key : {kCalKeySend, kCalKeyLeftSoft}) {
    SCOPED_TRACE(int{key});
    OpenList(0);
    Answer(kDialled);
    Key(5);
    Answer(kDialled);
    Key(3, '7');  // a digit does nothing here
    EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_S);
    EXPECT_FALSE(CallScreenShown());
    Key(key);
    EXPECT_TRUE(CallScreenShown());  // off hook, the number to the dial task
    const char* dialled = lk3_3ReadEditBuffer();
    ASSERT_NE(dialled, nullptr);
    EXPECT_STREQ(dialled, "+3902555");
    Key(kCalKeyEnd);
  }
}

// An entry that no card entry names takes the name the call log kept of
// the same call.
TEST_F(CallListTest, AnUnlinkedEntryTakesTheCallLogsName) {
  ImageOnlySaves saves;
  cal_ClearCallLog();
  CaFbCallLog logged = LogEntry(u"Carla", u"+3902555", kCallDialled);
  logged.dateTime = Packed(2026, 12, 29, 18, 40);
  cal_AddCallLog(&logged);
  OpenList(0);
  Answer(kDialled);
  Key(5);
  Answer(kDialled);
  EXPECT_STREQ(gv_dir_CallEntry.name, "Carla");
  cal_ClearCallLog();
}

// A logged call is saved in its call list: dialled calls in list A,
// answered ones in B, missed ones in C, the time as the entry's client
// data; a call without a number is not.
TEST_F(CallListTest, EachLoggedCallIsSavedInItsCallList) {
  ImageOnlySaves saves;
  const struct {
    int16_t type;
    const char16_t* number;
    uint16_t mask;  // 0: nothing saved
  } cases[] = {{kCallDialled, u"4712", 0x0100}, {kCallAnswered, u"+3902555", 0x0200}, {kCallMissed, u"4713", 0x0800},
               {kCallMissed, u"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    g_to_spd.clear();
    CaFbCallLog e = LogEntry(u"n", c.number, c.type);
    cal_AddCallLog(&e);
    if (c.mask == 0) {
      EXPECT_TRUE(g_to_spd.empty());
      continue;
    }
    ASSERT_EQ(g_to_spd.size(), 1u);
    EXPECT_EQ(g_to_spd[0].first, APPI_DIR_SAVE_REQ);
    ASSERT_GE(g_to_spd[0].second.size(), sizeof(DirSaveReq));
    DirSaveReq q{};
    std::memcpy(&q, g_to_spd[0].second.data(), sizeof q);
    EXPECT_EQ(q.list_mask, c.mask);
    EXPECT_EQ(q.record, 0);
    const uint8_t time[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(std::memcmp(q.entry.call_data, time, 4), 0);
    std::string number;
    for (const char16_t* p = c.number; *p != 0; ++p) number += static_cast<char>(*p);
    EXPECT_EQ(std::string(q.entry.number), number);
  }
  cal_ClearCallLog();
}

// Before the directory server serves requests the Calls menu reports "Not
// available" at once, and a logged call is not sent to be saved.
TEST_F(CallListTest, BeforeTheDirectoryServesTheCallListsAreNotAvailable) {
  spd0_1Initialization();
  ASSERT_FALSE(spd_DirectoryReady());
  IdleScreen();
  ASSERT_TRUE(lk1_StartHandler("mcc_dir_calls"));
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  ASSERT_NE(gs_look.s_me.p_mcc, nullptr);
  EXPECT_EQ(gs_look.s_me.p_mcc->v_ctrl_code, MCC_REPORT);
  EXPECT_STREQ(lk_get_text(gs_look.s_me.p_mcc->v_attrib4), "Not available");
  ImageOnlySaves saves;
  CaFbCallLog e = LogEntry(u"n", u"4712", kCallDialled);
  cal_AddCallLog(&e);
  EXPECT_TRUE(g_to_spd.empty());
  cal_ClearCallLog();
}

// The Calls menu and a list's entry as the user sees them.
TEST_F(CallListTest, TheMenuAndAnEntryLookAsTheyShould) {
  look_testing::OpenClearedPanel();
  IdleScreen();
  ASSERT_TRUE(lk1_StartHandler("mcc_dir_call_lists"));
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  look_testing::ExpectGoldenPicture("call_lists_menu", look_testing::Screenshot(root_), root_);
  Key(kLkKeyLeftSoft);
  Answer(kDialled);
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  look_testing::ExpectGoldenPicture("call_list_dialled", look_testing::Screenshot(root_), root_);
}

// The call module's mute flag is what the call-manager library reads for
// the call's voice path.
TEST(CallModuleMute, TheFlagIsWhatTheProgramExports) {
  for (const uint16_t flag : {1, 0, 7, 0}) {
    gv_Mute = flag;
    EXPECT_EQ(cal_MuteState(), flag != 0 ? 1 : 0) << flag;
  }
}

}  // namespace
}  // namespace looktest
