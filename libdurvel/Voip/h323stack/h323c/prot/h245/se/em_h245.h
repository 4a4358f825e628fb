// The H.245 signalling entities: capability exchange, master-slave
// determination, logical channels, close-channel requests, mode requests,
// maintenance loops and round-trip delay, as table-driven state machines
// in caller-owned contexts. The library is passive: the caller decodes
// what arrives, dispatches it, sends what the entities prepare and runs
// their timers.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

// ---- Result codes -------------------------------------------------------------

inline constexpr uint32_t EM_H245_E_INVALID_PARAM = 0xC5000002;
inline constexpr uint32_t EM_H245_E_NO_LCSE = 0xC5000004;
inline constexpr uint32_t EM_H245_E_LCSE_NOT_FOUND = 0xC5000007;
inline constexpr uint32_t EM_H245_E_INVALID_MESSAGE = 0xC5000102;
// The top bit is clear here and in EmH245Noop but set in the codes named _E_. All of them are
// nonzero, so a plain test such as if (r) stops on notes and errors alike; a caller that wants to
// tell them apart has to look at the value.
inline constexpr uint32_t EM_H245_N_NOT_SE_MESSAGE = 0x45000101;
// Entity number 1 sits in the same bits where EmH245NullArgument puts ss: 0xC500000E merged with 1
// << 16 gives 0xC501000E.
inline constexpr uint32_t EM_H245_E_OCESE_SEQUENCE = 0xC501000E;
inline constexpr uint32_t EM_H245_MSG_E_INVALID_PARAM = 0xC8000002;
// Per entity number ss.
constexpr uint32_t EmH245NullArgument(uint32_t ss) { return 0xC5000002u | ss << 16; }
// For ss 9 this gives 0xC509000A. In h245_cese.cpp the entity number is one more than the
// EM_H245_SE_ value (OMRSE is type 8 but entity 9), so the two must not be interchanged.
constexpr uint32_t EmH245InvalidStimulus(uint32_t ss) { return 0xC500000Au | ss << 16; }
// h245_cese.cpp returns this when a mode-request or round-trip answer carries a sequence number
// other than the pending one; for entity 10 the value is 0x450A000F.
constexpr uint32_t EmH245Noop(uint32_t ss) { return 0x4500000Fu | ss << 16; }

// ---- Entity types ----------------------------------------------------------------

enum : int32_t {
  EM_H245_SE_OCESE = 0,
  EM_H245_SE_ICESE = 1,
  EM_H245_SE_MSDSE = 2,
  EM_H245_SE_OLCSE = 3,
  EM_H245_SE_ILCSE = 4,
  EM_H245_SE_OCLCSE = 5,
  EM_H245_SE_ICLCSE = 6,
  EM_H245_SE_IMRSE = 7,
  EM_H245_SE_OMRSE = 8,
  EM_H245_SE_RTDSE = 9,
  EM_H245_SE_IMLSE = 10,
  EM_H245_SE_OMLSE = 11,
  EM_H245_SE_OBLCSE = 12,
  EM_H245_SE_IBLCSE = 13,
  EM_H245_SE_TYPES = 14,
  // Lies outside 0 to 13, so it cannot be mistaken for an entity type or serve as an index by
  // type.
  EM_H245_SE_FREE = -1,
};

// Stimuli: base + index, index 0 the timer expiry.
enum : int32_t {
  // Blocks start 50 apart, and h245_cese.cpp reuses the same numbers for states and indications:
  // 200 is the OCESE idle state, its T101 stimulus and its confirm indication. Only the field or
  // parameter tells which is meant. A stimulus inserted in a block shifts those after it, so each
  // state's row in the matching table needs an entry at the same position.
  EM_H245_MSDSE_STIM_T106_EXP = 50, EM_H245_MSDSE_STIM_DET_REQ, EM_H245_MSDSE_STIM_MSD, EM_H245_MSDSE_STIM_MSD_ACK,
  EM_H245_MSDSE_STIM_MSD_REJ, EM_H245_MSDSE_STIM_MSD_REL, EM_H245_MSDSE_STIM_RESET_FSM,
  EM_H245_OLCSE_STIM_T103_EXP = 100, EM_H245_OLCSE_STIM_EST_REQ, EM_H245_OLCSE_STIM_OLC_ACK, EM_H245_OLCSE_STIM_OLC_REJ,
  EM_H245_OLCSE_STIM_CLC_ACK, EM_H245_OLCSE_STIM_REL_REQ, EM_H245_OLCSE_STIM_RESET_FSM,
  // The unidirectional and bidirectional incoming channel entities share this one block, running
  // from 150 to 156 at the reset.
  EM_H245_IBLCSE_STIM_T103_EXP = 150, EM_H245_ILCSE_STIM_CLC, EM_H245_ILCSE_STIM_OLC, EM_H245_ILCSE_STIM_EST_RESP,
  EM_H245_ILCSE_STIM_REL_REQ, EM_H245_IBLCSE_STIM_OLC_CONF, EM_H245_ILCSE_STIM_RESET_FSM,
  EM_H245_OCESE_STIM_T101_EXP = 200, EM_H245_OCESE_STIM_TRAN_REQ, EM_H245_OCESE_STIM_TCS_ACK, EM_H245_OCESE_STIM_TCS_REJ,
  EM_H245_OCESE_STIM_RESET_FSM,
  // This entity has no timer stimulus, so its block opens with the user's answer instead: TRAN_RSP
  // is 250, and the peer's request TCS is 252.
  EM_H245_ICESE_STIM_TRAN_RSP = 250, EM_H245_ICESE_STIM_REJ_REQ, EM_H245_ICESE_STIM_TCS, EM_H245_ICESE_STIM_TCS_REL,
  EM_H245_ICESE_RESET_FSM,
  EM_H245_OCLCSE_STIM_T108_EXP = 300, EM_H245_OCLCSE_STIM_CLOSE_REQ, EM_H245_OCLCSE_STIM_RCC_ACK,
  EM_H245_OCLCSE_STIM_RCC_REJ, EM_H245_OCLCSE_STIM_RESET_FSM,
  EM_H245_ICLCSE_STIM_RCC = 350, EM_H245_ICLCSE_STIM_RCC_REL, EM_H245_ICLCSE_STIM_CLOSE_RES, EM_H245_ICLCSE_STIM_REJ_REQ,
  EM_H245_ICLCSE_STIM_RESET_FSM,
  EM_H245_OMRSE_STIM_T109_EXP = 400, EM_H245_OMRSE_STIM_TRAN_REQ, EM_H245_OMRSE_STIM_RM_ACK, EM_H245_OMRSE_STIM_RM_REJ,
  EM_H245_OMRSE_STIM_RESET_FSM,
  EM_H245_IMRSE_STIM_TRAN_RSP = 450, EM_H245_IMRSE_STIM_REJ_REQ, EM_H245_IMRSE_STIM_RM, EM_H245_IMRSE_STIM_RM_REL,
  EM_H245_IMRSE_STIM_RESET_FSM,
  EM_H245_RTDSE_STIM_T105_EXP = 500, EM_H245_RTDSE_STIM_TRAN_REQ, EM_H245_RTDSE_STIM_RTD_REQ, EM_H245_RTDSE_STIM_RTD_RSP,
  EM_H245_RTDSE_STIM_RESET_FSM,
  EM_H245_OMLSE_STIM_T102_EXP = 550, EM_H245_OMLSE_STIM_LOOP_REQ, EM_H245_OMLSE_STIM_REL_REQ, EM_H245_OMLSE_STIM_ML_ACK,
  EM_H245_OMLSE_STIM_ML_REJ, EM_H245_OMLSE_STIM_RESET_FSM,
  EM_H245_IMLSE_STIM_LOOP_RSP = 600, EM_H245_IMLSE_STIM_REL_REQ, EM_H245_IMLSE_STIM_ML_REQ, EM_H245_IMLSE_STIM_ML_OFF,
  EM_H245_IMLSE_STIM_RESET_FSM,
};

// Result record flags.
inline constexpr uint32_t EM_H245_RESULT_SEND = 1;
// The flags are separate bits because one call can yield several outcomes: when T101 expires, the
// entity both prepares a release to send and reports a reject. Callers should test bits rather
// than compare the whole value.
inline constexpr uint32_t EM_H245_RESULT_INDICATION = 2;
inline constexpr uint32_t EM_H245_RESULT_ERROR = 4;

// ---- Records --------------------------------------------------------------------------

// The caller's record of one H.245 message.
struct _EmH245Msg {
  EmMultimediaSystemControlMessage* value;
  uint32_t valueAreaLength;  // size of the caller's value area, read by EmH245ParseMessage
};

struct EmH245SEResult {
  // The actions in h245_cese.cpp zero only this field before they work, so the other members can
  // still hold values from an earlier call and mean something only when their flag is set.
  uint32_t flags;
  int32_t indication;
  int32_t error;
  // Worth sending only when EM_H245_RESULT_SEND is set. A request whose timer fails to start has
  // already been prepared, yet the action returns its error with the flag still clear.
  _EmH245Msg* outMsg;
};

struct _EmH245Context;
struct _EmH245SEContext;

struct EmH245UserServices {
  // timerId is the entity's expiry stimulus, for example 200 for T101. The service is given
  // pointers to both contexts, so these have to stay at the same address for as long as a timer
  // can hand them back through EmH245TimerExpired.
  uint32_t (*FnStartTimer)(uint32_t timerId, uintptr_t* handle, _EmH245Context* h245, _EmH245SEContext* se,
                           uintptr_t timerArg, int32_t duration);
  uint32_t (*FnStopTimer)(uintptr_t handle, uintptr_t timerArg);
};

// The header every entity context begins with.
struct _EmH245SEContext {
  int32_t seType;
  // Uses the numbering of the entity's stimulus block: in h245_cese.cpp the base is idle and base
  // + 1 is waiting for an answer, such as 200 and 201 for OCESE.
  int32_t currentState;
  int32_t previousState;
  // Zeroed together with timerHandle by the initialisers in h245_cese.cpp, which therefore forget
  // a timer without stopping it. Initialise an entity directly only when no timer is running; the
  // reset actions try to stop it first.
  uint32_t timerId;
  uintptr_t timerHandle;
  // The initialisers in h245_cese.cpp leave this and logContext as they are, so both survive a
  // reset.
  uintptr_t userPrivate;
  uintptr_t logContext;
};

struct EmH245OCESEContext {  // also the OMRSE
  _EmH245SEContext se;
  int32_t duration;
  // Number of the latest request, 0 to 254. It is 0 after initialisation, and since it is advanced
  // before use, the first request carries 1.
  int32_t outSQ;
  // Tells apart two causes that share one reject indication: 1 when the peer's answer arrived, 2
  // when the timer ran out.
  int32_t rejectSource;
};
typedef EmH245OCESEContext EmH245OMRSEContext;

struct EmH245ICESEContext {  // also the IMRSE
  _EmH245SEContext se;
  // Taken from the latest request received and sent back in the acknowledge or reject.
  int32_t inSQ;
  // 1 after a request has arrived, 2 after the peer has released it.
  int32_t rejectSource;
};
typedef EmH245ICESEContext EmH245IMRSEContext;

struct EmH245OCLCSEContext {
  _EmH245SEContext se;
  int32_t duration;
  int32_t channel;
  // Written from a received RequestChannelCloseReject; the initialiser leaves it alone.
  int32_t rejectCause;
};

struct EmH245ICLCSEContext {
  _EmH245SEContext se;
  // 0 until a request arrives, then the channel which that request named and which the answer will
  // name.
  int32_t channel;
};

struct EmH245RTDSEContext {
  _EmH245SEContext se;
  int32_t sendSeconds, sendMilliseconds;
  int32_t receiveSeconds, receiveMilliseconds;
  int32_t duration;
  int32_t outSQ;
  // Receive stamp minus send stamp, member by member with no borrow, so the milliseconds can be
  // negative. Add the two parts to get the delay: sent at 10 s 900 ms and received at 11 s 100 ms
  // gives 1 and -800, that is 200 ms.
  int32_t delaySeconds, delayMilliseconds;
};

struct EmH245MSDSEContext {
  _EmH245SEContext se;
  int32_t duration;
  int32_t terminalType;
  int32_t status;    // 1 master, 2 slave, -1 undetermined
  int32_t decision;  // what this terminal acknowledges: the peer's role
  int32_t sdn;       // status determination number, 24 bits
  int32_t retryCount;
  int32_t retryLimit;
};

struct EmH245OLCSEContext {  // also the OBLCSE
  _EmH245SEContext se;
  int32_t duration;
  int32_t outLCN;
  int32_t releaseSource;
  int32_t releaseCause;
};

struct EmH245ILCSEContext {  // also the IBLCSE
  _EmH245SEContext se;
  int32_t inLCN;
  int32_t releaseSource;
  int32_t duration;
};

struct EmH245OMLSEContext {
  _EmH245SEContext se;
  int32_t duration;
  int32_t loopType;
  int32_t channel;
  int32_t releaseSource;
};

struct EmH245IMLSEContext {
  _EmH245SEContext se;
  int32_t loopType;
  int32_t channel;
  int32_t releaseSource;
};

// One channel-pool slot holds the largest logical-channel entity.
union EmH245LCSESlot {
  // Each alternative starts with this header, so seType can be read here first to learn which
  // alternative the slot holds.
  _EmH245SEContext se;
  EmH245OLCSEContext olcse;
  EmH245ILCSEContext ilcse;
  EmH245OCLCSEContext oclcse;
  EmH245ICLCSEContext iclcse;
};

// Outgoing and incoming channel entities and close-channel entities draw on this one pool, so it
// does not allow 12 of each.
inline constexpr int EM_H245_LCSE_SLOTS = 12;

struct _EmH245Context {
  uintptr_t logContext;
  uintptr_t spare;
  // The entities embedded from here to msdse exist once per context, so there is one exchange of
  // each kind in each direction. The maintenance-loop entities have no member here and no place in
  // EmH245LCSESlot.
  EmH245OMRSEContext omrse;
  EmH245IMRSEContext imrse;
  EmH245OCESEContext ocese;
  EmH245ICESEContext icese;
  EmH245RTDSEContext rtdse;
  EmH245MSDSEContext msdse;
  int32_t lcseCount;
  EmH245LCSESlot lcse[EM_H245_LCSE_SLOTS];
};

extern "C" {

// ---- API ------------------------------------------------------------------------------
uint32_t EmH245InitLibrary(const EmH245UserServices* services);
uint32_t EmH245InitContext(_EmH245Context* h245);
uint32_t EmH245ParseMessage(_EmH245Context* h245, _EmH245Msg* msg, _EmASN1Context* asn1, uint8_t* encoded,
                            uint32_t* length);
uint32_t EmH245BuildMessage(_EmH245Context* h245, _EmH245Msg* msg, _EmASN1Context* asn1, uint8_t** encoded,
                            uint32_t* length);
uint32_t EmH245MapToSEType(_EmH245Context* h245, _EmH245Msg* msg, int32_t* seType, _EmH245SEContext** se);
uint32_t EmH245ProcMessage(_EmH245Context* h245, _EmH245SEContext* se, _EmH245Msg* msg,
                           const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                           EmH245SEResult* result);
uint32_t EmH245UserRequest(_EmH245Context* h245, _EmH245SEContext* se, int32_t stimulus,
                           const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                           EmH245SEResult* result);
uint32_t EmH245UserResponse(_EmH245Context* h245, _EmH245SEContext* se, int32_t stimulus,
                            const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                            EmH245SEResult* result);
uint32_t EmH245TimerExpired(_EmH245Context* h245, uint32_t timerId, _EmH245SEContext* se,
                            const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                            EmH245SEResult* result);
uint32_t EmH245AllocateLCSE(_EmH245Context* h245, int32_t seType, _EmH245SEContext** slot);
uint32_t EmH245FindLCSE(_EmH245Context* h245, int32_t seType, int32_t channel, _EmH245SEContext** slot);
uint32_t EmH245FreeLCSE(_EmH245Context* h245, _EmH245SEContext* slot);
uint32_t EmH245SEStartTimer(uint32_t timerId, _EmH245Context* h245, _EmH245SEContext* se,
                            const EmH245UserServices* services, uintptr_t timerArg, int32_t duration);
uint32_t EmH245SEStopTimer(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services,
                           uintptr_t timerArg);

// ---- Entity initialisers ------------------------------------------------------------------
uint32_t EmH245OCESEInitContext(_EmH245SEContext* se);
uint32_t EmH245ICESEInitContext(_EmH245SEContext* se);
uint32_t EmH245MSDSEInitContext(_EmH245SEContext* se, int32_t terminalType);
uint32_t EmH245OLCSEInitContext(_EmH245SEContext* se, int32_t channel);
uint32_t EmH245OBLCSEInitContext(_EmH245SEContext* se, int32_t channel);
uint32_t EmH245ILCSEInitContext(_EmH245SEContext* se);
uint32_t EmH245IBLCSEInitContext(_EmH245SEContext* se);
// The channel is passed in because this side chooses which channel to ask about; the incoming
// counterpart learns it from the request.
uint32_t EmH245OCLCSEInitContext(_EmH245SEContext* se, int32_t channel);
uint32_t EmH245ICLCSEInitContext(_EmH245SEContext* se);
uint32_t EmH245OMRSEInitContext(_EmH245SEContext* se);
uint32_t EmH245IMRSEInitContext(_EmH245SEContext* se);
uint32_t EmH245OMLSEInitContext(_EmH245SEContext* se, int32_t loopType, int32_t channel);
uint32_t EmH245IMLSEInitContext(_EmH245SEContext* se, int32_t channel);
uint32_t EmH245RTDSEInitContext(_EmH245SEContext* se);

// ---- Message services -----------------------------------------------------------------------
typedef EmMultimediaSystemControlMessage EmH245Message;
// Callers in h245_cese.cpp set *sq to -1 beforehand, a value that the 0 to 254 of outSQ can never
// equal.
uint32_t EmASN1GetMsgSqNbr(const EmH245Message* m, int32_t* sq);
uint32_t EmASN1GetLCN(const EmH245Message* m, int32_t* lcn);
uint32_t EmASN1GetResponseType(const EmH245Message* m, int32_t* type);
uint32_t EmASN1GetTCSRejCause(const EmH245Message* m, int32_t* cause);
uint32_t EmASN1GetRMRejCause(const EmH245Message* m, int32_t* cause);
uint32_t EmASN1GetMLReqType(const EmH245Message* m, int32_t* type, int32_t* lcn);
uint32_t EmASN1ExtractOLCRejCause(const EmH245Message* m, int32_t* cause);
uint32_t EmASN1ExtractLCNFromOLC(const EmH245Message* m, int32_t* lcn);
uint32_t EmASN1ExtractCLC(const EmH245Message* m, int32_t* lcn, int32_t* source);
uint32_t EmASN1ExtractMSD(const EmH245Message* m, int32_t* sdn, int32_t* terminalType);
uint32_t EmASN1ExtractMSDAck(const EmH245Message* m, int32_t* decision);
uint32_t EmASN1ExtractRCCReject(const EmH245Message* m, int32_t* cause);
uint32_t EmASN1PrepareTCS(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareTCSAck(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareTCSRej(EmH245Message* m, int32_t sq);
// Takes no sequence number, unlike the request and its answers, which is why the request families
// need a second function pointer type for releases.
uint32_t EmASN1PrepareTCSRel(EmH245Message* m);
uint32_t EmASN1PrepareMSD(EmH245Message* m, int32_t terminalType, int32_t sdn);
uint32_t EmASN1PrepareMSDAck(EmH245Message* m, int32_t decision);
uint32_t EmASN1PrepareMSDReject(EmH245Message* m);
uint32_t EmASN1PrepareMSDRelease(EmH245Message* m);
uint32_t EmASN1PrepareOLC(EmH245Message* m, int32_t lcn, int32_t bidirectional);
uint32_t EmASN1PrepareOLCAck(EmH245Message* m, int32_t lcn, int32_t bidirectional);
uint32_t EmASN1PrepareOLCRej(EmH245Message* m, int32_t lcn);
uint32_t EmASN1PrepareOLCConfirm(EmH245Message* m, int32_t lcn);
uint32_t EmASN1PrepareCLC(EmH245Message* m, int32_t lcn, int32_t source);
uint32_t EmASN1PrepareCLCAck(EmH245Message* m, int32_t lcn);
// Close-channel messages are identified by channel number and have no sequence number.
uint32_t EmASN1PrepareRCC(EmH245Message* m, int32_t lcn);
uint32_t EmASN1PrepareRCCAck(EmH245Message* m, int32_t lcn);
uint32_t EmASN1PrepareRCCReject(EmH245Message* m, int32_t lcn);
uint32_t EmASN1PrepareRCCRelease(EmH245Message* m, int32_t lcn);
uint32_t EmASN1PrepareRM(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareRMAck(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareRMRej(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareRMRel(EmH245Message* m);
uint32_t EmASN1PrepareRTDReq(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareRTDRsp(EmH245Message* m, int32_t sq);
uint32_t EmASN1PrepareMLReq(EmH245Message* m, int32_t type, int32_t lcn);
uint32_t EmASN1PrepareMLAck(EmH245Message* m, int32_t type, int32_t lcn);
uint32_t EmASN1PrepareMLRej(EmH245Message* m, int32_t type, int32_t lcn);
uint32_t EmASN1PrepareMLOffCmd(EmH245Message* m);

}  // extern "C"
