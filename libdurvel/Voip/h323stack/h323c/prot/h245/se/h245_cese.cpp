// The request-and-answer entities: capability exchange (OCESE, ICESE),
// mode request (OMRSE, IMRSE), close-channel request (OCLCSE, ICLCSE) and
// round-trip delay (RTDSE).
#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_internal.h"

namespace {

// What the capability-exchange and mode-request pairs differ in.
struct OutFamily {
  // Goes into log calls and result codes. It is not the EM_H245_SE_ type, which is one lower.
  uint32_t entity;
  uint32_t timerId;
  // Numerically equal to the family's two states (200 and 201 for OCESE), but these go to Report
  // and have nothing to do with currentState.
  int32_t confirm, reject;  // indication codes
  uint32_t (*prepare)(EmH245Message*, int32_t);
  uint32_t (*prepareRelease)(EmH245Message*);
  // OCESE treats a stale answer as an error, 0xC501000E, while OMRSE uses the no-operation note
  // 0x4509000F. Either way the pending request goes on.
  uint32_t mismatch;  // result for an answer to another request
  const char* newSQ;
  // The entries are format strings with fixed arguments: [1] and [3] receive the result, the timer
  // handle and the context, [2] only the result and the context. New texts must keep those
  // conversions in that order.
  const char* tranReq[4];  // msgSQ, stop failed, prepare failed, start failed
  const char* ackText;
  const char* rejText;
  const char* expText;
};

struct InFamily {
  uint32_t entity;
  // transfer is reported for a request that arrives in idle, again for one that arrives while an
  // earlier request still waits for the user's answer, and reject when the peer withdraws its
  // request.
  int32_t transfer, reject, again;
  uint32_t (*prepareAck)(EmH245Message*, int32_t);
  uint32_t (*prepareRej)(EmH245Message*, int32_t);
  const char* idleText;
  const char* arText;
  const char* ackText;
  const char* rejText;
};

// Initialised by position, so the values must follow the member order of OutFamily. Swapping
// confirm and reject, or two texts, would still compile.
const OutFamily kOcese{1,
                       EM_H245_OCESE_STIM_T101_EXP,
                       200,
                       201,
                       EmASN1PrepareTCS,
                       EmASN1PrepareTCSRel,
                       EM_H245_E_OCESE_SEQUENCE,
                       "S_OCESEGenerateNewSQ(0x%x)",
                       {"OCESEActionTranReqIDLE: msgSQ = %d",
                        "OCESEActionTranReqIDLE: EmH245SEStopTimer failed. rc=0x%x, handle=0%x, context=0x%x",
                        "OCESEActionTranReqIDLE: Error preparing TerminalCapabilitySet. rc = 0x%x, context = 0x%x",
                        "OCESEActionTranReqIDLE: EmH245SEStartTimer failed. rc=0x%x, handle=0%x, context=0x%x"},
                       "OCESEActionTCSAckAR: outSQ = %d, msgSQ = %d",
                       "OCESEActionTCSRejAR: outSQ = %d, msgSQ = %d",
                       "OCESEActionT101ExpAR: Error preparing TerminalCapabilitySetRelease. rc = 0x%x, context = 0x%x"};
// Differs from kOcese in behaviour as well as in names: its mismatch result is a note, and its
// state table accepts a new request while one is pending.
const OutFamily kOmrse{9,
                       EM_H245_OMRSE_STIM_T109_EXP,
                       400,
                       401,
                       EmASN1PrepareRM,
                       EmASN1PrepareRMRel,
                       EmH245Noop(9),
                       "S_OMRSEGenerateNewSQ(0x%x)",
                       {"OMRSEActionTranReqIDLE_AR: msgSQ = %d",
                        "OMRSEActionTranReqIDLE_AR: EmH245StopTimer failed, rc=0x%x, handle=0%x, context=0x%x",
                        "OMRSEActionTranReqIDLE_AR: Error preparing RequestMode. rc = %d, context = 0x%x",
                        "OMRSEActionTranReqIDLE_AR: EmH245SEStartTimer failed, rc=0x%x, handle=0%x, context=0x%x"},
                       "OMRSEActionRMAckAR: outSQ = %d, msgSQ = %d",
                       "OMRSEActionRMRejAR: outSQ = %d, msgSQ = %d",
                       "OMRSEActionT109ExpAR: Error preparing RequestModeRelease. rc = 0x%x, context = 0x%x"};
const InFamily kIcese{2,
                      250,
                      251,
                      252,
                      EmASN1PrepareTCSAck,
                      EmASN1PrepareTCSRej,
                      "ICESEActionTCSIDLE: inSQ = %d",
                      "ICESEActionTCSAR: inSQ = %d",
                      "ICESEActionTranRspAR: Error preparing TerminalCapabilitySetAck. rc = 0x%x, context = 0x%x",
                      "ICESEActionRejReqAR: Error preparing TerminalCapabilitySetReject. rc = 0x%x, context = 0x%x"};
const InFamily kImrse{8,
                      450,
                      451,
                      452,
                      EmASN1PrepareRMAck,
                      EmASN1PrepareRMRej,
                      "IMRSEActionRMIDLE: inSQ = %d",
                      "IMRSEActionRMAR: inSQ = %d",
                      "IMRSEActionTranRspAR: Error preparing RequestModeAck. rc = 0x%x, context = 0x%x",
                      "IMRSEActionRejReqAR: Error preparing RequestModeReject. rc = 0x%x, context = 0x%x"};

#define ERR(entity, se, ...) H245_LOG((entity), EM_LOG_ERROR, (se), __VA_ARGS__)

// ---- Outgoing request entities -------------------------------------------------------------

uint32_t OutTranReq(const OutFamily& f, const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se,
                    const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result) {
  // The check comes before any write, so a refused call leaves the result record and the entity as
  // they were.
  if (uint32_t r = CheckAction(atom, se, result, f.entity)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245OCESEContext*>(se);
  // Matters for OMRSE, where a new request may replace a pending one whose T109 is still running.
  // Without the stop, the old timer could later expire against the new request. OCESE gets here
  // only from idle.
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(f.entity, se, f.tranReq[1], r, unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  H245_LOG(f.entity, EM_LOG_INFO, se, f.newSQ, EmTraceAddr(se));
  // Runs through 0 to 254 and never reaches 255: 253 becomes 254, and 254 becomes 255 % 255 = 0.
  // The number stays advanced if a later step fails, so a retry uses the next one.
  c->outSQ = (c->outSQ + 1) % 255;
  H245_LOG(f.entity, EM_LOG_INFO, se, f.tranReq[0], int(c->outSQ));
  if (uint32_t r = f.prepare(Out(result), c->outSQ)) {
    ERR(f.entity, se, f.tranReq[2], r, EmTraceAddr(se));
    return r;
  }
  // Started after the message is ready, so a failed prepare leaves no timer running for a request
  // that will not be sent.
  if (uint32_t r = EmH245SEStartTimer(f.timerId, h245, se, services, timerArg, c->duration)) {
    ERR(f.entity, se, f.tranReq[3], r, unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  // Set only once both the message and the timer are in place; the error returns above leave it
  // clear, so the caller sends nothing.
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

uint32_t OutAnswer(const OutFamily& f, bool ack, const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se,
                   _EmH245Msg* msg, const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, f.entity)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245OCESEContext*>(se);
  int32_t sq = -1;
  if (uint32_t r = EmASN1GetMsgSqNbr(In(msg), &sq)) return r;
  H245_LOG(f.entity, EM_LOG_INFO, se, ack ? f.ackText : f.rejText, int(c->outSQ), int(sq));
  // Leaves before the timer is stopped, so the right answer can still arrive. If mode request 5
  // was replaced by 6, a late answer to 5 ends here while T109 keeps guarding 6.
  if (sq != c->outSQ) return f.mismatch;
  // If the stop fails, nothing is reported and the atom is not applied.
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(f.entity, se, "%s: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, context=0x%x", atom->actionName, r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  // Written for an acknowledge too, though it tells something only next to the reject indication.
  c->rejectSource = 1;
  Report(result, ack ? f.confirm : f.reject);
  ApplyAtom(atom, se);
  return 0;
}

uint32_t OutExpiry(const OutFamily& f, const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, f.entity)) return r;
  result->flags = 0;
  // The timer has already run out, so it is noted as fired and no stop service is called.
  TimerFired(se);
  if (uint32_t r = f.prepareRelease(Out(result))) {
    ERR(f.entity, se, f.expText, r, EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  // The indication below is the same one a peer's reject gives; this 2 is what shows the user that
  // nobody answered.
  reinterpret_cast<EmH245OCESEContext*>(se)->rejectSource = 2;
  Report(result, f.reject);
  ApplyAtom(atom, se);
  return 0;
}

// ---- Incoming request entities --------------------------------------------------------------

uint32_t InRequest(const InFamily& f, bool idle, const EmH245Atom* atom, _EmH245SEContext* se, _EmH245Msg* msg,
                   EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, f.entity)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245ICESEContext*>(se);
  int32_t sq = -1;
  if (uint32_t r = EmASN1GetMsgSqNbr(In(msg), &sq)) return r;
  // A second request overwrites the number of the first. If 7 and then 8 arrive before the user
  // answers, the answer carries 8 and request 7 gets none.
  c->inSQ = sq;
  H245_LOG(f.entity, EM_LOG_INFO, se, idle ? f.idleText : f.arText, int(sq));
  c->rejectSource = 1;
  // In the second case the user already holds an unanswered request and learns that it has been
  // superseded.
  Report(result, idle ? f.transfer : f.again);
  ApplyAtom(atom, se);
  return 0;
}

uint32_t InAnswer(const InFamily& f, bool ack, const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, f.entity)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245ICESEContext*>(se);
  // Both functions share one signature, so the choice is only a pointer. A failure returns before
  // ApplyAtom.
  if (uint32_t r = (ack ? f.prepareAck : f.prepareRej)(Out(result), c->inSQ)) {
    ERR(f.entity, se, ack ? f.ackText : f.rejText, r, EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

// Needs no message argument: the release carries nothing to compare and calls for no reply, so the
// action only reports.
uint32_t InRelease(const InFamily& f, const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, f.entity)) return r;
  result->flags = 0;
  reinterpret_cast<EmH245ICESEContext*>(se)->rejectSource = 2;
  Report(result, f.reject);
  ApplyAtom(atom, se);
  return 0;
}

// A reset stops a running timer and initialises the entity again.
uint32_t Reset(uint32_t entity, bool failOnStop, _EmH245Context* h245, _EmH245SEContext* se,
               const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result,
               uint32_t (*init)(_EmH245SEContext*)) {
  // Checks its own arguments instead of calling CheckAction, because a reset does not use the
  // atom: the initialiser sets the state directly.
  if (se == nullptr || result == nullptr) return EmH245NullArgument(entity);
  result->flags = 0;
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(entity, se, "ResetFSM: EmH245SEStopTimer failed, rc=0x%x, handle=0%x", r, unsigned(se->timerHandle));
    // Only the OCESE reset passes true and gives up here, keeping its state. The others log the
    // failure, drop the timer and carry on, so an expiry of that timer may still come in later.
    if (failOnStop) return r;
    se->timerId = 0;
  }
  // Also puts the duration back to its default and the sequence number to 0, so a caller that
  // changed the duration has to set it again after a reset.
  return init(se);
}

// ---- Actions -------------------------------------------------------------------------------------

H245_ACTION(OCESEActionTranReqIDLE) { return OutTranReq(kOcese, atom, h245, se, services, timerArg, result); }
// The wrappers give the shared functions the signature the state tables require, and their names
// reach the logs through the macro A.
H245_ACTION(OCESEActionTCSAckAR) { return OutAnswer(kOcese, true, atom, h245, se, msg, services, timerArg, result); }
H245_ACTION(OCESEActionTCSRejAR) { return OutAnswer(kOcese, false, atom, h245, se, msg, services, timerArg, result); }
H245_ACTION(OCESEActionT101ExpAR) { return OutExpiry(kOcese, atom, se, result); }
H245_ACTION(OCESEActionResetFSM) {
  return Reset(1, true, h245, se, services, timerArg, result, EmH245OCESEInitContext);
}

H245_ACTION(ICESEActionTCSIDLE) { return InRequest(kIcese, true, atom, se, msg, result); }
H245_ACTION(ICESEActionTCSAR) { return InRequest(kIcese, false, atom, se, msg, result); }
H245_ACTION(ICESEActionTranRspAR) { return InAnswer(kIcese, true, atom, se, result); }
H245_ACTION(ICESEActionRejReqAR) { return InAnswer(kIcese, false, atom, se, result); }
H245_ACTION(ICESEActionTCSRelAR) { return InRelease(kIcese, atom, se, result); }
H245_ACTION(EmH245ICESEActionResetFSM) {
  return Reset(2, false, h245, se, services, timerArg, result, EmH245ICESEInitContext);
}

// Serves both states, hence the single name in two rows of emH245OMRSESM.
H245_ACTION(OMRSEActionTranReqIDLE_AR) { return OutTranReq(kOmrse, atom, h245, se, services, timerArg, result); }
H245_ACTION(OMRSEActionRMAckAR) { return OutAnswer(kOmrse, true, atom, h245, se, msg, services, timerArg, result); }
H245_ACTION(OMRSEActionRMRejAR) { return OutAnswer(kOmrse, false, atom, h245, se, msg, services, timerArg, result); }
H245_ACTION(OMRSEActionT109ExpAR) { return OutExpiry(kOmrse, atom, se, result); }
H245_ACTION(OMRSEActionResetFSM) {
  return Reset(9, false, h245, se, services, timerArg, result, EmH245OMRSEInitContext);
}

H245_ACTION(IMRSEActionRMIDLE) { return InRequest(kImrse, true, atom, se, msg, result); }
H245_ACTION(IMRSEActionRMAR) { return InRequest(kImrse, false, atom, se, msg, result); }
H245_ACTION(IMRSEActionTranRspAR) { return InAnswer(kImrse, true, atom, se, result); }
H245_ACTION(IMRSEActionRejReqAR) { return InAnswer(kImrse, false, atom, se, result); }
H245_ACTION(IMRSEActionRMRelAR) { return InRelease(kImrse, atom, se, result); }
H245_ACTION(IMRSEActionResetFSM) {
  return Reset(8, false, h245, se, services, timerArg, result, EmH245IMRSEInitContext);
}

// Close-channel requests.
H245_ACTION(OCLCSEActionCloseRequest) {
  if (uint32_t r = CheckAction(atom, se, result, 6)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245OCLCSEContext*>(se);
  // No earlier timer needs stopping here, since the table accepts a close request only in state
  // 300, where none is pending.
  if (uint32_t r = EmASN1PrepareRCC(Out(result), c->channel)) {
    ERR(6, se, "OCLCSEActionCloseRequest: Error preparing RequestChannelClose. rc = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = EmH245SEStartTimer(EM_H245_OCLCSE_STIM_T108_EXP, h245, se, services, timerArg, c->duration)) {
    ERR(6, se, "OCLCSEActionCloseRequest: EmH245SEStartTimer failed, rc=0x%x\n", r);
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

// There is no sequence number to compare, so the state alone decides whether an answer counts: in
// 301 it comes here, in 300 the table sends it to EmH245ActionNoop.
uint32_t OclcseAnswer(bool ack, const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se, _EmH245Msg* msg,
                      const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, 6)) return r;
  result->flags = 0;
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(6, se, ack ? "OCLCSEActionRCCAckReceived: EmH245SEStopTimer failed, rc=0x%x\n"
                   : "OCLCSEActionRCCRejReceived: EmH245SEStopTimer failed, rc=0x%x\n",
        r);
    return r;
  }
  // An acknowledge carries nothing more that is needed; only a reject is opened, for its cause.
  if (!ack) {
    int32_t cause = 0;
    if (uint32_t r = EmASN1ExtractRCCReject(In(msg), &cause)) {
      ERR(6, se,
          "OCLCSEActionRCCRejReceived: Error extracting RequestChannelCloseReject information. rc = 0x%x, context = "
          "0x%x",
          r, EmTraceAddr(se));
      return r;
    }
    reinterpret_cast<EmH245OCLCSEContext*>(se)->rejectCause = cause;
  }
  Report(result, ack ? 300 : 301);
  ApplyAtom(atom, se);
  return 0;
}
H245_ACTION(OCLCSEActionRCCAckReceived) { return OclcseAnswer(true, atom, h245, se, msg, services, timerArg, result); }
H245_ACTION(OCLCSEActionRCCRejReceived) { return OclcseAnswer(false, atom, h245, se, msg, services, timerArg, result); }
H245_ACTION(OCLCSEActionTimerExpired) {
  if (uint32_t r = CheckAction(atom, se, result, 6)) return r;
  result->flags = 0;
  TimerFired(se);
  // Releases the request by channel number, so the peer can drop it before the user hears of the
  // failure.
  if (uint32_t r = EmASN1PrepareRCCRelease(Out(result), reinterpret_cast<EmH245OCLCSEContext*>(se)->channel)) {
    ERR(6, se, "OCLCSEActionTimerExpired: Error preparing RequestChannelCloseRelease. rc = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  Report(result, 301);
  ApplyAtom(atom, se);
  return 0;
}
// Reset accepts an initialiser that takes only the entity, while this one also needs a channel.
// The current channel is read as the argument before the call rewrites the context, so a reset
// keeps it.
uint32_t OclcseInitKeeping(_EmH245SEContext* se) {
  return EmH245OCLCSEInitContext(se, reinterpret_cast<EmH245OCLCSEContext*>(se)->channel);
}
H245_ACTION(OCLCSEActionResetFSM) { return Reset(6, false, h245, se, services, timerArg, result, OclcseInitKeeping); }

H245_ACTION(ICLCSEActionRCCReceived) {
  if (uint32_t r = CheckAction(atom, se, result, 7)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245ICLCSEContext*>(se);
  int32_t lcn = -1;
  EmASN1GetLCN(In(msg), &lcn);
  c->channel = lcn;
  // One action serves both states, and the state it finds picks the indication: 350 reports a new
  // request, 351 reports 352 for a repeated one. This must be read before ApplyAtom, since the
  // atom's next state is 351 in both rows.
  Report(result, se->currentState == 350 ? 350 : 352);
  ApplyAtom(atom, se);
  return 0;
}
uint32_t IclcseAnswer(bool ack, const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, 7)) return r;
  result->flags = 0;
  // The answer names the channel stored from the latest request, so the user need not supply it
  // again.
  int32_t lcn = reinterpret_cast<EmH245ICLCSEContext*>(se)->channel;
  if (uint32_t r = ack ? EmASN1PrepareRCCAck(Out(result), lcn) : EmASN1PrepareRCCReject(Out(result), lcn)) {
    ERR(7, se,
        ack ? "ICLCSEActionCloseResponse: Error preparing RequestChannelCloseAck. rc = 0x%x, context = 0x%x"
            : "ICLCSEActionRejectRequest: Error preparing RequestChannelCloseReject. rc = 0x%x, context = 0x%x",
        r, EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}
H245_ACTION(ICLCSEActionCloseResponse) { return IclcseAnswer(true, atom, se, result); }
H245_ACTION(ICLCSEActionRejectRequest) { return IclcseAnswer(false, atom, se, result); }
H245_ACTION(ICLCSEActionRCCRelReceived) {
  if (uint32_t r = CheckAction(atom, se, result, 7)) return r;
  result->flags = 0;
  Report(result, 351);
  ApplyAtom(atom, se);
  return 0;
}
H245_ACTION(ICLCSEActionResetFSM) {
  return Reset(7, false, h245, se, services, timerArg, result, EmH245ICLCSEInitContext);
}

// Round-trip delay.
void Now(int32_t* seconds, int32_t* milliseconds) {
  EmSystemTime t{};
  EM_TRACE(EM_FACILITY_H245, 10, EM_LOG_CALLBACK, nullptr, "em_h245", "FnGetSystemTime\n");
  // Prefers the clock from the global user services and falls back to em_get_systime. The services
  // pointer itself is not checked, so it must be set before a round-trip request or its response
  // is processed.
  auto fn = emGlobalUserServicesPtr->FnGetSystemTime ? emGlobalUserServicesPtr->FnGetSystemTime : em_get_systime;
  fn(&t);
  EM_TRACE(EM_FACILITY_H245, 10, EM_LOG_CALLBACK_RET, nullptr, "em_h245", "FnGetSystemTime\n");
  *seconds = static_cast<int32_t>(t.seconds);
  *milliseconds = static_cast<int32_t>(t.milliseconds);
}

H245_ACTION(RTDSEActionTranReqIDLE_AR) {
  if (uint32_t r = CheckAction(atom, se, result, 10)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245RTDSEContext*>(se);
  // A new measurement may start while another is pending; the old T105 has to go before the new
  // one starts.
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(10, se, "RTDSEActionTranReqIDLE_AR: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, context=0x%x", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  H245_LOG(10, EM_LOG_INFO, se, "S_RTDSEGenerateNewSQ(0x%x)", EmTraceAddr(se));
  c->outSQ = (c->outSQ + 1) % 255;
  H245_LOG(10, EM_LOG_INFO, se, "RTDSEActionTranReqIDLE_AR: msgSQ = %d", int(c->outSQ));
  if (uint32_t r = EmASN1PrepareRTDReq(Out(result), c->outSQ)) {
    ERR(10, se, "RTDSEActionTranReqIDLE_AR: Error preparing RoundTripDelayRequest. rc = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = EmH245SEStartTimer(EM_H245_RTDSE_STIM_T105_EXP, h245, se, services, timerArg, c->duration)) {
    ERR(10, se, "RTDSEActionTranReqIDLE_AR: EmH245SEStartTimer failed, rc=0x%x, handle=0%x, context=0x%x", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  // Taken last, so the time spent preparing the message and starting the timer is not counted. The
  // caller sends after this returns, so any wait before sending does count towards the delay.
  Now(&c->sendSeconds, &c->sendMilliseconds);
  return 0;
}

H245_ACTION(RTDSEActionRTDRspAR) {
  if (uint32_t r = CheckAction(atom, se, result, 10)) return r;
  result->flags = 0;
  auto* c = reinterpret_cast<EmH245RTDSEContext*>(se);
  int32_t sq = -1;
  if (uint32_t r = EmASN1GetMsgSqNbr(In(msg), &sq)) return r;
  H245_LOG(10, EM_LOG_INFO, se, "RTDSEActionRTDRspAR: outSQ = %d, msgSQ = %d", int(c->outSQ), int(sq));
  // An answer to an earlier request must not be measured against the newer send stamp, so it is
  // ignored and T105 runs on.
  if (sq != c->outSQ) return EmH245Noop(10);
  int32_t rs = 0, rms = 0;
  // Read before the timer is stopped, so that the stop service does not lengthen the measured
  // delay.
  Now(&rs, &rms);
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(10, se, "RTDSEActionRTDRspAR: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, context=0x%x", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  c->receiveSeconds = rs;
  c->receiveMilliseconds = rms;
  Report(result, 500);
  // The parts are subtracted separately: from 4 s 950 ms to 5 s 20 ms gives 1 s and -930 ms,
  // together 70 ms.
  c->delaySeconds = rs - c->sendSeconds;
  c->delayMilliseconds = rms - c->sendMilliseconds;
  ApplyAtom(atom, se);
  return 0;
}

// Unlike the other timeouts here, this one sends no release. The entity returns to 500, where a
// response that comes late meets EmH245ActionNoop.
H245_ACTION(RTDSEActionT105ExpAR) {
  if (uint32_t r = CheckAction(atom, se, result, 10)) return r;
  result->flags = 0;
  TimerFired(se);
  Report(result, 501);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(RTDSEActionRTDReqIDLE_AR) {
  if (uint32_t r = CheckAction(atom, se, result, 10)) return r;
  result->flags = 0;
  int32_t sq = -1;
  if (uint32_t r = EmASN1GetMsgSqNbr(In(msg), &sq)) return r;
  H245_LOG(10, EM_LOG_INFO, se, "RTDSEActionRTDReqIDLE_AR: msgSQ = %d", int(sq));
  // Echoes the peer's own number, not outSQ, so that the peer can match the response to its
  // request.
  if (uint32_t r = EmASN1PrepareRTDRsp(Out(result), sq)) {
    ERR(10, se, "RTDSEActionRTDReqIDLE_AR: Error preparing RoundTripDelayResponse. rc = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  // ApplyAtom is left out on purpose of the state: answering the peer is independent of this
  // side's measurement, which stays pending with its timer in 501. Both table rows accordingly
  // name their own state as next.
  result->flags |= EM_H245_RESULT_SEND;
  return 0;
}

H245_ACTION(RTDSEActionResetFSM) {
  return Reset(10, false, h245, se, services, timerArg, result, EmH245RTDSEInitContext);
}


}  // namespace

// #fn turns the action's name into text, so the actionName printed in log messages follows a
// rename of the function by itself.
#define A(fn, next, stim) {fn, next, #fn, stim}

// One row of five entries per state, in stimulus order, so an entry's position is (state - 200) *
// 5 + (stimulus - 200). TCS_ACK is 202: in state 201 that gives 5 + 2 = 7, OCESEActionTCSAckAR. In
// idle, peer answers are no-operations because they can arrive after a timeout, while a user
// request in 201 is invalid.
const EmH245Atom emH245OCESESM[] = {
    A(EmH245ActionInvalid, 200, "EM_H245_OCESE_STIM_T101_EXP"), A(OCESEActionTranReqIDLE, 201, "EM_H245_OCESE_STIM_TRAN_REQ"),
    A(EmH245ActionNoop, 200, "EM_H245_OCESE_STIM_TCS_ACK"), A(EmH245ActionNoop, 200, "EM_H245_OCESE_STIM_TCS_REJ"),
    A(OCESEActionResetFSM, 200, "EM_H245_OCESE_STIM_RESET_FSM"),
    A(OCESEActionT101ExpAR, 200, "EM_H245_OCESE_STIM_T101_EXP"), A(EmH245ActionInvalid, 201, "EM_H245_OCESE_STIM_TRAN_REQ"),
    A(OCESEActionTCSAckAR, 200, "EM_H245_OCESE_STIM_TCS_ACK"), A(OCESEActionTCSRejAR, 200, "EM_H245_OCESE_STIM_TCS_REJ"),
    A(OCESEActionResetFSM, 200, "EM_H245_OCESE_STIM_RESET_FSM"),
};
// A second TCS in state 251 stays in 251 with the newer number. The user's answer is invalid in
// 250, where there is no request to answer.
const EmH245Atom emH245ICESESM[] = {
    A(EmH245ActionInvalid, 250, "EM_H245_ICESE_STIM_TRAN_RSP"), A(EmH245ActionInvalid, 250, "EM_H245_ICESE_STIM_REJ_REQ"),
    A(ICESEActionTCSIDLE, 251, "EM_H245_ICESE_STIM_TCS"), A(EmH245ActionNoop, 250, "EM_H245_ICESE_STIM_TCS_REL"),
    A(EmH245ICESEActionResetFSM, 250, "EM_H245_ICESE_RESET_FSM"),
    A(ICESEActionTranRspAR, 250, "EM_H245_ICESE_STIM_TRAN_RSP"), A(ICESEActionRejReqAR, 250, "EM_H245_ICESE_STIM_REJ_REQ"),
    A(ICESEActionTCSAR, 251, "EM_H245_ICESE_STIM_TCS"), A(ICESEActionTCSRelAR, 250, "EM_H245_ICESE_STIM_TCS_REL"),
    A(EmH245ICESEActionResetFSM, 250, "EM_H245_ICESE_RESET_FSM"),
};
// TRAN_REQ is accepted in both rows, so a pending mode request can be replaced without waiting for
// its answer.
const EmH245Atom emH245OMRSESM[] = {
    A(EmH245ActionInvalid, 400, "EM_H245_OMRSE_STIM_T109_EXP"), A(OMRSEActionTranReqIDLE_AR, 401, "EM_H245_OMRSE_STIM_TRAN_REQ"),
    A(EmH245ActionNoop, 400, "EM_H245_OMRSE_STIM_RM_ACK"), A(EmH245ActionNoop, 400, "EM_H245_OMRSE_STIM_RM_REJ"),
    A(OMRSEActionResetFSM, 400, "EM_H245_OMRSE_STIM_RESET_FSM"),
    A(OMRSEActionT109ExpAR, 400, "EM_H245_OMRSE_STIM_T109_EXP"),
    A(OMRSEActionTranReqIDLE_AR, 401, "EM_H245_OMRSE_STIM_TRAN_REQ"),
    A(OMRSEActionRMAckAR, 400, "EM_H245_OMRSE_STIM_RM_ACK"), A(OMRSEActionRMRejAR, 400, "EM_H245_OMRSE_STIM_RM_REJ"),
    A(OMRSEActionResetFSM, 400, "EM_H245_OMRSE_STIM_RESET_FSM"),
};
const EmH245Atom emH245IMRSESM[] = {
    A(EmH245ActionInvalid, 450, "EM_H245_IMRSE_STIM_TRAN_RSP"), A(EmH245ActionInvalid, 450, "EM_H245_IMRSE_STIM_REJ_REQ"),
    A(IMRSEActionRMIDLE, 451, "EM_H245_IMRSE_STIM_RM"), A(EmH245ActionNoop, 450, "EM_H245_IMRSE_STIM_RM_REL"),
    A(IMRSEActionResetFSM, 450, "EM_H245_IMRSE_STIM_RESET_FSM"),
    A(IMRSEActionTranRspAR, 450, "EM_H245_IMRSE_STIM_TRAN_RSP"), A(IMRSEActionRejReqAR, 450, "EM_H245_IMRSE_STIM_REJ_REQ"),
    A(IMRSEActionRMAR, 451, "EM_H245_IMRSE_STIM_RM"), A(IMRSEActionRMRelAR, 450, "EM_H245_IMRSE_STIM_RM_REL"),
    A(IMRSEActionResetFSM, 450, "EM_H245_IMRSE_STIM_RESET_FSM"),
};
const EmH245Atom emH245OCLCSESM[] = {
    A(EmH245ActionInvalid, 300, "EM_H245_OCLCSE_STIM_T108_EXP"), A(OCLCSEActionCloseRequest, 301, "EM_H245_OCLCSE_STIM_CLOSE_REQ"),
    A(EmH245ActionNoop, 300, "EM_H245_OCLCSE_STIM_RCC_ACK"), A(EmH245ActionNoop, 300, "EM_H245_OCLCSE_STIM_RCC_REJ"),
    A(OCLCSEActionResetFSM, 300, "EM_H245_OCLCSE_STIM_RESET_FSM"),
    A(OCLCSEActionTimerExpired, 300, "EM_H245_OCLCSE_STIM_T108_EXP"), A(EmH245ActionInvalid, 301, "EM_H245_OCLCSE_STIM_CLOSE_REQ"),
    A(OCLCSEActionRCCAckReceived, 300, "EM_H245_OCLCSE_STIM_RCC_ACK"),
    A(OCLCSEActionRCCRejReceived, 300, "EM_H245_OCLCSE_STIM_RCC_REJ"),
    A(OCLCSEActionResetFSM, 300, "EM_H245_OCLCSE_STIM_RESET_FSM"),
};
// The peer's request leads to 351 from either state; the answer, the release and the reset lead
// back to 350.
const EmH245Atom emH245ICLCSESM[] = {
    A(ICLCSEActionRCCReceived, 351, "EM_H245_ICLCSE_STIM_RCC"), A(EmH245ActionNoop, 350, "EM_H245_ICLCSE_STIM_RCC_REL"),
    A(EmH245ActionInvalid, 350, "EM_H245_SE_STIM_CLOSE_RES"), A(EmH245ActionInvalid, 350, "EM_H245_ICLCSE_STIM_REJ_REQ"),
    A(ICLCSEActionResetFSM, 350, "EM_H245_ICLCSE_STIM_RESET_FSM"),
    A(ICLCSEActionRCCReceived, 351, "EM_H245_ICLCSE_STIM_RCC"),
    A(ICLCSEActionRCCRelReceived, 350, "EM_H245_ICLCSE_STIM_RCC_REL"),
    A(ICLCSEActionCloseResponse, 350, "EM_H245_ICLCSE_STIM_CLOSE_RES"),
    A(ICLCSEActionRejectRequest, 350, "EM_H245_ICLCSE_STIM_REJ_REQ"),
    A(ICLCSEActionResetFSM, 350, "EM_H245_ICLCSE_STIM_RESET_FSM"),
};
// RTD_REQ keeps the current state in both rows, since the peer may measure at any time, even
// during this side's own measurement.
const EmH245Atom emH245RTDSESM[] = {
    A(EmH245ActionInvalid, 500, "EM_H245_RTDSE_STIM_T105_EXP"), A(RTDSEActionTranReqIDLE_AR, 501, "EM_H245_RTDSE_STIM_TRAN_REQ"),
    A(RTDSEActionRTDReqIDLE_AR, 500, "EM_H245_RTDSE_STIM_RTD_REQ"), A(EmH245ActionNoop, 500, "EM_H245_RTDSE_STIM_RTD_RSP"),
    A(RTDSEActionResetFSM, 500, "EM_H245_RTDSE_STIM_RESET_FSM"),
    A(RTDSEActionT105ExpAR, 500, "EM_H245_RTDSE_STIM_T105_EXP"),
    A(RTDSEActionTranReqIDLE_AR, 501, "EM_H245_RTDSE_STIM_TRAN_REQ"),
    A(RTDSEActionRTDReqIDLE_AR, 501, "EM_H245_RTDSE_STIM_RTD_REQ"), A(RTDSEActionRTDRspAR, 500, "EM_H245_RTDSE_STIM_RTD_RSP"),
    A(RTDSEActionResetFSM, 500, "EM_H245_RTDSE_STIM_RESET_FSM"),
};

// ---- Initialisers ---------------------------------------------------------------------------------

namespace {
void Header(_EmH245SEContext* se, int32_t type, int32_t base) {
  se->seType = type;
  // Setting both fields makes a freshly initialised entity look as if it had always been idle.
  // userPrivate and logContext are deliberately not among the fields written.
  se->currentState = se->previousState = base;
  se->timerId = 0;
  se->timerHandle = 0;
}
}  // namespace

extern "C" {

uint32_t EmH245OCESEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(1);
  H245_LOG(1, EM_LOG_ENTRY, se, "EmH245OCESEInitContext(0x%x)", EmTraceAddr(se));
  Header(se, EM_H245_SE_OCESE, 200);
  auto* c = reinterpret_cast<EmH245OCESEContext*>(se);
  // Handed to EmH245SEStartTimer with each request. A caller that wants another value sets it
  // after this call.
  c->duration = 3;
  c->outSQ = 0;
  c->rejectSource = 1;
  return 0;
}
uint32_t EmH245OMRSEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(9);
  H245_LOG(9, EM_LOG_ENTRY, se, "EmH245OMRSEInitContext(0x%x)", EmTraceAddr(se));
  Header(se, EM_H245_SE_OMRSE, 400);
  auto* c = reinterpret_cast<EmH245OMRSEContext*>(se);
  c->duration = 3;
  c->outSQ = 0;
  c->rejectSource = 1;
  return 0;
}
uint32_t EmH245ICESEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(2);
  H245_LOG(2, EM_LOG_ENTRY, se, "EmH245ICESEInitContext(0x%x)", EmTraceAddr(se));
  Header(se, EM_H245_SE_ICESE, 250);
  auto* c = reinterpret_cast<EmH245ICESEContext*>(se);
  c->inSQ = 0;
  c->rejectSource = 1;
  return 0;
}
uint32_t EmH245IMRSEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(8);
  H245_LOG(8, EM_LOG_ENTRY, se, "EmH245IMRSEInitContext(0x%x)", EmTraceAddr(se));
  Header(se, EM_H245_SE_IMRSE, 450);
  auto* c = reinterpret_cast<EmH245IMRSEContext*>(se);
  c->inSQ = 0;
  c->rejectSource = 1;
  return 0;
}
uint32_t EmH245OCLCSEInitContext(_EmH245SEContext* se, int32_t channel) {
  // Returns the general code 0xC5000002, without the entity number 6 that the other initialisers
  // here would merge in.
  if (se == nullptr) return EM_H245_E_INVALID_PARAM;
  H245_LOG(6, EM_LOG_ENTRY, se, "EmH245OCLCSEInitContext(0x%x,%d)\n", EmTraceAddr(se), int(channel));
  Header(se, EM_H245_SE_OCLCSE, 300);
  auto* c = reinterpret_cast<EmH245OCLCSEContext*>(se);
  c->duration = 3;
  c->channel = channel;
  return 0;
}
uint32_t EmH245ICLCSEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(7);
  H245_LOG(7, EM_LOG_ENTRY, se, "EmH245ICLCSEInitContext(0x%x)\n", EmTraceAddr(se));
  Header(se, EM_H245_SE_ICLCSE, 350);
  // Only a placeholder: the first request overwrites it before an answer can be prepared.
  reinterpret_cast<EmH245ICLCSEContext*>(se)->channel = 0;
  return 0;
}
uint32_t EmH245RTDSEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(10);
  H245_LOG(10, EM_LOG_ENTRY, se, "EmH245RTDSEInitContext(0x%x)", EmTraceAddr(se));
  Header(se, EM_H245_SE_RTDSE, 500);
  auto* c = reinterpret_cast<EmH245RTDSEContext*>(se);
  c->duration = 3;
  c->outSQ = 0;
  // The four time stamps are not cleared. State 501 is entered only through a request, which
  // writes the send stamps, so the response action does not read them unset.
  c->delaySeconds = c->delayMilliseconds = 0;
  return 0;
}

}  // extern "C"
