// The key filter and the key-wait opcodes on small assembled scripts.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/service_recorder.h"

namespace looktest {
namespace {

constexpr uint8_t kShort = 0;
constexpr uint8_t kLong = kLkLongPress;

TEST(KeyFilterTest, ShortPressesTakeTheMaskLongPressesTheSecondMask) {
  struct Case {
    uint8_t code;
    uint8_t press;
    uint16_t mask;
    uint32_t second;
    uint8_t passes;
  };
  const Case cases[] = {
      {3, kShort, 0x4000, 0, 1},          // a digit key
      {3, kLong, 0x4000, 0xFFFFFFFF, 0},  // never long
      {8, kShort, 0x0001, 0, 1},
      {8, kLong, 0x0001, 0, 0},
      {8, kLong, 0, 0x0001, 1},
      {1, kLong, 0x0008, 0, 1},  // long without its second bit: as a short press
      {1, kLong, 0, 0x0008, 1},
      {1, kLong, 0, 0, 0},
      {9, kLong, 0x0002, 0, 1},
      {2, kLong, 0x0004, 0, 0},
      {17, kLong, 0, 0x8C00, 1},
      {19, kLong, 0, 0x8C00, 1},
      {18, kShort, 0x1000, 0, 1},
      {18, kLong, 0, 0x1000, 1},
      {20, kShort, 0xFFFF, 0, 0},  // 20 to 22 only through the second mask
      {20, kShort, 0, 1u << 28, 1},
      {21, kLong, 0, 1u << 26, 1},
      {22, kShort, 0, 1u << 27, 1},
      {10, kShort, 0xFFFF, 0xFFFFFFFF, 0},
      {13, kLong, 0xFFFF, 0xFFFFFFFF, 0},
      {23, kShort, 0xFFFF, 0xFFFFFFFF, 0},
      {0, kShort, 0xFFFF, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lk2_33key_in_filter(c.code, 0, c.mask, c.second, c.press), c.passes)
        << "code " << int(c.code) << " press " << int(c.press);
  }
}

class KeyWaitTest : public LookTest {
 protected:
  void SetUp() override {
    LookTest::SetUp();
    gs_look.v_flag = 0;
    gs_look.v_flag2 = 0;
    acc_AnswerByte = 0;
    Load("script getkey notrack\n"
         "  MCC_LONGFILTER att3=0 att4=0x0001\n"
         "  MCC_GETKEY att3=0x4001\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n"
         "script incall notrack\n"
         "  MCC_GETKEY_INCALL att3=0x4000\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n"
         "script accept notrack\n"
         "  MCC_GETKEY_ACCEPT_REJECT att3=0x4000\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n"
         "script tsn notrack\n"
         "  MCC_GETKEY_IN_TSN att3=0\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n");
  }
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  FakeModules fakes_;
};

TEST_F(KeyWaitTest, GetkeyTakesTheKeysOfItsMasks) {
  EXPECT_EQ(Start("getkey"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_EQ(me().key_mask, 0x4001);
  EXPECT_EQ(me().event_mask, LK_CLASS_IND);
  // Refused keys, a confirmation and a timer other than the delay: waiting.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeySoftkey2), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 3, kLong), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_CNF), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_MINUTE_TIMER), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_TRUE(fakes_.Tasks().empty());
  // A long press of key 8 passes through the long-key mask.
  EXPECT_EQ(FakeModules::DeliverKey(8, 0, kLong), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
}

TEST_F(KeyWaitTest, GetkeyGivesWayToIndications) {
  for (uint16_t id : {APPI_CALL_ASYNC_DISCONNECT_IND, APPI_NET_REGISTRATION_IND, APPI_CALL_USER_ALERT_IND}) {
    EXPECT_EQ(Start("getkey"), MCC_TAKEN);
    EXPECT_EQ(FakeModules::DeliverMessage(id), MCC_TO_ROOT);
    EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  }
  // The delay's expiry moves on without a key.
  EXPECT_EQ(Start("getkey"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_USER_DELAY), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
}

TEST_F(KeyWaitTest, TheInCallWaitWritesTheDigitAndReArmsOnRelease) {
  EXPECT_EQ(Start("incall"), MCC_TAKEN);
  EXPECT_EQ(me().event_mask, kLkAllEventClasses);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 10, kLong), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_INCALL_S);
  // A release outside a call runs the arming record again.
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_EDP_KEY_RELEASED_IND), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_INCALL_S);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 10), MCC_TAKEN);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "0");
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));

  // In a call the release goes to the root stage and the wait stays.
  gs_look.v_flag = FL_INCALL;
  EXPECT_EQ(Start("incall"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_EDP_KEY_RELEASED_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_INCALL_S);
  // Requests are ignored; a call notification drops the screen.
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_REQ), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_NOTIFICATION_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

TEST_F(KeyWaitTest, AcceptRejectTakesLongCallKeysAndTheAnswerByte) {
  EXPECT_EQ(Start("accept"), MCC_TAKEN);
  EXPECT_EQ(me().long_key_mask, 0x8C00u);
  EXPECT_EQ(me().event_mask, 0x40);
  // Volume keys and a short key 17 are refused without leaving the wait.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyVolUp), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(17), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(18), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_ACCEPT_REJECT_S);
  acc_AnswerByte = 1;
  EXPECT_EQ(FakeModules::DeliverKey(18), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_ACCEPT_REJECT_S);
  EXPECT_EQ(FakeModules::DeliverKey(17, 0, kLong), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));

  // The call's answer drops the screen; other indications are kept.
  EXPECT_EQ(Start("accept"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_ANSWER_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

TEST_F(KeyWaitTest, TheMessagingWaitTakesLongPressesOfKey17AndGivesWayToCalls) {
  EXPECT_EQ(Start("tsn"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(17), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_IN_TSN_S);
  EXPECT_EQ(FakeModules::DeliverKey(17, 0, kLong), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Start("tsn"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_CNF), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_MO_SETUP_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

class TimedKeyWaitTest : public OpsKernelTest {};

TEST_F(TimedKeyWaitTest, TgetkeyTimesOutAfterTheEditBufferVariable) {
  Load("script t notrack\n  MCC_TGETKEY att3=0x4000 att4=0\n  MCC_TASK att1=net att2=1\n  MCC_GETKEY\n");
  FakeModules fakes;
  lk3_7WriteVariable(1500);
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("t"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_TGETKEY_S);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TGETKEY_TIMEOUT_TIMER), 193u);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeySoftkey2), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_MINUTE_TIMER), MCC_TAKEN);
  Ticks(193);
  const std::vector<RtkTimerId> e = Expiries(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], MMI_TGETKEY_TIMEOUT_TIMER);
  EXPECT_EQ(FakeModules::DeliverTimer(e[0]), MCC_TAKEN);
  EXPECT_EQ(fakes.Tasks(), (std::vector<uint16_t>{1}));

  // A key that passes stops the time-out.
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("t"), nullptr), MCC_TAKEN);
  EXPECT_NE(RtkTimerExtractValue(MMI_TGETKEY_TIMEOUT_TIMER), 0u);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 1), MCC_TAKEN);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TGETKEY_TIMEOUT_TIMER), 0u);
}

}  // namespace
}  // namespace looktest


namespace looktest {
namespace {

using Log = std::vector<std::string>;

TEST_F(KeyWaitTest, KeyTonesAndTheWaysAWaitGivesUp) {
  ServiceRecorder services;
  // Accepted and refused keys; a digit in the in-call wait sounds its own tone.
  EXPECT_EQ(Start("getkey"), MCC_TAKEN);
  FakeModules::DeliverKey(kLkKeySoftkey2);
  EXPECT_EQ(services.Take(), (Log{"tone 110"}));
  FakeModules::DeliverKey(kLkKeyDigit, 4);
  EXPECT_EQ(services.Take(), (Log{"tone 81"}));
  EXPECT_EQ(Start("incall"), MCC_TAKEN);
  FakeModules::DeliverKey(kLkKeyDigit, 4);
  EXPECT_EQ(services.Take(), (Log{"tone 118"}));
  // Give way stores the screen with its selector; drop out stores nothing.
  EXPECT_EQ(Start("getkey"), MCC_TAKEN);
  FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND);
  EXPECT_EQ(services.Take(), (Log{"store 2,1", "clear 3"}));
  EXPECT_EQ(Start("tsn"), MCC_TAKEN);
  FakeModules::DeliverMessage(APPI_CALL_USER_ALERT_IND);
  EXPECT_EQ(services.Take(), (Log{"store 1,1", "clear 3"}));
  EXPECT_EQ(Start("incall"), MCC_TAKEN);
  FakeModules::DeliverMessage(APPI_CALL_NOTIFICATION_IND);
  EXPECT_TRUE(services.Take().empty());
}

TEST_F(KeyWaitTest, ClearingInCallAloneDiscardsTheInCallStack) {
  ServiceRecorder services;
  Load("script f notrack\n"
       "  MCC_FLAG att2=0 att4=0x0004\n"
       "  MCC_FLAG att2=0 att4=0x0404\n"
       "  MCC_FLAG att2=1 att4=0x0004\n"
       "  MCC_GETKEY\n");
  EXPECT_EQ(Start("f"), MCC_TAKEN);
  EXPECT_EQ(services.Take(), (Log{"clear stack 0"}));
}

TEST_F(KeyWaitTest, AModuleWaitStoresTheScreenBeforeGivingWayToADisconnect) {
  ServiceRecorder services;
  fakes_.SetReplies(LK_MOD_CAL, {{APPI_CALL_MO_SETUP_CNF, APPI_CALL_MO_SETUP_ERR}});
  Load("script w notrack\n  MCC_IBSRP att1=cal att2=0\n  MCC_GETKEY\n");
  EXPECT_EQ(Start("w"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_ASYNC_DISCONNECT_IND), MCC_TO_ROOT);
  EXPECT_EQ(services.Take(), (Log{"store 2,1", "clear 3"}));
  EXPECT_EQ(Start("w"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TO_ROOT);
  EXPECT_EQ(services.Take(), (Log{"clear 3"}));
}

}  // namespace
}  // namespace looktest
