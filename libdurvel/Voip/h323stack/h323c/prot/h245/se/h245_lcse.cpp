// The logical channel entities: outgoing (OLCSE, OBLCSE) and incoming
// (ILCSE, IBLCSE), uni- and bidirectional.
#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_internal.h"

namespace {

#define ERR(entity, se, ...) H245_LOG((entity), EM_LOG_ERROR, (se), __VA_ARGS__)
constexpr uint32_t kOut = 4, kIn = 5;

EmH245OLCSEContext* O(_EmH245SEContext* se) { return reinterpret_cast<EmH245OLCSEContext*>(se); }
EmH245ILCSEContext* I(_EmH245SEContext* se) { return reinterpret_cast<EmH245ILCSEContext*>(se); }

// A request of the outgoing entity: a running timer stopped, the request
// prepared, T103 started and the send bit set; each failure is logged with
// its text and returned.
template <typename Prepare>
uint32_t RequestUnderT103(const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se,
                          const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result,
                          Prepare prepare, const char* stopText, const char* prepText, const char* startText) {
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(kOut, se, stopText, r, unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = prepare()) {
    ERR(kOut, se, prepText, r, EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = EmH245SEStartTimer(EM_H245_OLCSE_STIM_T103_EXP, h245, se, services, timerArg, O(se)->duration)) {
    ERR(kOut, se, startText, r, unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OLCSEActionEstablishRequest) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  H245_LOG(kOut, EM_LOG_INFO, se, "OLCSEActionEstablishRequest: outLCN = %d\n", int(O(se)->outLCN));
  return RequestUnderT103(
      atom, h245, se, services, timerArg, result,
      [&] { return EmASN1PrepareOLC(Out(result), O(se)->outLCN, se->seType == EM_H245_SE_OBLCSE); },
      "OLCSEActionEstablishRequest: EmH245SEStopTimer failed, ret=0x%x, handle=0x%x, context=0x%x\n",
      "OLCSEActionEstablishRequest: Error preparing OpenLogicalChannel. ret = 0x%x, context = 0x%x",
      "OLCSEActionEstablishRequest: EmH245SEStartTimer failed, ret=0x%x, handle=0x%x, context=0x%x\n");
}

H245_ACTION(OLCSEActionOLCAck) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  H245_LOG(kOut, EM_LOG_INFO, se, "OLCSEActionOLCAck: outLCN = %d\n", int(O(se)->outLCN));
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(kOut, se, "OLCSEActionOLCAck: EmH245SEStopTimer failed, ret=0x%x, handle=0%x, context=0x%x\n", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  if (se->seType == EM_H245_SE_OBLCSE) {
    if (uint32_t r = EmASN1PrepareOLCConfirm(Out(result), O(se)->outLCN)) {
      ERR(kOut, se, "OLCSEActionOLCAck: Error preparing OpenLogicalChannelConfirm. ret = 0x%x, context = 0x%x", r,
          EmTraceAddr(se));
      return r;
    }
    result->flags |= EM_H245_RESULT_SEND;
  }
  Report(result, 100);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OLCSEActionOLCRej) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  H245_LOG(kOut, EM_LOG_INFO, se, "OLCSEActionOLCRej: outLCN = %d\n", int(O(se)->outLCN));
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(kOut, se, "OLCSEActionOLCRej: EmH245SEStopTimer failed, ret=0x%x, handle=0%x, context=0x%x\n", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  if (se->currentState == 101) {
    int32_t cause = 0;
    if (uint32_t r = EmASN1ExtractOLCRejCause(In(msg), &cause)) {
      ERR(kOut, se, "OLCSEActionOLCRej: Error extracting OpenLogicalChannelReject cause. ret = 0x%x, context = 0x%x",
          r, EmTraceAddr(se));
      return r;
    }
    O(se)->releaseSource = 1;
    O(se)->releaseCause = cause;
    Report(result, 102);
  } else {
    Report(result, 101);
  }
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OLCSEActionCLCAck) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  H245_LOG(kOut, EM_LOG_INFO, se, "OLCSEActionCLCAck: outLCN = %d\n", int(O(se)->outLCN));
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(kOut, se, "OLCSEActionCLCAck: EmH245SEStopTimer failed, ret=0x%x, handle=0%x, context=0x%x\n", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  Report(result, 101);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OLCSEActionReleaseRequest) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  H245_LOG(kOut, EM_LOG_INFO, se, "OLCSEActionReleaseRequest: outLCN = %d\n", int(O(se)->outLCN));
  return RequestUnderT103(atom, h245, se, services, timerArg, result,
                          [&] { return EmASN1PrepareCLC(Out(result), O(se)->outLCN, Emuser_chosen); },
                          "OLCSEActionReleaseRequest: EmH245SEStopTimer failed, ret=0x%x, handle=0%x, context=0x%x\n",
                          "OLCSEActionReleaseRequest: Error preparing CloseLogicalChannel. ret = 0x%x, context = 0x%x",
                          "OLCSEActionReleaseRequest: EmH245SEStartTimer failed, ret=0x%x, handle=0x%x, context=0x%x\n");
}

H245_ACTION(OLCSEActionT103Expiry) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  TimerFired(se);
  if (se->currentState == 101) {
    if (uint32_t r = EmASN1PrepareCLC(Out(result), O(se)->outLCN, Emlcse_chosen)) {
      ERR(kOut, se, "OLCSEActionT103Expiry: Error preparing CloseLogicalChannel. ret = 0x%x, context = 0x%x", r,
          EmTraceAddr(se));
      return r;
    }
    result->flags |= EM_H245_RESULT_SEND;
    Report(result, 102);
    O(se)->releaseSource = 2;
    O(se)->releaseCause = -1;
  } else {
    Report(result, 101);
  }
  ReportError(result, 101);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OLCSEActionInappropriateMessage) {
  if (uint32_t r = CheckAction(atom, se, result, kOut)) return r;
  result->flags = 0;
  ReportError(result, 100);
  if (se->currentState == 102) {
    Report(result, 102);
    O(se)->releaseSource = 2;
    O(se)->releaseCause = -1;
  }
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(OLCSEActionResetFSM) {
  if (se == nullptr || result == nullptr) return EmH245NullArgument(kOut);
  result->flags = 0;
  if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
    ERR(kOut, se, "OLCSEActionResetFSM: EmH245SEStopTimer failed, ret=0x%x, handle=0x%x, context=0x%x\n", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
  }
  return se->seType == EM_H245_SE_OBLCSE ? EmH245OBLCSEInitContext(se, O(se)->outLCN)
                                         : EmH245OLCSEInitContext(se, O(se)->outLCN);
}

// ---- Incoming ---------------------------------------------------------------------------------------

bool AwaitingConfirmation(const _EmH245SEContext* se) {
  return se->seType == EM_H245_SE_IBLCSE && se->currentState == 153;
}

H245_ACTION(ILCSEActionOLC) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  if (AwaitingConfirmation(se)) {
    if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
      ERR(kIn, se, "ILCSEActionOLC: EmH245SEStopTimer failed, ret=0x%x, handle=0x%x, context=0x%x", r,
          unsigned(se->timerHandle), EmTraceAddr(se));
      return r;
    }
  }
  int32_t lcn = -1;
  if (uint32_t r = EmASN1ExtractLCNFromOLC(In(msg), &lcn)) {
    ERR(kIn, se, "ILCSEActionOLC: Error extracting OpenLogicalChannel information. ret = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  I(se)->inLCN = lcn;
  if (se->currentState == 150) {
    Report(result, 150);
  } else {
    Report(result, 152);
    I(se)->releaseSource = 1;
  }
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(ILCSEActionEstResponse) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  bool bi = se->seType == EM_H245_SE_IBLCSE;
  if (uint32_t r = EmASN1PrepareOLCAck(Out(result), I(se)->inLCN, bi)) {
    ERR(kIn, se, "ILCSEActionEstResponse: Error preparing OpenLogicalChannelAck. ret = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  if (bi) {
    if (uint32_t r =
            EmH245SEStartTimer(EM_H245_IBLCSE_STIM_T103_EXP, h245, se, services, timerArg, I(se)->duration)) {
      ERR(kIn, se, "ILCSEActionEstResponse: EmH245SEStartTimer failed, ret=0x%x, handle=0x%x, context=0x%x", r,
          unsigned(se->timerHandle), EmTraceAddr(se));
      return r;
    }
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(ILCSEActionRelRequest) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  if (uint32_t r = EmASN1PrepareOLCRej(Out(result), I(se)->inLCN)) {
    ERR(kIn, se, "ILCSEActionRelRequest: Error preparing OpenLogicalChannelReject. ret = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(ILCSEActionCLC) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  if (se->seType == EM_H245_SE_IBLCSE) {
    if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
      ERR(kIn, se, "ILCSEActionCLC: EmH245SEStopTimer failed, ret=0x%x, handle=0x%x, context=0x%x", r,
          unsigned(se->timerHandle), EmTraceAddr(se));
      return r;
    }
  }
  int32_t lcn = -1, source = 0;
  if (uint32_t r = EmASN1ExtractCLC(In(msg), &lcn, &source)) {
    ERR(kIn, se, "ILCSEActionCLC: Error extracting CloseLogicalChannel information. ret = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  if (uint32_t r = EmASN1PrepareCLCAck(Out(result), lcn)) {
    ERR(kIn, se, "ILCSEActionCLC: Error preparing CloseLogicalChannelAck. ret = 0x%x, context = 0x%x", r,
        EmTraceAddr(se));
    return r;
  }
  result->flags |= EM_H245_RESULT_SEND;
  if (se->currentState != 150) {
    Report(result, 151);
    I(se)->releaseSource = source;
  }
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(IBLCSEActionOLCConf) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  if (uint32_t r = EmH245SEStopTimer(h245, se, services, timerArg)) {
    ERR(kIn, se, "ILCSEActionOLCConf: EmH245SEStopTimer failed, ret=0x%x, handle=0x%x, context=0x%x\n", r,
        unsigned(se->timerHandle), EmTraceAddr(se));
    return r;
  }
  Report(result, 153);
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(IBLCSEActionT103Expired) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  TimerFired(se);
  Report(result, 151);
  ReportError(result, 151);
  I(se)->releaseSource = 2;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(IBLCSEActionInappropriateMessage) {
  if (uint32_t r = CheckAction(atom, se, result, kIn)) return r;
  result->flags = 0;
  Report(result, 151);
  ReportError(result, 150);
  I(se)->releaseSource = 2;
  ApplyAtom(atom, se);
  return 0;
}

H245_ACTION(ILCSEActionResetFSM) {
  if (se == nullptr || result == nullptr) return EmH245NullArgument(kIn);
  result->flags = 0;
  if (se->seType == EM_H245_SE_IBLCSE) {
    if (uint32_t r = StopIfRunning(h245, se, services, timerArg)) {
      ERR(kIn, se, "ILCSEActionCLC: EmH245SEStopTimer failed, ret=0x%x, handle=0x%x, context=0x%x", r,
          unsigned(se->timerHandle), EmTraceAddr(se));
    }
    return EmH245IBLCSEInitContext(se);
  }
  return EmH245ILCSEInitContext(se);
}

}  // namespace

#define A(fn, next, stim) {fn, next, #fn, stim}
#define INV EmH245ActionInvalid
#define NOP EmH245ActionNoop

// State-major: RELEASED, AWAITING ESTABLISHMENT, ESTABLISHED, AWAITING RELEASE.
const EmH245Atom emH245OLCSESM[] = {
    A(INV, 100, "EM_H245_OLCSE_STIM_T103_EXP"), A(OLCSEActionEstablishRequest, 101, "EM_H245_OLCSE_STIM_EST_REQ"),
    A(OLCSEActionInappropriateMessage, 100, "EM_H245_OLCSE_STIM_OLC_ACK"),
    A(OLCSEActionInappropriateMessage, 100, "EM_H245_OLCSE_STIM_OLC_REJ"), A(NOP, 100, "EM_H245_OLCSE_STIM_CLC_ACK"),
    A(INV, 100, "EM_H245_OLCSE_STIM_REL_REQ"), A(OLCSEActionResetFSM, 100, "EM_H245_OLCSE_STIM_RESET_FSM"),

    A(OLCSEActionT103Expiry, 100, "EM_H245_OLCSE_STIM_T103_EXP"), A(INV, 101, "EM_H245_OLCSE_STIM_EST_REQ"),
    A(OLCSEActionOLCAck, 102, "EM_H245_OLCSE_STIM_OLC_ACK"), A(OLCSEActionOLCRej, 100, "EM_H245_OLCSE_STIM_OLC_REJ"),
    A(NOP, 101, "EM_H245_OLCSE_STIM_CLC_ACK"), A(OLCSEActionReleaseRequest, 103, "EM_H245_OLCSE_STIM_REL_REQ"),
    A(OLCSEActionResetFSM, 100, "EM_H245_OLCSE_STIM_RESET_FSM"),

    A(INV, 102, "EM_H245_OLCSE_STIM_T103_EXP"), A(INV, 102, "EM_H245_OLCSE_STIM_EST_REQ"),
    A(NOP, 102, "EM_H245_OLCSE_STIM_OLC_ACK"), A(OLCSEActionInappropriateMessage, 100, "EM_H245_OLCSE_STIM_OLC_REJ"),
    A(OLCSEActionInappropriateMessage, 100, "EM_H245_OLCSE_STIM_CLC_ACK"),
    A(OLCSEActionReleaseRequest, 103, "EM_H245_OLCSE_STIM_REL_REQ"),
    A(OLCSEActionResetFSM, 100, "EM_H245_OLCSE_STIM_RESET_FSM"),

    A(OLCSEActionT103Expiry, 100, "EM_H245_OLCSE_STIM_T103_EXP"),
    A(OLCSEActionEstablishRequest, 101, "EM_H245_OLCSE_STIM_EST_REQ"), A(NOP, 103, "EM_H245_OLCSE_STIM_OLC_ACK"),
    A(OLCSEActionOLCRej, 100, "EM_H245_OLCSE_STIM_OLC_REJ"), A(OLCSEActionCLCAck, 100, "EM_H245_OLCSE_STIM_CLC_ACK"),
    A(INV, 103, "EM_H245_OLCSE_STIM_REL_REQ"), A(OLCSEActionResetFSM, 100, "EM_H245_OLCSE_STIM_RESET_FSM"),
};

// RELEASED, AWAITING ESTABLISHMENT, ESTABLISHED, and a fourth row no
// transition reaches.
const EmH245Atom emH245ILCSESM[] = {
    A(INV, 150, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(INV, 150, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(INV, 150, "EM_H245_ILCSE_STIM_REL_REQ"), A(INV, 150, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_ILCSE_STIM_RESET_FSM"),

    A(INV, 151, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(ILCSEActionEstResponse, 152, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(ILCSEActionRelRequest, 150, "EM_H245_ILCSE_STIM_REL_REQ"), A(INV, 151, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_ILCSE_STIM_RESET_FSM"),

    A(INV, 152, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(INV, 152, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(INV, 152, "EM_H245_ILCSE_STIM_REL_REQ"), A(INV, 152, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_ILCSE_STIM_RESET_FSM"),

    A(INV, -1, "EM_H245_IBLCSE_STIM_T103_EXP"), A(INV, -1, "EM_H245_ILCSE_STIM_CLC"),
    A(INV, -1, "EM_H245_ILCSE_STIM_OLC"), A(INV, -1, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(INV, -1, "EM_H245_ILCSE_STIM_REL_REQ"), A(INV, -1, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_ILCSE_STIM_RESET_FSM"),
};

const EmH245Atom emH245IBLCSESM[] = {
    A(INV, 150, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(INV, 150, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(INV, 150, "EM_H245_ILCSE_STIM_REL_REQ"), A(NOP, 150, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_IBLCSE_STIM_RESET_FSM"),

    A(INV, 151, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(ILCSEActionEstResponse, 153, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(ILCSEActionRelRequest, 150, "EM_H245_ILCSE_STIM_REL_REQ"),
    A(IBLCSEActionInappropriateMessage, 150, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_IBLCSE_STIM_RESET_FSM"),

    A(INV, 152, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(INV, 152, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(INV, 152, "EM_H245_ILCSE_STIM_REL_REQ"), A(NOP, 152, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_IBLCSE_STIM_RESET_FSM"),

    A(IBLCSEActionT103Expired, 150, "EM_H245_IBLCSE_STIM_T103_EXP"), A(ILCSEActionCLC, 150, "EM_H245_ILCSE_STIM_CLC"),
    A(ILCSEActionOLC, 151, "EM_H245_ILCSE_STIM_OLC"), A(INV, 153, "EM_H245_ILCSE_STIM_EST_RESP"),
    A(INV, 153, "EM_H245_ILCSE_STIM_REL_REQ"), A(IBLCSEActionOLCConf, 152, "EM_H245_IBLCSE_STIM_OLC_CONF"),
    A(ILCSEActionResetFSM, 150, "EM_H245_IBLCSE_STIM_RESET_FSM"),
};

namespace {
void Header(_EmH245SEContext* se, int32_t type, int32_t base) {
  se->seType = type;
  se->currentState = se->previousState = base;
  se->timerId = 0;
  se->timerHandle = 0;
}
}  // namespace

extern "C" {

uint32_t EmH245OLCSEInitContext(_EmH245SEContext* se, int32_t channel) {
  if (se == nullptr) return EmH245NullArgument(kOut);
  H245_LOG(kOut, EM_LOG_ENTRY, se, "EmH245OLCSEInitContext(0x%x,%d)\n", EmTraceAddr(se), int(channel));
  Header(se, EM_H245_SE_OLCSE, 100);
  O(se)->duration = 3;
  O(se)->outLCN = channel;
  return 0;
}
uint32_t EmH245OBLCSEInitContext(_EmH245SEContext* se, int32_t channel) {
  if (se == nullptr) return EmH245NullArgument(kOut);
  H245_LOG(kOut, EM_LOG_ENTRY, se, "EmH245OBLCSEInitContext(0x%x,%d)\n", EmTraceAddr(se), int(channel));
  Header(se, EM_H245_SE_OBLCSE, 100);
  O(se)->duration = 3;
  O(se)->outLCN = channel;
  return 0;
}
uint32_t EmH245ILCSEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(kIn);
  H245_LOG(kIn, EM_LOG_ENTRY, se, "EmH245ILCSEInitContext(0x%x)\n", EmTraceAddr(se));
  Header(se, EM_H245_SE_ILCSE, 150);
  I(se)->inLCN = -1;
  return 0;
}
uint32_t EmH245IBLCSEInitContext(_EmH245SEContext* se) {
  if (se == nullptr) return EmH245NullArgument(kIn);
  H245_LOG(kIn, EM_LOG_ENTRY, se, "EmH245IBLCSEInitContext(0x%x)\n", EmTraceAddr(se));
  Header(se, EM_H245_SE_IBLCSE, 150);
  I(se)->inLCN = -1;
  I(se)->duration = 3;
  return 0;
}

}  // extern "C"
