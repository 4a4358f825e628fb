// The maintenance loop entities, kept by the caller.
#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_internal.h"

namespace {

constexpr uint32_t kOut = 12, kIn = 11;
#define ERR(entity, se, ...) H245_LOG((entity), EM_LOG_ERROR, (se), __VA_ARGS__)

EmH245OMLSEContext* O(_EmH245SEContext* se) { return reinterpret_cast<EmH245OMLSEContext*>(se); }
EmH245IMLSEContext* I(_EmH245SEContext* se) { return reinterpret_cast<EmH245IMLSEContext*>(se); }

H245_ACTION(OMLSEActionLoopReqNOLOOP) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(kOut, se, "OMLSEActionLoopReqNOLOOP: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, mycontext=0x%x", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
  }
  if (uint32_t r = EmASN1PrepareMLReq(Out(result), O(se)->loopType, O(se)->channel)) {
    ERR(kOut, se, "OMLSEActionLoopReqNOLOOP: Error preparing MaintenanceLoopRequest. rc = 0x%x, mycontext = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = EmH245SEStartTimer(EM_H245_OMLSE_STIM_T102_EXP, h245, se, services, timerArg, O(se)->duration)) {
    ERR(kOut, se, "OMLSEActionLoopReqNOLOOP: EmH245SEStartTimer failed, rc=0x%x, handle=0%x, mycontext=0x%x", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

uint32_t OmlseAnswer(bool ack, const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se,
                     const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(kOut, se,
        ack ? "OMLSEActionMLAckAR: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, context=0x%x"
            : "OMLSEActionMLRejAR: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, context=0x%x",
        r, unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  O(se)->releaseSource = 1;
  Report(result, ack ? 550 : 552);
  ApplyAtom(atom, se);
  return 0;
}
H245_ACTION(OMLSEActionMLAckAR) { return OmlseAnswer(true, atom, h245, se, services, timerArg, result); }
H245_ACTION(OMLSEActionMLRejAR) { return OmlseAnswer(false, atom, h245, se, services, timerArg, result); }

H245_ACTION(OMLSEActionMLRejLOOP) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  ReportError(result, 550);
  Report(result, 552);
  O(se)->releaseSource = 2;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OMLSEActionRelReqAR_LOOP) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(kOut, se, "OMLSEActionRelReqAR_LOOP: EmH245SEStopTimer failed, rc=0x%x, handle=0%x, mycontext=0x%x", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = EmASN1PrepareMLOffCmd(Out(result))) {
    ERR(kOut, se, "OMLSEActionRelReqAR_LOOP: Error preparing MaintenanceLoopOffCommand. rc = 0x%x, mycontext = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OMLSEActionT102ExpAR) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  TimerFired(se);
  ReportError(result, 551);
  if (uint32_t r = EmASN1PrepareMLOffCmd(Out(result))) {
    ERR(kOut, se, "OMLSEActionT102ExpAR: Error preparing MaintenanceLoopOffCommand. rc = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  O(se)->releaseSource = 2;
  Report(result, 552);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OMLSEActionResetFSM) {
  if (se == nullptr || result == nullptr) return EmH245NullArgument(kOut);
  result->flags = 0;
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(kOut, se, "OMLSEActionResetFSM: EmH245SEStopTimer failed, rc=0x%x, handle=0%x", r, unsigned(se->timerHandle));
  }
  return EmH245OMLSEInitContext(se, O(se)->loopType, O(se)->channel);
}

// The request's loop type is kept from the first request on, so that the
// answer names the loop asked for.
uint32_t ImlseRequest(bool again, const EmH245Atom* atom, _EmH245SEContext* se, _EmH245Msg* msg,
                      EmH245SEResult* result) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  int32_t type = 0, lcn = 0;
  if (uint32_t r = EmASN1GetMLReqType(In(msg), &type, &lcn)) return r;
  I(se)->loopType = type;
  I(se)->releaseSource = 1;
  Report(result, again ? 602 : 600);
  ApplyAtom(atom, se);
  return 0;
}
H245_ACTION(IMLSEActionMLReqNOLOOP) { return ImlseRequest(false, atom, se, msg, result); }
H245_ACTION(IMLSEActionMLReqAR_LOOP) { return ImlseRequest(true, atom, se, msg, result); }

H245_ACTION(IMLSEActionLoopRspAR) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  if (uint32_t r = EmASN1PrepareMLAck(Out(result), I(se)->loopType, I(se)->channel)) {
    ERR(kIn, se, "IMLSEActionLoopRspAR: Error preparing MaintenanceLoopAck. rc = 0x%x, mycontext = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(IMLSEActionRelReqAR) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  if (uint32_t r = EmASN1PrepareMLRej(Out(result), I(se)->loopType, I(se)->channel)) {
    ERR(kIn, se, "IMLSEActionRelReqAR: Error preparing MaintenanceLoopReject. rc = 0x%x, mycontext = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(IMLSEActionMLOffAR_LOOP) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  I(se)->releaseSource = 1;
  Report(result, 601);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(IMLSEActionResetFSM) {
  if (se == nullptr || result == nullptr) return EmH245NullArgument(kIn);
  result->flags = 0;
  return EmH245IMLSEInitContext(se, I(se)->channel);
}

}  // namespace

#define A(fn, next, stim) {fn, next, #fn, stim}
#define INV EmH245ActionInvalid
#define NOP EmH245ActionNoop

const EmH245Atom emH245OMLSESM[] = {
    A(INV, 550, "EM_H245_OMLSE_STIM_T102_EXP"), A(OMLSEActionLoopReqNOLOOP, 551, "EM_H245_OMLSE_STIM_LOOP_REQ"),
    A(INV, 550, "EM_H245_OMLSE_STIM_REL_REQ"), A(NOP, 550, "EM_H245_OMLSE_STIM_ML_ACK"),
    A(NOP, 550, "EM_H245_OMLSE_STIM_ML_REJ"), A(OMLSEActionResetFSM, 550, "EM_H245_OMLSE_STIM_RESET_FSM"),

    A(OMLSEActionT102ExpAR, 550, "EM_H245_OMLSE_STIM_T102_EXP"), A(INV, 551, "EM_H245_OMLSE_STIM_LOOP_REQ"),
    A(OMLSEActionRelReqAR_LOOP, 550, "EM_H245_OMLSE_STIM_REL_REQ"), A(OMLSEActionMLAckAR, 552, "EM_H245_OMLSE_STIM_ML_ACK"),
    A(OMLSEActionMLRejAR, 550, "EM_H245_OMLSE_STIM_ML_REJ"), A(OMLSEActionResetFSM, 550, "EM_H245_OMLSE_STIM_RESET_FSM"),

    A(INV, 552, "EM_H245_OMLSE_STIM_T102_EXP"), A(INV, 552, "EM_H245_OMLSE_STIM_LOOP_REQ"),
    A(OMLSEActionRelReqAR_LOOP, 550, "EM_H245_OMLSE_STIM_REL_REQ"), A(NOP, 552, "EM_H245_OMLSE_STIM_ML_ACK"),
    A(OMLSEActionMLRejLOOP, 550, "EM_H245_OMLSE_STIM_ML_REJ"), A(OMLSEActionResetFSM, 550, "EM_H245_OMLSE_STIM_RESET_FSM"),
};

const EmH245Atom emH245IMLSESM[] = {
    A(INV, 600, "EM_H245_IMLSE_STIM_LOOP_RSP"), A(INV, 600, "EM_H245_IMLSE_STIM_REL_REQ"),
    A(IMLSEActionMLReqNOLOOP, 601, "EM_H245_IMLSE_STIM_ML_REQ"), A(NOP, 600, "EM_H245_IMLSE_STIM_ML_OFF"),
    A(IMLSEActionResetFSM, 600, "EM_H245_IMLSE_STIM_RESET_FSM"),

    A(IMLSEActionLoopRspAR, 602, "EM_H245_IMLSE_STIM_LOOP_RSP"), A(IMLSEActionRelReqAR, 600, "EM_H245_IMLSE_STIM_REL_REQ"),
    A(IMLSEActionMLReqAR_LOOP, 601, "EM_H245_IMLSE_STIM_ML_REQ"), A(IMLSEActionMLOffAR_LOOP, 600, "EM_H245_IMLSE_STIM_ML_OFF"),
    A(IMLSEActionResetFSM, 600, "EM_H245_IMLSE_STIM_RESET_FSM"),

    A(INV, 602, "EM_H245_IMLSE_STIM_LOOP_RSP"), A(INV, 602, "EM_H245_IMLSE_STIM_REL_REQ"),
    A(IMLSEActionMLReqAR_LOOP, 601, "EM_H245_IMLSE_STIM_ML_REQ"), A(IMLSEActionMLOffAR_LOOP, 600, "EM_H245_IMLSE_STIM_ML_OFF"),
    A(IMLSEActionResetFSM, 600, "EM_H245_IMLSE_STIM_RESET_FSM"),
};

extern "C" {

uint32_t EmH245OMLSEInitContext(_EmH245SEContext* se, int32_t loopType, int32_t channel) {
  if (se == nullptr) return EmH245NullArgument(kOut);
  H245_LOG(kOut, EM_LOG_ENTRY, se, "EmH245OMLSEInitContext(0x%x,%d,%d)", EmTraceAddr(se), int(loopType), int(channel));
  se->seType = EM_H245_SE_OMLSE;
  se->currentState = se->previousState = 550;
  se->timerId = 0;
  se->timerHandle = 0;
  O(se)->duration = 3;
  O(se)->releaseSource = 1;
  O(se)->loopType = loopType;
  O(se)->channel = channel;
  return 0;
}

uint32_t EmH245IMLSEInitContext(_EmH245SEContext* se, int32_t channel) {
  if (se == nullptr) return EmH245NullArgument(kIn);
  H245_LOG(kIn, EM_LOG_ENTRY, se, "EmH245IMLSEInitContext(0x%x)", EmTraceAddr(se));
  se->seType = EM_H245_SE_IMLSE;
  se->currentState = se->previousState = 600;
  se->timerId = 0;
  se->timerHandle = 0;
  I(se)->releaseSource = 1;
  I(se)->channel = channel;
  I(se)->loopType = 0;
  return 0;
}

}  // extern "C"
