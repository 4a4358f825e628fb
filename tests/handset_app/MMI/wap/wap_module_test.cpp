// The wap module's URL normalisation, media check, dotted-address test
// and its conditions over the MMS transport.
#include <gtest/gtest.h>

#include <string>

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_call_front_end.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/wap/module/wap_module.h"
#include "handset_app/WAP/wctr/wui_screen.h"

namespace {

TEST(WapModule, UrlNormalisation) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"www.example.com/a.mid", "http://www.example.com/a.mid"},
                       Case{"HTTP://Example.com/X", "http://Example.com/X"}, Case{"HttpS://a/b", "https://a/b"},
                       Case{"http://", "http://"}, Case{"", "http://"}, Case{"ftp://x", "http://ftp://x"}}) {
    std::string url = c.in;
    EXPECT_TRUE(wap_ProtocolStrToSmall(&url)) << c.in;
    EXPECT_EQ(url, c.out) << c.in;
  }
  // A text that would not fit its buffer with the scheme is left alone.
  std::string full(kWapUrlBuffer - 1, 'a');
  EXPECT_FALSE(wap_ProtocolStrToSmall(&full));
  EXPECT_EQ(full.size(), kWapUrlBuffer - 1);
  std::string fits(kWapUrlBuffer - 8, 'a');
  EXPECT_TRUE(wap_ProtocolStrToSmall(&fits));
  EXPECT_EQ(fits.size(), kWapUrlBuffer - 1);
}

TEST(WapModule, MediaCheck) {
  for (const char* yes : {"http://a/b.mid", "http://a/b.gif", "http://a/b.jpeg", "http://a/b.midi", "http://a/x.amr"})
    EXPECT_TRUE(wap_IsDirectObject(yes)) << yes;
  // Case-sensitive: capitals are no media.
  for (const char* no : {"http://a/B.MID", "http://a/page.wml", "", "mid"})
    EXPECT_EQ(wap_IsDirectObject(no), std::string(no) == "mid") << no;
}

TEST(WapModule, DottedAddress) {
  for (const char* yes : {"10.0.0.1", "", "255.255.255.255", "1-2-3-4"}) EXPECT_TRUE(wap_IsDottedAddress(yes)) << yes;
  EXPECT_TRUE(wap_IsDottedAddress(nullptr));
  for (const char* no : {"10.0.0.256", "1.2.3.1000", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3"})
    EXPECT_FALSE(wap_IsDottedAddress(no)) << no;
}

}  // namespace

namespace {

// The MMS transport as the conditions see it.
struct FakeMms {
  uint8_t on_transaction = 0;
  uint8_t retrieve = 0;
  uint8_t send = 0;
  int failed = 0;
};
FakeMms fake;

void InstallFakeMms() {
  WapMmsHooks hooks;
  hooks.check_on_transaction = [] { return fake.on_transaction; };
  hooks.fail_by_second_call = [] { ++fake.failed; };
  hooks.retrieve_sessions = [] { return fake.retrieve; };
  hooks.send_sessions = [] { return fake.send; };
  wap_InstallMmsHooks(hooks);
}

uint8_t Condition(uint16_t number) {
  MccRecord r{};
  r.v_attrib2 = number;
  return wap0_4if(nullptr, &r);
}

uint8_t g_own_call = 0;

class WapMmsConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeMms{};
    g_own_call = 0;
    saved_front_end_ = gs_lk_CallFrontEnd;
    gs_lk_CallFrontEnd.CallMgr_HasOwnCall = [] { return g_own_call; };
    saved_flag_ = gs_look.v_flag.load();
    gs_look.v_flag.store(saved_flag_ & ~FL_INCALL);
    gv_MmsScreenState = 0;
    InstallFakeMms();
  }
  void TearDown() override {
    wap_InstallMmsHooks(WapMmsHooks{});
    gs_lk_CallFrontEnd = saved_front_end_;
    gs_look.v_flag.store(saved_flag_);
    gv_MmsScreenState = 0;
  }
  LkCallFrontEndHooks saved_front_end_{};
  uint32_t saved_flag_ = 0;
};

TEST_F(WapMmsConditions, Table) {
  struct Case {
    const char* name;
    uint16_t condition;
    bool in_call;
    uint8_t own_call;
    uint8_t state_before;
    FakeMms mms;
    uint8_t result;
    uint8_t state_after;
    int failed;
  };
  const Case cases[] = {
      // 31: a call flagged by the look that is not the user's leaves all as it was.
      {"31 foreign call", 31, true, 0, 9, {}, 0, 9, 0},
      {"31 own call, idle screens", 31, true, 1, 0, {}, 1, 6, 0},
      {"31 no call, idle screens", 31, false, 0, 3, {}, 1, 6, 0},
      {"31 while sending", 31, false, 0, 5, {}, 0, 6, 0},
      {"31 during the transaction", 31, true, 1, 9, {}, 0, 6, 1},
      {"32 transaction on", 32, false, 0, 0, {1, 0, 0, 0}, 1, 9, 0},
      {"32 no transaction", 32, false, 0, 5, {0, 0, 0, 0}, 0, 5, 0},
      {"32 other answer", 32, false, 0, 5, {2, 0, 0, 0}, 0, 5, 0},
      {"42 no session", 42, false, 0, 0, {0, 0, 0, 0}, 0, 0, 0},
      {"42 retrieve session", 42, false, 0, 0, {0, 1, 0, 0}, 1, 0, 0},
      {"42 send session", 42, false, 0, 0, {0, 0, 2, 0}, 1, 0, 0},
      {"42 both", 42, false, 0, 0, {0, 255, 255, 0}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake = c.mms;
    g_own_call = c.own_call;
    const uint32_t flag = gs_look.v_flag.load() & ~FL_INCALL;
    gs_look.v_flag.store(c.in_call ? flag | FL_INCALL : flag);
    gv_MmsScreenState = c.state_before;
    EXPECT_EQ(Condition(c.condition), c.result);
    EXPECT_EQ(gv_MmsScreenState, c.state_after);
    EXPECT_EQ(fake.failed, c.failed);
  }
}

TEST_F(WapMmsConditions, DefaultsReportNoTransactionNoSession) {
  wap_InstallMmsHooks(WapMmsHooks{});
  gv_MmsScreenState = 9;
  EXPECT_EQ(Condition(32), 0);
  EXPECT_EQ(gv_MmsScreenState, 9);
  EXPECT_EQ(Condition(42), 0);
  // The failure has nowhere to go; the screen state still changes.
  EXPECT_EQ(Condition(31), 0);
  EXPECT_EQ(gv_MmsScreenState, 6);
}

}  // namespace

namespace {

TEST(WapModule, BrowserScreenSetsTheContextKeyFlags) {
  gs_look.s_me.key_flags[0] = 0;
  gs_look.s_me.key_flags[1] = 0;
  lk_SetContextKeyFlags(2, 3);
  EXPECT_EQ(gs_look.s_me.key_flags[0], 2);
  EXPECT_EQ(gs_look.s_me.key_flags[1], 3);
  // The module's init gives the browser screen the hook it calls at the
  // session's start and at each refresh.
  wap0_0init();
  wui_DrawMmiParts();
  EXPECT_EQ(gs_look.s_me.key_flags[0], 1);
  EXPECT_EQ(gs_look.s_me.key_flags[1], 1);
  wui_InstallMmiHooks(WuiMmiHooks{});
}

}  // namespace
