// SPC's state tables: the rows of each state as the table gives them, and
// what a message does in each state (handled, kept until the state
// changes, reported as unexpected, dropped).
#include "tests/handset_app/PROT/spv/spvcom/spc_fixture.h"

namespace spc_testing {
namespace {

// The row that handles `id` in `state`, following continue rows.
const RtkTransition* RowFor(const RtkTransition* state, RtkMessageId id) {
  // The loop has no bound: a table must lead to a default or save row, or the search runs on past
  // it. The first hit wins, so a state's own row takes precedence over one reached through a
  // continue row. The step back by one cancels the loop's increment, so the search resumes exactly
  // at next.
  for (const RtkTransition* row = state;; ++row) {
    if (row->id == id || row->id == kRtkIdDefault || row->id == kRtkIdSave) return row;
    if (row->id == kRtkIdContinue) row = row->next - 1;
  }
}

// The table ends with a null entry, which is compared as well. The relay state s_spc_Voip is not
// among the entries, though rows of the ready state lead to it.
TEST(SpcTables, TheFiveStatesInOrder) {
  const RtkTransition* const want[] = {s_spc_Init, s_spc_WaitAocRead, s_spc_WaitEcc, s_spc_WaitAocUpdate, s_spc_Ready,
                                       nullptr};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(a_spc_StateTable[i], want[i]) << i;
}

TEST(SpcTables, RowsAndNextStates) {
  // kStay wants a row of the message's own with no next state, kTo one that names its next state,
  // and kResult one that leaves the choice to the handler. kSave and kDefault mean that the search
  // ended on a catch-all row. The field to counts for kTo alone.
  enum Next { kStay, kTo, kResult, kSave, kDefault };
  struct Case {
    const char* what;
    const RtkTransition* state;
    RtkMessageId id;
    Next next;
    const RtkTransition* to;
  };
  // An ACM answer leaves the next state to the handler, because ACMmax may still have to be read;
  // the ACMmax answer and a record error go straight to ready. A new set-up in the relay names
  // s_spc_Voip as its own next state, which is not the same as the null of kStay.
  const Case cases[] = {
      {"init: hold goes to the shared default", s_spc_Init, APPI_CALL_HOLD_REQ, kDefault, nullptr},
      {"init: AoC start-up", s_spc_Init, SPV_CALL_START_INIT_AOC_REQ, kResult, nullptr},
      {"init: ECC start-up", s_spc_Init, SPV_CALL_START_INIT_ECC_REQ, kResult, nullptr},
      {"init: save", s_spc_Init, APPI_CALL_SAVE_REQ, kResult, nullptr},
      {"init: release all", s_spc_Init, SPV_CALL_DISCONNECT_IND, kStay, nullptr},
      {"ecc: SAP read", s_spc_WaitEcc, MOBI_SAP_BINARY_READ_CNF, kTo, s_spc_Ready},
      {"ecc: SMM read", s_spc_WaitEcc, MOBI_SMM_BINARY_READ_CNF, kTo, s_spc_Ready},
      {"ecc: read error", s_spc_WaitEcc, MOBI_SAP_BINARY_READ_ERR, kTo, s_spc_Ready},
      {"ecc: status kept", s_spc_WaitEcc, APPI_CALL_STATUS_REQ, kSave, nullptr},
      {"aoc read: ACM", s_spc_WaitAocRead, MOBI_SAP_RECORD_READ_CNF, kResult, nullptr},
      {"aoc read: ACMmax", s_spc_WaitAocRead, MOBI_SAP_BINARY_READ_CNF, kTo, s_spc_Ready},
      {"aoc read: record error", s_spc_WaitAocRead, MOBI_SAP_RECORD_READ_ERR, kTo, s_spc_Ready},
      {"aoc read: hold kept", s_spc_WaitAocRead, APPI_CALL_HOLD_REQ, kSave, nullptr},
      {"aoc update: ACM saved", s_spc_WaitAocUpdate, MOBI_SAP_RECORD_UPDATE_CNF, kTo, s_spc_Ready},
      {"aoc update: increase", s_spc_WaitAocUpdate, MOBI_SAP_RECORD_INCREASE_CNF, kStay, nullptr},
      {"aoc update: increase error", s_spc_WaitAocUpdate, MOBI_SAP_RECORD_INCREASE_ERR, kTo, s_spc_Ready},
      {"ready: MO set-up", s_spc_Ready, APPI_CALL_MO_SETUP_REQ, kTo, s_spc_Voip},
      {"ready: incoming", s_spc_Ready, APPI_CALL_SETUP_IND, kTo, s_spc_Voip},
      {"ready: user alert", s_spc_Ready, APPI_CALL_USER_ALERT_IND, kTo, s_spc_Voip},
      {"ready: hold", s_spc_Ready, APPI_CALL_HOLD_REQ, kStay, nullptr},
      {"ready: CDUR 7", s_spc_Ready, RtkTimerMessage(CDUR_TIMER_7), kStay, nullptr},
      {"ready: shared status", s_spc_Ready, APPI_CALL_STATUS_REQ, kStay, nullptr},
      {"ready: com end", s_spc_Ready, APPI_CALL_COM_END_IND, kDefault, nullptr},
      {"voip: new set-up", s_spc_Voip, APPI_CALL_MO_SETUP_REQ, kTo, s_spc_Voip},
      {"voip: hold relayed", s_spc_Voip, APPI_CALL_HOLD_REQ, kStay, nullptr},
      {"voip: com end dropped", s_spc_Voip, APPI_CALL_COM_END_IND, kDefault, nullptr},
  };
  for (const Case& c : cases) {
    const RtkTransition* row = RowFor(c.state, c.id);
    switch (c.next) {
      // Comparing the id as well keeps a default row, which may also have no next state, from
      // passing as a handled message.
      case kStay: EXPECT_TRUE(row->id == c.id && row->next == nullptr) << c.what; break;
      case kTo: EXPECT_TRUE(row->id == c.id && row->next == c.to) << c.what; break;
      case kResult: EXPECT_TRUE(row->id == c.id && row->next == kRtkFromHandler) << c.what; break;
      case kSave: EXPECT_EQ(row->id, kRtkIdSave) << c.what; break;
      case kDefault: EXPECT_EQ(row->id, kRtkIdDefault) << c.what; break;
    }
  }
  // The relay's default row drops without a handler.
  EXPECT_EQ(RowFor(s_spc_Voip, APPI_CALL_COM_END_IND)->handler, nullptr);
}

TEST_F(SpcTest, AMessageTheInitialStateDoesNotListIsReportedAndNotAnswered) {
  Send(PID_MMI, APPI_CALL_HOLD_REQ, 16, {{12, 1}});
  // No answer is expected, so there is nothing to wait for; the checks on absence mean something
  // only once SPC has had time to take the message.
  Settle();
  EXPECT_TRUE(defences_.Reported(0x65802C60));
  // The ready state refuses the same request with an error to the MMI, whereas here it is only
  // reported.
  EXPECT_EQ(Count(APPI_CALL_HOLD_ERR), 0u);
  EXPECT_EQ(State(), s_spc_Init);
}

TEST_F(SpcTest, AocStartUpWithoutReadableElementsAnswersAtOnce) {
  // No access is set, so neither counter is readable and SPC goes to ready without a card read.
  // The nonzero byte 13 asks for an answer and comes back in byte 13 of it.
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  const Got cnf = WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, PID_ACC);
  EXPECT_EQ(cnf.bytes[12], kSpcInitAoc);
  EXPECT_EQ(cnf.bytes[13], 0xFF);
  EXPECT_TRUE(WaitState(s_spc_Ready));
  Settle();
  EXPECT_EQ(spc_Acm(), kSpcUnknown);
  EXPECT_EQ(spc_AcmMax(), kSpcUnknown);
  EXPECT_EQ(spc_AocFlags() & kSpcAocAvailable, 0);
  std::lock_guard<std::mutex> lock(F().mu);
  EXPECT_TRUE(F().reads.empty());
}

TEST_F(SpcTest, AocStartUpWithoutAnswerFlagSendsNoAnswer) {
  // A zero in byte 13 suppresses the answer only; the start-up itself still has to end in ready.
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0}});
  ASSERT_TRUE(WaitState(s_spc_Ready));
  Settle();
  EXPECT_EQ(Count(APPI_ACC_START_INIT_PROFILE_CNF), 0u);
}

TEST_F(SpcTest, AocStartUpReadsAcmThenAcmMaxAndKeepsRequestsUntilReady) {
  F().access[0] = kSpcAccessible;
  F().access[1] = kSpcAccessible;
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocRead));
  // Sent while SPC waits for the card, so the save row holds it back. It is answered only after
  // the change to ready, which is why the state can be checked without waiting once the answer is
  // there.
  Send(PID_MMI, APPI_CALL_STATUS_REQ, 12);
  // The value is three bytes, most significant first, at bytes 11 to 13: 0x0001F4 is 500. It is
  // stored at once, although SPC stays in the same state for ACMmax.
  Send(PID_SAP, MOBI_SAP_RECORD_READ_CNF, 20, {{11, 0x00}, {12, 0x01}, {13, 0xF4}});
  Settle();
  EXPECT_EQ(spc_Acm(), 500u);
  EXPECT_EQ(State(), s_spc_WaitAocRead);
  EXPECT_EQ(Count(APPI_CALL_STATUS_CNF), 0u);  // kept
  {
    std::lock_guard<std::mutex> lock(F().mu);
    ASSERT_EQ(F().reads.size(), 2u);
    EXPECT_EQ(F().reads[0], (std::pair<uint8_t, uint8_t>{0x23, 1}));
    // ACMmax is read as a binary file, so 0xFF stands where the ACM read gives its record number.
    EXPECT_EQ(F().reads[1], (std::pair<uint8_t, uint8_t>{0x22, 0xFF}));
  }
  // Here the three bytes start at 12, one later than in the record answer: 0x0003E8 is 1000.
  Send(PID_SAP, MOBI_SAP_BINARY_READ_CNF, 20, {{12, 0x00}, {13, 0x03}, {14, 0xE8}});
  const Got status = WaitFor(APPI_CALL_STATUS_CNF, PID_MMI);
  EXPECT_EQ(std::vector<uint8_t>(status.bytes.begin() + 12, status.bytes.begin() + 19), std::vector<uint8_t>(7, 0));
  EXPECT_EQ(State(), s_spc_Ready);
  EXPECT_EQ(spc_AcmMax(), 1000u);
  EXPECT_NE(spc_AocFlags() & kSpcAocAvailable, 0);
  EXPECT_NE(spc_AocFlags() & kSpcAocStartupDone, 0);
  EXPECT_EQ(WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, PID_ACC).bytes[12], kSpcInitAoc);
}

TEST_F(SpcTest, AcmReadErrorAnswersTheStartUpWithTheError) {
  F().access[1] = kSpcAccessible;
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocRead));
  Send(PID_SAP, MOBI_SAP_RECORD_READ_ERR, 16, {{8, 0x47}, {9, 0x94}, {10, 0x04}});
  const Got err = WaitFor(APPI_ACC_START_INIT_PROFILE_ERR, PID_ACC);
  EXPECT_EQ(err.bytes[12], kSpcClassSim);
  // The cause comes first in an error, so the start-up kind and the answer flag sit at bytes 14
  // and 15, two further than in the confirmation. The failure does not hold SPC back: it still
  // becomes ready.
  EXPECT_EQ(err.bytes[14], kSpcInitAoc);
  EXPECT_EQ(err.bytes[15], 0xFF);
  EXPECT_TRUE(WaitState(s_spc_Ready));
  EXPECT_EQ(spc_Acm(), kSpcUnknown);
}

TEST_F(SpcTest, ReadyTakesAnswerAndRestrictionConfirmationWithoutEffectAndReportsComEnd) {
  StartReady();
  Clear();
  Send(PID_MMI, APPI_CALL_ANSWER_REQ, 20);
  Send(PID_ACC, SPV_CHECK_RESTRICTION_CNF, 16);
  Send(PID_SIPRX, APPI_CALL_COM_END_IND, 16);
  Settle();
  // Comparing the whole list shows that the com end alone was reported and that the two messages
  // before it passed without a report.
  EXPECT_EQ(defences_.Codes(), std::vector<uint32_t>{0x65842CF3});
  EXPECT_EQ(State(), s_spc_Ready);
  EXPECT_EQ(Received(APPI_CALL_EMERGENCY_NUMBERS_CNF).size(), 1u);
  std::lock_guard<std::mutex> lock(F().mu);
  EXPECT_TRUE(F().requests.empty());
}

TEST_F(SpcTest, UserAlertStartsTheRelayWhereComEndIsDroppedQuietly) {
  StartReady();
  Send(PID_SIPRX, APPI_CALL_USER_ALERT_IND, 16, {{12, 7}});
  const Got alert = WaitFor(APPI_CALL_USER_ALERT_IND, PID_MMI);
  EXPECT_EQ(alert.from, PID_SPC);
  EXPECT_EQ(alert.bytes.size(), 16u);
  // The parameter reaches the MMI unchanged, while the sender becomes SPC.
  EXPECT_EQ(alert.bytes[12], 7);
  EXPECT_TRUE(WaitState(s_spc_Voip));
  Send(PID_SIPRX, APPI_CALL_COM_END_IND, 16);
  Settle();
  // The relay's default row has no handler, so the message that is reported in ready leaves no
  // trace here.
  EXPECT_TRUE(defences_.Codes().empty());
}

// Emergency checks and the emergency list are answered by SPC itself in
// every state, the waiting ones and the relay included.
TEST_F(SpcTest, EmergencyRequestsAreAnsweredLocallyInEveryState) {
  // Without access rights the start-ups and the save would not stop in their waiting states, and
  // those states could not be checked.
  F().access[0] = kSpcAccessible;
  F().access[1] = kSpcAccessible;
  F().access[2] = kSpcAccessible;
  F().update_access[1] = kSpcAccessible;
  size_t answers = 0;
  // The running count makes each call wait for one more answer than the last, so an answer from an
  // earlier state cannot satisfy a later check.
  auto check = [&](const char* where) {
    SendText(PID_MMI, APPI_CALL_CHECK_EMERGENCY_REQ, 60, 14, "112");
    const Got cnf = WaitFor(APPI_CALL_CHECK_EMERGENCY_CNF, PID_MMI, ++answers);
    EXPECT_EQ(cnf.bytes[56], 1) << where;
    EXPECT_EQ(cnf.from, PID_SPC) << where;
  };
  check("init");
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocRead));
  check("waiting for the AoC read");
  // An error on the ACM read leads straight to ready, so no ACMmax answer has to be supplied.
  Send(PID_SAP, MOBI_SAP_RECORD_READ_ERR, 16, {{8, 0x47}, {9, 0x94}});
  ASSERT_TRUE(WaitState(s_spc_Ready));
  check("ready");
  Send(PID_MMI, APPI_CALL_SAVE_REQ, 20, {{16, 0}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocUpdate));
  check("waiting for the AoC update");
  Send(PID_SAP, MOBI_SAP_RECORD_UPDATE_CNF, 16);
  ASSERT_TRUE(WaitState(s_spc_Ready));
  Send(PID_ACC, SPV_CALL_START_INIT_ECC_REQ, 16, {{12, 2}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_WaitEcc));
  check("waiting for the emergency codes");
  // The digits are BCD with the low half of each byte first: 0x19 0xF1 gives 9, 1, 1 and then the
  // filler F.
  Send(PID_SAP, MOBI_SAP_BINARY_READ_CNF, 28, {{12, 0x19}, {13, 0xF1}, {14, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_Ready));
  Send(PID_SIPRX, APPI_CALL_USER_ALERT_IND, 16);
  ASSERT_TRUE(WaitState(s_spc_Voip));
  check("relaying VoIP calls");
  Send(PID_MMI, APPI_CALL_EMERGENCY_NUMBERS_REQ, 12);
  const std::vector<Got> lists = Received(APPI_CALL_EMERGENCY_NUMBERS_CNF, PID_MMI);
  (void)lists;
  Settle();
  // The last list recorded is the one checked. Its entries lie eight bytes apart, and EXPECT_STREQ
  // relies on each ending in a zero byte.
  const Got list = Received(APPI_CALL_EMERGENCY_NUMBERS_CNF, PID_MMI).back();
  EXPECT_STREQ(reinterpret_cast<const char*>(list.bytes.data() + 12), "112");
  EXPECT_STREQ(reinterpret_cast<const char*>(list.bytes.data() + 20), "911");
  // Other call requests such as hold are relayed in this state, so these counts prove that the
  // emergency requests stayed with SPC.
  EXPECT_EQ(Count(APPI_CALL_CHECK_EMERGENCY_REQ, PID_SIPRX), 0u);
  EXPECT_EQ(Count(APPI_CALL_EMERGENCY_NUMBERS_REQ, PID_SIPRX), 0u);
}

}  // namespace
}  // namespace spc_testing
