// H.225.0 RAS: the transaction state machine and its API. The stack keeps
// no state of its own beyond the registered callbacks: the RAS context,
// message records, result records and the message contexts of pending
// transactions are the caller's, and so are the timers.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"
#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

// ---- Result codes ---------------------------------------------------------

inline constexpr uint32_t EM_RAS_E_INVALID_PARAM =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_RAS, 0x0002);
// A request whose sequence number already has a pending transaction.
inline constexpr uint32_t EM_RAS_E_INVALID_STIMULUS =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_RAS, 0x000A);
// A timer report for a transaction whose timer is not running.
inline constexpr uint32_t EM_RAS_E_NO_OPERATION =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_RAS, 0x000F);
// A received value of no known type.
inline constexpr uint32_t EM_RAS_E_INVALID_MESSAGE =
    EmErrorCode(EM_FACILITY_H225, EM_SUBFACILITY_RAS, 0x0101);

// ---- Stimuli --------------------------------------------------------------

// 1 to 30: a received RasMessage of that alternative.
inline constexpr uint32_t EM_RAS_STIM_INV_MSG = 0;
inline constexpr uint32_t EM_RAS_STIM_GRQ = 1;
inline constexpr uint32_t EM_RAS_STIM_GCF = 2;
inline constexpr uint32_t EM_RAS_STIM_GRJ = 3;
inline constexpr uint32_t EM_RAS_STIM_RRQ = 4;
inline constexpr uint32_t EM_RAS_STIM_RCF = 5;
inline constexpr uint32_t EM_RAS_STIM_RRJ = 6;
inline constexpr uint32_t EM_RAS_STIM_URQ = 7;
inline constexpr uint32_t EM_RAS_STIM_UCF = 8;
inline constexpr uint32_t EM_RAS_STIM_URJ = 9;
inline constexpr uint32_t EM_RAS_STIM_ARQ = 10;
inline constexpr uint32_t EM_RAS_STIM_ACF = 11;
inline constexpr uint32_t EM_RAS_STIM_ARJ = 12;
inline constexpr uint32_t EM_RAS_STIM_BRQ = 13;
inline constexpr uint32_t EM_RAS_STIM_BCF = 14;
inline constexpr uint32_t EM_RAS_STIM_BRJ = 15;
inline constexpr uint32_t EM_RAS_STIM_DRQ = 16;
inline constexpr uint32_t EM_RAS_STIM_DCF = 17;
inline constexpr uint32_t EM_RAS_STIM_DRJ = 18;
inline constexpr uint32_t EM_RAS_STIM_LRQ = 19;
inline constexpr uint32_t EM_RAS_STIM_LCF = 20;
inline constexpr uint32_t EM_RAS_STIM_LRJ = 21;
inline constexpr uint32_t EM_RAS_STIM_IRQ = 22;
inline constexpr uint32_t EM_RAS_STIM_IRR = 23;
inline constexpr uint32_t EM_RAS_STIM_NSM = 24;
inline constexpr uint32_t EM_RAS_STIM_XRS = 25;
inline constexpr uint32_t EM_RAS_STIM_RIP = 26;
inline constexpr uint32_t EM_RAS_STIM_RAI = 27;
inline constexpr uint32_t EM_RAS_STIM_RAC = 28;
inline constexpr uint32_t EM_RAS_STIM_IACK = 29;
inline constexpr uint32_t EM_RAS_STIM_INAK = 30;
inline constexpr uint32_t EM_RAS_STIM_TIMER_EXP = 31;
// User primitives.
inline constexpr uint32_t EM_RAS_STIM_GRQ_REQ = 32;
inline constexpr uint32_t EM_RAS_STIM_GCF_RSP = 33;
inline constexpr uint32_t EM_RAS_STIM_GRJ_RSP = 34;
inline constexpr uint32_t EM_RAS_STIM_RRQ_REQ = 35;
inline constexpr uint32_t EM_RAS_STIM_RCF_RSP = 36;
inline constexpr uint32_t EM_RAS_STIM_RRJ_RSP = 37;
inline constexpr uint32_t EM_RAS_STIM_URQ_REQ = 38;
inline constexpr uint32_t EM_RAS_STIM_UCF_RSP = 39;
inline constexpr uint32_t EM_RAS_STIM_URJ_RSP = 40;
inline constexpr uint32_t EM_RAS_STIM_ARQ_REQ = 41;
inline constexpr uint32_t EM_RAS_STIM_ACF_RSP = 42;
inline constexpr uint32_t EM_RAS_STIM_ARJ_RSP = 43;
inline constexpr uint32_t EM_RAS_STIM_BRQ_REQ = 44;
inline constexpr uint32_t EM_RAS_STIM_BCF_RSP = 45;
inline constexpr uint32_t EM_RAS_STIM_BRJ_RSP = 46;
inline constexpr uint32_t EM_RAS_STIM_DRQ_REQ = 47;
inline constexpr uint32_t EM_RAS_STIM_DCF_RSP = 48;
inline constexpr uint32_t EM_RAS_STIM_DRJ_RSP = 49;
inline constexpr uint32_t EM_RAS_STIM_LRQ_REQ = 50;
inline constexpr uint32_t EM_RAS_STIM_LCF_RSP = 51;
inline constexpr uint32_t EM_RAS_STIM_LRJ_RSP = 52;
inline constexpr uint32_t EM_RAS_STIM_IRQ_REQ = 53;
inline constexpr uint32_t EM_RAS_STIM_IRR_RSP = 54;
inline constexpr uint32_t EM_RAS_STIM_NSM_REQ = 55;
inline constexpr uint32_t EM_RAS_STIM_XRS_RSP = 56;
inline constexpr uint32_t EM_RAS_STIM_RIP_RSP = 57;
inline constexpr uint32_t EM_RAS_STIM_RAI_REQ = 58;
inline constexpr uint32_t EM_RAS_STIM_RAC_RSP = 59;
inline constexpr uint32_t EM_RAS_STIM_IACK_RSP = 60;
inline constexpr uint32_t EM_RAS_STIM_INAK_RSP = 61;
inline constexpr uint32_t EM_RAS_STIM_IRR_REQ = 62;
inline constexpr uint32_t EM_RAS_STIM_KARRQ_REQ = 63;
inline constexpr uint32_t EM_RAS_STIM_NSM_RSP = 64;
inline constexpr uint32_t EM_RAS_STIM_CAN_TIMER = 65;
inline constexpr uint32_t EM_RAS_STIM_COUNT = 66;

// ---- Result record --------------------------------------------------------

// resultFlags bits.
inline constexpr uint32_t EM_RAS_RESULT_SEND = 1;        // msgPtr prepared: build and send it
inline constexpr uint32_t EM_RAS_RESULT_INDICATION = 2;  // indication holds an event
inline constexpr uint32_t EM_RAS_RESULT_HOLD = 4;        // msgPtr stays with the transaction
inline constexpr uint32_t EM_RAS_RESULT_RELEASE = 8;     // transaction ended: msgPtr is free

// Indications beyond the received types 1 to 30.
inline constexpr uint32_t EM_RAS_IND_KEEPALIVE_RRQ = 31;  // RRQ with keepAlive TRUE received
inline constexpr uint32_t EM_RAS_IND_RETRANSMIT = 32;     // timer re-armed: resend msgPtr
inline constexpr uint32_t EM_RAS_IND_FAILED = 33;         // no retransmission left
inline constexpr uint32_t EM_RAS_IND_NO_TRANSACTION = 34; // response without its transaction

// The caller's record of one RAS message; the caller may append its own
// fields, which the stack never touches.
struct _EmH225RASMsg {
  EmRasMessage* value;
  // Size of the caller's value area; read only by EmH225RASParseMessage
  // while value is set.
  uint32_t valueAreaLength;
};

struct EmRASFsmResult {
  uint32_t resultFlags;
  uint32_t indication;
  uint32_t seqnum;
  _EmH225RASMsg* msgPtr;  // set by the caller for user primitives
};

// ---- RAS context ----------------------------------------------------------

// options bits (flags bits of the same value act for one call).
inline constexpr uint32_t EM_RAS_OPT_USER_SEQNUM = 1;     // the caller supplies every number
inline constexpr uint32_t EM_RAS_OPT_NO_RETRANSMIT = 2;   // fail at the first timer expiry

struct EmRASRetryEntry {
  const char* name;
  uint32_t timeout;          // whole seconds
  uint32_t retransmissions;
};

// Rows of the retry table; the row index is also the timer id.
inline constexpr uint32_t EM_RAS_RETRY_GRQ = 0;
inline constexpr uint32_t EM_RAS_RETRY_RRQ = 1;
inline constexpr uint32_t EM_RAS_RETRY_URQ = 2;
inline constexpr uint32_t EM_RAS_RETRY_ARQ = 3;
inline constexpr uint32_t EM_RAS_RETRY_BRQ = 4;
inline constexpr uint32_t EM_RAS_RETRY_IRQ = 5;
inline constexpr uint32_t EM_RAS_RETRY_IRR = 6;
inline constexpr uint32_t EM_RAS_RETRY_DRQ = 7;
inline constexpr uint32_t EM_RAS_RETRY_LRQ = 8;
inline constexpr uint32_t EM_RAS_RETRY_KARRQ = 9;
inline constexpr uint32_t EM_RAS_RETRY_RAI = 10;
inline constexpr uint32_t EM_RAS_RETRY_ROWS = 11;

// Caller-owned, one per endpoint; zeroed by the caller before
// EmH225RASInitContext.
struct _EmH225RASContext {
  uint32_t options;
  uint32_t lastSeqNum;
  EmRASRetryEntry retryTable[EM_RAS_RETRY_ROWS];
  // Set once the first number was drawn: that one comes from the random
  // service, the later ones follow it.
  uint32_t seqNumDrawn;
  EmLogHandle logHandle;
};

// The defaults that EmH225RASInitContext copies into a context.
extern const EmRASRetryEntry EmRASDefaultRetryTable[EM_RAS_RETRY_ROWS];

// ---- Message contexts and the caller's callbacks ------------------------

// A RequestInProgress re-arms a transaction's timer for its delay in whole
// seconds, and for no less than this.
inline constexpr uint32_t EM_RAS_MIN_RIP_TIMEOUT = 1;

// One pending transaction; the caller allocates and stores it and may
// append its own fields after these.
struct _EmRASMsgContext {
  uint32_t timerRunning;
  void* timerHandle;
  uint32_t timerId;          // retry-table row
  uint32_t timeout;          // seconds, for the next arming
  uint32_t retransmissions;  // left
  uint32_t seqNum;
  _EmH225RASMsg* message;
  EmLogHandle logHandle;
};

// Each returns 0 on success.
struct EmRASTimerServices {
  int (*FnStartTimer)(uint32_t timerId, void** timerHandle, _EmH225RASContext* rasContext,
                      _EmRASMsgContext* msgContext, void* userHandle, uint32_t timeout);
  int (*FnStopTimer)(void* timerHandle, void* userHandle);
};

struct EmRASUserServices {
  int (*FnStartTimer)(uint32_t timerId, void** timerHandle, _EmH225RASContext* rasContext,
                      _EmRASMsgContext* msgContext, void* userHandle, uint32_t timeout);
  int (*FnStopTimer)(void* timerHandle, void* userHandle);
  int (*FnAllocMsgContext)(_EmRASMsgContext** msgContext, void* userHandle);
  int (*FnFreeMsgContext)(_EmRASMsgContext* msgContext, void* userHandle);
  int (*FnFindMsgContext)(uint32_t seqNum, _EmRASMsgContext** msgContext, void* userHandle);
  int (*FnSaveMsgContext)(uint32_t seqNum, _EmRASMsgContext* msgContext, void* userHandle);
  int (*FnReleaseMsgContext)(uint32_t seqNum, _EmRASMsgContext** msgContext, void* userHandle);
};

// Fills the stack's fields: not running, no timer handle, no log handle.
uint32_t EmRASInitMsgContext(_EmRASMsgContext* msgContext, _EmH225RASMsg* message,
                             uint32_t timeout, uint32_t retransmissions, uint32_t timerId,
                             uint32_t seqNum);

// ---- API ------------------------------------------------------------------
//
// A null timer-services table selects the registered callbacks.

// Copies the callbacks into the library (a second call replaces them).
uint32_t EmH225RASInitLibrary(const EmRASUserServices* services);
uint32_t EmH225RASInitContext(_EmH225RASContext* context, uint32_t options);

// A user primitive with a fresh sequence number, unless options or flags
// bit 0 is set (then seqNum is used). The first number a context draws is
// random (FnGenerateRandom32 of the user services), the later ones count
// up from it; 0, 1 and 65535 are never drawn. Cancel: EM_RAS_STIM_CAN_TIMER
// with the transaction's number.
uint32_t EmH225RASUserRequest(_EmH225RASContext* context, uint32_t stimulus, uint32_t seqNum,
                              const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                              EmRASFsmResult* result);
// A user primitive with the given sequence number.
uint32_t EmH225RASUserResponse(_EmH225RASContext* context, uint32_t stimulus, uint32_t seqNum,
                               const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                               EmRASFsmResult* result);
// The expiry of the timer armed for msgContext.
uint32_t EmH225RASTimerExpired(_EmH225RASContext* context, uint32_t timerId,
                               _EmRASMsgContext* msgContext, const EmRASTimerServices* timers,
                               void* userHandle, uint32_t flags, EmRASFsmResult* result);
// A received message: its type is the stimulus and its number the
// transaction's; a value of no known type is an invalid message.
uint32_t EmH225RASProcMessage(_EmH225RASContext* context, _EmH225RASMsg* message,
                              const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                              EmRASFsmResult* result);
// Decodes one datagram into the record (value null: the run-time allocates
// it, release with EmASN1FreePDU). *length: in, the datagram's octets; out,
// those left after it. A failed decode clears *datagram and *length and
// leaves a caller's value area without a known type.
uint32_t EmH225RASParseMessage(_EmH225RASContext* context, _EmH225RASMsg* message,
                               _EmASN1Context* asn1, uint8_t** datagram, uint32_t* length);
// Encodes the record's value (*buffer null: the run-time allocates it,
// release with EmASN1FreeBuf). *length: in, the buffer's size; out, the
// encoded octets (0 on failure).
uint32_t EmH225RASBuildMessage(_EmH225RASContext* context, _EmH225RASMsg* message,
                               _EmASN1Context* asn1, uint8_t** buffer, uint32_t* length);

// ---- State machine --------------------------------------------------------

// The dispatch that every API entry ends in.
uint32_t EmRASFsmDispatch(_EmH225RASContext* context, _EmRASMsgContext* msgContext,
                          uint32_t stimulus, uint32_t seqNum, const _EmH225RASMsg* received,
                          const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                          EmRASFsmResult* result);
// The registered callbacks.
const EmRASUserServices& EmRASRegisteredServices();
void EmRASRegisterServices(const EmRASUserServices& services);
