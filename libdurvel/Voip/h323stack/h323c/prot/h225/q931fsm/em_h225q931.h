// H.225.0 call signalling: the caller-owned context of one signalling
// channel, its message and result records, the state machine of the
// Q.931 call states that H.225.0 keeps, and the API that parses, processes
// and builds messages with their H.225.0 user-user information.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"
#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

// ---- States, stimuli, timers, indications ----------------------------------

inline constexpr uint32_t EM_Q931_STATE_NULL = 0;
inline constexpr uint32_t EM_Q931_STATE_CALL_INITIATED = 1;
inline constexpr uint32_t EM_Q931_STATE_OVERLAP_SENDING = 2;
inline constexpr uint32_t EM_Q931_STATE_OUTGOING_PROCEEDING = 3;
inline constexpr uint32_t EM_Q931_STATE_CALL_DELIVERED = 4;
inline constexpr uint32_t EM_Q931_STATE_CALL_PRESENT = 6;
inline constexpr uint32_t EM_Q931_STATE_CALL_RECEIVED = 7;
inline constexpr uint32_t EM_Q931_STATE_INCOMING_PROCEEDING = 9;
inline constexpr uint32_t EM_Q931_STATE_ACTIVE = 10;
inline constexpr uint32_t EM_Q931_STATE_OVERLAP_RECEIVING = 25;
inline constexpr uint32_t EM_Q931_STATE_MAX = 25;

enum EmQ931Stimulus : uint32_t {
  EM_Q931_STIM_TIMER_EXPIRY = 0,
  EM_Q931_STIM_SETUP_RCVD = 1,
  EM_Q931_STIM_STATUS_RCVD = 2,
  EM_Q931_STIM_STATUS_ENQ_RCVD = 3,
  EM_Q931_STIM_UNRECOGNISED_RCVD = 4,
  EM_Q931_STIM_REL_COMP_RCVD = 5,
  EM_Q931_STIM_SETUP_ACK_RCVD = 6,
  EM_Q931_STIM_CALL_PROC_RCVD = 7,
  EM_Q931_STIM_ALERTING_RCVD = 8,
  EM_Q931_STIM_CONNECT_RCVD = 9,
  EM_Q931_STIM_FACILITY_RCVD = 10,
  EM_Q931_STIM_INFORMATION_RCVD = 11,
  EM_Q931_STIM_PROGRESS_RCVD = 12,
  EM_Q931_STIM_NOTIFY_RCVD = 13,
  EM_Q931_STIM_SETUP_REQ = 14,
  EM_Q931_STIM_RELEASE_REQ = 15,
  EM_Q931_STIM_MORE_INFO_REQ = 16,
  EM_Q931_STIM_ALERTING_REQ = 17,
  EM_Q931_STIM_SETUP_RSP = 18,
  EM_Q931_STIM_REJECT_REQ = 19,
  EM_Q931_STIM_PROGRESS_REQ = 20,
  EM_Q931_STIM_NOTIFY_REQ = 21,
  EM_Q931_STIM_FACILITY_REQ = 22,
  EM_Q931_STIM_PROCEEDING_REQ = 23,
  EM_Q931_STIM_INFORMATION_REQ = 24,
  EM_Q931_STIM_RESET = 25,
  EM_Q931_STIM_STATUS_ENQ_REQ = 26,
  EM_Q931_STIM_COUNT = 27
};

// Timer ids as passed to FnStartTimer.
inline constexpr uint32_t EM_Q931_TIMER_NONE = 0;
inline constexpr uint32_t EM_Q931_TIMER_T301 = 1;
inline constexpr uint32_t EM_Q931_TIMER_T303 = 2;
inline constexpr uint32_t EM_Q931_TIMER_T310 = 3;
inline constexpr uint32_t EM_Q931_TIMER_T304 = 4;
inline constexpr uint32_t EM_Q931_TIMER_T302 = 5;

// Default durations, seconds.
inline constexpr uint32_t EM_Q931_T301_DEFAULT = 180;
inline constexpr uint32_t EM_Q931_T303_DEFAULT = 4;
inline constexpr uint32_t EM_Q931_T310_DEFAULT = 10;
inline constexpr uint32_t EM_Q931_T304_DEFAULT = 30;
inline constexpr uint32_t EM_Q931_T302_DEFAULT = 15;

// Result flags.
inline constexpr uint32_t EM_H225Q931_FLAG_SEND = 0x1;        // send the output message
inline constexpr uint32_t EM_H225Q931_FLAG_INDICATION = 0x2;  // an indication is given
inline constexpr uint32_t EM_H225Q931_FLAG_ERROR_DETAIL = 0x4;

// Indications.
inline constexpr uint32_t EM_H225Q931_IND_SETUP_ACK = 0;
inline constexpr uint32_t EM_H225Q931_IND_CALL_PROCEEDING = 1;
inline constexpr uint32_t EM_H225Q931_IND_CONNECT = 2;
inline constexpr uint32_t EM_H225Q931_IND_STATUS = 4;
inline constexpr uint32_t EM_H225Q931_IND_RELEASE_COMPLETE = 5;
inline constexpr uint32_t EM_H225Q931_IND_CONNECT_SENT = 6;
inline constexpr uint32_t EM_H225Q931_IND_ALERTING = 7;
inline constexpr uint32_t EM_H225Q931_IND_FACILITY = 8;
inline constexpr uint32_t EM_H225Q931_IND_INFORMATION = 9;
inline constexpr uint32_t EM_H225Q931_IND_PROGRESS = 10;
inline constexpr uint32_t EM_H225Q931_IND_SETUP = 11;
inline constexpr uint32_t EM_H225Q931_IND_T302_EXPIRED = 12;
inline constexpr uint32_t EM_H225Q931_IND_TIMEOUT_CLEARED = 13;
inline constexpr uint32_t EM_H225Q931_IND_NOTIFY = 14;

// Q.931 causes the state machine sends.
inline constexpr uint8_t EM_Q931_CAUSE_STATUS_ENQ_RESPONSE = 30;
inline constexpr uint8_t EM_Q931_CAUSE_INVALID_CRV = 81;
inline constexpr uint8_t EM_Q931_CAUSE_MSG_TYPE_NOT_IMPLEMENTED = 97;
inline constexpr uint8_t EM_Q931_CAUSE_MSG_NOT_COMPATIBLE = 101;
// Location of the causes the state machine sends: the user.
inline constexpr uint8_t EM_Q931_CAUSE_LOCATION_USER = 0;

// Protocol discriminator of the user-user element that carries the H.225.0
// user information (X.208/X.209 coded).
inline constexpr uint8_t EM_H225Q931_UUIE_PD = 0x05;

// ---- Records ---------------------------------------------------------------

// Caller-owned, one per signalling channel.
struct _EmH225Q931Context {
  uint32_t t310;  // seconds
  uint32_t t303;
  uint32_t t301;
  uint32_t t304;
  uint32_t t302;
  uint32_t runningTimer;  // EM_Q931_TIMER_*
  void* timerHandle;      // written by FnStartTimer
  uint16_t crv;           // with the flag bit 0x8000
  uint32_t previousState;
  uint32_t currentState;
  EmLogHandle stackLogHandle;  // copied from logHandle by EmH225Q931InitContext
  EmLogHandle logHandle;       // set by the owner
};

// Caller-owned; one for the received message and one for the message to send.
struct _EmH225Q931Msg {
  // Building: the value to encode. Parsing: a caller area of userInfoSize
  // bytes when non-null on entry, else set to a value the run-time
  // allocates (release it with EmASN1FreePDU).
  EmH323_UserInformation* h323UserInfoPtr;
  uint32_t userInfoSize;
  uint32_t reserved;
  EmQ931Msg q931Msg;
};

// Caller-owned, one per dispatch.
struct _EmH225Q931FSMResult {
  uint32_t flags;  // EM_H225Q931_FLAG_*
  uint32_t indication;
  uint32_t errorDetail;
  _EmH225Q931Msg* outMsgPtr;  // receives the message to send
};

struct EmH225Q931UserServices {
  // Returns 0 once the timer runs; *handle is the caller's to write.
  uint32_t (*FnStartTimer)(uint32_t timerId, void** handle, _EmH225Q931Context* context,
                           uint32_t reserved, void* userArg, uint32_t duration);
  uint32_t (*FnStopTimer)(void* handle, void* userArg);
};

// ---- State machine -----------------------------------------------------------

struct EmQ931FsmAtom;

typedef uint32_t (*EmQ931FsmAction)(const EmQ931FsmAtom* atom, _EmH225Q931Context* context,
                                    EmQ931Msg* rcvMsg, _EmH225Q931FSMResult* result,
                                    uint32_t* indication, uint32_t* errorDetail,
                                    EmQ931Msg* outMsg, bool prepare,
                                    const EmH225Q931UserServices* timers, void* timerArg);

struct EmQ931FsmAtom {
  EmQ931FsmAction action;  // null: no action in this cell
  int32_t nextState;       // -1: the state does not change
  const char* name;
  uint32_t stimulus;
};

inline constexpr uint32_t EM_Q931_FSM_ROWS = 11;  // the eleventh row is empty
inline constexpr int EM_Q931_STATE_UNMAPPED = -1;

// The table row of a state number, or EM_Q931_STATE_UNMAPPED.
int EmQ931FsmStateRow(uint32_t state);
// The cell of a row and stimulus; null when either is out of range.
const EmQ931FsmAtom* EmQ931FsmAtomAt(uint32_t row, uint32_t stimulus);

// Default durations, Null state, no timer. 0, or EM_H225CS_E_INVALID_PARAM.
uint32_t EmQ931FSMInitContext(_EmH225Q931Context* context);

// ---- API ----------------------------------------------------------------------

// Bit 0 of the flags argument: the caller has prepared the output message.
inline constexpr uint32_t EM_H225Q931_USER_PREPARED = 0x1;

uint32_t EmH225Q931InitLibrary(const EmH225Q931UserServices* timerServices);
uint32_t EmH225Q931InitContext(_EmH225Q931Context* context);
uint32_t EmH225Q931ParseMessage(_EmH225Q931Context* context, _EmH225Q931Msg* msg,
                                _EmASN1Context* asn1Context, const uint8_t* octets, int length);
uint32_t EmH225Q931ProcMessage(_EmH225Q931Context* context, _EmH225Q931Msg* msg, uint32_t spare,
                               void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result);
uint32_t EmH225Q931UserRequest(_EmH225Q931Context* context, uint32_t stimulus, uint32_t spare,
                               void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result);
uint32_t EmH225Q931UserResponse(_EmH225Q931Context* context, uint32_t stimulus, uint32_t spare,
                                void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result);
uint32_t EmH225Q931TimerExpired(_EmH225Q931Context* context, uint32_t timerId, void* timerHandle,
                                uint32_t spare, void* timerArg, uint32_t flags,
                                _EmH225Q931FSMResult* result);
// *length: the buffer size on entry, the octets written on success.
uint32_t EmH225Q931BuildMessage(_EmH225Q931Context* context, _EmH225Q931Msg* msg,
                                _EmASN1Context* asn1Context, uint8_t* buffer, int* length);

// The stimulus of a received message type (1 to 127), after
// EmH225Q931InitLibrary.
uint32_t EmH225Q931MapMsgType(uint32_t type);
