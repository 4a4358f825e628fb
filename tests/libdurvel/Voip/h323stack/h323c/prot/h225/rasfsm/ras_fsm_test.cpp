// The RAS state machine: (state, stimulus) -> (next state, result flags,
// indication, timer) as a table; the retry table on the caller's clock;
// RequestInProgress; callback failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/ras_fake_caller.h"

namespace {

using ras_testing::FakeCaller;
using ras_testing::Msg;

constexpr uint32_t kSeq = 700;
constexpr uint32_t kSend = EM_RAS_RESULT_SEND, kInd = EM_RAS_RESULT_INDICATION,
                   kHold = EM_RAS_RESULT_HOLD, kRel = EM_RAS_RESULT_RELEASE;
// Stands for "no timer armed" in the timer column, so it must differ from every timeout a row
// expects.
constexpr uint32_t kNoTimer = 0xFFFFFFFF;

// A received value of the type and sequence number.
void Received(Msg* m, uint32_t type, uint32_t seq, bool keepAlive = false) {
  // Indexed by the received type, so the order must follow the values of the EM_RAS_STIM constants
  // for received messages. Entry 0 has no function because type 0 is handled before the lookup,
  // and 30 is the highest type that may be passed.
  static const EmASN1PrepareFn kPrepare[31] = {
      nullptr, EmASN1PrepareGRQ, EmASN1PrepareGCF, EmASN1PrepareGRJ, EmASN1PrepareRRQ,
      EmASN1PrepareRCF, EmASN1PrepareRRJ, EmASN1PrepareURQ, EmASN1PrepareUCF, EmASN1PrepareURJ,
      EmASN1PrepareARQ, EmASN1PrepareACF, EmASN1PrepareARJ, EmASN1PrepareBRQ, EmASN1PrepareBCF,
      EmASN1PrepareBRJ, EmASN1PrepareDRQ, EmASN1PrepareDCF, EmASN1PrepareDRJ, EmASN1PrepareLRQ,
      EmASN1PrepareLCF, EmASN1PrepareLRJ, EmASN1PrepareIRQ, EmASN1PrepareIRR, EmASN1PrepareNSM,
      EmASN1PrepareXRS, EmASN1PrepareRIP, EmASN1PrepareRAI, EmASN1PrepareRAC, EmASN1PrepareIACK,
      EmASN1PrepareINAK};
  if (type == 0) {
    // A choice of 0 names no message, which is what the "invalid message" row feeds to the stack;
    // the sequence number is not used then.
    m->value.choice = 0;
    return;
  }
  // A failed ASSERT leaves only this function, not the test that called it, so the caller goes on
  // with a message that is not fully prepared.
  ASSERT_EQ(kPrepare[type](&m->value, seq), 0u);
  // The keep-alive form is prepared over the plain one, so the flag makes sense only together with
  // the RRQ type.
  if (keepAlive) {
    ASSERT_EQ(EmASN1PrepareKARRQ(&m->value, seq), 0u);
  }
}

class RasFsm : public ::testing::Test {
 protected:
  // With this option the stack takes the sequence number from the call, which lets the tests refer
  // to a transaction as kSeq. Contexts set up with 0 instead are given 0 as the number, and the
  // one in use is read from the result.
  void SetUp() override { ASSERT_EQ(EmH225RASInitContext(&context_, EM_RAS_OPT_USER_SEQNUM), 0u); }

  uint32_t Request(uint32_t stim, uint32_t seq, Msg* m, EmRASFsmResult* r) {
    *r = {};
    // The result is an input as well: msgPtr names the message the stack is to prepare, so it has
    // to be set after the reset and before the call.
    r->msgPtr = &m->record;
    return EmH225RASUserRequest(&context_, stim, seq, nullptr, &caller_, 0, r);
  }
  uint32_t Respond(uint32_t stim, uint32_t seq, Msg* m, EmRASFsmResult* r) {
    *r = {};
    r->msgPtr = &m->record;
    return EmH225RASUserResponse(&context_, stim, seq, nullptr, &caller_, 0, r);
  }
  uint32_t Receive(Msg* m, EmRASFsmResult* r) {
    *r = {};
    // A received message goes in as an argument and msgPtr stays null, so a pointer found there
    // afterwards was put there by the stack.
    return EmH225RASProcMessage(&context_, &m->record, nullptr, &caller_, 0, r);
  }
  uint32_t Rip(uint32_t seq, uint16_t delay, EmRASFsmResult* r) {
    // This message lives only until the return, so a caller may look at the flags and the
    // indication in the result but must not follow a pointer to the message.
    Msg m;
    Received(&m, EM_RAS_STIM_RIP, seq);
    m.value.u.requestInProgress.delay = delay;
    return Receive(&m, r);
  }
  uint32_t PendingTimeout(uint32_t seq) {
    const ras_testing::Timer* t = caller_.TimerOf(caller_.SavedContext(seq));
    // kNoTimer covers both a number that is not saved and a saved transaction whose timer is not
    // armed.
    return t != nullptr ? t->timeout : kNoTimer;
  }

  // Built before SetUp runs, so the callbacks are registered by the time the context is
  // initialised and used.
  FakeCaller caller_;
  _EmH225RASContext context_{};
};

// ---- The transition table ----

enum class Do { Request, Respond, Receive, ReceiveKeepAlive, Rip, Timer, Cancel, Raw };

// One row: an optional pending request, a single action on it, and what the result and the caller
// must look like afterwards.
struct Case {
  const char* what;
  uint32_t pending;  // stimulus of the request pending under kSeq, 0 for none
  // Needs a pending request with two retransmissions, since the set-up for it expects exactly two
  // expiries; a URQ, which has one, would not fit.
  bool lastTry;      // its retransmissions used up
  Do action;
  uint32_t stim;     // stimulus or received type
  // Number used by the action; the pending request is always under kSeq, so kSeq + 1 makes a
  // response to some other transaction.
  uint32_t seq;
  uint16_t delay;    // RequestInProgress
  uint32_t rc;
  bool pendingAfter;
  uint32_t flags;
  uint32_t indication;  // checked when kInd is set
  uint32_t timer;       // timeout of the pending transaction's armed timer, or kNoTimer
};

// The timer column shows whether the action touched the pending transaction. A GRQ is armed with 5
// and an RRQ with 3, so those values after a foreign response mean the timer was left alone.
// RequestInProgress gives its delay in milliseconds and the timer runs in whole seconds: 4500
// becomes 4, and 300, which would round down to 0, becomes 1. Rows that close a transaction expect
// kRel and kNoTimer together, while a message that matches no transaction is only indicated.
const Case kCases[] = {
    {"GRQ request", 0, false, Do::Request, EM_RAS_STIM_GRQ_REQ, kSeq, 0, 0, true, kSend | kHold, 0, 5},
    {"IRR request has a timer", 0, false, Do::Request, EM_RAS_STIM_IRR_REQ, kSeq, 0, 0, true, kSend | kHold, 0, 5},
    {"second request, same number", EM_RAS_STIM_GRQ_REQ, false, Do::Request, EM_RAS_STIM_RRQ_REQ, kSeq, 0,
     EM_RAS_E_INVALID_STIMULUS, true, 0, 0, 5},
    {"GCF closes GRQ", EM_RAS_STIM_GRQ_REQ, false, Do::Receive, EM_RAS_STIM_GCF, kSeq, 0, 0, false, kInd | kRel,
     EM_RAS_STIM_GCF, kNoTimer},
    {"GRJ closes GRQ", EM_RAS_STIM_GRQ_REQ, false, Do::Receive, EM_RAS_STIM_GRJ, kSeq, 0, 0, false, kInd | kRel,
     EM_RAS_STIM_GRJ, kNoTimer},
    {"XRS closes any request", EM_RAS_STIM_URQ_REQ, false, Do::Receive, EM_RAS_STIM_XRS, kSeq, 0, 0, false,
     kInd | kRel, EM_RAS_STIM_XRS, kNoTimer},
    {"RCF closes keep-alive RRQ", EM_RAS_STIM_KARRQ_REQ, false, Do::Receive, EM_RAS_STIM_RCF, kSeq, 0, 0, false,
     kInd | kRel, EM_RAS_STIM_RCF, kNoTimer},
    {"IRR answers IRQ", EM_RAS_STIM_IRQ_REQ, false, Do::Receive, EM_RAS_STIM_IRR, kSeq, 0, 0, false, kInd | kRel,
     EM_RAS_STIM_IRR, kNoTimer},
    {"IACK answers unsolicited IRR", EM_RAS_STIM_IRR_REQ, false, Do::Receive, EM_RAS_STIM_IACK, kSeq, 0, 0, false,
     kInd | kRel, EM_RAS_STIM_IACK, kNoTimer},
    {"RAC answers RAI", EM_RAS_STIM_RAI_REQ, false, Do::Receive, EM_RAS_STIM_RAC, kSeq, 0, 0, false, kInd | kRel,
     EM_RAS_STIM_RAC, kNoTimer},
    // A response that is not of the pending request leaves it pending.
    {"RCF under a GRQ's number", EM_RAS_STIM_GRQ_REQ, false, Do::Receive, EM_RAS_STIM_RCF, kSeq, 0, 0, true, kInd,
     EM_RAS_IND_NO_TRANSACTION, 5},
    {"UCF under an RRQ's number", EM_RAS_STIM_RRQ_REQ, false, Do::Receive, EM_RAS_STIM_UCF, kSeq, 0, 0, true, kInd,
     EM_RAS_IND_NO_TRANSACTION, 3},
    {"IRR under a GRQ's number is a request", EM_RAS_STIM_GRQ_REQ, false, Do::Receive, EM_RAS_STIM_IRR, kSeq, 0, 0,
     true, kInd, EM_RAS_STIM_IRR, 5},
    {"NSM under an RRQ's number is a request", EM_RAS_STIM_RRQ_REQ, false, Do::Receive, EM_RAS_STIM_NSM, kSeq, 0, 0,
     true, kInd, EM_RAS_STIM_NSM, 3},
    {"GCF of another number", EM_RAS_STIM_GRQ_REQ, false, Do::Receive, EM_RAS_STIM_GCF, kSeq + 1, 0, 0, true, kInd,
     EM_RAS_IND_NO_TRANSACTION, 5},
    {"late GCF", 0, false, Do::Receive, EM_RAS_STIM_GCF, kSeq, 0, 0, false, kInd, EM_RAS_IND_NO_TRANSACTION,
     kNoTimer},
    {"NSM alone", 0, false, Do::Receive, EM_RAS_STIM_NSM, kSeq, 0, 0, false, kInd, EM_RAS_STIM_NSM, kNoTimer},
    {"GRQ received", 0, false, Do::Receive, EM_RAS_STIM_GRQ, kSeq, 0, 0, false, kInd, EM_RAS_STIM_GRQ, kNoTimer},
    {"URQ received", 0, false, Do::Receive, EM_RAS_STIM_URQ, kSeq, 0, 0, false, kInd, EM_RAS_STIM_URQ, kNoTimer},
    {"RAI received", 0, false, Do::Receive, EM_RAS_STIM_RAI, kSeq, 0, 0, false, kInd, EM_RAS_STIM_RAI, kNoTimer},
    {"full RRQ received", 0, false, Do::Receive, EM_RAS_STIM_RRQ, kSeq, 0, 0, false, kInd, EM_RAS_STIM_RRQ,
     kNoTimer},
    {"keep-alive RRQ received", 0, false, Do::ReceiveKeepAlive, EM_RAS_STIM_RRQ, kSeq, 0, 0, false, kInd,
     EM_RAS_IND_KEEPALIVE_RRQ, kNoTimer},
    {"invalid message", EM_RAS_STIM_GRQ_REQ, false, Do::Receive, 0, kSeq, 0, EM_RAS_E_INVALID_MESSAGE, true, 0, 0,
     5},
    {"RIP re-arms with its delay", EM_RAS_STIM_GRQ_REQ, false, Do::Rip, 0, kSeq, 4500, 0, true, kInd,
     EM_RAS_STIM_RIP, 4},
    {"RIP shorter than a second", EM_RAS_STIM_GRQ_REQ, false, Do::Rip, 0, kSeq, 300, 0, true, kInd,
     EM_RAS_STIM_RIP, 1},
    {"RIP without transaction", 0, false, Do::Rip, 0, kSeq, 4500, 0, false, kInd, EM_RAS_STIM_RIP, kNoTimer},
    {"timer with retransmission left", EM_RAS_STIM_GRQ_REQ, false, Do::Timer, 0, kSeq, 0, 0, true, kInd,
     EM_RAS_IND_RETRANSMIT, 5},
    {"timer without retransmission", EM_RAS_STIM_GRQ_REQ, true, Do::Timer, 0, kSeq, 0, 0, false, kInd | kRel,
     EM_RAS_IND_FAILED, kNoTimer},
    {"cancel", EM_RAS_STIM_URQ_REQ, false, Do::Cancel, EM_RAS_STIM_CAN_TIMER, kSeq, 0, 0, false, kRel, 0, kNoTimer},
    {"cancel without transaction", 0, false, Do::Cancel, EM_RAS_STIM_CAN_TIMER, kSeq, 0, 0, false, 0, 0, kNoTimer},
    {"UCF response", 0, false, Do::Respond, EM_RAS_STIM_UCF_RSP, kSeq, 0, 0, false, kSend, 0, kNoTimer},
    {"NSM request is a response", 0, false, Do::Respond, EM_RAS_STIM_NSM_REQ, kSeq, 0, 0, false, kSend, 0, kNoTimer},
    {"NSM response", 0, false, Do::Respond, EM_RAS_STIM_NSM_RSP, kSeq, 0, 0, false, kSend, 0, kNoTimer},
    {"stimulus out of range", 0, false, Do::Raw, EM_RAS_STIM_COUNT, kSeq, 0, EM_RAS_E_INVALID_PARAM, false, 0, 0,
     kNoTimer},
    {"received row without message", 0, false, Do::Raw, EM_RAS_STIM_GCF, kSeq, 0, EM_RAS_E_INVALID_PARAM, false, 0,
     0, kNoTimer},
};

TEST_F(RasFsm, TransitionTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh caller and context for each row keep a pending transaction or an armed timer of one
    // row out of the next. This caller also takes over the registered callbacks from the
    // fixture's.
    FakeCaller caller;
    _EmH225RASContext context{};
    ASSERT_EQ(EmH225RASInitContext(&context, EM_RAS_OPT_USER_SEQNUM), 0u);
    // The stack keeps a pointer to this record while the request is pending and hands it back on
    // release, so it has to live to the end of the row.
    Msg pending;
    EmRASFsmResult r{};
    if (c.pending != 0) {
      r.msgPtr = &pending.record;
      ASSERT_EQ(EmH225RASUserRequest(&context, c.pending, kSeq, nullptr, &caller, 0, &r), 0u);
      if (c.lastTry) {
        const _EmRASMsgContext* mc = caller.SavedContext(kSeq);
        // For a GRQ this is 5 * 2 = 10 seconds: expiries at 5 and 10 use up both retransmissions,
        // and the timer armed at 10 is the last one. The product is worked out before the clock
        // moves, so changes to the context during the expiries do not alter it.
        caller.Advance(&context, mc->timeout * mc->retransmissions);
        ASSERT_EQ(caller.expiries_.size(), 2u);
      }
    }
    Msg m;
    // Cleared so that the flags checked below come from the action and not from the set-up
    // request.
    r = {};
    r.msgPtr = &m.record;
    uint32_t rc = 0;
    switch (c.action) {
      case Do::Request:
        rc = EmH225RASUserRequest(&context, c.stim, c.seq, nullptr, &caller, 0, &r);
        break;
      case Do::Respond:
        rc = EmH225RASUserResponse(&context, c.stim, c.seq, nullptr, &caller, 0, &r);
        break;
      case Do::Receive:
      case Do::ReceiveKeepAlive:
      case Do::Rip:
        Received(&m, c.action == Do::Rip ? EM_RAS_STIM_RIP : c.stim, c.seq,
                 c.action == Do::ReceiveKeepAlive);
        if (c.action == Do::Rip) m.value.u.requestInProgress.delay = c.delay;
        r.msgPtr = nullptr;
        rc = EmH225RASProcMessage(&context, &m.record, nullptr, &caller, 0, &r);
        break;
      case Do::Timer: {
        // Drops the two expiries of the lastTry set-up, so that entry 0 is the one caused here.
        caller.expiries_.clear();
        const _EmRASMsgContext* mc = caller.SavedContext(kSeq);
        // The current timer was armed at the present second, so one timeout brings exactly one
        // expiry, at 5 for a new GRQ or at 15 after the lastTry set-up. On the last try the
        // context is freed during this call, so mc must not be used after it.
        caller.Advance(&context, mc->timeout);
        ASSERT_EQ(caller.expiries_.size(), 1u);
        rc = caller.expiries_[0].rc;
        r = caller.expiries_[0].result;
        break;
      }
      case Do::Cancel:
        rc = EmH225RASUserRequest(&context, c.stim, c.seq, nullptr, &caller, 0, &r);
        break;
      case Do::Raw:
        // The dispatcher is given a null message and context, so a received stimulus such as GCF
        // has nothing to work on and has to be refused like one that is out of range.
        rc = EmRASFsmDispatch(&context, nullptr, c.stim, c.seq, nullptr, nullptr, &caller, 0, &r);
        break;
    }
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(r.resultFlags, c.flags);
    if (c.flags & kInd) {
      EXPECT_EQ(r.indication, c.indication);
    }
    // The number reported is that of the action, so for "GCF of another number" it is 701 although
    // 700 is pending.
    if (c.flags & (kInd | kRel | kSend)) {
      EXPECT_EQ(r.seqnum, c.seq);
    }
    // On release the caller gets back the message of the request that was pending, not the
    // response that closed it.
    if (c.flags & kRel) {
      EXPECT_EQ(r.msgPtr, &pending.record);
    }
    // For sending it is the message passed in with this call. A row that expected kSend and kRel
    // together would contradict itself, as msgPtr can name only one of the two.
    if (c.flags & kSend) {
      EXPECT_EQ(r.msgPtr, &m.record);
    }
    EXPECT_EQ(caller.IsSaved(kSeq), c.pendingAfter);
    // Looked up again because the action may have freed the context that was pending before.
    const _EmRASMsgContext* mc = caller.SavedContext(kSeq);
    const ras_testing::Timer* t = mc != nullptr ? caller.TimerOf(mc) : nullptr;
    EXPECT_EQ(t != nullptr ? t->timeout : kNoTimer, c.timer);
    // The stack's own note of a running timer has to agree with the caller's list; otherwise a
    // later stop or expiry would be handled wrongly.
    if (mc != nullptr) {
      EXPECT_EQ(mc->timerRunning, t != nullptr ? 1u : 0u);
    }
    // Whatever was allocated and not freed must still be in the list: 1 - 0 = 1 after a plain
    // request, 1 - 1 = 0 after the GCF that closes it.
    EXPECT_EQ(caller.allocated_ - caller.freed_, caller.saved_.size()) << "a context leaked";
    // Counts all timers, so one left armed for a context that is no longer saved shows up here,
    // where the lookup through mc would miss it.
    EXPECT_EQ(caller.timers_.size(), c.timer != kNoTimer ? 1u : 0u);
  }
}

// ---- Retries on the caller's clock ----

struct RetryRow {
  uint32_t stim;
  uint32_t timerId;
  uint32_t timeout;
  uint32_t retransmissions;
};

TEST_F(RasFsm, EachRequestRetriesAsItsRowSaysAndThenFails) {
  // Stimulus, timer id, timeout in seconds, retransmissions. The keep-alive RRQ has a row of its
  // own, id 9, though its times equal those of the full RRQ.
  const RetryRow kRows[] = {
      {EM_RAS_STIM_GRQ_REQ, 0, 5, 2}, {EM_RAS_STIM_RRQ_REQ, 1, 3, 2},  {EM_RAS_STIM_URQ_REQ, 2, 3, 1},
      {EM_RAS_STIM_ARQ_REQ, 3, 3, 2}, {EM_RAS_STIM_BRQ_REQ, 4, 3, 2},  {EM_RAS_STIM_IRQ_REQ, 5, 3, 1},
      {EM_RAS_STIM_IRR_REQ, 6, 5, 2}, {EM_RAS_STIM_DRQ_REQ, 7, 3, 2},  {EM_RAS_STIM_LRQ_REQ, 8, 5, 2},
      {EM_RAS_STIM_KARRQ_REQ, 9, 3, 2}, {EM_RAS_STIM_RAI_REQ, 10, 3, 2},
  };
  for (const RetryRow& row : kRows) {
    SCOPED_TRACE(row.stim);
    FakeCaller caller;
    _EmH225RASContext context{};
    ASSERT_EQ(EmH225RASInitContext(&context, 0), 0u);
    Msg m;
    EmRASFsmResult r{};
    r.msgPtr = &m.record;
    ASSERT_EQ(EmH225RASUserRequest(&context, row.stim, 0, nullptr, &caller, 0, &r), 0u);
    ASSERT_EQ(caller.timers_.size(), 1u);
    EXPECT_EQ(caller.timers_[0].timerId, row.timerId);
    // The longest row lasts 5 * (2 + 1) = 15 seconds, so 100 seconds end every transaction and
    // would also expose an expiry after the failure.
    caller.Advance(&context, 100);
    // Each retransmission follows an expiry, and one more expiry reports the failure. A GRQ thus
    // expires at 5, 10 and 15, a URQ at 3 and 6.
    ASSERT_EQ(caller.expiries_.size(), row.retransmissions + 1);
    for (uint32_t i = 0; i <= row.retransmissions; ++i) {
      const auto& e = caller.expiries_[i];
      EXPECT_EQ(e.at, row.timeout * (i + 1));
      EXPECT_EQ(e.rc, 0u);
      // Each report carries the message of the request, for sending again or, the last time, for
      // release to the caller.
      EXPECT_EQ(e.result.msgPtr, &m.record);
      EXPECT_EQ(e.result.seqnum, r.seqnum);
      bool last = i == row.retransmissions;
      EXPECT_EQ(e.result.resultFlags, last ? kInd | kRel : kInd);
      EXPECT_EQ(e.result.indication, last ? EM_RAS_IND_FAILED : EM_RAS_IND_RETRANSMIT);
    }
    EXPECT_TRUE(caller.saved_.empty());
    EXPECT_TRUE(caller.timers_.empty());
    EXPECT_EQ(caller.allocated_, caller.freed_);
  }
}

TEST_F(RasFsm, NoRetransmitOptionAndPerContextRowsAreHonoured) {
  for (uint32_t options : {EM_RAS_OPT_NO_RETRANSMIT, 0u}) {
    FakeCaller caller;
    _EmH225RASContext context{};
    ASSERT_EQ(EmH225RASInitContext(&context, options), 0u);
    // The row is changed after EmH225RASInitContext, which sets up the context, and before the
    // request whose timer it governs.
    context.retryTable[EM_RAS_RETRY_RRQ].timeout = 7;
    context.retryTable[EM_RAS_RETRY_RRQ].retransmissions = 1;
    Msg m;
    EmRASFsmResult r{};
    r.msgPtr = &m.record;
    ASSERT_EQ(EmH225RASUserRequest(&context, EM_RAS_STIM_RRQ_REQ, 0, nullptr, &caller, 0, &r), 0u);
    caller.Advance(&context, 60);
    std::vector<uint32_t> at;
    for (const auto& e : caller.expiries_) at.push_back(e.at);
    // Without retransmissions the first expiry, at 7, is already the failure; with the single one
    // allowed by the row, the failure comes at 14.
    EXPECT_EQ(at, (options != 0 ? std::vector<uint32_t>{7} : std::vector<uint32_t>{7, 14}));
    EXPECT_EQ(caller.expiries_.back().result.indication, EM_RAS_IND_FAILED);
  }
}

// ---- RequestInProgress ----

TEST_F(RasFsm, RequestInProgressDelaysTheRetransmissionsThatFollow) {
  Msg m;
  EmRASFsmResult r{};
  ASSERT_EQ(Request(EM_RAS_STIM_GRQ_REQ, kSeq, &m, &r), 0u);
  caller_.Advance(&context_, 2);
  ASSERT_EQ(Rip(kSeq, 4500, &r), 0u);
  // One start for the request and one for the re-arming.
  EXPECT_EQ(caller_.starts_, 2u);
  caller_.Advance(&context_, 60);
  std::vector<uint32_t> at, ind;
  for (const auto& e : caller_.expiries_) {
    at.push_back(e.at);
    ind.push_back(e.result.indication);
  }
  // The timer due at 5 is replaced at second 2 by one of 4 seconds, hence 6. The delay also
  // becomes the timeout of the following tries, 10 and 14, and the RequestInProgress itself uses
  // up no retransmission.
  EXPECT_EQ(at, (std::vector<uint32_t>{6, 10, 14}));
  EXPECT_EQ(ind, (std::vector<uint32_t>{EM_RAS_IND_RETRANSMIT, EM_RAS_IND_RETRANSMIT, EM_RAS_IND_FAILED}));
}

// Every RequestInProgress stretches the transaction again: it outlives the
// 15 seconds a GRQ has without one, then fails on its own timer.
TEST_F(RasFsm, EachRequestInProgressRearmsAgain) {
  Msg m;
  EmRASFsmResult r{};
  ASSERT_EQ(Request(EM_RAS_STIM_GRQ_REQ, kSeq, &m, &r), 0u);
  for (int i = 0; i < 4; ++i) {
    // Four seconds stay below both the first timeout of 5 and the later ones of 9, so each
    // RequestInProgress arrives while the timer still runs.
    caller_.Advance(&context_, 4);
    ASSERT_EQ(Rip(kSeq, 9000, &r), 0u);
    EXPECT_EQ(PendingTimeout(kSeq), 9u);
  }
  EXPECT_TRUE(caller_.expiries_.empty());
  caller_.Advance(&context_, 60);
  std::vector<uint32_t> at;
  for (const auto& e : caller_.expiries_) at.push_back(e.at);
  // The last RequestInProgress comes at 16, so the expiries fall at 16 + 9 = 25, then 34 and 43,
  // with both retransmissions still available.
  EXPECT_EQ(at, (std::vector<uint32_t>{25, 34, 43}));
  EXPECT_EQ(caller_.expiries_.back().result.indication, EM_RAS_IND_FAILED);
  EXPECT_FALSE(caller_.IsSaved(kSeq));
}

// ---- Callback failures ----

TEST_F(RasFsm, FailingCallbacksEndTheRequestWithNothingLeftBehind) {
  struct Fail {
    const char* what;
    int FakeCaller::*knob;
  };
  for (Fail f : {Fail{"alloc", &FakeCaller::failAlloc_}, Fail{"start", &FakeCaller::failStart_},
                 Fail{"save", &FakeCaller::failSave_}}) {
    SCOPED_TRACE(f.what);
    FakeCaller caller;
    _EmH225RASContext context{};
    ASSERT_EQ(EmH225RASInitContext(&context, EM_RAS_OPT_USER_SEQNUM), 0u);
    // The value means nothing to the stack; it only has to be nonzero and come back unchanged as
    // the result of the request.
    caller.*f.knob = 0x1234;
    Msg m;
    EmRASFsmResult r{};
    r.msgPtr = &m.record;
    EXPECT_EQ(EmH225RASUserRequest(&context, EM_RAS_STIM_GRQ_REQ, kSeq, nullptr, &caller, 0, &r), 0x1234u);
    EXPECT_EQ(r.resultFlags, 0u) << "the caller keeps its message";
    EXPECT_TRUE(caller.timers_.empty()) << "a timer outlives its context";
    EXPECT_TRUE(caller.saved_.empty());
    // When allocation fails both counts are 0; when the start or the save fails the context
    // already exists and has to be freed again, after its timer is stopped if one was armed.
    EXPECT_EQ(caller.allocated_, caller.freed_);
  }
}

TEST_F(RasFsm, PreparationFailureFreesTheContext) {
  Msg m;
  // With no value area the preparation cannot succeed, so the request fails after its context has
  // been allocated.
  m.record.value = nullptr;
  EmRASFsmResult r{};
  r.msgPtr = &m.record;
  EXPECT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_GRQ_REQ, kSeq, nullptr, &caller_, 0, &r),
            EM_ASN1_E_INVALID_PARAM);
  EXPECT_EQ(r.resultFlags, 0u);
  EXPECT_EQ(caller_.allocated_, caller_.freed_);
  EXPECT_TRUE(caller_.timers_.empty());
  // A response sets bit 1 whatever the preparation did.
  EXPECT_EQ(EmH225RASUserResponse(&context_, EM_RAS_STIM_UCF_RSP, kSeq, nullptr, &caller_, 0, &r),
            EM_ASN1_E_INVALID_PARAM);
  EXPECT_EQ(r.resultFlags, kSend);
}

TEST_F(RasFsm, TimerReportForAStoppedTimerIsRefused) {
  Msg m;
  EmRASFsmResult r{};
  ASSERT_EQ(Request(EM_RAS_STIM_GRQ_REQ, kSeq, &m, &r), 0u);
  _EmRASMsgContext* mc = caller_.SavedContext(kSeq);
  // Set only after the request, so its first timer is armed and it is the re-arming by
  // RequestInProgress that fails, with the old timer already stopped.
  caller_.failStart_ = 0x77;
  EXPECT_EQ(Rip(kSeq, 2000, &r), 0x77u);
  EXPECT_EQ(r.resultFlags, kInd);
  EXPECT_EQ(r.indication, EM_RAS_STIM_RIP);
  EXPECT_EQ(mc->timerRunning, 0u);
  // The transaction is still saved but has no running timer, so a report of an expiry is refused
  // and leaves it in place, without using up a retransmission or failing it.
  EXPECT_EQ(EmH225RASTimerExpired(&context_, 0, mc, nullptr, &caller_, 0, &r), EM_RAS_E_NO_OPERATION);
  EXPECT_EQ(r.resultFlags, 0u);
  EXPECT_TRUE(caller_.IsSaved(kSeq));
}

TEST_F(RasFsm, TimerServicesOfTheCallReplaceTheRegisteredOnes) {
  static int starts = 0;
  EmRASTimerServices own{
      [](uint32_t, void** h, _EmH225RASContext*, _EmRASMsgContext*, void*, uint32_t) {
        // The lambdas capture nothing so that they convert to plain function pointers, which is
        // why the counter is static. Its address serves as a handle that is not null.
        ++starts;
        *h = &starts;
        return 0;
      },
      [](void*, void*) { return 0; }};
  Msg m;
  EmRASFsmResult r{};
  r.msgPtr = &m.record;
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_GRQ_REQ, kSeq, &own, &caller_, 0, &r), 0u);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(caller_.starts_, 0u);
  // The cancel has to be given the same services. The registered StopTimer would look for a handle
  // it did not issue and fail its check.
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_CAN_TIMER, kSeq, &own, &caller_, 0, &r), 0u);
  EXPECT_EQ(r.resultFlags, kRel);
}

TEST_F(RasFsm, InitMsgContextFillsTheStacksFields) {
  _EmRASMsgContext mc;
  // Filled with a pattern first, so a field that merely happened to be zero cannot pass for one
  // that was set.
  std::memset(&mc, 0xA5, sizeof mc);
  Msg m;
  // The numbers all differ, so two arguments stored in each other's field would be noticed.
  ASSERT_EQ(EmRASInitMsgContext(&mc, &m.record, 3, 2, 1, 42), 0u);
  EXPECT_EQ(mc.timerRunning, 0u);
  EXPECT_EQ(mc.timerHandle, nullptr);
  EXPECT_EQ(mc.timerId, 1u);
  EXPECT_EQ(mc.timeout, 3u);
  EXPECT_EQ(mc.retransmissions, 2u);
  EXPECT_EQ(mc.seqNum, 42u);
  EXPECT_EQ(mc.message, &m.record);
  EXPECT_EQ(mc.logHandle, nullptr);
  EXPECT_EQ(EmRASInitMsgContext(nullptr, &m.record, 3, 2, 1, 42), EM_RAS_E_INVALID_PARAM);
}

}  // namespace
