// The server's switch information in non-standard messages: each kind of
// piece taken, the next piece asked for while the server has more, the
// paging positions, and the messages that are dropped.
#include <memory>
#include <vector>

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_answers.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::Logged;

// Drives mHAL_RAS_processNSM with one message at a time and reads the outcome from
// g_ras_term_info, the log lines, the button list and the HCM queue. SetUp puts the terminal in
// the registered state with fixed paging positions. Receive then encodes an h225ext message into
// the non-standard field and hands it over within the same call. Hcm empties the queue as it
// reads, so a later check sees just what was queued since the previous Hcm call.
class RasNsm : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    if (HasFatalFailure()) return;
    merrow_test::ClearSyslogLines();
    // Equal to the default `seq` of Receive, so a message passes the sequence check unless a test
    // chooses another number.
    g_ras_term_info.seqNum = 10;
    g_ras_term_info.currentState = CURRENT_STATE_REG_DONE;
    g_ras_term_info.switchInfoRequestIndex = 3;
    g_ras_term_info.lastButtonModule = 1;
    g_ras_term_info.lastButtonNumber = 0;
    g_ras_term_info.lastFeatureId = 0;
  }
  void TearDown() override {
    nsd_.reset();
    RasLoopback::TearDown();
  }

  // A NonStandardMessage with a switchInfoResponse; `fill` sets its data.
  template <class Fill>
  void Receive(uint16_t result, uint16_t data, Fill fill, uint32_t seq = 10,
               uint16_t choice = H225eswitchInfoResponse_chosen) {
    EmRasMessage m{};
    m.choice = EmnonStandardMessage_chosen;
    EmNonStandardMessage& nsm = m.u.nonStandardMessage;
    nsm.requestSeqNum = seq;
    nsd_ = std::make_unique<NsdMessage>(nsm.nonStandardData);
    nsd_->choice = choice;
    // Just these two kinds get a body here. For loginDenied the arguments `result`, `data` and
    // `fill` are not used at all.
    if (choice == H225eswitchInfoResponse_chosen) {
      nsd_->u.switchInfoResponse.requestResult.choice = result;
      nsd_->u.switchInfoResponse.responseData.choice = data;
      // `fill` stores plain pointers to the caller's arrays, so it has to run before Encode, and
      // those arrays must live until Receive returns.
      fill(nsd_->u.switchInfoResponse.responseData.u);
    } else if (choice == H225eloginDenied_chosen) {
      nsd_->u.loginDenied.loginDeniedReason.choice = 1;
    }
    // A failed ASSERT leaves Receive but not the test that called it. The handler is then never
    // run, and the test's own expectations fail after this one.
    ASSERT_EQ(nsd_->Encode(), 0);
    _EmH225RASMsg msg{&m, 0};
    mHAL_RAS_processNSM(&g_ras_term_info, &msg);
  }

  // The HCM messages queued, as (type, sub type).
  static std::vector<std::pair<uint32_t, uint32_t>> Hcm() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint8_t buf[eMSG_BufHCM];
    int n;
    // Reads until the queue has nothing more to give. The header is copied out with memcpy because
    // a byte buffer has no guaranteed alignment for mMSG_MsgHdr.
    while ((n = mMSG_RecvHCMNoWiat(buf, sizeof buf)) > 0) {
      EXPECT_EQ(n, 24);
      mMSG_MsgHdr h;
      std::memcpy(&h, buf, sizeof h);
      out.emplace_back(h.type, h.subType);
    }
    return out;
  }

  std::unique_ptr<NsdMessage> nsd_;
};

TEST_F(RasNsm, ButtonPieceIsTakenAndTheNextOneAskedFor) {
  std::vector<H225eButtonInfo> buttons(3);
  // The index and type differ per button, so the last of the piece can be told apart: i = 2 gives
  // index 12 and type 202, the values looked for below.
  for (int i = 0; i < 3; ++i) {
    buttons[i].buttonModule.choice = H225efeatureModule_chosen;
    buttons[i].buttonIndex = static_cast<uint8_t>(10 + i);
    buttons[i].buttonType = static_cast<uint16_t>(200 + i);
    buttons[i].bit_mask = H225eauxInfo_present | H225ebuttonLabel_present;
    std::strcpy(buttons[i].auxInfo, "aux");
    std::strcpy(buttons[i].buttonLabel, "Line");
  }
  Receive(H225emoreData_chosen, H225eresponseData_buttonInfo_chosen,
          [&](auto& u) { u.buttonInfo = {3, buttons.data()}; });
  const std::vector<CallMgr_Button> list = merrow_test::ButtonList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].buttonNumber, 12);
  EXPECT_EQ(list[2].featureCode, 202);
  EXPECT_TRUE(Logged(
      "mHAL_ras_processButtonInfo: button 2: module='featureModule' index=12 type=202 aux='aux' "
      "label='Line'"));
  // The paging position is the module and index of the last button in the piece. The next request
  // can go on from there.
  EXPECT_EQ(g_ras_term_info.lastButtonModule, H225efeatureModule_chosen);
  EXPECT_EQ(g_ras_term_info.lastButtonNumber, 12);
  const auto hcm = Hcm();
  ASSERT_EQ(hcm.size(), 1u);
  EXPECT_EQ(hcm[0].first, static_cast<uint32_t>(mtCONTROL));
  EXPECT_EQ(hcm[0].second, static_cast<uint32_t>(stFEATBTN));

  // The last piece, empty: positions back to the start, nothing more asked.
  Receive(H225erequestComplete_chosen, H225eresponseData_buttonInfo_chosen,
          [&](auto& u) { u.buttonInfo = {0, nullptr}; });
  // Back to 1 and 0, the values SetUp started from. The Hcm call above already took the first
  // request out, so an empty queue here shows that the final piece asked for nothing.
  EXPECT_EQ(g_ras_term_info.lastButtonModule, 1);
  EXPECT_EQ(g_ras_term_info.lastButtonNumber, 0);
  EXPECT_TRUE(Hcm().empty());
}

TEST_F(RasNsm, EachKindOfPieceGoesToItsHandler) {
  g_ras_term_info.switchInfoRequestIndex = 1;
  std::vector<H225eFeatureInfo> codes(5);
  Receive(H225emoreData_chosen, H225eresponseData_featureAccessCodes_chosen,
          [&](auto& u) { u.featureAccessCodes = {5, codes.data()}; });
  EXPECT_TRUE(Logged("mHAL_ras_processFAC: FAC count = 5"));
  // The five entries are zeroed, so 5 cannot come from their contents: it is the number of codes
  // taken, starting from 0.
  EXPECT_EQ(g_ras_term_info.lastFeatureId, 5);
  EXPECT_FALSE(Logged("mHAL_RAS_processNSM: unexpected response"));
  EXPECT_EQ(Hcm().size(), 1u);

  Receive(H225erequestComplete_chosen, H225eresponseData_stationInfo_chosen,
          [&](auto& u) { std::strcpy(u.stationInfo.mediaComplexExt, "1234"); });
  // Station information arrives while feature access codes were being paged. That is logged as
  // unexpected, yet the data still reaches its handler, as the next line shows.
  EXPECT_TRUE(Logged("mHAL_RAS_processNSM: unexpected response"));
  EXPECT_TRUE(Logged(
      "mHAL_ras_processStationInfo: processStationInfo entered media extension = 1234"));
  EXPECT_EQ(g_ras_term_info.lastFeatureId, 0);

  // Zeroed local values make sure that the 34 read back further down was set by the message.
  LOCALQOS q{};
  mHAL_init_setLocalQos(&q);
  H225eQoSParameterValue audio{};
  audio.service.choice = H225eaudio_chosen;
  audio.bit_mask = H225elayer3param_present;
  audio.layer3param = 34;
  Receive(H225erequestComplete_chosen, H225eresponseData_qosParameters_chosen,
          [&](auto& u) { u.qosParameters = {1, &audio}; });
  EXPECT_TRUE(Logged("mHAL_RAS_processNSM: 1 QoS parameters present"));
  mHAL_init_getLocalQos(&q);
  EXPECT_EQ(q.dscpAudio, 34);
  // Puts the activation state back to 0, whatever the audio parameter left in it, so that nothing
  // carries over into later tests.
  m_qosState = 0;

  // A failed request still has its data taken.
  Receive(H225einvalidRequest_chosen, H225eresponseData_switchRelease_chosen,
          [&](auto& u) { std::strcpy(u.switchRelease, "R16"); });
  EXPECT_TRUE(Logged("mHAL_RAS_processNSM: invalid request chosen"));
  // Covers the three messages since the last Hcm call: station information, QoS parameters and the
  // failed request. None of them said that more data follows, so none may queue a request.
  EXPECT_TRUE(Hcm().empty());
}

TEST_F(RasNsm, MessagesThatAreDropped) {
  const auto none = [](auto&) {};
  // Counter 10 accepts 10 and 9 but not 8, and counter 2 accepts 65535 but not 40000. The two
  // loginDenied cases prove acceptance indirectly: their "unhandled" line is reached only after
  // the sequence and state checks have let the message through.
  const struct {
    uint32_t counter;
    uint32_t seq;
    int state;
    uint16_t choice;
    const char* line;
  } cases[] = {
      {10, 8, CURRENT_STATE_REG_DONE, H225eswitchInfoResponse_chosen,
       "mHAL_RAS_processNSM: bad seq number, 8"},
      // Old from before the sequence wrapped.
      {2, 40000, CURRENT_STATE_REG_DONE, H225eswitchInfoResponse_chosen,
       "mHAL_RAS_processNSM: bad seq number, 40000"},
      {10, 10, CURRENT_STATE_UREG_DONE, H225eswitchInfoResponse_chosen,
       "mHAL_RAS_processNSM: bad registration state, 6"},
      {10, 9, CURRENT_STATE_REG_DONE, H225eloginDenied_chosen,
       "mHAL_RAS_processNSM: unhandled nsd message, choice = 4"},
      // The one before the counter right after the wrap is in sequence.
      {2, 65535, CURRENT_STATE_REG_DONE, H225eloginDenied_chosen,
       "mHAL_RAS_processNSM: unhandled nsd message, choice = 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    merrow_test::ClearNeighbourCalls();
    // Two cases expect the same line, so without clearing, the later one could pass on the line
    // logged by the earlier one.
    merrow_test::ClearSyslogLines();
    g_ras_term_info.seqNum = c.counter;
    g_ras_term_info.currentState = c.state;
    // The result is moreData on purpose. A message that was not dropped would queue a request for
    // the next piece, and the empty HCM queue below would no longer hold.
    Receive(H225emoreData_chosen, H225eresponseData_buttonInfo_chosen, none, c.seq, c.choice);
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(merrow_test::ButtonList().empty());
    EXPECT_TRUE(Hcm().empty());
  }
}

}  // namespace
