// The call-signalling state machine: the transition table, its actions,
// the Q.931 timers through the caller's callbacks, and the STATUS and
// RELEASE COMPLETE messages it prepares.
#include <array>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/em_h225q931.h"

namespace {

constexpr const char* kFile = "q931_fsm";

#define FSM_TRACE(context, level, ...)                                                  \
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, (level),                           \
           (context) != nullptr ? (context)->stackLogHandle : nullptr, kFile, __VA_ARGS__)

// The arguments every action receives.
#define ACTION_ARGS                                                                           \
  const EmQ931FsmAtom *atom, _EmH225Q931Context *ctx, EmQ931Msg *rcvMsg,                      \
      _EmH225Q931FSMResult *result, uint32_t *indication, uint32_t *errorDetail,              \
      EmQ931Msg *outMsg, bool prepare, const EmH225Q931UserServices *timers, void *timerArg

// ---- Timers --------------------------------------------------------------------

uint32_t Duration(const _EmH225Q931Context* ctx, uint32_t timerId) {
  switch (timerId) {
    case EM_Q931_TIMER_T301: return ctx->t301;
    case EM_Q931_TIMER_T303: return ctx->t303;
    case EM_Q931_TIMER_T310: return ctx->t310;
    case EM_Q931_TIMER_T304: return ctx->t304;
    case EM_Q931_TIMER_T302: return ctx->t302;
    default: return 0;
  }
}

uint32_t S_StopTimer931(_EmH225Q931Context* ctx, const EmH225Q931UserServices* timers,
                        void* timerArg) {
  FSM_TRACE(ctx, EM_LOG_ENTRY, "S_StopTimer931(0x%x,0x%x,0x%x)\n", EmTraceAddr(ctx),
            EmTraceAddr(timers), EmTraceAddr(timerArg));
  if (ctx->runningTimer == EM_Q931_TIMER_NONE) return 0;
  FSM_TRACE(ctx, EM_LOG_CALLBACK, "S_StopTimer931: FnStopTimer(0x%x,0x%x)\n",
            EmTraceAddr(ctx->timerHandle), EmTraceAddr(timerArg));
  const uint32_t rc = timers->FnStopTimer(ctx->timerHandle, timerArg);
  FSM_TRACE(ctx, EM_LOG_CALLBACK_RET, "S_StopTimer931: FnStopTimer returned 0x%x\n", rc);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: FnStopTimer failed, result=0x%x\n", "S_StopTimer931", rc);
    return rc;
  }
  ctx->runningTimer = EM_Q931_TIMER_NONE;
  ctx->timerHandle = nullptr;
  return 0;
}

uint32_t S_StartTimer931(_EmH225Q931Context* ctx, uint32_t timerId,
                         const EmH225Q931UserServices* timers, void* timerArg) {
  const uint32_t duration = Duration(ctx, timerId);
  FSM_TRACE(ctx, EM_LOG_ENTRY, "S_StartTimer931(0x%x,%u,%d,0x%x,0x%x,0x%x)\n", EmTraceAddr(ctx),
            timerId, static_cast<int>(duration), EmTraceAddr(timers), EmTraceAddr(timerArg), 0u);
  FSM_TRACE(ctx, EM_LOG_CALLBACK, "S_StartTimer931: FnStartTimer(%u,0x%x,0x%x,0x%x,0x%x,%d)\n",
            timerId, EmTraceAddr(&ctx->timerHandle), EmTraceAddr(ctx), 0u, EmTraceAddr(timerArg),
            static_cast<int>(duration));
  const uint32_t rc = timers->FnStartTimer(timerId, &ctx->timerHandle, ctx, 0, timerArg, duration);
  FSM_TRACE(ctx, EM_LOG_CALLBACK_RET, "S_StartTimer931: FnStartTimer returned 0x%x\n", rc);
  if (rc == 0) ctx->runningTimer = timerId;
  return rc;
}

// ---- States ----------------------------------------------------------------------

void ChangeState(_EmH225Q931Context* ctx, const EmQ931FsmAtom* atom) {
  if (atom->nextState < 0) return;
  ctx->previousState = ctx->currentState;
  ctx->currentState = static_cast<uint32_t>(atom->nextState);
}

void ToNull(_EmH225Q931Context* ctx) {
  ctx->previousState = ctx->currentState;
  ctx->currentState = EM_Q931_STATE_NULL;
}

// ---- Outgoing messages -----------------------------------------------------------

void FillCause(EmQ931Cause* cause, uint8_t value) {
  cause->location = EM_Q931_CAUSE_LOCATION_USER;
  cause->codingStandard = 0;
  cause->value = value;
  cause->diagnosticsLength = 0;
}

uint32_t S_BuildStatusMsg(_EmH225Q931Context* ctx, EmQ931Msg* outMsg, uint8_t cause) {
  const char* fn = "S_BuildStatusMsg";
  FSM_TRACE(ctx, EM_LOG_ENTRY, "%s(0x%x,0x%x,%d,%d)\n", fn, EmTraceAddr(ctx), EmTraceAddr(outMsg),
            cause, static_cast<int>(ctx->currentState));
  if (outMsg == nullptr) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: outMsgPtr not set\n", fn);
    return EM_H225CS_E_INVALID_PARAM;
  }
  uint32_t rc = EmQ931InitMessage(EM_Q931_STATUS, outMsg, ctx->crv, ctx->currentState);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: EmQ931InitMessage failed, result=0x%x\n", fn, rc);
    return rc;
  }
  void* form = nullptr;
  rc = EmQ931AllocIE(EM_Q931_IE_CAUSE, outMsg, &form);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: EmQ931AllocIE(CAUSE) failed, result=0x%x\n", fn, rc);
    return rc;
  }
  FillCause(static_cast<EmQ931Cause*>(form), cause);
  rc = EmQ931AllocIE(EM_Q931_IE_CALL_STATE, outMsg, &form);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: EmQ931AllocIE(CALL_STATE) failed, result=0x%x\n", fn, rc);
    return rc;
  }
  static_cast<EmQ931CallState*>(form)->value = static_cast<uint8_t>(ctx->currentState);
  return 0;
}

// cause 0: no Cause element.
uint32_t S_BuildRelCompMsg(_EmH225Q931Context* ctx, EmQ931Msg* outMsg, uint8_t cause) {
  const char* fn = "S_BuildRelCompMsg";
  FSM_TRACE(ctx, EM_LOG_ENTRY, "%s(0x%x,0x%x,%d)\n", fn, EmTraceAddr(ctx), EmTraceAddr(outMsg),
            cause);
  if (outMsg == nullptr) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: outMsgPtr not set\n", fn);
    return EM_H225CS_E_INVALID_PARAM;
  }
  uint32_t rc = EmQ931InitMessage(EM_Q931_RELEASE_COMPLETE, outMsg, ctx->crv, ctx->currentState);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: EmQ931InitMessage failed, result=0x%x\n", fn, rc);
    return rc;
  }
  if (cause == 0) return 0;
  void* form = nullptr;
  rc = EmQ931AllocIE(EM_Q931_IE_CAUSE, outMsg, &form);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: EmQ931AllocIE failed, result=0x%x\n", fn, rc);
    return rc;
  }
  FillCause(static_cast<EmQ931Cause*>(form), cause);
  EmQ931SetIEFlag(outMsg, EM_Q931_IE_CAUSE);
  return 0;
}

uint32_t S_PrepareOutgoingMsg(_EmH225Q931Context* ctx, EmQ931Msg* outMsg, bool prepare,
                              uint8_t type) {
  const char* fn = "S_PrepareOutgoingMsg";
  FSM_TRACE(ctx, EM_LOG_ENTRY, "%s(0x%x,0x%x,%d,%d)\n", fn, EmTraceAddr(ctx), EmTraceAddr(outMsg),
            prepare ? 1 : 0, type);
  if (outMsg == nullptr) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: msgPtr not valid\n", fn);
    return EM_H225CS_E_NO_MESSAGE;
  }
  if (prepare) return EmQ931InitMessage(type, outMsg, ctx->crv, ctx->currentState);
  if (outMsg->msgType != type) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: Inappropriate message supplied by userexpected 0x%x, got 0x%x\n",
              fn, type, outMsg->msgType);
    return EM_H225CS_E_INVALID_PARAM;
  }
  return 0;
}

// ---- Actions ------------------------------------------------------------------------

uint32_t A_Invalid(ACTION_ARGS) {
  result->flags = 0;
  FSM_TRACE(ctx, EM_LOG_ERROR, "%s: stimulus %u not valid in state %u\n", atom->name,
            atom->stimulus, ctx->currentState);
  return EM_H225CS_E_INVALID_STIMULUS;
}

uint32_t A_Ignored(ACTION_ARGS) {
  result->flags = 0;
  return 0;
}

uint32_t Indicate(_EmH225Q931FSMResult* result, uint32_t* indication, uint32_t code) {
  result->flags |= EM_H225Q931_FLAG_INDICATION;
  *indication = code;
  return 0;
}

uint32_t A_SetupInd(ACTION_ARGS) {
  result->flags = 0;
  Indicate(result, indication, EM_H225Q931_IND_SETUP);
  ChangeState(ctx, atom);
  return 0;
}

// A received message that stops the running timer, gives an indication and
// moves to the atom's state, then starts timerId (none: 0).
uint32_t StopIndicateStart(ACTION_ARGS, uint32_t code, uint32_t timerId) {
  result->flags = 0;
  uint32_t rc = S_StopTimer931(ctx, timers, timerArg);
  if (rc != 0) return rc;
  Indicate(result, indication, code);
  ChangeState(ctx, atom);
  if (timerId != EM_Q931_TIMER_NONE) rc = S_StartTimer931(ctx, timerId, timers, timerArg);
  return rc;
}

#define FORWARD atom, ctx, rcvMsg, result, indication, errorDetail, outMsg, prepare, timers, timerArg

uint32_t A_Released(ACTION_ARGS) {
  return StopIndicateStart(FORWARD, EM_H225Q931_IND_RELEASE_COMPLETE, EM_Q931_TIMER_NONE);
}
uint32_t A_T304(ACTION_ARGS) {
  return StopIndicateStart(FORWARD, EM_H225Q931_IND_SETUP_ACK, EM_Q931_TIMER_T304);
}
uint32_t A_T310(ACTION_ARGS) {
  return StopIndicateStart(FORWARD, EM_H225Q931_IND_CALL_PROCEEDING, EM_Q931_TIMER_T310);
}
uint32_t A_T301(ACTION_ARGS) {
  return StopIndicateStart(FORWARD, EM_H225Q931_IND_ALERTING, EM_Q931_TIMER_T301);
}
uint32_t A_Connected(ACTION_ARGS) {
  return StopIndicateStart(FORWARD, EM_H225Q931_IND_CONNECT, EM_Q931_TIMER_NONE);
}
uint32_t A_Progress(ACTION_ARGS) {
  return StopIndicateStart(FORWARD, EM_H225Q931_IND_PROGRESS, EM_Q931_TIMER_NONE);
}

uint32_t A_NoticeFacility(ACTION_ARGS) {
  result->flags = 0;
  return Indicate(result, indication, EM_H225Q931_IND_FACILITY);
}
uint32_t A_NoticeInformation(ACTION_ARGS) {
  result->flags = 0;
  return Indicate(result, indication, EM_H225Q931_IND_INFORMATION);
}
uint32_t A_NoticeNotify(ACTION_ARGS) {
  result->flags = 0;
  return Indicate(result, indication, EM_H225Q931_IND_NOTIFY);
}

uint32_t A_StatusRcvd(ACTION_ARGS) {
  result->flags = 0;
  void* form = nullptr;
  uint32_t rc = EmQ931GetIE(EM_Q931_IE_CALL_STATE, rcvMsg, &form);
  if (rc == 0 && form == nullptr) rc = EM_H225CS_E_INVALID_PARAM;
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: CallStateIE is missing in this message\n", atom->name);
    return rc;
  }
  const uint32_t received = static_cast<const EmQ931CallState*>(form)->value;
  Indicate(result, indication, EM_H225Q931_IND_STATUS);
  if (ctx->currentState != EM_Q931_STATE_NULL && received == EM_Q931_STATE_NULL) {
    ToNull(ctx);
  } else if (ctx->currentState == EM_Q931_STATE_NULL && received != EM_Q931_STATE_NULL) {
    rc = S_BuildRelCompMsg(ctx, outMsg, EM_Q931_CAUSE_MSG_NOT_COMPATIBLE);
    if (rc != 0) {
      FSM_TRACE(ctx, EM_LOG_ERROR, "%s: S_BuildRelCompMsg failed, result=0x%x\n", atom->name, rc);
      return rc;
    }
    result->flags |= EM_H225Q931_FLAG_SEND;
  }
  return 0;
}

uint32_t SendStatus(ACTION_ARGS, uint8_t cause) {
  result->flags = 0;
  const uint32_t rc = S_BuildStatusMsg(ctx, outMsg, cause);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: S_BuildStatusMsg failed, result=0x%x\n", atom->name, rc);
    return rc;
  }
  result->flags |= EM_H225Q931_FLAG_SEND;
  return 0;
}

uint32_t A_AnswerStatusEnq(ACTION_ARGS) {
  if (!prepare) {
    result->flags = EM_H225Q931_FLAG_SEND;
    return 0;
  }
  return SendStatus(FORWARD, EM_Q931_CAUSE_STATUS_ENQ_RESPONSE);
}
uint32_t A_Status97(ACTION_ARGS) {
  return SendStatus(FORWARD, EM_Q931_CAUSE_MSG_TYPE_NOT_IMPLEMENTED);
}
uint32_t A_Status101(ACTION_ARGS) { return SendStatus(FORWARD, EM_Q931_CAUSE_MSG_NOT_COMPATIBLE); }

uint32_t A_Clear(ACTION_ARGS) {
  result->flags = 0;
  const uint32_t rc = S_BuildRelCompMsg(ctx, outMsg, EM_Q931_CAUSE_INVALID_CRV);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: S_BuildRelCompMsg failed, result=0x%x\n", atom->name, rc);
    return rc;
  }
  result->flags |= EM_H225Q931_FLAG_SEND;
  ChangeState(ctx, atom);
  return 0;
}

// A request: optionally stops the running timer, prepares the output
// message of the type, flags it, changes state, optionally starts a timer.
uint32_t Send(ACTION_ARGS, uint8_t type, bool stopFirst, uint32_t startTimer) {
  result->flags = 0;
  uint32_t rc = 0;
  if (stopFirst && (rc = S_StopTimer931(ctx, timers, timerArg)) != 0) return rc;
  rc = S_PrepareOutgoingMsg(ctx, outMsg, prepare, type);
  if (rc != 0) {
    FSM_TRACE(ctx, EM_LOG_ERROR, "%s: S_PrepareOutgoingMsg failed, result=0x%x\n", atom->name, rc);
    return rc;
  }
  result->flags |= EM_H225Q931_FLAG_SEND;
  ChangeState(ctx, atom);
  if (startTimer != EM_Q931_TIMER_NONE) rc = S_StartTimer931(ctx, startTimer, timers, timerArg);
  return rc;
}

uint32_t A_SendSetup(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_SETUP, false, EM_Q931_TIMER_T303);
}
uint32_t A_Release(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_RELEASE_COMPLETE, true, EM_Q931_TIMER_NONE);
}
uint32_t A_Reject(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_RELEASE_COMPLETE, false, EM_Q931_TIMER_NONE);
}
uint32_t A_SendSetupAck(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_SETUP_ACK, false, EM_Q931_TIMER_T302);
}
uint32_t A_SendAlerting(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_ALERTING, false, EM_Q931_TIMER_NONE);
}
uint32_t A_Connect(ACTION_ARGS) {
  const uint32_t rc = Send(FORWARD, EM_Q931_CONNECT, true, EM_Q931_TIMER_NONE);
  if (rc == 0) Indicate(result, indication, EM_H225Q931_IND_CONNECT_SENT);
  return rc;
}
uint32_t A_Proceeding(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_CALL_PROCEEDING, true, EM_Q931_TIMER_NONE);
}
uint32_t A_SendProgress(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_PROGRESS, false, EM_Q931_TIMER_NONE);
}
uint32_t A_SendNotify(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_NOTIFY, false, EM_Q931_TIMER_NONE);
}
uint32_t A_SendFacility(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_FACILITY, false, EM_Q931_TIMER_NONE);
}
uint32_t A_SendInformation(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_INFORMATION, false, EM_Q931_TIMER_NONE);
}
uint32_t A_SendStatusEnq(ACTION_ARGS) {
  return Send(FORWARD, EM_Q931_STATUS_ENQUIRY, false, EM_Q931_TIMER_NONE);
}

// The timer has fired: it is not stopped, only forgotten.
uint32_t A_Expiry(ACTION_ARGS) {
  result->flags = 0;
  const uint32_t timer = ctx->runningTimer;
  ctx->runningTimer = EM_Q931_TIMER_NONE;
  ctx->timerHandle = nullptr;
  switch (timer) {
    case EM_Q931_TIMER_NONE:
      return 0;
    case EM_Q931_TIMER_T302:
      return Indicate(result, indication, EM_H225Q931_IND_T302_EXPIRED);
    default: {
      if (outMsg == nullptr) {
        FSM_TRACE(ctx, EM_LOG_ERROR, "%s: msgPtr not valid\n", atom->name);
        return EM_H225CS_E_NO_MESSAGE;
      }
      Indicate(result, indication, EM_H225Q931_IND_TIMEOUT_CLEARED);
      ToNull(ctx);
      const uint32_t rc = S_BuildRelCompMsg(ctx, outMsg, 0);
      if (rc != 0) {
        FSM_TRACE(ctx, EM_LOG_ERROR, "%s: S_BuildRelCompMsg failed, result=0x%x\n", atom->name, rc);
        return rc;
      }
      result->flags |= EM_H225Q931_FLAG_SEND;
      return 0;
    }
  }
}

uint32_t A_Reset(ACTION_ARGS) {
  result->flags = 0;
  S_StopTimer931(ctx, timers, timerArg);  // a failure is traced and ignored
  ctx->runningTimer = EM_Q931_TIMER_NONE;
  ctx->timerHandle = nullptr;
  ChangeState(ctx, atom);
  const uint32_t previous = ctx->previousState;
  EmQ931FSMInitContext(ctx);
  ctx->previousState = previous;
  return 0;
}

// ---- The table ----------------------------------------------------------------------

struct Cell {
  EmQ931FsmAction action;
  int32_t next;
  const char* name;
};

#define C(action, next) Cell{action, next, #action}
constexpr int32_t kSame = -1;

#define INV C(A_Invalid, kSame)
#define ALL10(cell) cell, cell, cell, cell, cell, cell, cell, cell, cell, cell
#define S101 C(A_Status101, kSame)
#define CLR C(A_Clear, 0)

// Columns: states 0, 1, 2, 3, 4, 6, 7, 9, 10, 25.
constexpr Cell kCells[EM_Q931_STIM_COUNT][10] = {
    /* 0 timer expiry */
    {INV, C(A_Expiry, kSame), C(A_Expiry, kSame), C(A_Expiry, kSame), C(A_Expiry, kSame), INV, INV,
     INV, INV, C(A_Expiry, kSame)},
    /* 1 SETUP */
    {C(A_SetupInd, 6), C(A_Ignored, kSame), C(A_Ignored, kSame), C(A_Ignored, kSame),
     C(A_Ignored, kSame), C(A_Ignored, kSame), C(A_Ignored, kSame), C(A_Ignored, kSame),
     C(A_Ignored, kSame), C(A_Ignored, kSame)},
    /* 2 STATUS */ {ALL10(C(A_StatusRcvd, kSame))},
    /* 3 STATUS ENQUIRY */ {ALL10(C(A_AnswerStatusEnq, kSame))},
    /* 4 unrecognised */
    {CLR, C(A_Status97, kSame), C(A_Status97, kSame), C(A_Status97, kSame), C(A_Status97, kSame),
     C(A_Status97, kSame), C(A_Status97, kSame), C(A_Status97, kSame), C(A_Status97, kSame),
     C(A_Status97, kSame)},
    /* 5 RELEASE COMPLETE */ {ALL10(C(A_Released, 0))},
    /* 6 SETUP ACKNOWLEDGE */ {CLR, C(A_T304, 2), S101, S101, S101, S101, S101, S101, S101, S101},
    /* 7 CALL PROCEEDING */
    {CLR, C(A_T310, 3), C(A_T310, 3), S101, S101, S101, S101, S101, S101, S101},
    /* 8 ALERTING */
    {CLR, C(A_T301, 4), C(A_T301, 4), C(A_T301, 4), S101, S101, S101, S101, S101, S101},
    /* 9 CONNECT */
    {CLR, C(A_Connected, 10), C(A_Connected, 10), C(A_Connected, 10), C(A_Connected, 10), S101,
     S101, S101, S101, S101},
    /* 10 FACILITY */ {ALL10(C(A_NoticeFacility, kSame))},
    /* 11 INFORMATION */
    {CLR, S101, C(A_NoticeInformation, kSame), C(A_NoticeInformation, kSame),
     C(A_NoticeInformation, kSame), S101, C(A_NoticeInformation, kSame),
     C(A_NoticeInformation, kSame), C(A_NoticeInformation, kSame), C(A_NoticeInformation, kSame)},
    /* 12 PROGRESS */
    {CLR, S101, S101, C(A_Progress, kSame), S101, S101, S101, S101, S101, S101},
    /* 13 NOTIFY */
    {CLR, S101, S101, S101, S101, S101, S101, S101, C(A_NoticeNotify, kSame), S101},
    /* 14 SETUP request */ {C(A_SendSetup, 1), INV, INV, INV, INV, INV, INV, INV, INV, INV},
    /* 15 release request */
    {INV, C(A_Release, 0), C(A_Release, 0), C(A_Release, 0), C(A_Release, 0), INV, C(A_Release, 0),
     C(A_Release, 0), C(A_Release, 0), C(A_Release, 0)},
    /* 16 more information */ {INV, INV, INV, INV, INV, C(A_SendSetupAck, 25), INV, INV, INV, INV},
    /* 17 alerting */
    {INV, INV, INV, INV, INV, C(A_SendAlerting, 7), INV, C(A_SendAlerting, 7), INV,
     C(A_SendAlerting, 7)},
    /* 18 setup response */
    {INV, INV, INV, INV, INV, C(A_Connect, 10), C(A_Connect, 10), C(A_Connect, 10), INV,
     C(A_Connect, 10)},
    /* 19 reject */ {INV, INV, INV, INV, INV, C(A_Reject, 0), INV, INV, INV, INV},
    /* 20 progress */
    {INV, INV, INV, INV, INV, INV, INV, C(A_SendProgress, kSame), INV, C(A_SendProgress, kSame)},
    /* 21 notify */ {INV, INV, INV, INV, INV, INV, INV, INV, C(A_SendNotify, kSame), INV},
    /* 22 facility */ {ALL10(C(A_SendFacility, kSame))},
    /* 23 proceeding */
    {INV, INV, INV, INV, INV, C(A_Proceeding, 9), INV, INV, INV, C(A_Proceeding, 9)},
    /* 24 information */
    {INV, INV, C(A_SendInformation, kSame), C(A_SendInformation, kSame),
     C(A_SendInformation, kSame), INV, C(A_SendInformation, kSame), C(A_SendInformation, kSame),
     C(A_SendInformation, kSame), C(A_SendInformation, kSame)},
    /* 25 reset */ {ALL10(C(A_Reset, 0))},
    /* 26 status enquiry */ {ALL10(C(A_SendStatusEnq, kSame))},
};

constexpr std::array<std::array<EmQ931FsmAtom, EM_Q931_STIM_COUNT>, EM_Q931_FSM_ROWS> MakeTable() {
  std::array<std::array<EmQ931FsmAtom, EM_Q931_STIM_COUNT>, EM_Q931_FSM_ROWS> t{};
  for (uint32_t s = 0; s < EM_Q931_STIM_COUNT; ++s) {
    for (uint32_t r = 0; r < 10; ++r) t[r][s] = {kCells[s][r].action, kCells[s][r].next, kCells[s][r].name, s};
    t[10][s] = {nullptr, kSame, "", s};
  }
  return t;
}

constexpr std::array<std::array<EmQ931FsmAtom, EM_Q931_STIM_COUNT>, EM_Q931_FSM_ROWS> EmQ931FSM =
    MakeTable();

constexpr uint32_t kRowStates[10] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 25};

}  // namespace

int EmQ931FsmStateRow(uint32_t state) {
  for (int r = 0; r < 10; ++r)
    if (kRowStates[r] == state) return r;
  return EM_Q931_STATE_UNMAPPED;
}

const EmQ931FsmAtom* EmQ931FsmAtomAt(uint32_t row, uint32_t stimulus) {
  if (row >= EM_Q931_FSM_ROWS || stimulus >= EM_Q931_STIM_COUNT) return nullptr;
  return &EmQ931FSM[row][stimulus];
}

uint32_t EmQ931FSMInitContext(_EmH225Q931Context* context) {
  FSM_TRACE(context, EM_LOG_ENTRY, "EmQ931FSMInitContext(0x%x)\n", EmTraceAddr(context));
  if (context == nullptr) return EM_H225CS_E_INVALID_PARAM;
  context->t310 = EM_Q931_T310_DEFAULT;
  context->t303 = EM_Q931_T303_DEFAULT;
  context->t301 = EM_Q931_T301_DEFAULT;
  context->t304 = EM_Q931_T304_DEFAULT;
  context->t302 = EM_Q931_T302_DEFAULT;
  context->currentState = EM_Q931_STATE_NULL;
  context->previousState = EM_Q931_STATE_NULL;
  context->runningTimer = EM_Q931_TIMER_NONE;
  context->timerHandle = nullptr;
  return 0;
}
