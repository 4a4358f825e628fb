// SPC's network side through a test decoder of cpcall parameters: an
// incoming call and its release, the call state list, releases on the
// access supervisor's order, hold answers, and advice of charge with its
// SIM increases and charging intervals on the virtual clock.
#include "tests/handset_app/PROT/spv/spvcom/spc_fixture.h"

namespace spc_testing {
namespace {

using Params = std::vector<std::pair<uint8_t, std::vector<uint8_t>>>;

// Plays the network towards SPC with cpcall messages and checks what reaches the MMI, the toolkit,
// ENV, ACC and the SIM side. A test starts SPC, makes calls with Offer, puts them into the wanted
// state with Set, and then sends the message under test. The network names a call by its
// transaction identifier and the MMI by its call id, so most tests follow both. SpcChargingTest
// adds the advice of charge start-up, charging elements and the virtual clock. WaitFor is used for
// messages that must come, and Settle goes before a check that none came.
const std::vector<uint8_t> kSpeech = {3, 1, 1, 0xA0};
// The first byte of a bearer element counts the bytes after it, 5 here and 3 in kSpeech. The state
// list shows a call with this bearer differently.
const std::vector<uint8_t> kAuxSpeech = {5, 1, 3, 0xA0, 0x00, 0x06};

class SpcNetworkTest : public SpcTest {
 protected:
  // An incoming call with transaction identifier `ti`; its call id.
  uint8_t Offer(uint8_t ti, const std::vector<uint8_t>& bc = kSpeech) {
    // The earlier indications stay recorded, so the wait has to ask for the one after them;
    // otherwise a second Offer would return the first call's id.
    const size_t before = Count(APPI_CALL_SETUP_IND, PID_MMI);
    SendCpcall(cpcall_setup_ind, {{0, {ti}}, {1, bc}, {2, {1}}, {3, {0x81, 0x00, '4', '7', '1', '1'}}});
    return WaitFor(APPI_CALL_SETUP_IND, PID_MMI, before + 1).bytes[12];
  }
  // Sets a call's states between messages (SPC's task is idle then).
  static void Set(uint8_t call_id, uint8_t state, uint8_t hold = 0, uint8_t mpty = 0, uint8_t flags_or = 0) {
    // The instance is written from the test's own thread, so SPC must have no message in hand. A
    // Set without this step could be overwritten by one still queued.
    Settle();
    SpcCallInstance* c = spc3_Call(spc3_FindCallId(call_id));
    ASSERT_NE(c, nullptr);
    c->state = state;
    c->hold = hold;
    c->mpty = mpty;
    // The flags are added to those the offer has set, while state, hold and mpty are replaced.
    c->flags |= flags_or;
    Settle();
  }
  static std::vector<uint8_t> StateList() {
    const size_t before = Count(APPI_CALL_STATUS_CNF, PID_MMI);
    Send(PID_MMI, APPI_CALL_STATUS_REQ, 12);
    const Got g = WaitFor(APPI_CALL_STATUS_CNF, PID_MMI, before + 1);
    // Bytes 12 to 18 are the seven entries of the list, one for each possible call.
    return std::vector<uint8_t>(g.bytes.begin() + 12, g.bytes.begin() + 19);
  }
};

TEST_F(SpcNetworkTest, IncomingCallIsOfferedAndItsReleaseReported) {
  StartReady();
  Clear();
  const uint8_t id = Offer(5);
  EXPECT_EQ(id, 1);
  const Got setup = Received(APPI_CALL_SETUP_IND, PID_MMI)[0];
  EXPECT_EQ(setup.bytes.size(), 188u);
  EXPECT_EQ(setup.bytes[13], 1);
  EXPECT_EQ(setup.bytes[14], 0);  // speech
  EXPECT_EQ(setup.bytes[54], '4');
  // The toolkit is told the transaction identifier, 5, whereas the MMI got call id 1 for the same
  // call.
  EXPECT_EQ(WaitFor(APPI_CALL_MT_SETUP_NOTIFICATION_IND, PID_STK).bytes[12], 5);
  WaitFor(MOBI_ENV_COM_START_REQ, PID_ENV);

  // The parameters are the transaction identifier, the cause class and the cause. The MMI finds
  // the last two in bytes 12 and 13, the toolkit in 13 and 14.
  SendCpcall(cpcall_disconnect_ind, {{0, {5}}, {1, {67}}, {2, {16}}});
  const Got gone = WaitFor(APPI_CALL_ASYNC_DISCONNECT_IND, PID_MMI);
  EXPECT_EQ(gone.bytes[12], 67);
  EXPECT_EQ(gone.bytes[13], 16);
  EXPECT_EQ(gone.bytes[21], 1);
  const Got toolkit = WaitFor(APPI_CALL_DISCONNECT_NOTIFICATION_IND, PID_STK);
  EXPECT_EQ(toolkit.bytes[12], 5);
  EXPECT_EQ(toolkit.bytes[13], 67);
  EXPECT_EQ(toolkit.bytes[14], 16);
  WaitFor(MOBI_ENV_COM_END_REQ, PID_ENV);
  // All entries are zero again, so the release has also freed the call's entry.
  EXPECT_EQ(StateList(), std::vector<uint8_t>(7, 0));
}

TEST_F(SpcNetworkTest, AMessageForAnUnknownTransactionIsIgnored) {
  StartReady();
  Offer(5);
  // Transaction 9 belongs to no call. The call on 5 must neither be reported as released nor be
  // removed.
  SendCpcall(cpcall_disconnect_ind, {{0, {9}}, {1, {67}}, {2, {16}}});
  SendCpcall(cpcall_connect_active_ind, {{0, {9}}});
  Settle();
  EXPECT_EQ(Count(APPI_CALL_ASYNC_DISCONNECT_IND), 0u);
  EXPECT_EQ(spc3_CountCalls(), 1);
}

TEST_F(SpcNetworkTest, StateListCodesFollowTheCalls) {
  StartReady();
  Offer(1);
  Offer(2, kAuxSpeech);
  Offer(3);
  Offer(4);
  // Calls 1 and 2 get the same state, so the 0x80 in the second entry, 0x82 against 2, comes from
  // the bearer.
  Set(1, kSpcActive);
  Set(2, kSpcActive);
  // Held and in a multiparty call gives 12, although the state is still kSpcActive; a call being
  // released by the MMI gives 16.
  Set(3, kSpcActive, kSpcHeld, kSpcMptyIn);
  Set(4, kSpcReleaseByMmi);
  EXPECT_EQ(StateList(), (std::vector<uint8_t>{2, 0x82, 12, 16, 0, 0, 0}));
}

TEST_F(SpcNetworkTest, HoldOfAnActiveCallIsAskedAndConfirmed) {
  StartReady();
  Offer(6);
  Set(1, kSpcActive);
  // The MMI asks with call id 1, and the network request must carry transaction identifier 6.
  Send(PID_MMI, APPI_CALL_HOLD_REQ, 16, {{12, 1}});
  Settle();
  {
    // SPC's task fills this list through the fake link, hence the lock. The block ends before the
    // next message so that the task is not held up.
    std::lock_guard<std::mutex> lock(F().mu);
    ASSERT_EQ(F().requests.size(), 1u);
    EXPECT_EQ(F().requests[0][0], kSpcNetHold);
    EXPECT_EQ(F().requests[0][1], 6);
  }
  SendCpcall(cpcall_hold_cnf, {{0, {6}}, {1, {0}}, {2, {0}}});
  const Got cnf = WaitFor(APPI_CALL_HOLD_CNF, PID_MMI);
  EXPECT_EQ(cnf.bytes[12], 4);  // held
  EXPECT_EQ(cnf.bytes[19], 1);
  // The call is already held, so a second hold is refused.
  Send(PID_MMI, APPI_CALL_HOLD_REQ, 16, {{12, 1}});
  const Got again = WaitFor(APPI_CALL_HOLD_ERR, PID_MMI);
  EXPECT_EQ(again.bytes[13], kSpcCauseNotAllowed);
}

TEST_F(SpcNetworkTest, SwapWithASingleActiveCallIsRefused) {
  StartReady();
  Offer(1);
  Set(1, kSpcActive);
  // There is no held call to change places with, so the answer is an error.
  Send(PID_MMI, APPI_CALL_SWAP_REQ, 12);
  const Got err = WaitFor(APPI_CALL_SWAP_ERR, PID_MMI);
  EXPECT_EQ(err.bytes[12], 16);
  EXPECT_EQ(err.bytes[13], 6);
}

TEST_F(SpcNetworkTest, ReleaseAllButEmergencyKeepsTheEmergencyCallAndAnswersAtOnce) {
  StartReady();
  Offer(1);
  Set(1, kSpcActive, 0, 0, kSpcFlagEmergency);
  // 255 spares emergency calls. The one call here is an emergency call, so nothing has to be
  // released and the answer need not wait.
  Send(PID_ACC, SPV_CALL_DISCONNECT_IND, 16, {{12, 255}});
  WaitFor(SPV_CALL_DISCONNECT_RSP, PID_ACC);
  EXPECT_EQ(spc3_CountCalls(), 1);
  EXPECT_EQ(spc3_Call(spc3_FindCallId(1))->state, kSpcActive);
}

TEST_F(SpcNetworkTest, ReleaseAllAnswersAfterTheLastRelease) {
  StartReady();
  Offer(1);
  Set(1, kSpcActive);
  // With 0 the active call is to be released, and ACC gets its answer only when the network has
  // reported the end.
  Send(PID_ACC, SPV_CALL_DISCONNECT_IND, 16, {{12, 0}});
  Settle();
  EXPECT_EQ(Count(SPV_CALL_DISCONNECT_RSP), 0u);
  EXPECT_EQ(spc3_Call(spc3_FindCallId(1))->state, kSpcReleaseSwitchOff);
  SendCpcall(cpcall_disconnect_ind, {{0, {1}}, {1, {67}}, {2, {16}}});
  const Got gone = WaitFor(APPI_CALL_ASYNC_DISCONNECT_IND, PID_MMI);
  // The network sent 67 and 16, but the MMI is told the supervisor's class and cause, since the
  // release was ordered from there.
  EXPECT_EQ(gone.bytes[12], kSpcClassSupervisor);
  EXPECT_EQ(gone.bytes[13], kSpcCauseSwitchOff);
  WaitFor(SPV_CALL_DISCONNECT_RSP, PID_ACC);
}

// AoC available, increases allowed: a call with AoC charging.
class SpcChargingTest : public SpcNetworkTest {
 protected:
  void StartAoc() {
    // Both counters must be readable and increases allowed before the request goes out, so that
    // SPC reads the SIM and later writes to it.
    F().access[0] = kSpcAccessible;
    F().access[1] = kSpcAccessible;
    F().increase_access = kSpcAccessible;
    Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
    ASSERT_TRUE(WaitState(s_spc_WaitAocRead));
    // The two reads give an ACM of 10 and a maximum of 0x03E8, which is 1000. The sums in the
    // tests below start from these values.
    Send(PID_SAP, MOBI_SAP_RECORD_READ_CNF, 20, {{13, 10}});
    Send(PID_SAP, MOBI_SAP_BINARY_READ_CNF, 20, {{13, 0x03}, {14, 0xE8}});
    ASSERT_TRUE(WaitState(s_spc_Ready));
  }
  // A charging element: e1 units per e2 tenths, e3 hundredths, e4 at once.
  static void Charging(uint8_t ti, uint16_t e1, uint16_t e2, uint16_t e3, uint16_t e4, uint16_t e7) {
    std::vector<uint8_t> f = {161, 114, 0};
    for (auto [tag, v] : std::vector<std::pair<uint8_t, uint16_t>>{{1, e1}, {2, e2}, {3, e3}, {4, e4}, {7, e7}}) {
      // A value above 255 is written in two bytes, high byte first: 1000 becomes tag, 2, 0x03,
      // 0xE8. A value of 0 is left out of the element.
      if (v > 255) {
        f.insert(f.end(), {tag, 2, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      } else if (v != 0) {
        f.insert(f.end(), {tag, 1, static_cast<uint8_t>(v)});
      }
    }
    SendCpcall(cpcall_info_ind, {{0, {ti}}, {1, {32}}, {2, {0}}, {3, f}});
  }
  static void AdvanceTicks(uint32_t ticks) {
    // Only the virtual clock moves, so the tests do not wait in real time.
    plat::board::Clock::Advance(static_cast<int64_t>(ticks) * plat::devices::kRelTickNanos);
  }
};

TEST_F(SpcChargingTest, TwoIncreasesWithinFiveSecondsWaitForTheTimer) {
  StartAoc();
  Offer(1);
  Set(1, kSpcActive);
  Charging(1, 0, 0, 1000, 1, 0);  // 1 unit now (1000 thousandths)
  const Got first = WaitFor(MOBI_SAP_RECORD_INCREASE_REQ, PID_SAP);
  EXPECT_EQ(first.bytes[8], 0x23);
  EXPECT_EQ(first.bytes[9], 3);
  EXPECT_EQ(first.bytes[12], 1);
  Charging(1, 0, 0, 1000, 2, 0);  // 2 more units, within 5 seconds
  Settle();
  EXPECT_EQ(Count(MOBI_SAP_RECORD_INCREASE_REQ), 1u);
  // SPC counts 10 + 1 + 2 at once, although the SIM has been asked for 1 unit so far.
  EXPECT_EQ(spc_Acm(), 13u);
  // The first increase has not been confirmed, so it is the timer that lets the 2 waiting units
  // go.
  AdvanceTicks(kSpcSimIncreaseTicks + 2);
  const Got second = WaitFor(MOBI_SAP_RECORD_INCREASE_REQ, PID_SAP, 2);
  EXPECT_EQ(second.bytes[12], 2);
  Settle();
  EXPECT_EQ(spc_Acm(), 13u);
  // The SIM answers 14 where SPC had counted 13, to show that the SIM's value replaces SPC's own.
  Send(PID_SAP, MOBI_SAP_RECORD_INCREASE_CNF, 20, {{16, 14}});
  Settle();
  EXPECT_EQ(spc_Acm(), 14u);
}

TEST_F(SpcChargingTest, ThePeriodicIntervalChargesAtEachExpiry) {
  StartAoc();
  Offer(1);
  Set(1, kSpcActive);
  // No units are due at once, so nothing may be charged before the first second, 128 ticks, is
  // over.
  Charging(1, 1, 10, 1000, 0, 0);  // one unit a second
  Settle();
  EXPECT_EQ(Count(MOBI_SAP_RECORD_INCREASE_REQ), 0u);
  AdvanceTicks(spc1_IntervalTicks(10) + 1);
  EXPECT_EQ(WaitFor(MOBI_SAP_RECORD_INCREASE_REQ, PID_SAP).bytes[12], 1);
  EXPECT_EQ(WaitFor(APPI_CALL_COST_IND, PID_MMI).bytes[24], 1);
  AdvanceTicks(spc1_IntervalTicks(10) + 1);
  // The second increase falls within five seconds of the first and may have to wait, so the cost
  // indications are counted instead.
  Settle();
  EXPECT_EQ(Received(APPI_CALL_COST_IND, PID_MMI).size(), 2u);
  uint32_t cost = 0;
  std::memcpy(&cost, Received(APPI_CALL_COST_IND, PID_MMI)[1].bytes.data() + 12, 4);
  // Two expiries of one unit at 1000 thousandths each make 2000.
  EXPECT_EQ(cost, 2000u);
}

TEST_F(SpcChargingTest, AcmAtItsMaximumReleasesTheChargedCall) {
  StartAoc();
  Offer(1);
  Set(1, kSpcActive);
  Settle();
  // ACM 10 of 1000; a first element of 990 units reaches the maximum.
  Charging(1, 1, 0, 1000, 990, 0);
  Settle();
  EXPECT_EQ(spc_Acm(), 1000u);
  Charging(1, 1, 10, 1000, 1, 0);
  Settle();
  EXPECT_EQ(spc3_Call(spc3_FindCallId(1))->state, kSpcReleaseAcmMax);
  std::lock_guard<std::mutex> lock(F().mu);
  ASSERT_FALSE(F().requests.empty());
  // The network is asked to release transaction 1 with class 67 and cause 68.
  EXPECT_EQ(F().requests.back(), (std::vector<uint8_t>{kSpcNetRelease, 1, 67, 68}));
}

TEST_F(SpcChargingTest, AnAcmMaximumOfZeroNeverReleases) {
  F().access[0] = kSpcAccessible;
  F().access[1] = kSpcAccessible;
  F().increase_access = kSpcAccessible;
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_WaitAocRead));
  Send(PID_SAP, MOBI_SAP_RECORD_READ_CNF, 20, {{13, 50}});
  // No byte is set here, so the maximum is 0. An ACM of 50 is already above it, yet the call stays
  // active: zero means no limit.
  Send(PID_SAP, MOBI_SAP_BINARY_READ_CNF, 20, {});
  ASSERT_TRUE(WaitState(s_spc_Ready));
  Offer(1);
  Set(1, kSpcActive);
  Charging(1, 1, 10, 1000, 5, 0);
  Settle();
  EXPECT_EQ(spc3_Call(spc3_FindCallId(1))->state, kSpcActive);
}

}  // namespace
}  // namespace spc_testing
