// The call-signalling state machine through the API: every cell of the
// transition table (state, stimulus -> result, state, flags, indication,
// message prepared, timer stopped or started), then the cells whose effect
// depends on the running timer, the received call state or a failing
// callback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931/q931_samples.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/q931_fake_timers.h"

namespace {

using q931_testing::Build;
using q931fsm_testing::FakeTimers;

// These are state numbers, not indexes: a column of kTable is a position in this array, so column
// 5 is state 6 and column 7 is state 9. Inserting a state here shifts the meaning of the columns
// after it, so each table row has to change with it.
constexpr uint32_t kStates[10] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 25};
// Header() spells this value out as the octets 8123, so the two must change together.
constexpr uint16_t kCrv = 0x8123;
// Non-null, so that clearing the handle can be told from leaving it alone. The expected stop call
// shows it in decimal, as "stop 85".
constexpr uintptr_t kRunningHandle = 0x55;

// The transition table as the protocol defines it; columns are the states
// above. inv: the stimulus is refused; ign: nothing happens; upper-case
// names: that message is sent.
const char* const kTable[EM_Q931_STIM_COUNT][10] = {
    /* 0 timer */ {"inv", "exp", "exp", "exp", "exp", "inv", "inv", "inv", "inv", "exp"},
    /* 1 SETUP */ {"setup", "ign", "ign", "ign", "ign", "ign", "ign", "ign", "ign", "ign"},
    /* 2 STATUS */
    {"status", "status", "status", "status", "status", "status", "status", "status", "status",
     "status"},
    /* 3 STATUS ENQ */
    {"answer", "answer", "answer", "answer", "answer", "answer", "answer", "answer", "answer",
     "answer"},
    /* 4 unrecognised */
    {"clear", "s97", "s97", "s97", "s97", "s97", "s97", "s97", "s97", "s97"},
    /* 5 REL COMP */
    {"released", "released", "released", "released", "released", "released", "released",
     "released", "released", "released"},
    /* 6 SETUP ACK */
    {"clear", "t304", "s101", "s101", "s101", "s101", "s101", "s101", "s101", "s101"},
    /* 7 CALL PROC */
    {"clear", "t310", "t310", "s101", "s101", "s101", "s101", "s101", "s101", "s101"},
    /* 8 ALERTING */
    {"clear", "t301", "t301", "t301", "s101", "s101", "s101", "s101", "s101", "s101"},
    /* 9 CONNECT */
    {"clear", "connected", "connected", "connected", "connected", "s101", "s101", "s101", "s101",
     "s101"},
    /* 10 FACILITY */ {"n8", "n8", "n8", "n8", "n8", "n8", "n8", "n8", "n8", "n8"},
    /* 11 INFORMATION */ {"clear", "s101", "n9", "n9", "n9", "s101", "n9", "n9", "n9", "n9"},
    /* 12 PROGRESS */
    {"clear", "s101", "s101", "progress", "s101", "s101", "s101", "s101", "s101", "s101"},
    /* 13 NOTIFY */
    {"clear", "s101", "s101", "s101", "s101", "s101", "s101", "s101", "n14", "s101"},
    /* 14 */ {"SETUP", "inv", "inv", "inv", "inv", "inv", "inv", "inv", "inv", "inv"},
    /* 15 */ {"inv", "RELEASE", "RELEASE", "RELEASE", "RELEASE", "inv", "RELEASE", "RELEASE", "RELEASE", "RELEASE"},
    /* 16 */ {"inv", "inv", "inv", "inv", "inv", "SETUPACK", "inv", "inv", "inv", "inv"},
    /* 17 */ {"inv", "inv", "inv", "inv", "inv", "ALERTING", "inv", "ALERTING", "inv", "ALERTING"},
    /* 18 */ {"inv", "inv", "inv", "inv", "inv", "CONNECT", "CONNECT", "CONNECT", "inv", "CONNECT"},
    /* 19 */ {"inv", "inv", "inv", "inv", "inv", "REJECT", "inv", "inv", "inv", "inv"},
    /* 20 */ {"inv", "inv", "inv", "inv", "inv", "inv", "inv", "PROGRESS", "inv", "PROGRESS"},
    /* 21 */ {"inv", "inv", "inv", "inv", "inv", "inv", "inv", "inv", "NOTIFY", "inv"},
    /* 22 */
    {"FACILITY", "FACILITY", "FACILITY", "FACILITY", "FACILITY", "FACILITY", "FACILITY",
     "FACILITY", "FACILITY", "FACILITY"},
    /* 23 */ {"inv", "inv", "inv", "inv", "inv", "PROCEEDING", "inv", "inv", "inv", "PROCEEDING"},
    /* 24 */
    {"inv", "inv", "INFORMATION", "INFORMATION", "INFORMATION", "inv", "INFORMATION",
     "INFORMATION", "INFORMATION", "INFORMATION"},
    /* 25 */ {"reset", "reset", "reset", "reset", "reset", "reset", "reset", "reset", "reset", "reset"},
    /* 26 */
    {"STATENQ", "STATENQ", "STATENQ", "STATENQ", "STATENQ", "STATENQ", "STATENQ", "STATENQ",
     "STATENQ", "STATENQ"},
};

// The message types of the received stimuli 1 to 13; 0x4D (RELEASE) is not
// one the library knows.
constexpr uint8_t kReceivedType[14] = {
    0, EM_Q931_SETUP, EM_Q931_STATUS, EM_Q931_STATUS_ENQUIRY, EM_Q931_RELEASE,
    EM_Q931_RELEASE_COMPLETE, EM_Q931_SETUP_ACK, EM_Q931_CALL_PROCEEDING, EM_Q931_ALERTING,
    EM_Q931_CONNECT, EM_Q931_FACILITY, EM_Q931_INFORMATION, EM_Q931_PROGRESS, EM_Q931_NOTIFY};

// The defaults describe a cell where nothing happens: success, state kept, no flags, no callback,
// T310 still running, output untouched. ExpectOf() therefore sets only what a cell changes, and an
// "ign" cell needs no assignment.
struct Expect {
  uint32_t rc = 0;
  int next = -1;  // -1: unchanged
  uint32_t flags = 0;
  int indication = -1;  // -1: not given
  bool stop = false;
  uint32_t start = 0;        // timer id started
  uint32_t running = 3;      // afterwards; the T310 of the fixture unless changed
  int outType = -1;          // -1: the output record is untouched
  std::string outHex;        // the whole encoding, when fixed
};

// Masks to one octet and pads to two lower-case digits, the form in which the encodings are
// compared: 10 gives "0a", 25 gives "19".
std::string Hex2(uint32_t v) {
  char t[8];
  std::snprintf(t, sizeof t, "%02x", v & 0xFF);
  return t;
}
// Protocol discriminator 08, call reference length 02, the two octets of kCrv, then the message
// type.
std::string Header(uint8_t type) { return "08028123" + Hex2(type); }
// A Cause of the user (location 0, coding standard 0).
std::string Cause(uint8_t value) { return "080280" + Hex2(0x80u | value); }
// The Call state element (14, length 01) follows the Cause. For cause 101 in state 10 the text
// after the header is "080280e5" and "14010a", since 101 is 0x65 and the top bit is set on it.
std::string Status(uint8_t cause, uint32_t state) {
  return Header(EM_Q931_STATUS) + Cause(cause) + "1401" + Hex2(state);
}

// Turns a cell's word into the full expected effect. The state is needed for the STATUS answers,
// which carry it in their encoding. The word's case matters: "setup" is a received SETUP, "SETUP"
// a request that sends one.
Expect ExpectOf(const std::string& code, uint32_t state) {
  Expect e;
  // Stop is applied before start, as in the expected callback order, so a started timer wins as
  // the one running afterwards. With neither, the fixture's T310 is expected to go on running.
  auto send = [&](uint8_t type, int next, bool stop, uint32_t start) {
    e.flags = EM_H225Q931_FLAG_SEND;
    e.outType = type;
    e.next = next;
    e.stop = stop;
    e.start = start;
    if (stop) e.running = 0;
    if (start) e.running = start;
  };
  // For received messages that move the call on: the running timer is stopped each time, and with
  // start 0 none runs afterwards.
  auto received = [&](int indication, int next, uint32_t start) {
    e.flags = EM_H225Q931_FLAG_INDICATION;
    e.indication = indication;
    e.next = next;
    e.stop = true;
    e.start = start;
    e.running = start;
  };
  if (code == "inv") {
    // Only the result code differs from the defaults, so a refused stimulus must leave state,
    // timer and output record as they were.
    e.rc = EM_H225CS_E_INVALID_STIMULUS;
  } else if (code == "ign") {
  } else if (code == "exp") {
    // No stop is expected although no timer runs afterwards, because the timer has already fired.
    // The RELEASE COMPLETE has no Cause here, unlike the one of a "clear" cell.
    e.flags = EM_H225Q931_FLAG_SEND | EM_H225Q931_FLAG_INDICATION;
    e.indication = EM_H225Q931_IND_TIMEOUT_CLEARED;
    e.next = 0;
    e.running = 0;
    e.outType = EM_Q931_RELEASE_COMPLETE;
    e.outHex = Header(EM_Q931_RELEASE_COMPLETE);
  } else if (code == "setup") {
    e.flags = EM_H225Q931_FLAG_INDICATION;
    e.indication = EM_H225Q931_IND_SETUP;
    e.next = 6;
  } else if (code == "status") {
    e.flags = EM_H225Q931_FLAG_INDICATION;
    e.indication = EM_H225Q931_IND_STATUS;
  } else if (code == "answer" || code == "s97" || code == "s101") {
    // The Q.931 causes 30 (response to STATUS ENQUIRY), 97 (message type unknown) and 101 (message
    // not compatible with the call state). The three answers differ in nothing else.
    const uint8_t cause = code == "answer" ? 30 : code == "s97" ? 97 : 101;
    e.flags = EM_H225Q931_FLAG_SEND;
    e.outType = EM_Q931_STATUS;
    e.outHex = Status(cause, state);
  } else if (code == "clear") {
    e.flags = EM_H225Q931_FLAG_SEND;
    e.outType = EM_Q931_RELEASE_COMPLETE;
    e.outHex = Header(EM_Q931_RELEASE_COMPLETE) + Cause(81);
    // These cells are already in state 0, but giving the state explicitly makes the test demand
    // that previousState was written too: 0, not the marker 99.
    e.next = 0;
  } else if (code == "released") {
    received(EM_H225Q931_IND_RELEASE_COMPLETE, 0, 0);
  } else if (code == "t304") {
    received(EM_H225Q931_IND_SETUP_ACK, 2, EM_Q931_TIMER_T304);
  } else if (code == "t310") {
    received(EM_H225Q931_IND_CALL_PROCEEDING, 3, EM_Q931_TIMER_T310);
  } else if (code == "t301") {
    received(EM_H225Q931_IND_ALERTING, 4, EM_Q931_TIMER_T301);
  } else if (code == "connected") {
    received(EM_H225Q931_IND_CONNECT, 10, 0);
  } else if (code == "progress") {
    // The one received message here that stops the timer without changing the state; -1 keeps it.
    received(EM_H225Q931_IND_PROGRESS, -1, 0);
  } else if (code == "n8" || code == "n9" || code == "n14") {
    e.flags = EM_H225Q931_FLAG_INDICATION;
    // The number after the "n" is the indication value itself: "n14" expects indication 14.
    e.indication = std::stoi(code.substr(1));
  } else if (code == "SETUP") {
    send(EM_Q931_SETUP, 1, false, EM_Q931_TIMER_T303);
    // Set here because SETUP is prepared with an element after the header; the fallback at the end
    // would expect the bare header.
    e.outHex = Header(EM_Q931_SETUP) + "040388d0a5";
  } else if (code == "RELEASE") {
    send(EM_Q931_RELEASE_COMPLETE, 0, true, 0);
  } else if (code == "SETUPACK") {
    // T302 takes the place of the running timer without a stop call, so the callback list holds a
    // start alone.
    send(EM_Q931_SETUP_ACK, 25, false, EM_Q931_TIMER_T302);
  } else if (code == "ALERTING") {
    send(EM_Q931_ALERTING, 7, false, 0);
  } else if (code == "CONNECT") {
    send(EM_Q931_CONNECT, 10, true, 0);
    // Must come after send(), which assigns the flags and would wipe out the added bit.
    e.flags |= EM_H225Q931_FLAG_INDICATION;
    e.indication = EM_H225Q931_IND_CONNECT_SENT;
  } else if (code == "REJECT") {
    // Same message and next state as "RELEASE", but without a stop: the fixture's T310 is still
    // expected to be recorded as running.
    send(EM_Q931_RELEASE_COMPLETE, 0, false, 0);
  } else if (code == "PROGRESS") {
    send(EM_Q931_PROGRESS, -1, false, 0);
  } else if (code == "NOTIFY") {
    send(EM_Q931_NOTIFY, -1, false, 0);
  } else if (code == "FACILITY") {
    send(EM_Q931_FACILITY, -1, false, 0);
  } else if (code == "PROCEEDING") {
    send(EM_Q931_CALL_PROCEEDING, 9, true, 0);
  } else if (code == "INFORMATION") {
    send(EM_Q931_INFORMATION, -1, false, 0);
  } else if (code == "STATENQ") {
    send(EM_Q931_STATUS_ENQUIRY, -1, false, 0);
  } else if (code == "reset") {
    // Sends and indicates nothing. The return of the timer durations to their defaults is checked
    // in the test body, as Expect has no field for it.
    e.next = 0;
    e.stop = true;
    e.running = 0;
  } else {
    // Does not end the test: the failure is recorded and the default expectations are returned, so
    // a mistyped cell is reported by its word.
    ADD_FAILURE() << "unknown cell " << code;
  }
  // A message without a fixed encoding is expected to be its header alone. An encoding set above
  // is kept, which is why this comes last.
  if (e.outType >= 0 && e.outHex.empty()) e.outHex = Header(static_cast<uint8_t>(e.outType));
  return e;
}

// The column is an index into kStates, not a state number.
struct Case {
  uint32_t column;
  uint32_t stimulus;
};

// Goes through the table row by row. A new stimulus needs a row of its own: rows without
// initialisers would hold null pointers, from which the test body cannot make a string.
std::vector<Case> AllCells() {
  std::vector<Case> cases;
  for (uint32_t s = 0; s < EM_Q931_STIM_COUNT; ++s)
    for (uint32_t c = 0; c < 10; ++c) cases.push_back({c, s});
  return cases;
}

// A context in a state with T310 running, and its records.
struct Fixture {
  _EmH225Q931Context ctx{};
  std::unique_ptr<_EmH225Q931Msg> rcv = std::make_unique<_EmH225Q931Msg>();
  std::unique_ptr<_EmH225Q931Msg> out = std::make_unique<_EmH225Q931Msg>();
  _EmH225Q931FSMResult result{};
  int timerArg = 0;

  // The order matters: the context is initialised first, since that sets the defaults this then
  // overrides. The values are chosen to show change: 99 is not a state in use, 20 differs from the
  // default T310 duration of 10, and the 0xF0 flags reveal whether a call cleared them. The result
  // only points at the output record; the fixture owns it.
  explicit Fixture(uint32_t state) {
    q931fsm_testing::InitLibraryOnce();
    FakeTimers::Get().Reset();
    EXPECT_EQ(EmH225Q931InitContext(&ctx), 0u);
    ctx.crv = kCrv;
    ctx.currentState = state;
    ctx.previousState = 99;
    ctx.runningTimer = EM_Q931_TIMER_T310;
    ctx.timerHandle = reinterpret_cast<void*>(kRunningHandle);
    ctx.t310 = 20;
    out->q931Msg.msgType = 0xEE;  // untouched marker
    result.outMsgPtr = out.get();
    result.flags = 0xF0;
    result.indication = 0xFFFF;
  }

  // Picks the entry point from the stimulus number: 0 is the timer expiry, 1 to 13 go in as
  // received messages, and the rest, reset included, as user requests. The expiry passes the
  // context's own timer and handle, so it matches the timer on record.
  uint32_t Fire(uint32_t stimulus, uint32_t flags = 0) {
    if (stimulus == EM_Q931_STIM_TIMER_EXPIRY)
      return EmH225Q931TimerExpired(&ctx, ctx.runningTimer, ctx.timerHandle, 0, &timerArg, flags,
                                    &result);
    if (stimulus >= EM_Q931_STIM_SETUP_REQ)
      return EmH225Q931UserRequest(&ctx, stimulus, 0, &timerArg, flags, &result);
    // The current state serves as the received call state, so a STATUS agrees with the context and
    // its table cells expect no state change. The disagreeing cases are in StatusReceived.
    Receive(kReceivedType[stimulus], ctx.currentState);
    return EmH225Q931ProcMessage(&ctx, rcv.get(), 0, &timerArg, flags, &result);
  }

  // A received record of the type; a STATUS carries the call state.
  void Receive(uint8_t type, uint32_t callState) {
    // An unknown type such as 0x4D is written into a zeroed record by hand, so that it can still
    // reach the state machine. ASSERT_EQ needs a void function and leaves only this one; the
    // caller goes on after a failure.
    if (EmQ931IsValidMsg(type)) {
      ASSERT_EQ(EmQ931InitMessage(type, &rcv->q931Msg, kCrv, callState), 0u);
    } else {
      std::memset(&rcv->q931Msg, 0, sizeof rcv->q931Msg);
      rcv->q931Msg.msgType = type;
    }
  }
};

class TransitionTable : public ::testing::TestWithParam<Case> {};

// Runs one cell on a fresh fixture and compares the return code, the states, the result, the
// callbacks and the encoded message with what ExpectOf() derived from the table.
TEST_P(TransitionTable, Cell) {
  const Case c = GetParam();
  const uint32_t state = kStates[c.column];
  const std::string code = kTable[c.stimulus][c.column];
  const Expect e = ExpectOf(code, state);
  Fixture f(state);

  EXPECT_EQ(f.Fire(c.stimulus), e.rc) << code;
  const uint32_t next = e.next < 0 ? state : static_cast<uint32_t>(e.next);
  EXPECT_EQ(f.ctx.currentState, next);
  // A cell that names a next state must record the old one, even if both are the same: "released"
  // in state 0 expects previousState 0 instead of 99.
  if (next != state || e.next >= 0) {
    EXPECT_EQ(f.ctx.previousState, e.next < 0 ? 99u : state);
  }
  if (e.rc != 0) {
    EXPECT_EQ(f.ctx.previousState, 99u);
  }
  EXPECT_EQ(f.result.flags, e.flags);
  if (e.indication >= 0) {
    EXPECT_EQ(f.result.indication, static_cast<uint32_t>(e.indication));
  }

  std::vector<std::string> calls;
  if (e.stop) calls.push_back("stop " + std::to_string(kRunningHandle));
  if (e.start != 0) {
    // The durations come from the context: 20 is the fixture's own T310, the others are the
    // defaults, with T302 as the final 15. A sent SETUP thus expects "start 2 4", timer id 2 for
    // 4.
    const uint32_t duration = e.start == EM_Q931_TIMER_T301   ? 180
                              : e.start == EM_Q931_TIMER_T303 ? 4
                              : e.start == EM_Q931_TIMER_T310 ? 20
                              : e.start == EM_Q931_TIMER_T304 ? 30
                                                              : 15;
    calls.push_back("start " + std::to_string(e.start) + " " + std::to_string(duration));
  }
  // Comparing the whole list also checks the order, stop before start, and that no further
  // callback was made.
  EXPECT_EQ(FakeTimers::Get().calls, calls);
  if (!calls.empty()) {
    EXPECT_EQ(FakeTimers::Get().lastArg, &f.timerArg);
  }
  EXPECT_EQ(f.ctx.runningTimer, e.running);
  // Timer id and handle are cleared together; a handle left behind would refer to a timer that is
  // no longer running.
  if (e.running == 0) {
    EXPECT_EQ(f.ctx.timerHandle, nullptr);
  }

  if (e.outType < 0) {
    // The marker set by the fixture is still there, so the record was not written.
    EXPECT_EQ(f.out->q931Msg.msgType, 0xEEu) << "nothing prepared";
  } else {
    EXPECT_EQ(f.out->q931Msg.msgType, static_cast<uint32_t>(e.outType));
    EXPECT_EQ(Build(&f.out->q931Msg), e.outHex);
  }
  if (code == "reset") {
    EXPECT_EQ(f.ctx.t310, 10u) << "durations back to their defaults";
    EXPECT_EQ(f.result.flags, 0u);
  }
}

// The names use the state number rather than the column, so a failure reads like the protocol:
// column 9 with stimulus 13 becomes State25_Stimulus13.
INSTANTIATE_TEST_SUITE_P(AllCells, TransitionTable, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "State" + std::to_string(kStates[info.param.column]) +
                                  "_Stimulus" + std::to_string(info.param.stimulus);
                         });

// ---- Cells whose effect depends on more than the state ------------------------

TEST(TimerExpiry, T302GivesItsIndicationAndSendsNothing) {
  Fixture f(25);
  // The same cell as in the table, where state 25 with T310 clears the call. With T302 the state
  // stays and the user only gets an indication, so the effect depends on which timer fired.
  f.ctx.runningTimer = EM_Q931_TIMER_T302;
  EXPECT_EQ(f.Fire(EM_Q931_STIM_TIMER_EXPIRY), 0u);
  EXPECT_EQ(f.result.flags, EM_H225Q931_FLAG_INDICATION);
  EXPECT_EQ(f.result.indication, EM_H225Q931_IND_T302_EXPIRED);
  EXPECT_EQ(f.ctx.currentState, 25u);
  EXPECT_EQ(f.ctx.runningTimer, 0u);
  EXPECT_EQ(f.ctx.timerHandle, nullptr);
  EXPECT_TRUE(FakeTimers::Get().calls.empty()) << "a fired timer is not stopped";
  EXPECT_EQ(f.out->q931Msg.msgType, 0xEEu);
}

TEST(TimerExpiry, T303ClearsTheCall) {
  Fixture f(1);
  f.ctx.runningTimer = EM_Q931_TIMER_T303;
  EXPECT_EQ(f.Fire(EM_Q931_STIM_TIMER_EXPIRY), 0u);
  EXPECT_EQ(f.result.indication, EM_H225Q931_IND_TIMEOUT_CLEARED);
  EXPECT_EQ(f.ctx.currentState, 0u);
  EXPECT_EQ(f.ctx.previousState, 1u);
  EXPECT_EQ(Build(&f.out->q931Msg), Header(EM_Q931_RELEASE_COMPLETE));
}

TEST(TimerExpiry, WithNoTimerRunningIsAbsorbed) {
  Fixture f(3);
  // Success with no effect. The flags are still cleared from the fixture's 0xF0, so the caller
  // does not act on an old result.
  f.ctx.runningTimer = 0;
  f.ctx.timerHandle = nullptr;
  EXPECT_EQ(f.Fire(EM_Q931_STIM_TIMER_EXPIRY), 0u);
  EXPECT_EQ(f.result.flags, 0u);
  EXPECT_EQ(f.ctx.currentState, 3u);
  EXPECT_EQ(f.out->q931Msg.msgType, 0xEEu);
}

TEST(TimerExpiry, WithoutAnOutputRecordIsRefusedButForgetsTheTimer) {
  Fixture f(4);
  f.ctx.runningTimer = EM_Q931_TIMER_T301;
  // The clearing needs a record for its RELEASE COMPLETE, so the call fails and the state stays.
  // The timer is dropped all the same, since it has already fired.
  f.result.outMsgPtr = nullptr;
  EXPECT_EQ(f.Fire(EM_Q931_STIM_TIMER_EXPIRY), EM_H225CS_E_NO_MESSAGE);
  EXPECT_EQ(f.ctx.runningTimer, 0u);
  EXPECT_EQ(f.ctx.currentState, 4u);
}

struct StatusCase {
  uint32_t state;
  uint32_t received;
  uint32_t next;
  std::string out;  // empty: nothing sent
};

class StatusReceived : public ::testing::TestWithParam<StatusCase> {};

// Own state 10 and received 4 differ, yet nothing changes because neither is 0. Received 0 in
// state 10 clears the call silently; received 10 in state 0 is answered with RELEASE COMPLETE,
// cause 101, and the state stays 0.
TEST_P(StatusReceived, ComparesOnlyNullAgainstNotNull) {
  const StatusCase c = GetParam();
  Fixture f(c.state);
  f.Receive(EM_Q931_STATUS, c.received);
  EXPECT_EQ(EmH225Q931ProcMessage(&f.ctx, f.rcv.get(), 0, nullptr, 0, &f.result), 0u);
  EXPECT_EQ(f.result.indication, EM_H225Q931_IND_STATUS);
  EXPECT_EQ(f.ctx.currentState, c.next);
  if (c.next != c.state) {
    EXPECT_EQ(f.ctx.previousState, c.state);
  }
  if (c.out.empty()) {
    EXPECT_EQ(f.result.flags, EM_H225Q931_FLAG_INDICATION);
    EXPECT_EQ(f.out->q931Msg.msgType, 0xEEu);
  } else {
    EXPECT_EQ(f.result.flags, EM_H225Q931_FLAG_INDICATION | EM_H225Q931_FLAG_SEND);
    EXPECT_EQ(Build(&f.out->q931Msg), c.out);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusReceived,
    ::testing::Values(StatusCase{10, 0, 0, ""}, StatusCase{10, 4, 10, ""},
                      StatusCase{0, 10, 0, Header(EM_Q931_RELEASE_COMPLETE) + Cause(101)},
                      StatusCase{0, 0, 0, ""}),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
      return "State" + std::to_string(info.param.state) + "_Received" +
             std::to_string(info.param.received);
    });

TEST(StatusReceived, WithoutCallStateIsRefused) {
  Fixture f(10);
  f.Receive(EM_Q931_STATUS, 10);
  // Only the presence bit is cleared; the value stays in the record. The refusal therefore shows
  // that the bit is consulted before the value is used.
  f.rcv->q931Msg.present[0] &= static_cast<uint8_t>(~0x10);  // Call state gone
  EXPECT_EQ(EmH225Q931ProcMessage(&f.ctx, f.rcv.get(), 0, nullptr, 0, &f.result),
            EM_Q931_E_IE_NOT_PRESENT);
  EXPECT_EQ(f.result.flags, 0u);
  EXPECT_EQ(f.ctx.currentState, 10u);
}

TEST(StatusEnquiryReceived, UserPreparedAnswerIsOnlyFlagged) {
  Fixture f(10);
  f.Receive(EM_Q931_STATUS_ENQUIRY, 0);
  // With this flag the output record is left to the caller: the marker survives and only the send
  // flag is set.
  EXPECT_EQ(EmH225Q931ProcMessage(&f.ctx, f.rcv.get(), 0, nullptr, EM_H225Q931_USER_PREPARED,
                                  &f.result),
            0u);
  EXPECT_EQ(f.result.flags, EM_H225Q931_FLAG_SEND);
  EXPECT_EQ(f.out->q931Msg.msgType, 0xEEu);
}

// ---- Requests with a message of the caller's own ------------------------------

TEST(Requests, UserPreparedMessageMustHaveTheRequestType) {
  Fixture f(6);
  // One ALERTING record serves both requests. The setup response refuses it and must leave state 6
  // intact, because the alerting request that follows depends on it and moves to 7.
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_ALERTING, &f.out->q931Msg, kCrv, 0), 0u);
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_SETUP_RSP, 0, nullptr,
                                  EM_H225Q931_USER_PREPARED, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(f.ctx.currentState, 6u);
  EXPECT_EQ(f.result.flags, 0u);
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_ALERTING_REQ, 0, nullptr,
                                  EM_H225Q931_USER_PREPARED, &f.result),
            0u);
  EXPECT_EQ(f.ctx.currentState, 7u);
  EXPECT_EQ(f.result.flags, EM_H225Q931_FLAG_SEND);
}

TEST(Requests, WithoutAnOutputRecordAreRefused) {
  Fixture f(0);
  f.ctx.runningTimer = 0;
  f.result.outMsgPtr = nullptr;
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &f.result),
            EM_H225CS_E_NO_MESSAGE);
  EXPECT_EQ(f.ctx.currentState, 0u);
  EXPECT_TRUE(FakeTimers::Get().calls.empty());
  // Received messages that answer with a STATUS or RELEASE COMPLETE.
  f.Receive(EM_Q931_INFORMATION, 0);
  EXPECT_EQ(EmH225Q931ProcMessage(&f.ctx, f.rcv.get(), 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
}

// ---- Failing callbacks -----------------------------------------------------------

TEST(Callbacks, FailingStopReturnsItsCodeAndChangesNothing) {
  Fixture f(3);
  // The stop comes before the other effects of a release, so its failure leaves the state, the
  // recorded timer and the output record unchanged, and the request can be made again.
  FakeTimers::Get().stopResult = 0xC0DE0001;
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_RELEASE_REQ, 0, nullptr, 0, &f.result),
            0xC0DE0001u);
  EXPECT_EQ(f.ctx.currentState, 3u);
  EXPECT_EQ(f.result.flags, 0u);
  EXPECT_EQ(f.ctx.runningTimer, EM_Q931_TIMER_T310);
  EXPECT_EQ(f.out->q931Msg.msgType, 0xEEu);
}

TEST(Callbacks, ResetGoesOnWhenTheStopFails) {
  Fixture f(10);
  // Unlike a release, a reset ignores the callback's result: the context must end up in state 0
  // with its defaults in any case.
  FakeTimers::Get().stopResult = 0xC0DE0001;
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_RESET, 0, nullptr, 0, &f.result), 0u);
  EXPECT_EQ(f.ctx.currentState, 0u);
  EXPECT_EQ(f.ctx.runningTimer, 0u);
  EXPECT_EQ(f.ctx.t310, 10u);
}

TEST(Callbacks, FailingStartIsReturnedAfterTheStateChanged) {
  Fixture f(0);
  f.ctx.runningTimer = 0;
  // The start is the last step, so the error arrives with the state already 1 and the send flag
  // set. A caller cannot take a non-zero result to mean that nothing happened.
  FakeTimers::Get().startResult = 0xC0DE0002;
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &f.result),
            0xC0DE0002u);
  EXPECT_EQ(f.ctx.currentState, 1u);
  EXPECT_EQ(f.result.flags, EM_H225Q931_FLAG_SEND);
  EXPECT_EQ(f.ctx.runningTimer, 0u) << "a timer that did not start is not recorded";
}

// ---- Dispatch arguments ------------------------------------------------------------

TEST(Dispatch, RefusesWhatTheTableCannotHold) {
  Fixture f(10);
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_COUNT, 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  // State 5 lies in a gap between the known states and 26 lies past the last one, 25. Both are
  // refused even for a facility request, which is valid in each state of the table.
  f.ctx.currentState = 5;  // no row
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_FACILITY_REQ, 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  f.ctx.currentState = 26;
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_FACILITY_REQ, 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  f.ctx.currentState = 10;
  // The two values just outside 1 to 127. Types within that range that are not known, such as
  // 0x7F, are mapped to the unrecognised stimulus instead of being refused.
  for (uint32_t type : {0u, 128u}) {
    f.rcv->q931Msg.msgType = type;
    EXPECT_EQ(EmH225Q931ProcMessage(&f.ctx, f.rcv.get(), 0, nullptr, 0, &f.result),
              EM_H225CS_E_INVALID_PARAM);
  }
  EXPECT_EQ(EmH225Q931ProcMessage(nullptr, f.rcv.get(), 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931ProcMessage(&f.ctx, nullptr, 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_RESET, 0, nullptr, 0, nullptr),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931TimerExpired(nullptr, 0, nullptr, 0, nullptr, 0, &f.result),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(f.ctx.currentState, 10u);
  // Still the fixture's value: these calls are refused before the result is touched, whereas an
  // "inv" cell of the table clears the flags.
  EXPECT_EQ(f.result.flags, 0xF0u);
  EXPECT_TRUE(FakeTimers::Get().calls.empty());
}

TEST(Dispatch, MessageTypesMapToTheirStimuli) {
  q931fsm_testing::InitLibraryOnce();
  // The index is the stimulus number, so this checks kReceivedType against the library's own
  // mapping. RELEASE is passed over here because its mapping is checked as 0x4D below.
  for (uint32_t s = 1; s < 14; ++s)
    if (kReceivedType[s] != EM_Q931_RELEASE) {
      EXPECT_EQ(EmH225Q931MapMsgType(kReceivedType[s]), s);
    }
  for (uint32_t type : {0x0Fu, 0x20u, 0x45u, 0x4Du, 0x7Fu})
    EXPECT_EQ(EmH225Q931MapMsgType(type), EM_Q931_STIM_UNRECOGNISED_RCVD);
}

TEST(Dispatch, UserResponseIsUserRequest) {
  Fixture f(6);
  EXPECT_EQ(EmH225Q931UserResponse(&f.ctx, EM_Q931_STIM_PROCEEDING_REQ, 0, nullptr, 0, &f.result),
            0u);
  EXPECT_EQ(f.ctx.currentState, 9u);
  EXPECT_EQ(f.out->q931Msg.msgType, EM_Q931_CALL_PROCEEDING);
}

TEST(Dispatch, TracesTheAtomAndTheTimerCallbacks) {
  Fixture f(0);
  f.ctx.runningTimer = 0;
  auto& trace = q931fsm_testing::TraceCapture::Get();
  // Capture starts after the fixture is built, so its initialisation is not recorded. The expected
  // texts fix the facility, the level and the function names, so rewording a trace line breaks
  // this test; the 2 is the id of T303.
  trace.Start();
  EXPECT_EQ(EmH225Q931UserRequest(&f.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &f.result), 0u);
  trace.on = false;
  EXPECT_TRUE(trace.Has("h225q931_api 256 EmH225Q931UserRequest: Found atom("));
  EXPECT_TRUE(trace.Has("-> A_SendSetup("));
  EXPECT_TRUE(trace.Has("q931_fsm 4 S_StartTimer931: FnStartTimer(2,"));
  EXPECT_TRUE(trace.Has("q931_fsm 8 S_StartTimer931: FnStartTimer returned 0x0"));
  EXPECT_TRUE(trace.Has("h225q931_api 8 EmH225Q931UserRequest: A_SendSetup returned 0x0"));
}

TEST(InitContext, DefaultsAndNull) {
  q931fsm_testing::InitLibraryOnce();
  _EmH225Q931Context ctx;
  // A non-zero fill, so that each zero or null checked below must have been written by the
  // initialisation. The log handle is set afterwards because it is an input: it is kept and copied
  // to stackLogHandle.
  std::memset(&ctx, 0x5A, sizeof ctx);
  ctx.logHandle = reinterpret_cast<EmLogHandle>(0x1234);
  EXPECT_EQ(EmH225Q931InitContext(&ctx), 0u);
  EXPECT_EQ(ctx.stackLogHandle, ctx.logHandle);
  EXPECT_EQ(ctx.t310, 10u);
  EXPECT_EQ(ctx.t303, 4u);
  EXPECT_EQ(ctx.t301, 180u);
  EXPECT_EQ(ctx.t304, 30u);
  EXPECT_EQ(ctx.t302, 15u);
  EXPECT_EQ(ctx.currentState, 0u);
  EXPECT_EQ(ctx.runningTimer, 0u);
  EXPECT_EQ(ctx.timerHandle, nullptr);
  EXPECT_EQ(EmH225Q931InitContext(nullptr), EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931InitLibrary(nullptr), EM_H225CS_E_INVALID_PARAM);
}

}  // namespace
