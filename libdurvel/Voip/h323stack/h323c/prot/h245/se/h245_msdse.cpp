// The master-slave determination entity.
#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_internal.h"

namespace {

#define ERR(se, ...) H245_LOG(3, EM_LOG_ERROR, (se), __VA_ARGS__)
constexpr uint32_t kEnt = 3;
constexpr int32_t kIdle = 50, kOutgoing = 51, kIncoming = 52;

EmH245MSDSEContext* M(_EmH245SEContext* se) { return reinterpret_cast<EmH245MSDSEContext*>(se); }

int32_t S_MSDSEGenerateSDN(_EmH245SEContext* se) {
  H245_LOG(kEnt, EM_LOG_INFO, se, "S_MSDSEGenerateSDN(0x%x)\n", EmTraceAddr(se));
  H245_LOG(kEnt, EM_LOG_CALLBACK, se, "FnGenerateRandom32\n");
  auto fn = emGlobalUserServicesPtr->FnGenerateRandom32 ? emGlobalUserServicesPtr->FnGenerateRandom32 : em_gen_random32;
  uint32_t v = fn();
  H245_LOG(kEnt, EM_LOG_CALLBACK_RET, se, "FnGenerateRandom32\n");
  return static_cast<int32_t>(v & 0xFFFFFF);
}

void S_DetermineStatus(_EmH245SEContext* se, int32_t peerType, int32_t peerSdn) {
  H245_LOG(kEnt, EM_LOG_INFO, se, "S_DetermineStatus(0x%x,%d,%d)\n", EmTraceAddr(se), int(peerType), int(peerSdn));
  auto* m = M(se);
  if (m->terminalType > peerType) {
    m->status = 1, m->decision = 2;
  } else if (m->terminalType < peerType) {
    m->status = 2, m->decision = 1;
  } else {
    uint32_t d = (static_cast<uint32_t>(peerSdn) - static_cast<uint32_t>(m->sdn)) & 0xFFFFFF;
    if (d == 0 || d == 0x800000) {
      m->status = m->decision = -1;
    } else if (d < 0x800000) {
      m->status = 1, m->decision = 2;
    } else {
      m->status = 2, m->decision = 1;
    }
  }
  H245_LOG(kEnt, EM_LOG_INFO, se, "S_DetermineStatus:Decision = %d\n", int(m->status));
}

// The stop of the entity's timer; a failure is logged under the action's
// name and returned.
uint32_t StopTimer(const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se,
                   const EmH245UserServices* services, uintptr_t timerArg) {
  const uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg);
  if (r != 0) ERR(se, "%s: EmH245SEStopTimer failed, rc=0x%x\n", atom->actionName, r);
  return r;
}

// The peer's decision in a MasterSlaveDeterminationAck; a failure is logged
// under the action's name and returned.
uint32_t ExtractAck(const EmH245Atom* atom, _EmH245Msg* msg, _EmH245SEContext* se, int32_t* decision) {
  const uint32_t r = EmASN1ExtractMSDAck(In(msg), decision);
  if (r != 0)
    ERR(se, "%s: Error extracting MasterSlaveDeterminationAck information. rc = 0x%x, context = 0x%x",
        atom->actionName, r, EmTraceAddr(se));
  return r;
}

// T106 started; a failure is logged with startText and returned.
uint32_t StartT106(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services,
                   uintptr_t timerArg, const char* startText) {
  const uint32_t r =
      EmH245SEStartTimer(EM_H245_MSDSE_STIM_T106_EXP, h245, se, services, timerArg, M(se)->duration);
  if (r != 0) ERR(se, startText, r);
  return r;
}

// An offer of the entity's number, T106 and the send bit: the entity waits
// for the answer.
uint32_t Offer(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services, uintptr_t timerArg,
               EmH245SEResult* result, const char* prepText, const char* startText) {
  if (uint32_t r = EmASN1PrepareMSD(Out(result), M(se)->terminalType, M(se)->sdn)) {
    ERR(se, prepText, r, EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = StartT106(h245, se, services, timerArg, startText)) return r;
  result->flags |= EM_H245_RESULT_SEND;
  GoTo(se, kOutgoing);
  return 0;
}

uint32_t Acknowledge(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services,
                     uintptr_t timerArg, EmH245SEResult* result, const char* prepText, const char* startText) {
  if (uint32_t r = EmASN1PrepareMSDAck(Out(result), M(se)->decision)) {
    ERR(se, prepText, r, EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = StartT106(h245, se, services, timerArg, startText)) return r;
  result->flags |= EM_H245_RESULT_SEND;
  Report(result, 50);
  GoTo(se, kIncoming);
  return 0;
}

void RejectIndication(EmH245SEResult* result, int32_t error) {
  Report(result, 51);
  ReportError(result, error);
}

// Another offer while retries are left (a fresh number each), else the
// rejection of the determination and back to idle.
uint32_t OfferAgain(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services,
                    uintptr_t timerArg, EmH245SEResult* result, const char* prepText, const char* startText) {
  if (M(se)->retryCount >= M(se)->retryLimit) {
    RejectIndication(result, 54);
    GoTo(se, kIdle);
    return 0;
  }
  M(se)->retryCount++;
  M(se)->sdn = S_MSDSEGenerateSDN(se);
  return Offer(h245, se, services, timerArg, result, prepText, startText);
}

H245_ACTION(MSDSEActionDetRequest) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  M(se)->retryCount = 1;
  return Offer(h245, se, services, timerArg, result,
               "MSDSEActionDetRequest: Error preparing MasterSlaveDetermination. rc = 0x%x, context = 0x%x",
               "MSDSEActionDetRequest: EmH245SEStartTimer failed, rc=0x%x\n");
}

H245_ACTION(MSDSEActionMSDReceivedIDLE) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  int32_t sdn = 0, type = 0;
  if (uint32_t r = EmASN1ExtractMSD(In(msg), &sdn, &type)) {
    ERR(se, "MSDSEActionMSDReceivedIDLE: Error extracting MasterSlaveDetermination information. rc = 0x%x, context = 0x%x",
        r, EmTraceAddr(se));
    return r;
  }
  S_DetermineStatus(se, type, sdn);
  if (M(se)->status == -1) {
    if (uint32_t r = EmASN1PrepareMSDReject(Out(result))) {
      ERR(se, "MSDSEActionMSDReceivedIDLE: Error preparing MasterSlaveDeterminationReject. rc = 0x%x, context = 0x%x",
          r, EmTraceAddr(se));
      return r;
    }
    result->flags |= EM_H245_RESULT_SEND;
    GoTo(se, kIdle);
    return 0;
  }
  return Acknowledge(h245, se, services, timerArg, result,
                     "MSDSEActionMSDReceivedIDLE: Error preparing MasterSlaveDeterminationAck. rc = 0x%x, context = 0x%x",
                     "MSDSEActionMSDReceivedIDLE: EmH245SEStartTimer failed, rc=0x%x\n");
}

H245_ACTION(MSDSEActionMSDReceivedOAR) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  if (uint32_t r = StopTimer(atom, h245, se, services, timerArg)) return r;
  int32_t sdn = 0, type = 0;
  if (uint32_t r = EmASN1ExtractMSD(In(msg), &sdn, &type)) {
    ERR(se, "MSDSEActionMSDReceivedOAR: Error extracting MasterSlaveDetermination information. rc = 0x%x, context = 0x%x",
        r, EmTraceAddr(se));
    return r;
  }
  S_DetermineStatus(se, type, sdn);
  if (M(se)->status != -1) {
    return Acknowledge(h245, se, services, timerArg, result,
                       "MSDSEActionMSDReceivedOAR: Error preparing MasterSlaveDeterminationAck. rc = 0x%x, context = 0x%x",
                       "MSDSEActionMSDReceivedOAR: EmH245SEStartTimer failed, rc=0x%x\n");
  }
  return OfferAgain(h245, se, services, timerArg, result,
               "MSDSEActionMSDReceivedOAR: Error preparing MasterSlaveDetermination. rc = 0x%x, context = 0x%x",
               "MSDSEActionMSDReceivedOAR: EmH245SEStartTimer failed, rc=0x%x\n");
}

H245_ACTION(MSDSEActionMSDAckReceivedOAR) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  if (uint32_t r = StopTimer(atom, h245, se, services, timerArg)) return r;
  int32_t decision = 0;
  if (uint32_t r = ExtractAck(atom, msg, se, &decision)) return r;
  M(se)->status = decision;
  M(se)->decision = decision == 1 ? 2 : 1;
  if (uint32_t r = EmASN1PrepareMSDAck(Out(result), M(se)->decision)) {
    ERR(se, "MSDSEActionMSDAckReceivedOAR: Error preparing MasterSlaveDeterminationAck. rc = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  Report(result, 52);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(MSDSEActionMSDAckReceivedIAR) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  if (uint32_t r = StopTimer(atom, h245, se, services, timerArg)) return r;
  int32_t decision = 0;
  if (uint32_t r = ExtractAck(atom, msg, se, &decision)) return r;
  if (decision == M(se)->status) {
    Report(result, 52);
  } else {
    RejectIndication(result, 53);
  }
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(MSDSEActionMSDRejReceivedOAR) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  if (uint32_t r = StopTimer(atom, h245, se, services, timerArg)) return r;
  return OfferAgain(h245, se, services, timerArg, result,
               "MSDSEActionMSDRejReceivedOAR: Error preparing MasterSlaveDetermination. rc = 0x%x, context = 0x%x",
               "MSDSEActionMSDRejReceivedOAR: EmH245SEStartTimer failed, rc=0x%x\n");
}

H245_ACTION(MSDSEActionMSDRelReceived) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  if (uint32_t r = StopTimer(atom, h245, se, services, timerArg)) return r;
  RejectIndication(result, 51);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(MSDSEActionTimerExpired) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  TimerFired(se);
  if (se->currentState == kOutgoing) {
    if (uint32_t r = EmASN1PrepareMSDRelease(Out(result))) {
      ERR(se, "MSDSEActionTimerExpired: Error preparing MasterSlaveDeterminationRelease. rc = 0x%x, context = 0x%x",
          r, EmTraceAddr(se));
      return r;
    }
    result->flags |= EM_H245_RESULT_SEND;
  }
  RejectIndication(result, 50);
  ApplyAtom(atom, se);
  return 0;
}

// T106 is stopped here too, so that no expiry meets the idle entity.
H245_ACTION(MSDSEActionInappropriateMessage) {
  if (uint32_t r = CheckAction(atom, se, result, kEnt)) return r;
  result->flags = 0;
  if (uint32_t r = StopTimer(atom, h245, se, services, timerArg)) return r;
  RejectIndication(result, 52);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(MSDSEActionResetFSM) {
  if (se == nullptr || result == nullptr) return EmH245NullArgument(kEnt);
  result->flags = 0;
  if (se->timerId != 0) {
    uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg);
    if (r >= EM_FAILURE_THRESHOLD || EmResultSeverity(r) == EM_SEVERITY_NOTICE) {
      ERR(se, "MSDSEActionResetFSM: EmH245SEStopTimer failed, rc=0x%x\n", r);
    }
    se->timerId = 0;
  }
  return EmH245MSDSEInitContext(se, M(se)->terminalType);
}

}  // namespace

#define A(fn, next, stim) {fn, next, #fn, stim}
#define INV EmH245ActionInvalid
#define NOP EmH245ActionNoop
#define BY kActionSetsState

const EmH245Atom emH245MSDSESM[] = {
    A(INV, 50, "EM_H245_MSDSE_STIM_T106_EXP"), A(MSDSEActionDetRequest, 51, "EM_H245_MSDSE_STIM_DET_REQ"),
    A(MSDSEActionMSDReceivedIDLE, BY, "EM_H245_MSDSE_STIM_MSD"), A(NOP, 50, "EM_H245_MSDSE_STIM_MSD_ACK"),
    A(NOP, 50, "EM_H245_MSDSE_STIM_MSD_REJ"), A(NOP, 50, "EM_H245_MSDSE_STIM_MSD_REL"),
    A(MSDSEActionResetFSM, 50, "EM_H245_MSDSE_STIM_RESET_FSM"),

    A(MSDSEActionTimerExpired, 50, "EM_H245_MSDSE_STIM_T106_EXP"), A(INV, 51, "EM_H245_MSDSE_STIM_DET_REQ"),
    A(MSDSEActionMSDReceivedOAR, BY, "EM_H245_MSDSE_STIM_MSD"),
    A(MSDSEActionMSDAckReceivedOAR, 50, "EM_H245_MSDSE_STIM_MSD_ACK"),
    A(MSDSEActionMSDRejReceivedOAR, BY, "EM_H245_MSDSE_STIM_MSD_REJ"),
    A(MSDSEActionMSDRelReceived, 50, "EM_H245_MSDSE_STIM_MSD_REL"),
    A(MSDSEActionResetFSM, 50, "EM_H245_MSDSE_STIM_RESET_FSM"),

    A(MSDSEActionTimerExpired, 50, "EM_H245_MSDSE_STIM_T106_EXP"), A(INV, 52, "EM_H245_MSDSE_STIM_DET_REQ"),
    A(MSDSEActionInappropriateMessage, 50, "EM_H245_MSDSE_STIM_MSD"),
    A(MSDSEActionMSDAckReceivedIAR, 50, "EM_H245_MSDSE_STIM_MSD_ACK"),
    A(MSDSEActionInappropriateMessage, 50, "EM_H245_MSDSE_STIM_MSD_REJ"),
    A(MSDSEActionMSDRelReceived, 50, "EM_H245_MSDSE_STIM_MSD_REL"),
    A(MSDSEActionResetFSM, 50, "EM_H245_MSDSE_STIM_RESET_FSM"),
};

extern "C" uint32_t EmH245MSDSEInitContext(_EmH245SEContext* se, int32_t terminalType) {
  if (se == nullptr) return EmH245NullArgument(kEnt);
  H245_LOG(kEnt, EM_LOG_ENTRY, se, "EmH245MSDSEInitContext(0x%x,%d)\n", EmTraceAddr(se), int(terminalType));
  se->seType = EM_H245_SE_MSDSE;
  auto* m = M(se);
  m->duration = 3;
  m->terminalType = terminalType;
  m->status = m->decision = -1;
  m->sdn = S_MSDSEGenerateSDN(se);
  m->retryCount = 0;
  m->retryLimit = 4;
  se->currentState = se->previousState = kIdle;
  se->timerId = 0;
  se->timerHandle = 0;
  return 0;
}
