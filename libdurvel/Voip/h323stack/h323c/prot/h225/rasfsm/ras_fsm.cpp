/*
 * Runs RAS transactions from a table: EmRASFsmDispatch uses the stimulus as an index into kRows,
 * packs its arguments and the row into a Call and runs the row's action. A user request gets a
 * message context that is timed and saved in the user's store under its sequence number. A
 * matching answer, a cancel or the last timer expiry takes it out again, and the result flags tell
 * the caller to send, hold or release the message. Storage, allocation and default timers come
 * from g_services, which is shared by all contexts and must be registered before an action needs
 * it.
 */
#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"

namespace {

constexpr const char* kFile = "ras_fsm";

// Starts out with null members, which is how StoreReady notices that no services have been
// registered.
EmRASUserServices g_services{};

#define FSM_TRACE(handle, level, ...) \
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_RAS, (level), (handle), kFile, __VA_ARGS__)

// The arguments of one dispatch.
struct Call {
  _EmH225RASContext* context;
  // Filled for a timer expiry; the other actions find or allocate their context themselves.
  _EmRASMsgContext* msgContext;
  uint32_t stimulus;
  uint32_t seqNum;
  // Null for user stimuli and timer expiries, so actions that read a message must pass
  // ReceivedArgs first.
  const _EmH225RASMsg* received;
  // Held by value, so that the registered defaults can stand in when the caller passes no timers.
  EmRASTimerServices timers;
  void* userHandle;
  uint32_t flags;
  EmRASFsmResult* result;
  // Its meaning depends on the row: the retry row for S_ActionUserReq, the indication for a
  // received message.
  uint32_t param;
  // Null on rows that send nothing; the two sending actions refuse to run without it.
  EmASN1PrepareFn prepare;
  const char* name;      // of the action
  const char* stimName;

  EmLogHandle Log() const { return context != nullptr ? context->logHandle : nullptr; }
};

typedef uint32_t (*Action)(Call& call);

// One entry of kRows. The entries are filled by position, so a change in the member order must be
// carried over to the REQ, RSP and RCV macros and to the rows written out by hand.
struct Row {
  Action action;
  uint32_t param;
  EmASN1PrepareFn prepare;
  const char* actionName;
  const char* stimName;
};

uint32_t Invalid(const Call& call) {
  FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: Invalid paramater\n", call.name);
  return EM_RAS_E_INVALID_PARAM;
}

// Tests the timers of the call, not those of g_services, since the caller may have supplied its
// own. An action that uses the store calls this before its first callback, so that it cannot stop
// halfway on a missing one.
bool StoreReady(const Call& call) {
  return g_services.FnAllocMsgContext != nullptr && g_services.FnFreeMsgContext != nullptr &&
         g_services.FnFindMsgContext != nullptr && g_services.FnSaveMsgContext != nullptr &&
         g_services.FnReleaseMsgContext != nullptr && call.timers.FnStartTimer != nullptr &&
         call.timers.FnStopTimer != nullptr;
}

// ---- Callbacks, each traced before and after ----

int Find(const Call& call, uint32_t seqNum, _EmRASMsgContext** mc) {
  // A return of 0 means found. S_ActionUserReq takes that alone as a duplicate, while the
  // receiving actions also want a non-null context before they use it.
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "%s: FnFindMsgContext(%d,0x%x,0x%x)\n", call.name,
            static_cast<int>(seqNum), EmTraceAddr(mc), EmTraceAddr(call.userHandle));
  int rc = g_services.FnFindMsgContext(seqNum, mc, call.userHandle);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "%s: FnFindMsgContext returned 0x%x\n", call.name,
            static_cast<unsigned>(rc));
  return rc;
}

// Success is not enough for the caller, which also checks that mc was really filled.
int Alloc(const Call& call, _EmRASMsgContext** mc) {
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "%s: FnAllocMsgContext(0x%x,0x%x)\n", call.name,
            EmTraceAddr(mc), EmTraceAddr(call.userHandle));
  int rc = g_services.FnAllocMsgContext(mc, call.userHandle);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "%s: FnAllocMsgContext returned 0x%x\n", call.name,
            static_cast<unsigned>(rc));
  return rc;
}

// From here on an answer can find the context by its number, so the context must be complete and
// its timer started before this is called.
int Save(const Call& call, uint32_t seqNum, _EmRASMsgContext* mc) {
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "%s: FnSaveMsgContext(%d,0x%x,0x%x)\n", call.name,
            static_cast<int>(seqNum), EmTraceAddr(mc), EmTraceAddr(call.userHandle));
  int rc = g_services.FnSaveMsgContext(seqNum, mc, call.userHandle);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "%s: FnSaveMsgContext returned 0x%x\n", call.name,
            static_cast<unsigned>(rc));
  return rc;
}

// Takes the context out of the store and hands it back through mc. It is still allocated after
// that; Free is a separate step.
int Release(const Call& call, uint32_t seqNum, _EmRASMsgContext** mc) {
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "%s: FnReleaseMsgContext(%d,0x%x,0x%x)\n", call.name,
            static_cast<int>(seqNum), EmTraceAddr(mc), EmTraceAddr(call.userHandle));
  int rc = g_services.FnReleaseMsgContext(seqNum, mc, call.userHandle);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "%s: FnReleaseMsgContext returned 0x%x\n", call.name,
            static_cast<unsigned>(rc));
  return rc;
}

// Covers the context only. The message it points to belongs to the caller, so callers copy
// mc->message into the result before coming here.
int Free(const Call& call, _EmRASMsgContext* mc) {
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "%s: FnFreeMsgContext(0x%x,0x%x)\n", call.name,
            EmTraceAddr(mc), EmTraceAddr(call.userHandle));
  int rc = g_services.FnFreeMsgContext(mc, call.userHandle);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "%s: FnFreeMsgContext returned 0x%x\n", call.name,
            static_cast<unsigned>(rc));
  return rc;
}

// Arms the context's timer for its stored timeout; sets the running flag.
int StartTimer(const Call& call, _EmRASMsgContext* mc) {
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "S_StartTimerRAS(0x%x,0x%x,0x%x,0x%x)\n",
            EmTraceAddr(call.context), EmTraceAddr(mc), EmTraceAddr(call.userHandle),
            EmTraceAddr(&call.timers));
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "S_StartTimerRAS: FnStartTimer(%u,0x%x,0x%x,0x%x,0x%x,%d)\n",
            mc->timerId, EmTraceAddr(&mc->timerHandle), EmTraceAddr(call.context),
            EmTraceAddr(mc), EmTraceAddr(call.userHandle), static_cast<int>(mc->timeout));
  // The address of timerHandle is passed so that the callback can store its handle there;
  // StopTimer later hands that handle back. The timeout is in seconds, as the conversion in
  // S_ActionRIPRcvd shows.
  int rc = call.timers.FnStartTimer(mc->timerId, &mc->timerHandle, call.context, mc,
                                    call.userHandle, mc->timeout);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "S_StartTimerRAS: FnStartTimer returned 0x%x\n",
            static_cast<unsigned>(rc));
  if (rc == 0) mc->timerRunning = 1;
  return rc;
}

// Disarms a running timer; the running flag is cleared only on success.
int StopTimer(const Call& call, _EmRASMsgContext* mc) {
  // A timer that never started or has already expired counts as stopped, so cleanup paths can call
  // this without checking first.
  if (!mc->timerRunning) return 0;
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "S_StopTimerRAS(0x%x,0x%x,0x%x,0x%x)\n",
            EmTraceAddr(call.context), EmTraceAddr(mc), EmTraceAddr(call.userHandle),
            EmTraceAddr(&call.timers));
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK, "S_StopTimerRAS: FnStopTimer(0x%x,0x%x)\n",
            EmTraceAddr(mc->timerHandle), EmTraceAddr(call.userHandle));
  int rc = call.timers.FnStopTimer(mc->timerHandle, call.userHandle);
  FSM_TRACE(call.Log(), EM_LOG_CALLBACK_RET, "S_StopTimerRAS: FnStopTimer returned 0x%x\n",
            static_cast<unsigned>(rc));
  if (rc == 0) mc->timerRunning = 0;
  return rc;
}

// The transaction of a context has ended: its message goes back.
uint32_t Close(Call& call, _EmRASMsgContext* mc) {
  // Must come before Free, as the timer handle is kept in the context and the timer was started
  // with a pointer to it.
  StopTimer(call, mc);
  // Added to the flags, not assigned, so that an indication set earlier by Indicate survives.
  // After a cancel it is the only flag.
  call.result->resultFlags |= EM_RAS_RESULT_RELEASE;
  // Has to be read before Free, after which mc may no longer be used.
  call.result->msgPtr = mc->message;
  Free(call, mc);
  return 0;
}

// Whether a received answer of this type belongs to a transaction of this
// retry row. UnknownMessageResponse answers any request; a
// NonStandardMessage answers none.
bool Answers(uint32_t type, uint32_t timerId) {
  // The timerId is the retry row that S_ActionUserReq started the request with, so it tells which
  // kind of request is pending.
  switch (type) {
    case EM_RAS_STIM_XRS: return true;
    case EM_RAS_STIM_GCF: case EM_RAS_STIM_GRJ: return timerId == EM_RAS_RETRY_GRQ;
    case EM_RAS_STIM_RCF: case EM_RAS_STIM_RRJ:
      // A keep-alive registration is timed under its own row but gets the same answers as a full
      // one, so both rows match.
      return timerId == EM_RAS_RETRY_RRQ || timerId == EM_RAS_RETRY_KARRQ;
    case EM_RAS_STIM_UCF: case EM_RAS_STIM_URJ: return timerId == EM_RAS_RETRY_URQ;
    case EM_RAS_STIM_ACF: case EM_RAS_STIM_ARJ: return timerId == EM_RAS_RETRY_ARQ;
    case EM_RAS_STIM_BCF: case EM_RAS_STIM_BRJ: return timerId == EM_RAS_RETRY_BRQ;
    case EM_RAS_STIM_DCF: case EM_RAS_STIM_DRJ: return timerId == EM_RAS_RETRY_DRQ;
    case EM_RAS_STIM_LCF: case EM_RAS_STIM_LRJ: return timerId == EM_RAS_RETRY_LRQ;
    // IRR plays two parts: here it answers an IRQ, while an IRR sent as a request is itself
    // answered by IACK or INAK below.
    case EM_RAS_STIM_IRR: return timerId == EM_RAS_RETRY_IRQ;
    case EM_RAS_STIM_RAC: return timerId == EM_RAS_RETRY_RAI;
    case EM_RAS_STIM_IACK: case EM_RAS_STIM_INAK: return timerId == EM_RAS_RETRY_IRR;
    default: return false;
  }
}

// The pending transaction that a received answer closes, released from the
// store; null when none is pending under its number or the one pending is
// not of the request it answers (that one stays pending).
_EmRASMsgContext* ReleaseAnswered(const Call& call) {
  _EmRASMsgContext* mc = nullptr;
  // Looks before taking: the type is checked while the context is still in the store, so a
  // mismatch leaves the transaction and its timer untouched.
  if (Find(call, call.seqNum, &mc) != 0 || mc == nullptr) return nullptr;
  // The param of a received row equals the row's index, so it doubles as the message type. If
  // number 7 belongs to a pending BRQ, an ACF with number 7 gets false here and the BRQ keeps
  // waiting for its BCF or BRJ.
  if (!Answers(call.param, mc->timerId)) {
    FSM_TRACE(call.Log(), EM_LOG_PROTOCOL,
              "%s: %s does not answer the request of seqnum = %d (timer id %u)\n", call.name,
              call.stimName, static_cast<int>(call.seqNum), mc->timerId);
    return nullptr;
  }
  // A second pointer is used so that the context goes to the caller only if the store really gave
  // it up, not merely because Find saw it.
  _EmRASMsgContext* released = nullptr;
  if (Release(call, call.seqNum, &released) != 0 || released == nullptr) return nullptr;
  return released;
}

// Guards the reads of received->value in the actions. S_ActionInvMsg does without it, since it
// only traces the address of the message.
bool ReceivedArgs(const Call& call) {
  return call.context != nullptr && call.result != nullptr && call.received != nullptr &&
         call.received->value != nullptr;
}

// Assigns the flags and so clears whatever an earlier use of the result left behind. It must
// therefore run before Close, which adds its own flag.
void Indicate(const Call& call, uint32_t indication) {
  call.result->resultFlags = EM_RAS_RESULT_INDICATION;
  call.result->indication = indication;
  call.result->seqnum = call.seqNum;
}

// ---- Actions ----

uint32_t S_ActionInvMsg(Call& call) {
  // Only the result is needed: no store is touched and no indication raised, and the return code
  // alone reports the bad message.
  if (call.result == nullptr) return Invalid(call);
  call.result->resultFlags = 0;
  FSM_TRACE(call.Log(), EM_LOG_PROTOCOL,
            "S_ActionInvMsg: Received an invalid RAS message 0x%x, seqnum = %d",
            EmTraceAddr(call.received), static_cast<int>(call.seqNum));
  return EM_RAS_E_INVALID_MESSAGE;
}

uint32_t S_ActionReqRcvd(Call& call) {
  // No transaction is opened for an incoming request. The caller learns its number from the result
  // and passes it back with the response.
  if (!ReceivedArgs(call)) return Invalid(call);
  Indicate(call, call.param);
  FSM_TRACE(call.Log(), EM_LOG_INFO,
            "S_ActionReqRcvd: Received RAS request message %s, seqnum = %d", call.stimName,
            static_cast<int>(call.seqNum));
  return 0;
}

uint32_t S_ActionRRQRcvd(Call& call) {
  if (!ReceivedArgs(call)) return Invalid(call);
  // This union member may be read because the row is chosen by the message type, and only the RRQ
  // row leads here.
  const EmRegistrationRequest& rrq = call.received->value->u.registrationRequest;
  // The field is optional, so its presence bit is tested before the value. A request without it
  // counts as a full registration and keeps the row's own indication.
  bool keepAlive = (rrq.bit_mask & EmkeepAlive_present) != 0 && rrq.keepAlive;
  Indicate(call, keepAlive ? EM_RAS_IND_KEEPALIVE_RRQ : call.param);
  FSM_TRACE(call.Log(), EM_LOG_INFO, "%s: Received RAS request message %s, seqnum = %d",
            call.name, call.stimName, static_cast<int>(call.seqNum));
  return 0;
}

uint32_t S_ActionRspRcvd(Call& call) {
  if (!ReceivedArgs(call) || !StoreReady(call)) return Invalid(call);
  // Done before the lookup, so a late answer still reports its number and only the indication has
  // to be replaced.
  Indicate(call, call.param);
  _EmRASMsgContext* mc = ReleaseAnswered(call);
  if (mc == nullptr) {
    FSM_TRACE(call.Log(), EM_LOG_PROTOCOL,
              "%s: Message context not found, (late arrival ?) %s, seqnum = %d", call.name,
              call.stimName, static_cast<int>(call.seqNum));
    // Not an error: if a request was retransmitted and both copies are answered, the first answer
    // closes the transaction and the second ends up here. The caller gets 0 and no release flag,
    // because no message is given back.
    call.result->indication = EM_RAS_IND_NO_TRANSACTION;
    return 0;
  }
  return Close(call, mc);
}

// Serves messages that may arrive unasked. An IRR closes a pending IRQ of the same number;
// otherwise it is indicated like a request. An NSM matches nothing in Answers, so it takes the
// second way each time and leaves any pending transaction alone.
uint32_t S_ActionMsgRcvd(Call& call) {
  if (!ReceivedArgs(call) || !StoreReady(call)) return Invalid(call);
  Indicate(call, call.param);
  _EmRASMsgContext* mc = ReleaseAnswered(call);
  if (mc == nullptr) {
    FSM_TRACE(call.Log(), EM_LOG_INFO, "%s: Received RAS request message %s, seqnum = %d",
              call.name, call.stimName, static_cast<int>(call.seqNum));
    return 0;
  }
  FSM_TRACE(call.Log(), EM_LOG_INFO, "%s: Received RAS response message %s, seqnum = %d",
            call.name, call.stimName, static_cast<int>(call.seqNum));
  return Close(call, mc);
}

// Extends the wait for a pending request instead of ending it: the context stays in the store, its
// timer is restarted with the delay the peer asked for, and the retransmission count is unchanged.
// Answers is not consulted, so the kind of request does not matter.
uint32_t S_ActionRIPRcvd(Call& call) {
  if (!ReceivedArgs(call) || !StoreReady(call)) return Invalid(call);
  Indicate(call, call.param);
  _EmRASMsgContext* mc = nullptr;
  // With nothing pending under this number there is no timer to move, but the message is still
  // indicated to the caller.
  if (Find(call, call.seqNum, &mc) != 0 || mc == nullptr) {
    FSM_TRACE(call.Log(), EM_LOG_INFO, "%s: Received RAS request message %s, seqnum = %d",
              call.name, call.stimName, static_cast<int>(call.seqNum));
    return 0;
  }
  int rc = StopTimer(call, mc);
  if (rc != 0)
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: S_StopTimerRAS failed. rc=0x%x, handle=0%x, context=0x%x",
              call.name, static_cast<unsigned>(rc), EmTraceAddr(mc->timerHandle), EmTraceAddr(mc));
  // Cleared even if the stop failed, because StartTimer is about to set up a new timer in the same
  // fields.
  mc->timerHandle = nullptr;
  mc->timerRunning = 0;
  // Preset to the current timeout in milliseconds, so that the old value stands if no delay is
  // written: 3 becomes 3000 and then 3 again. The division below drops fractions, so 4500 gives 4
  // unless the minimum is higher. The result is stored in the context and also times later
  // retransmissions.
  uint32_t delay = mc->timeout * 1000;
  EmASN1GetRIPDelay(call.received->value, &delay);
  // A delay below a second must not turn into an immediate retransmission.
  mc->timeout = delay / 1000 < EM_RAS_MIN_RIP_TIMEOUT ? EM_RAS_MIN_RIP_TIMEOUT : delay / 1000;
  rc = StartTimer(call, mc);
  if (rc != 0) {
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: S_StartTimerRAS failed. rc=0x%x, handle=0%x, context=0x%x",
              call.name, static_cast<unsigned>(rc), EmTraceAddr(mc->timerHandle), EmTraceAddr(mc));
    return static_cast<uint32_t>(rc);
  }
  return 0;
}

// Either asks the caller to send the message again or ends the transaction as failed. With a
// timeout of 3 and 2 retransmissions, the expiries after 3 and 6 seconds retransmit and the one
// after 9 seconds fails.
uint32_t S_ActionTimerExp(Call& call) {
  if (call.context == nullptr || call.msgContext == nullptr || call.result == nullptr ||
      !StoreReady(call))
    return Invalid(call);
  EmRASFsmResult* result = call.result;
  _EmRASMsgContext* mc = call.msgContext;
  result->resultFlags = 0;
  // Only a timer marked as running can expire. For another one nothing in the context changes, and
  // the caller gets a code of its own to tell this case from a failed transaction.
  if (!mc->timerRunning) {
    FSM_TRACE(call.Log(), EM_LOG_PROTOCOL, "%s: Timer Expiry FSM error (EM_FSM_NO_OPERATION).\n",
              call.name);
    return EM_RAS_E_NO_OPERATION;
  }
  // Both outcomes need the number and the message, and the failure path frees the context, so they
  // are copied now.
  result->seqnum = mc->seqNum;
  result->msgPtr = mc->message;
  // The timer has fired and its handle is spent. With the flag cleared, StopTimer will not pass
  // that handle to the callback.
  mc->timerHandle = nullptr;
  mc->timerRunning = 0;
  if ((call.flags & EM_RAS_OPT_NO_RETRANSMIT) == 0 && mc->retransmissions > 0) {
    --mc->retransmissions;
    // The timer is restarted before the caller is told to retransmit, so a resent message always
    // has a running timer. If the start fails, control falls through and the transaction ends as
    // failed.
    int rc = StartTimer(call, mc);
    if (rc == 0) {
      result->resultFlags = EM_RAS_RESULT_INDICATION;
      result->indication = EM_RAS_IND_RETRANSMIT;
      return 0;
    }
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: S_StartTimerRAS failed. rc=0x%x, handle=0%x, context=0x%x",
              call.name, static_cast<unsigned>(rc), EmTraceAddr(mc->timerHandle), EmTraceAddr(mc));
  }
  // Used for the trace only; the context to free is mc, the one the timer was started with.
  _EmRASMsgContext* released = nullptr;
  int rc = Release(call, mc->seqNum, &released);
  FSM_TRACE(call.Log(), EM_LOG_INFO, "%s: FnReleaseMsgContext returned 0x%x, mcPtr=0x%x\n",
            call.name, static_cast<unsigned>(rc), EmTraceAddr(released));
  // The caller gets the message back along with the failure, since no more retransmissions will
  // need it.
  result->resultFlags = EM_RAS_RESULT_INDICATION | EM_RAS_RESULT_RELEASE;
  result->indication = EM_RAS_IND_FAILED;
  // The code returned is that of the free callback; the failed transaction itself is reported
  // through the indication.
  return static_cast<uint32_t>(Free(call, mc));
}

// Opens a transaction in a fixed order: check the number, allocate, fill, prepare the message,
// start the timer, save. Each failure undoes just the steps already taken, so no context or timer
// is left behind unless an undo callback itself fails.
uint32_t S_ActionUserReq(Call& call) {
  // The msgPtr of the result is an input here: the caller puts the message to be sent there.
  if (call.context == nullptr || call.result == nullptr || call.result->msgPtr == nullptr ||
      call.prepare == nullptr || !StoreReady(call))
    return Invalid(call);
  EmRASFsmResult* result = call.result;
  result->resultFlags = 0;
  _EmRASMsgContext* mc = nullptr;
  // A number may be pending only once, or an answer could not be matched to its request. This can
  // hit numbers chosen by the user, and drawn ones when a transaction is still open after the
  // 65533 possible values have gone round.
  if (Find(call, call.seqNum, &mc) == 0) {
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: Invalid FSM Stimulus, stim = %s\n", call.name,
              call.stimName);
    return EM_RAS_E_INVALID_STIMULUS;
  }
  // Reset so that the null check after Alloc is not misled by something Find wrote.
  mc = nullptr;
  int rc = Alloc(call, &mc);
  if (rc != 0 || mc == nullptr) {
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: FnAllocMsgContext failed. rc = 0x%x\n", call.name,
              static_cast<unsigned>(rc));
    // A callback that reports success without a context must not look like success to the caller,
    // so 0 is replaced by an error.
    return rc != 0 ? static_cast<uint32_t>(rc) : EM_RAS_E_INVALID_PARAM;
  }
  // Comes from the context's own table, not the defaults, so adjusted timeouts take effect with
  // the next request.
  const EmRASRetryEntry& row = call.context->retryTable[call.param];
  EmRASInitMsgContext(mc, result->msgPtr, row.timeout, row.retransmissions, call.param,
                      call.seqNum);
  // Runs before the timer starts, so that a message that cannot be prepared needs nothing more
  // than Free.
  uint32_t prc = call.prepare(result->msgPtr->value, call.seqNum);
  if (prc != 0) {
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: Unknown user primitive. rc=0x%x, stim=%s, mcPtr=0x%x",
              call.name, prc, call.stimName, EmTraceAddr(mc));
    Free(call, mc);
    return prc;
  }
  rc = StartTimer(call, mc);
  if (rc != 0) {
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "%s: S_StartTimerRAS failed. rc=0x%x, handle=0%x, context=0x%x",
              call.name, static_cast<unsigned>(rc), EmTraceAddr(mc->timerHandle), EmTraceAddr(mc));
    Free(call, mc);
    return static_cast<uint32_t>(rc);
  }
  // Saving comes last, so the failures above never have to take the context out of the store
  // again.
  rc = Save(call, call.seqNum, mc);
  if (rc != 0) {
    // No transaction: its timer must not outlive the context.
    StopTimer(call, mc);
    Free(call, mc);
    return static_cast<uint32_t>(rc);
  }
  // The context keeps a pointer to the message for retransmission, so the caller must send it and
  // also keep it alive until a later result carries EM_RAS_RESULT_RELEASE.
  result->resultFlags = EM_RAS_RESULT_SEND | EM_RAS_RESULT_HOLD;
  result->seqnum = call.seqNum;
  return 0;
}

// A response has no transaction: it needs neither store nor timer, and the result carries no hold
// flag because no pointer to the message is kept after the return.
uint32_t S_ActionUserRsp(Call& call) {
  if (call.result == nullptr || call.result->msgPtr == nullptr || call.prepare == nullptr)
    return Invalid(call);
  EmRASFsmResult* result = call.result;
  result->resultFlags = 0;
  uint32_t rc = call.prepare(result->msgPtr->value, call.seqNum);
  result->resultFlags |= EM_RAS_RESULT_SEND;
  result->seqnum = call.seqNum;
  if (rc != 0)
    FSM_TRACE(call.Log(), EM_LOG_ERROR, "S_ActionUserRsp: Unknown user primitive. rc = 0x%x, stim = %s\n",
              rc, call.stimName);
  return rc;
}

// Ends a transaction without an answer and without an indication. The number must reach this
// action unchanged: EmH225RASUserResponse passes it on as it is, while EmH225RASUserRequest
// replaces it unless EM_RAS_OPT_USER_SEQNUM is set.
uint32_t S_ActionCancel(Call& call) {
  if (call.context == nullptr || call.result == nullptr || !StoreReady(call)) return Invalid(call);
  call.result->resultFlags = 0;
  _EmRASMsgContext* mc = nullptr;
  // Cancelling a number that is not pending succeeds with no flags set, so the caller need not
  // know whether an answer came first. No type check is needed, hence no Find beforehand.
  if (Release(call, call.seqNum, &mc) != 0 || mc == nullptr) return 0;
  call.result->seqnum = call.seqNum;
  return Close(call, mc);
}

// The second field differs by kind: REQ stores a retry row, RSP an unused 0, and RCV the
// indication. RCV also turns the action's identifier into its trace name.
#define REQ(name, row, prep) {S_ActionUserReq, row, prep, "S_ActionUserReq", name}
#define RSP(name, prep) {S_ActionUserRsp, 0, prep, "S_ActionUserRsp", name}
#define RCV(action, type, name) {action, type, nullptr, #action, name}

// The position of a row is its stimulus, so the order must follow the EM_RAS_STIM values exactly:
// stimulus 2 picks the GCF row and runs S_ActionRspRcvd with param 2. In the rows for received
// messages the param must stay equal to the index, because Answers compares it with those same
// values.
const Row kRows[EM_RAS_STIM_COUNT] = {
    RCV(S_ActionInvMsg, 0, "EM_RAS_STIM_INV_MSG"),
    RCV(S_ActionReqRcvd, 1, "EM_RAS_STIM_GRQ"),
    RCV(S_ActionRspRcvd, 2, "EM_RAS_STIM_GCF"),
    RCV(S_ActionRspRcvd, 3, "EM_RAS_STIM_GRJ"),
    RCV(S_ActionRRQRcvd, 4, "EM_RAS_STIM_RRQ"),
    RCV(S_ActionRspRcvd, 5, "EM_RAS_STIM_RCF"),
    RCV(S_ActionRspRcvd, 6, "EM_RAS_STIM_RRJ"),
    RCV(S_ActionReqRcvd, 7, "EM_RAS_STIM_URQ"),
    RCV(S_ActionRspRcvd, 8, "EM_RAS_STIM_UCF"),
    RCV(S_ActionRspRcvd, 9, "EM_RAS_STIM_URJ"),
    RCV(S_ActionReqRcvd, 10, "EM_RAS_STIM_ARQ"),
    RCV(S_ActionRspRcvd, 11, "EM_RAS_STIM_ACF"),
    RCV(S_ActionRspRcvd, 12, "EM_RAS_STIM_ARJ"),
    RCV(S_ActionReqRcvd, 13, "EM_RAS_STIM_BRQ"),
    RCV(S_ActionRspRcvd, 14, "EM_RAS_STIM_BCF"),
    RCV(S_ActionRspRcvd, 15, "EM_RAS_STIM_BRJ"),
    RCV(S_ActionReqRcvd, 16, "EM_RAS_STIM_DRQ"),
    RCV(S_ActionRspRcvd, 17, "EM_RAS_STIM_DCF"),
    RCV(S_ActionRspRcvd, 18, "EM_RAS_STIM_DRJ"),
    RCV(S_ActionReqRcvd, 19, "EM_RAS_STIM_LRQ"),
    RCV(S_ActionRspRcvd, 20, "EM_RAS_STIM_LCF"),
    RCV(S_ActionRspRcvd, 21, "EM_RAS_STIM_LRJ"),
    RCV(S_ActionReqRcvd, 22, "EM_RAS_STIM_IRQ"),
    RCV(S_ActionMsgRcvd, 23, "EM_RAS_STIM_IRR"),
    RCV(S_ActionMsgRcvd, 24, "EM_RAS_STIM_NSM"),
    RCV(S_ActionRspRcvd, 25, "EM_RAS_STIM_XRS"),
    RCV(S_ActionRIPRcvd, 26, "EM_RAS_STIM_RIP"),
    RCV(S_ActionReqRcvd, 27, "EM_RAS_STIM_RAI"),
    RCV(S_ActionRspRcvd, 28, "EM_RAS_STIM_RAC"),
    RCV(S_ActionRspRcvd, 29, "EM_RAS_STIM_IACK"),
    RCV(S_ActionRspRcvd, 30, "EM_RAS_STIM_INAK"),
    {S_ActionTimerExp, 0, nullptr, "S_ActionTimerExp", "EM_RAS_STIM_TIMER_EXP"},
    REQ("EM_RAS_STIM_GRQ_REQ", EM_RAS_RETRY_GRQ, EmASN1PrepareGRQ),
    RSP("EM_RAS_STIM_GCF_RSP", EmASN1PrepareGCF),
    RSP("EM_RAS_STIM_GRJ_RSP", EmASN1PrepareGRJ),
    REQ("EM_RAS_STIM_RRQ_REQ", EM_RAS_RETRY_RRQ, EmASN1PrepareRRQ),
    RSP("EM_RAS_STIM_RCF_RSP", EmASN1PrepareRCF),
    RSP("EM_RAS_STIM_RRJ_RSP", EmASN1PrepareRRJ),
    REQ("EM_RAS_STIM_URQ_REQ", EM_RAS_RETRY_URQ, EmASN1PrepareURQ),
    RSP("EM_RAS_STIM_UCF_RSP", EmASN1PrepareUCF),
    RSP("EM_RAS_STIM_URJ_RSP", EmASN1PrepareURJ),
    REQ("EM_RAS_STIM_ARQ_REQ", EM_RAS_RETRY_ARQ, EmASN1PrepareARQ),
    RSP("EM_RAS_STIM_ACF_RSP", EmASN1PrepareACF),
    RSP("EM_RAS_STIM_ARJ_RSP", EmASN1PrepareARJ),
    REQ("EM_RAS_STIM_BRQ_REQ", EM_RAS_RETRY_BRQ, EmASN1PrepareBRQ),
    RSP("EM_RAS_STIM_BCF_RSP", EmASN1PrepareBCF),
    RSP("EM_RAS_STIM_BRJ_RSP", EmASN1PrepareBRJ),
    REQ("EM_RAS_STIM_DRQ_REQ", EM_RAS_RETRY_DRQ, EmASN1PrepareDRQ),
    RSP("EM_RAS_STIM_DCF_RSP", EmASN1PrepareDCF),
    RSP("EM_RAS_STIM_DRJ_RSP", EmASN1PrepareDRJ),
    REQ("EM_RAS_STIM_LRQ_REQ", EM_RAS_RETRY_LRQ, EmASN1PrepareLRQ),
    RSP("EM_RAS_STIM_LCF_RSP", EmASN1PrepareLCF),
    RSP("EM_RAS_STIM_LRJ_RSP", EmASN1PrepareLRJ),
    REQ("EM_RAS_STIM_IRQ_REQ", EM_RAS_RETRY_IRQ, EmASN1PrepareIRQ),
    RSP("EM_RAS_STIM_IRR_RSP", EmASN1PrepareIRR),
    RSP("EM_RAS_STIM_NSM_REQ", EmASN1PrepareNSM),
    RSP("EM_RAS_STIM_XRS_RSP", EmASN1PrepareXRS),
    RSP("EM_RAS_STIM_RIP_RSP", EmASN1PrepareRIP),
    REQ("EM_RAS_STIM_RAI_REQ", EM_RAS_RETRY_RAI, EmASN1PrepareRAI),
    RSP("EM_RAS_STIM_RAC_RSP", EmASN1PrepareRAC),
    RSP("EM_RAS_STIM_IACK_RSP", EmASN1PrepareIACK),
    RSP("EM_RAS_STIM_INAK_RSP", EmASN1PrepareINAK),
    REQ("EM_RAS_STIM_IRR_REQ", EM_RAS_RETRY_IRR, EmASN1PrepareIRR),
    REQ("EM_RAS_STIM_KARRQ_REQ", EM_RAS_RETRY_KARRQ, EmASN1PrepareKARRQ),
    RSP("EM_RAS_STIM_NSM_RSP", EmASN1PrepareNSM),
    {S_ActionCancel, 0, nullptr, "S_ActionCancel", "EM_RAS_STIM_CAN_TIMER"},
};

#undef REQ
#undef RSP
#undef RCV

}  // namespace

// Found by position through the EM_RAS_RETRY indices, so rows may not be reordered on their own.
// EmH225RASInitContext copies the table, and a change here reaches a context only when it is
// initialized.
const EmRASRetryEntry EmRASDefaultRetryTable[EM_RAS_RETRY_ROWS] = {
    {"GRQ", 5, 2}, {"RRQ", 3, 2}, {"URQ", 3, 1}, {"ARQ", 3, 2}, {"BRQ", 3, 2},   {"IRQ", 3, 1},
    {"IRR", 5, 2}, {"DRQ", 3, 2}, {"LRQ", 5, 2}, {"KARRQ", 3, 2}, {"RAI", 3, 2},
};

// Returns a reference to the live table, so the caller sees later registrations too.
const EmRASUserServices& EmRASRegisteredServices() { return g_services; }

// Replaces the whole set for all contexts. It should not happen while transactions are pending,
// since the new callbacks would then be asked to find and free contexts made by the old ones.
void EmRASRegisterServices(const EmRASUserServices& services) { g_services = services; }

// Sets up a context without relying on what its memory held before. The message is kept as a
// pointer, not copied, and the timerId is the retry row that Answers later compares.
uint32_t EmRASInitMsgContext(_EmRASMsgContext* msgContext, _EmH225RASMsg* message,
                             uint32_t timeout, uint32_t retransmissions, uint32_t timerId,
                             uint32_t seqNum) {
  if (msgContext == nullptr) {
    FSM_TRACE(nullptr, EM_LOG_ERROR, "EmRASInitMsgContext: Invalid paramater\n");
    return EM_RAS_E_INVALID_PARAM;
  }
  // Must be 0 before the first StartTimer, so that an early cleanup does not try to stop a timer
  // that was never started.
  msgContext->timerRunning = 0;
  msgContext->timerHandle = nullptr;
  msgContext->timerId = timerId;
  msgContext->timeout = timeout;
  msgContext->retransmissions = retransmissions;
  msgContext->seqNum = seqNum;
  msgContext->message = message;
  msgContext->logHandle = nullptr;
  return 0;
}

uint32_t EmRASFsmDispatch(_EmH225RASContext* context, _EmRASMsgContext* msgContext,
                          uint32_t stimulus, uint32_t seqNum, const _EmH225RASMsg* received,
                          const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                          EmRASFsmResult* result) {
  constexpr const char* kName = "EmRASFsmDispatch";
  EmLogHandle log = context != nullptr ? context->logHandle : nullptr;
  // The value is unsigned, so a negative number passed by a caller becomes very large and is
  // caught here, before it can index the table.
  if (stimulus >= EM_RAS_STIM_COUNT) {
    FSM_TRACE(log, EM_LOG_ERROR, "%s: FSM stimulus out of range(%d)\n", kName,
              static_cast<int>(stimulus));
    return EM_RAS_E_INVALID_PARAM;
  }
  const Row& row = kRows[stimulus];
  FSM_TRACE(log, EM_LOG_INFO, "%s: Found atom(0x%x)-> %s(0x%x),%s\n", kName, EmTraceAddr(&row),
            row.actionName, row.param, row.stimName);
  // Catches rows left empty, which would happen if EM_RAS_STIM_COUNT grew without a new entry in
  // kRows.
  if (row.action == nullptr) {
    FSM_TRACE(log, EM_LOG_ERROR, "%s: FnAction is zero, stimulus = %d", kName,
              static_cast<int>(stimulus));
    return EM_RAS_E_INVALID_PARAM;
  }
  // The initializers follow the member order of Call. Timers given by the caller replace the
  // registered pair as a whole: if one of the two is null, it is not filled in from g_services,
  // and StoreReady refuses the call.
  Call call{context, msgContext, stimulus, seqNum, received,
            timers != nullptr ? *timers
                              : EmRASTimerServices{g_services.FnStartTimer, g_services.FnStopTimer},
            userHandle, flags, result, row.param, row.prepare, row.actionName, row.stimName};
  FSM_TRACE(log, EM_LOG_CALLBACK,
            "%s: %s(0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,%0x0,%d,%u) for Stimulus %s\n", kName,
            row.actionName, EmTraceAddr(context), EmTraceAddr(msgContext), EmTraceAddr(received),
            EmTraceAddr(timers), EmTraceAddr(userHandle), EmTraceAddr(result),
            EmTraceAddr(result != nullptr ? result->msgPtr : nullptr), flags,
            static_cast<int>(stimulus), seqNum, row.stimName);
  // The context, message and result may still be null at this point; the action checks those it
  // needs.
  uint32_t rc = row.action(call);
  FSM_TRACE(log, EM_LOG_CALLBACK_RET, "%s: %s returned 0x%x\n", kName, row.actionName, rc);
  return rc;
}
