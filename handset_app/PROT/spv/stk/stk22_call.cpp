// SET UP CALL and SEND DTMF through the call supervisor: the confirmation,
// the other calls put on hold or released, the set-up request, automatic
// redial and the terminal responses of both commands.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/spvcom/spc.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/PROT/spv/stk/stk_record.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"

namespace stk {

namespace {

constexpr uint8_t kFsmTask = 10;
constexpr uint8_t kTypeSetUpCall = 0x10;
constexpr uint8_t kTypeSetUpCallHold = 0xF7;
constexpr uint8_t kTypeSendDtmf = 0x14;
constexpr uint8_t kReleaseCause = 0x10;
constexpr uint8_t kMptyHold = 0x7B;
constexpr uint8_t kMptyRetrieve = 0x7A;
constexpr uint8_t kHeldMpty = 0x08;

constexpr uint8_t kStateActive = 0x02;
constexpr uint8_t kStateMptyActive = 0x0A;
constexpr uint8_t kStateMptyHeld = 0x0C;
constexpr uint8_t kStateMask = 0x7F;

constexpr uint8_t kEndNotHeld = 0x02;
constexpr uint8_t kEndRedialTime = 0x3D;
constexpr uint8_t kEndNoRedial = 0x3E;
constexpr uint8_t kEndAttempts = 0x3F;
constexpr uint8_t kEndQualifier = 0x40;

constexpr uint16_t kSetupCallIndSize = 156;
constexpr uint16_t kEndCallIndSize = 16;
constexpr uint16_t kNotificationSize = 68;
constexpr uint16_t kDtmfSendSize = 172;
constexpr size_t kDtmfTextMax = 158;
constexpr uint16_t kSendResultSize = 16;

// APPI_CALL_MO_SETUP_REQ.
constexpr uint16_t kSetupReqSize = 304;
constexpr size_t kSetupNumberAt = 16;
constexpr size_t kSetupDtmfAt = 176;
constexpr size_t kSetupBcAt = 220;
constexpr size_t kSetupEnd = 300;

// The call (or the multiparty operation) of a call supervisor's answer.
constexpr size_t kCnfCallAt = 19;
constexpr size_t kErrCallAt = 21;

// APPI_CALL_ASYNC_DISCONNECT_IND.
constexpr size_t kDiscClassAt = 12;
constexpr size_t kDiscValueAt = 13;
constexpr size_t kDiscCallAt = 21;
constexpr size_t kDiscAttemptsAt = 22;
constexpr size_t kDiscDelayAt = 23;

// Replaces spc3_GetCallStateList as the source of call states when set; null selects the default.
StkCallStatesFn g_call_states = nullptr;

StkSetUpCallRecord* CallRecord() { return reinterpret_cast<StkSetUpCallRecord*>(g.record); }

uint8_t At(const RtkReceived* r, size_t at) { return ByteAtOf(r, at); }

// Bit 0x80 is masked off before any comparison. The callers treat states 0 and 1 as no call to act
// on.
uint8_t State(uint8_t index) { return static_cast<uint8_t>(g.call_states[index] & kStateMask); }

void ReadCallStates() {
  // Entries the source leaves unwritten then read as state 0 and not as a call from the previous
  // reading.
  std::memset(g.call_states, 0, sizeof g.call_states);
  const StkCallStatesFn fn = g_call_states != nullptr ? g_call_states : spc3_GetCallStateList;
  fn(g.call_states);
}

// Allocates a message and also hands it back as bytes, because the fields are addressed by offset.
// Both pointers are null when no block is available, so test the message before writing.
RtkMessage* Params(uint16_t size, uint8_t** p) {
  RtkMessage* m = NewBlock(size);
  *p = reinterpret_cast<uint8_t*>(m);
  return m;
}

void ToSpc(RtkMessageId id, uint16_t size, uint8_t b12, uint8_t b13) {
  uint8_t* p = nullptr;
  RtkMessage* m = Params(size, &p);
  if (m == nullptr) return;
  p[12] = b12;
  p[13] = b13;
  SendToProcess(PID_SPC, id, m);
}

void EndCallInd(uint8_t cause, uint8_t call) {
  uint8_t* p = nullptr;
  RtkMessage* m = Params(kEndCallIndSize, &p);
  if (m == nullptr) return;
  p[12] = g.dec.command_number;
  p[13] = kTypeSetUpCall;
  p[14] = cause;
  p[15] = call;
  SendToMmi(APPI_STK_END_CALL_IND, m);
}

const RtkTransition* Respond(uint8_t result, uint8_t info_length = 0, uint8_t info = 0) {
  Additional a;
  a.length = info_length;
  a.bytes[0] = info;
  return stk20_5FillSendTerminalRsp(result, a);
}

// An awaited answer counted out: false when none is awaited (the answer
// is not the toolkit's), else `*last` tells the last one.
bool CountDown(bool* last) {
  // Also keeps the counter from running below zero when answers arrive that nobody waits for.
  if (g.awaited == 0) return false;
  --g.awaited;
  *last = g.awaited == 0;
  return true;
}

void SendSetupCallInd(uint8_t type) {
  uint8_t* p = nullptr;
  RtkMessage* m = Params(kSetupCallIndSize, &p);
  if (m == nullptr || g.record == nullptr) {
    SendToMmi(APPI_STK_SETUP_CALL_IND, m);
    return;
  }
  const StkSetUpCallRecord* r = CallRecord();
  p[12] = g.dec.command_number;
  p[13] = type;
  p[14] = 1;
  std::memcpy(p + 16, &r->confirm_alpha, 48);
  p[64] = r->confirm_icon.id;
  p[65] = r->confirm_icon.qualifier;
  std::memcpy(p + 68, &r->setup_alpha, 48);
  p[116] = r->setup_icon.id;
  p[117] = r->setup_icon.qualifier;
  // Takes 36 bytes in one run starting at the length field, so it relies on the order of the
  // record's fields from there on. The copy ends at 120 + 36 = 156, exactly kSetupCallIndSize.
  std::memcpy(p + 120, g.record + offsetof(StkSetUpCallRecord, capability_length), 36);
  SendToMmi(APPI_STK_SETUP_CALL_IND, m);
}

}  // namespace

// stk20_4SendSetupReq.
void stk20_4SendSetupReq(uint8_t mode) {
  if (g.record == nullptr) return;
  uint8_t* p = nullptr;
  RtkMessage* m = Params(kSetupReqSize, &p);
  if (m == nullptr) return;
  const StkSetUpCallRecord* r = CallRecord();
  p[12] = g.redial_attempt;
  p[13] = mode;
  p[15] = r->ton_npi;
  const size_t digits = strnlen(reinterpret_cast<const char*>(r->digits), sizeof r->digits);
  // At most 176 - 16 - 1 = 159 bytes are copied, which keeps the last byte of the number field out
  // of the copy.
  std::memcpy(p + kSetupNumberAt, r->digits, std::min(digits, kSetupDtmfAt - kSetupNumberAt - 1));
  const size_t dtmf = strnlen(reinterpret_cast<const char*>(r->dtmf), sizeof r->dtmf);
  // 0xFF in place of the number type marks that no DTMF string follows the number.
  p[kSetupDtmfAt] = dtmf == 0 ? 0xFF : r->ton_npi;
  p[kSetupDtmfAt + 1] = 0xFF;
  std::memcpy(p + kSetupDtmfAt + 2, r->dtmf, std::min(dtmf, kSetupBcAt - kSetupDtmfAt - 3));
  if (r->capability_length != 0) {
    p[kSetupBcAt] = 1;
    p[kSetupBcAt + 1] = r->capability_length;
    std::memcpy(p + kSetupBcAt + 2, r->capability, std::min<size_t>(r->capability_length, 34));
  }
  p[kSetupEnd] = 0xFF;
  p[kSetupEnd + 1] = 0xFF;
  if (mode == 4) {
    // Dropping g.cc_change makes the next confirmation in stk21_3SetupCallRsp take the normal path
    // again.
    g.setup_request = g.cc_change = false;
  } else {
    g.setup_request = true;
  }
  SendToProcess(PID_SPC, APPI_CALL_MO_SETUP_REQ, m);
}

// stk22_25SetUpCall.
const RtkTransition* stk22_25SetUpCall() {
  g.spv_command = true;
  g.call_index = 0;
  g.redial_attempt = 0;
  g.awaited = 0;
  g.held_call = 0;
  // A budget of 0 means that redialling has no time limit, see stk22_14CallAsyncDisconnectInd.
  g.redial_budget = g.record == nullptr ? 0 : static_cast<int32_t>(CallRecord()->redial);
  const uint8_t q = g.dec.qualifier;
  SendSetupCallInd(q == 2 || q == 3 ? kTypeSetUpCallHold : kTypeSetUpCall);
  return s_stk_WaitMmiRsp;
}

// stk22_9RetrieveCall: gives back the call the toolkit put on hold.
void stk22_9RetrieveCall() {
  if (g.held_call == 0) return;
  if ((g.held_call & kHeldMpty) != 0) {
    ToSpc(APPI_CALL_MPTY_REQ, 16, 0, kMptyRetrieve);
  } else {
    ToSpc(APPI_CALL_RETRIEVE_REQ, 16, g.held_call, kMptyRetrieve);
  }
  g.held_call = 0;
}

// stk21_3SetupCallRsp.
const RtkTransition* stk21_3SetupCallRsp(RtkReceived* r) {
  // Kept in g.result until the terminal response, which reports it if the command succeeds.
  if (At(r, 13) == kStkIconNotShown) g.result = 0x04;
  // The repeat goes straight out: the other calls were already dealt with at the first
  // confirmation.
  if (g.cc_change) {
    stk20_4SendSetupReq(4);
    return s_stk_WaitSpvRsp;
  }
  g.hold_failure = false;
  g.awaited = 0;
  switch (g.dec.qualifier) {
    case 2:
    case 3: {
      ReadCallStates();
      int hold = -1;
      // The first entry found in a multiparty state stands for the whole multiparty, so it is
      // counted once however many members it has.
      for (uint8_t i = 0; i < sizeof g.call_states; ++i)
        if (State(i) == kStateMptyActive || State(i) == kStateMptyHeld) {
          ++g.awaited;
          if (State(i) == kStateMptyActive) hold = i;
          break;
        }
      for (uint8_t i = 0; i < sizeof g.call_states; ++i) {
        const uint8_t s = State(i);
        if (s > 1 && s != kStateMptyActive && s != kStateMptyHeld) {
          ++g.awaited;
          if (s == kStateActive) hold = i;
        }
      }
      if (hold >= 0 && State(static_cast<uint8_t>(hold)) == kStateMptyActive) {
        // Noted before the request goes out so that stk22_9RetrieveCall knows what to give back.
        // Index 1 in a multiparty gives 2 | 8 = 0x0A; a single call at index 0 gives 1.
        g.held_call = static_cast<uint8_t>((hold + 1) | kHeldMpty);
        ToSpc(APPI_CALL_MPTY_REQ, 16, 0, kMptyHold);
      } else if (hold >= 0) {
        g.held_call = static_cast<uint8_t>(hold + 1);
        ToSpc(APPI_CALL_HOLD_REQ, 16, static_cast<uint8_t>(hold + 1), 0);
      } else {
        if (g.awaited > 0) --g.awaited;
        stk20_4SendSetupReq(1);
      }
      return s_stk_WaitSpvRsp;
    }
    case 4:
    case 5:
      ReadCallStates();
      for (uint8_t i = 0; i < sizeof g.call_states; ++i)
        if (State(i) > 1) {
          ++g.awaited;
          // Call numbers start at 1 while the list starts at 0, hence i + 1.
          ToSpc(APPI_CALL_DISCONNECT_REQ, 16, static_cast<uint8_t>(i + 1), kReleaseCause);
        }
      // With nothing to disconnect no answer will come, so the set-up request has to be sent from
      // here.
      if (g.awaited == 0) stk20_4SendSetupReq(1);
      return s_stk_WaitSpvRsp;
    default: stk20_4SendSetupReq(1); return s_stk_WaitSpvRsp;
  }
}

// stk22_19DisconnectHoldCnf.
const RtkTransition* stk22_19DisconnectHoldCnf(RtkReceived* r) {
  bool last = false;
  if (!CountDown(&last) || !last || r->message->op != APPI_CALL_HOLD_CNF) return nullptr;
  if (!g.hold_failure) {
    stk20_4SendSetupReq(1);
    return nullptr;
  }
  EndCallInd(kEndNotHeld, At(r, kCnfCallAt));
  stk22_9RetrieveCall();
  return Respond(kStkResultBeyond);
}

// stk1_67DisconnectHolderr.
const RtkTransition* stk1_67DisconnectHolderr(RtkReceived* r) {
  bool last = false;
  if (!CountDown(&last)) return nullptr;
  if (!last) {
    // Remembered rather than answered at once, because other answers are still due; the last of
    // them ends the command even if it is itself a confirmation.
    g.hold_failure = true;
    return nullptr;
  }
  EndCallInd(kEndNotHeld, At(r, kErrCallAt));
  stk22_9RetrieveCall();
  return Respond(r->message->op == APPI_CALL_HOLD_ERR ? 0x21 : kStkResultBeyond);
}

// stk22_16MptyCnf and stk22_17MptyErr: only an answer to the toolkit's hold
// of the multiparty counts; another's leaves the command running.
const RtkTransition* stk22_16MptyAnswer(RtkReceived* r) {
  const bool error = r->message->op == APPI_CALL_MPTY_ERR;
  // The operation sits at byte 21 in an error and byte 19 in a confirmation. A retrieve also
  // passes through here and must not be counted.
  if (At(r, error ? kErrCallAt : kCnfCallAt) != kMptyHold) return nullptr;
  bool last = false;
  if (!CountDown(&last)) return nullptr;
  if (!last) {
    if (error) g.hold_failure = true;
    return nullptr;
  }
  if (!error && !g.hold_failure) {
    stk20_4SendSetupReq(1);
    return nullptr;
  }
  // The hold was refused, so there is no multiparty to give back; the retrieve call below then
  // does nothing.
  if (error) g.held_call = 0;
  EndCallInd(kEndNotHeld, 0);
  stk22_9RetrieveCall();
  return Respond(error ? 0x21 : kStkResultBeyond);
}

// stk21_AllDisconnectedReq.
const RtkTransition* stk21_AllDisconnectedReq(RtkReceived*) {
  // Answers that come in later find the count at zero and are ignored, so the call is not set up
  // twice.
  g.awaited = 0;
  stk20_4SendSetupReq(1);
  return nullptr;
}

// stk22_4SaveCallId.
const RtkTransition* stk22_4SaveCallId(RtkReceived* r) {
  // Lets stk22_14CallAsyncDisconnectInd tell this call from others; while it is 0, a disconnect of
  // any call is accepted.
  g.call_index = At(r, 12);
  return nullptr;
}

// stk22_6SetupCnfRelease: the command is answered; the call goes.
const RtkTransition* stk22_6SetupCnfRelease(RtkReceived* r) {
  g.setup_request = false;
  ToSpc(APPI_CALL_DISCONNECT_REQ, 16, At(r, 12), kReleaseCause);
  return nullptr;
}

// stk22_18CallConnectInd.
const RtkTransition* stk22_18CallConnectInd(RtkReceived*) {
  g.setup_request = false;
  return Respond(g.result);
}

// stk22_SetupErr.
const RtkTransition* stk22_SetupErr(RtkReceived* r) {
  g.setup_request = false;
  stk22_9RetrieveCall();
  uint8_t* p = nullptr;
  RtkMessage* m = Params(kSendResultSize, &p);
  if (m != nullptr) p[12] = 2;
  g.err_class = At(r, 12);
  g.err_value = At(r, 13);
  SendToMmi(APPI_STK_SEND_RESULT_IND, m);
  return s_stk_WaitMmiRsp;
}

// stk22_14CallAsyncDisconnectInd: redial or the end of the command.
const RtkTransition* stk22_14CallAsyncDisconnectInd(RtkReceived* r) {
  const uint8_t call = At(r, kDiscCallAt);
  // Another call's end must not stop or redial the toolkit's call.
  if (g.call_index != 0 && call != g.call_index) return s_stk_WaitSpvRsp;
  g.setup_request = false;
  const uint8_t q = g.dec.qualifier;
  const uint8_t allowed = At(r, kDiscAttemptsAt);
  const uint8_t delay = At(r, kDiscDelayAt);
  uint8_t cause = 0;
  // Only qualifiers 1, 3 and 5 allow redialling. The checks that follow run in order and the first
  // that fails gives the cause shown to the user.
  if (q != 1 && q != 3 && q != 5) {
    cause = kEndQualifier;
  } else if (delay == 0 || allowed == 0) {
    // g.redial_attempt counts the redials already made: with 3 allowed, the values 0, 1 and 2 pass
    // and 3 ends the command. The sum is an int, so 255 + 1 does not wrap.
    cause = kEndNoRedial;
  } else if (g.redial_attempt + 1 > allowed) {
    cause = kEndAttempts;
  } else {
    if (g.redial_budget != 0) {
      // The budget counts in tenths of the delay's unit. From 100 with a delay of 5, the first
      // wait leaves 50 and the second leaves 0, which ends the command. Stopping at 0 matters,
      // since a stored 0 would otherwise read as no limit next time.
      g.redial_budget -= 10 * static_cast<int32_t>(delay);
      if (g.redial_budget < 1) cause = kEndRedialTime;
    }
    if (cause == 0) {
      RtkStartTimer(STK_REDIAL_TIMER, kFsmTask, static_cast<uint32_t>(delay) * 128u, 1);
      return s_stk_WaitSpvRsp;
    }
  }
  EndCallInd(cause, call);
  stk22_9RetrieveCall();
  Additional a;
  // Mapped before the response because sending clears g.command_type. The length is 1 in every
  // case; stk20_16FillResult drops the byte for results that do not carry it.
  const uint8_t result = stk20_MapErrorToResult(&a.bytes[0], At(r, kDiscClassAt), At(r, kDiscValueAt));
  a.length = 1;
  return stk20_5FillSendTerminalRsp(result, a);
}

// stk22_3Redial.
const RtkTransition* stk22_3Redial(RtkReceived*) {
  // Stops at 0xFF; wrapping to 0 would make the attempt limit start afresh.
  if (g.redial_attempt < 0xFF) ++g.redial_attempt;
  stk20_4SendSetupReq(8);
  return nullptr;
}

// stk30_7SetUpCallTerminatedReq.
const RtkTransition* stk30_7SetUpCallTerminatedReq(RtkReceived*) {
  // Without this a pending redial could still dial after the command has been terminated.
  RtkStopTimer(STK_REDIAL_TIMER);
  return nullptr;
}

// ---- SEND DTMF ----------------------------------------------------------------

// stk20_23SendDtmf.
const RtkTransition* stk20_23SendDtmf() {
  ReadCallStates();
  // A call through the switch's line is a speech call the list does not hold.
  bool speech = CallMgr_IsActive() == 1;
  for (uint8_t i = 0; i < sizeof g.call_states; ++i) speech = speech || State(i) == kStateActive;
  if (!speech) return Respond(kStkResultBusy, 1, 0x07);
  uint8_t* p = nullptr;
  RtkMessage* m = Params(kNotificationSize, &p);
  if (m != nullptr && g.record != nullptr) {
    const auto* r = reinterpret_cast<const StkSendDtmfRecord*>(g.record);
    p[12] = g.dec.command_number;
    p[13] = kTypeSendDtmf;
    std::memcpy(p + 16, &r->alpha, 48);
    p[64] = r->icon.id;
    p[65] = r->icon.qualifier;
  }
  g.command_type = kTypeSendDtmf;
  SendToMmi(APPI_STK_NOTIFICATION_IND, m);
  // Marks a command still owed its answer; stk22_41SendDtmfTerminalResponse acts only while it is
  // set.
  g.dtmf = true;
  return s_stk_WaitMmiRsp;
}

// stk22_40SendDTMF: the BCD digits as text, pauses included.
const RtkTransition* stk22_40SendDTMF(RtkReceived* r) {
  if (At(r, 13) == kStkIconNotShown) g.result = 0x04;
  static const char kDigits[] = "0123456789*#P";
  uint8_t* p = nullptr;
  RtkMessage* m = Params(kDtmfSendSize, &p);
  if (m != nullptr && g.record != nullptr) {
    const auto* d = reinterpret_cast<const StkSendDtmfRecord*>(g.record);
    size_t n = 0;
    for (size_t i = 0; i < kStkDtmfMax && n < kDtmfTextMax; ++i) {
      // The low half of each byte is the earlier digit: 0x21 gives '1' then '2', and 0xF3 gives
      // '3' and ends the string.
      const uint8_t nibbles[2] = {static_cast<uint8_t>(d->dtmf[i] & 0x0F), static_cast<uint8_t>(d->dtmf[i] >> 4)};
      bool end = false;
      for (uint8_t v : nibbles) {
        // Only 0x0F ends the string early. A full text leaves through the outer loop's condition,
        // with the last digit at byte 12 + 157 = 169 of the 172.
        if (v == 0x0F || n >= kDtmfTextMax) {
          end = v == 0x0F;
          break;
        }
        // sizeof counts the closing zero, so 13 characters are usable; 0x0C maps to 'P' through
        // the table and 0x0D and 0x0E through the fallback.
        p[12 + n++] = static_cast<uint8_t>(v < sizeof kDigits - 1 ? kDigits[v] : 'P');
      }
      if (end) break;
    }
  }
  g.dtmf = true;
  SendToProcess(PID_SPC, APPI_CALL_DTMF_SEND_REQ, m);
  return s_stk_WaitSpvRsp;
}

// stk22_41SendDtmfTerminalResponse.
const RtkTransition* stk22_41SendDtmfTerminalResponse(RtkReceived* r) {
  if (!g.dtmf) return nullptr;
  // Cleared before answering, so that a hold and a later finish or error for the same command give
  // one terminal response.
  g.dtmf = false;
  if (r->message->op == APPI_CALL_DTMF_SEND_FINISH_IND && At(r, 13) == 0) return Respond(g.result);
  // A hold takes the call out of speech while the tones are being sent, so it gets the same 0x07
  // as a refusal with 0x41 and 0x07. Any other failure reports 0x00.
  const bool not_in_speech = r->message->op == APPI_CALL_HOLD_IND || (At(r, 13) == 0x41 && At(r, 14) == 0x07);
  return Respond(kStkResultBusy, 1, not_in_speech ? 0x07 : 0x00);
}

}  // namespace stk

// Takes effect at the next reading of the call states; passing null goes back to the supervisor's
// own list.
void stk_InstallCallStates(StkCallStatesFn fn) { stk::g_call_states = fn; }
