// SPC's VoIP relay: the copies between the MMI and SIPRX with their
// lengths, the outgoing set-up and its refusal, the release-all order,
// the communication start and end by the count of relayed calls, and the
// history written for each message.
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "tests/handset_app/PROT/spv/spvcom/spc_fixture.h"

namespace spc_testing {
namespace {

class SpcRelayTest : public SpcTest {
 protected:
  void SetUp() override {
    SpcTest::SetUp();
    v_spn_CurrRegState = 0;
    sip_start_flag = 0;
    StartReady();
    Send(PID_SIPRX, APPI_CALL_USER_ALERT_IND, 16);
    ASSERT_TRUE(WaitState(s_spc_Voip));
    Clear();
  }
  void TearDown() override {
    v_spn_CurrRegState = 0;
    sip_start_flag = 0;
    SpcTest::TearDown();
  }
  static std::string LastText() {
    Settle();
    const int index = spc2_HistoryIndex();
    // The settling request is not relayed in this state: the last entry is
    // the message before it.
    return spc2_HistoryEntry(static_cast<size_t>(index))->text;
  }
  static RtkMessageId LastId() {
    Settle();
    return spc2_HistoryEntry(static_cast<size_t>(spc2_HistoryIndex()))->id;
  }
};

TEST_F(SpcRelayTest, MessagesAreCopiedAtTheirListedLengthInTheirDirection) {
  struct Case {
    RtkMessageId id;
    uint8_t from;
    uint16_t sent;
    uint8_t to;
    uint8_t tx;
    size_t size;
    const char* text;
  };
  const Case cases[] = {
      {APPI_CALL_HOLD_REQ, PID_MMI, 16, PID_SIPRX, PID_MMI, 16, "(call_id:3)"},
      {APPI_CALL_SWAP_REQ, PID_MMI, 40, PID_SIPRX, PID_MMI, 16, "(call_id:3)"},
      {APPI_CALL_HOLD_CNF, PID_SIPRX, 20, PID_MMI, PID_SPC, 20, "(call_id:9)"},
      {APPI_CALL_ANSWER_ERR, PID_SIPRX, 24, PID_MMI, PID_SPC, 24, "(cs:3/c:4)"},
      {APPI_CALL_OP37_ERR, PID_SIPRX, 16, PID_MMI, PID_SPC, 16, "(error_cause:3)"},
      {APPI_CALL_MO_SETUP_IND, PID_SIPRX, 20, PID_MMI, PID_SPC, 256, ""},
      {APPI_CALL_SAVE_REQ, PID_MMI, 20, PID_SIPRX, PID_MMI, 20, ""},
  };
  for (const Case& c : cases) {
    const size_t before = Count(c.id, c.to);
    Send(c.from, c.id, c.sent, {{12, 3}, {13, 4}, {19, 9}});
    const Got got = WaitFor(c.id, c.to, before + 1);
    EXPECT_EQ(got.from, c.tx) << std::hex << c.id;
    EXPECT_EQ(got.bytes.size(), std::min<size_t>(c.size, c.sent)) << std::hex << c.id;
    EXPECT_EQ(LastText(), c.text) << std::hex << c.id;
  }
}

TEST_F(SpcRelayTest, AShortMessageIsZeroFilledToItsListedLength) {
  Send(PID_SIPRX, APPI_CALL_OP38_IND, 20, {{12, 0xAB}, {19, 0xCD}});
  WaitFor(APPI_CALL_OP38_IND, PID_MMI);
  Settle();
  const uint8_t* kept = spc2_LastOp38Ind();
  EXPECT_EQ(kept[12], 0xAB);
  EXPECT_EQ(kept[19], 0xCD);
  for (size_t i = 20; i < 100; ++i) ASSERT_EQ(kept[i], 0) << i;
}

TEST_F(SpcRelayTest, DtmfDigitIsWrittenAsANumber) {
  Send(PID_MMI, APPI_CALL_DTMF_REQ, 16, {{12, 1}, {13, '5'}});
  WaitFor(APPI_CALL_DTMF_REQ, PID_SIPRX);
  EXPECT_EQ(LastText(), "(t_type:1/digit:5)");
}

TEST_F(SpcRelayTest, OutgoingSetUpIsRefusedWhileTheVoipSideIsNotStarted) {
  v_spn_CurrRegState = 1;
  SendText(PID_MMI, APPI_CALL_MO_SETUP_REQ, 304, 178, "4711");
  const Got err = WaitFor(APPI_CALL_MO_SETUP_ERR, PID_MMI);
  EXPECT_EQ(err.bytes.size(), 308u);
  EXPECT_EQ(err.bytes[12], 67);
  EXPECT_EQ(err.bytes[13], 38);
  Settle();
  EXPECT_EQ(Count(APPI_CALL_MO_SETUP_REQ, PID_SIPRX), 0u);
  EXPECT_EQ(LastId(), APPI_CALL_MO_SETUP_REQ);
}

TEST_F(SpcRelayTest, OutgoingSetUpLosesItsSlashesAndCountryPrefix) {
  v_spn_CurrRegState = 1;
  sip_start_flag = 1;
  SendText(PID_MMI, APPI_CALL_MO_SETUP_REQ, 304, 178, "80/77/19", {{14, 2}, {174, 5}});
  const Got fwd = WaitFor(APPI_CALL_MO_SETUP_REQ, PID_SIPRX);
  EXPECT_EQ(fwd.from, PID_MMI);
  EXPECT_STREQ(reinterpret_cast<const char*>(fwd.bytes.data() + 178), "807719");
  EXPECT_EQ(LastText(), "(call_type :2 , call_id = 5, called:80/77/19)");
  SendText(PID_MMI, APPI_CALL_MO_SETUP_REQ, 304, 178, "+394711");
  const Got second = WaitFor(APPI_CALL_MO_SETUP_REQ, PID_SIPRX, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(second.bytes.data() + 178), "4711");
}

// The toolkit's set-up (number at byte 16, DTMF part at 176) goes out in the
// relay's layout; the answers of that call reach STK as well as the MMI.
TEST_F(SpcRelayTest, TheToolkitsCallBringsItsAnswersToTheToolkit) {
  v_spn_CurrRegState = 1;
  sip_start_flag = 1;
  SendBytes(PID_STK, APPI_CALL_MO_SETUP_REQ, 304, 16, {'4', '7', '1', '1', 0});
  const Got fwd = WaitFor(APPI_CALL_MO_SETUP_REQ, PID_SIPRX);
  EXPECT_EQ(fwd.bytes.size(), 304u);
  EXPECT_STREQ(reinterpret_cast<const char*>(fwd.bytes.data() + 178), "4711");
  EXPECT_EQ(fwd.bytes[16], 0);
  Send(PID_SIPRX, APPI_CALL_MO_SETUP_CNF, 200, {{12, 6}});
  EXPECT_EQ(WaitFor(APPI_CALL_MO_SETUP_CNF, PID_STK).bytes[12], 6);
  WaitFor(APPI_CALL_MO_SETUP_CNF, PID_MMI);
  Send(PID_SIPRX, APPI_CALL_MO_CONNECT_IND, 16);
  WaitFor(APPI_CALL_MO_CONNECT_IND, PID_STK);
  // Another call's end is the MMI's alone; the toolkit call's is both.
  Send(PID_SIPRX, APPI_CALL_ASYNC_DISCONNECT_IND, 24, {{21, 2}});
  WaitFor(APPI_CALL_ASYNC_DISCONNECT_IND, PID_MMI);
  Send(PID_SIPRX, APPI_CALL_ASYNC_DISCONNECT_IND, 24, {{21, 6}});
  EXPECT_EQ(WaitFor(APPI_CALL_ASYNC_DISCONNECT_IND, PID_STK).bytes[21], 6);
  Settle();
  EXPECT_EQ(Count(APPI_CALL_ASYNC_DISCONNECT_IND, PID_STK), 1u);
  // The MMI's own calls stay the MMI's.
  SendText(PID_MMI, APPI_CALL_MO_SETUP_REQ, 304, 178, "4712");
  WaitFor(APPI_CALL_MO_SETUP_REQ, PID_SIPRX, 2);
  Send(PID_SIPRX, APPI_CALL_MO_SETUP_CNF, 200, {{12, 7}});
  Send(PID_SIPRX, APPI_CALL_MO_CONNECT_IND, 16);
  WaitFor(APPI_CALL_MO_CONNECT_IND, PID_MMI, 2);
  Settle();
  EXPECT_EQ(Count(APPI_CALL_MO_SETUP_CNF, PID_STK), 1u);
  EXPECT_EQ(Count(APPI_CALL_MO_CONNECT_IND, PID_STK), 1u);
}

TEST_F(SpcRelayTest, TheToolkitHearsOfARefusedSetUpAndItsDtmfSent) {
  v_spn_CurrRegState = 1;
  SendBytes(PID_STK, APPI_CALL_MO_SETUP_REQ, 304, 16, {'4', '7', '1', '1', 0});
  const Got err = WaitFor(APPI_CALL_MO_SETUP_ERR, PID_STK);
  EXPECT_EQ(err.bytes[12], 67);
  WaitFor(APPI_CALL_MO_SETUP_ERR, PID_MMI);
  // The toolkit's DTMF is finished when SIPRX says its digits went out,
  // not when handed on.
  SendText(PID_STK, APPI_CALL_DTMF_SEND_REQ, 172, 12, "12#");
  WaitFor(APPI_CALL_DTMF_SEND_REQ, PID_SIPRX);
  Settle();
  EXPECT_EQ(Count(APPI_CALL_DTMF_SEND_FINISH_IND), 0u);
  Send(PID_SIPRX, APPI_CALL_DTMF_SEND_FINISH_IND, 16, {{13, 0}});
  const Got finish = WaitFor(APPI_CALL_DTMF_SEND_FINISH_IND, PID_STK);
  EXPECT_EQ(finish.bytes[13], 0);
  // The MMI's DTMF gets no such answer, nor does a finish nobody awaits.
  SendText(PID_MMI, APPI_CALL_DTMF_SEND_REQ, 172, 12, "3");
  WaitFor(APPI_CALL_DTMF_SEND_REQ, PID_SIPRX, 2);
  Send(PID_SIPRX, APPI_CALL_DTMF_SEND_FINISH_IND, 16, {{13, 0}});
  Settle();
  EXPECT_EQ(Count(APPI_CALL_DTMF_SEND_FINISH_IND, PID_STK), 1u);
}

TEST_F(SpcRelayTest, ReleaseAllIsAnsweredAtOnceAndPassedOnToTheCallSide) {
  Send(PID_ACC, SPV_CALL_DISCONNECT_IND, 16, {{12, 255}});
  WaitFor(SPV_CALL_DISCONNECT_RSP, PID_ACC);
  const Got op36 = WaitFor(APPI_CALL_OP36_IND, PID_SIPRX);
  EXPECT_EQ(op36.bytes.size(), 8u);
}

TEST_F(SpcRelayTest, CommunicationStartsWithTheFirstCallAndEndsWithTheLast) {
  gv_dir_CurrentPosition = 17;
  SendText(PID_SIPRX, APPI_CALL_SETUP_IND, 188, 58, "4711");
  WaitFor(APPI_CALL_SETUP_IND, PID_MMI);
  WaitFor(APPI_CALL_COM_START_IND, PID_MMI);
  WaitFor(MOBI_ENV_COM_START_REQ, PID_ENV);
  EXPECT_EQ(LastText(), "(from:4711)");
  gv_dir_CurrentPosition = 3;
  Send(PID_MMI, APPI_CALL_ANSWER_REQ, 20);
  WaitFor(APPI_CALL_ANSWER_REQ, PID_SIPRX);
  WaitFor(MOBI_HAU_OPEN_REQ, PID_HAU);
  Send(PID_SIPRX, APPI_CALL_ASYNC_DISCONNECT_IND, 24, {{12, 16}, {13, 31}});
  WaitFor(APPI_CALL_ASYNC_DISCONNECT_IND, PID_MMI);
  WaitFor(MOBI_HAU_CLOSE_REQ, PID_HAU);
  WaitFor(APPI_CALL_COM_END_IND, PID_MMI);
  WaitFor(MOBI_ENV_COM_END_REQ, PID_ENV);
  EXPECT_EQ(LastText(), "(cs:16/c:31)");
  EXPECT_EQ(gv_dir_CurrentPosition.load(), 17);
  // No call is left: a late release ends nothing more.
  Send(PID_SIPRX, APPI_CALL_DISCONNECT_CNF, 20);
  WaitFor(APPI_CALL_DISCONNECT_CNF, PID_MMI);
  Settle();
  EXPECT_EQ(Count(APPI_CALL_COM_END_IND), 1u);
}

}  // namespace
}  // namespace spc_testing
