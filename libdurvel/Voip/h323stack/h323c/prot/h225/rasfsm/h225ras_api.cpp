/*
 * Puts a checked entry layer in front of the RAS state machine: calls are traced, their pointers
 * tested, and the transaction work is passed to EmRASFsmDispatch with a stimulus and a sequence
 * number. EmH225RASInitLibrary supplies the callbacks and EmH225RASInitContext the options, number
 * state and retry table, so both come before the first transaction. A received datagram goes
 * through EmH225RASParseMessage and then EmH225RASProcMessage. An outgoing message goes through
 * EmH225RASUserRequest or EmH225RASUserResponse first and EmH225RASBuildMessage after, because the
 * message is given its number during the dispatch.
 */
#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"

namespace {

constexpr const char* kFile = "h225ras_api";

// A null context gives a null handle, so the entry traces can run before the pointer checks.
EmLogHandle Log(const _EmH225RASContext* context) {
  return context != nullptr ? context->logHandle : nullptr;
}

uint32_t Invalid(const _EmH225RASContext* context, const char* name) {
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_RAS, EM_LOG_ERROR, Log(context), kFile,
           "%s: Invalid parameter\n", name);
  return EM_RAS_E_INVALID_PARAM;
}

// Sequence numbers run 2 to 65534. The first one a context draws comes from
// the random service, so that answers cannot be forged by guessing it; each
// later one is (last + 1) modulo 65535, 2 in place of 0.
constexpr uint32_t kSeqNumFirst = 2;
constexpr uint32_t kSeqNumModulus = 65535;

// The generator registered by the user is preferred and em_gen_random32 is the fallback.
// emGlobalUserServicesPtr is dereferenced here, so it must be set before the first number is
// drawn.
uint32_t Random32() {
  auto* fn = emGlobalUserServicesPtr->FnGenerateRandom32;
  return fn != nullptr ? fn() : em_gen_random32();
}

uint32_t NewSeqNum(_EmH225RASContext* context) {
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_RAS, EM_LOG_INFO, Log(context), kFile,
           "S_GenerateNewSQN(0x%x)\n", EmTraceAddr(context));
  uint32_t n;
  if (context->seqNumDrawn == 0) {
    // The remainder lies between 0 and 65532, so the sum lies between 2 and 65534.
    n = kSeqNumFirst + Random32() % (kSeqNumModulus - kSeqNumFirst);
    context->seqNumDrawn = 1;
  } else {
    // After 65534 the sum is 65535, the remainder 0 and the next number 2. Since lastSeqNum is at
    // least 2 once a number has been drawn, 1 does not come up.
    n = (context->lastSeqNum + 1) % kSeqNumModulus;
    if (n == 0) n = kSeqNumFirst;
  }
  context->lastSeqNum = n;
  return n;
}

}  // namespace

#define API_TRACE(context, ...) \
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_RAS, EM_LOG_ENTRY, Log(context), kFile, __VA_ARGS__)

uint32_t EmH225RASInitLibrary(const EmRASUserServices* services) {
  API_TRACE(nullptr, "EmH225RASInitLibrary(0x%x)\n", EmTraceAddr(services));
  if (services == nullptr) return Invalid(nullptr, __func__);
  // The table is copied, so the caller's structure may go away afterwards. Its members are not
  // tested here; StoreReady does that when an action needs them.
  EmRASRegisterServices(*services);
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_RAS, EM_LOG_INFO, nullptr, kFile,
           "H.225 RAS Library initialized\n");
  return 0;
}

uint32_t EmH225RASInitContext(_EmH225RASContext* context, uint32_t options) {
  API_TRACE(context, "%s(0x%x,%u)\n", __func__, EmTraceAddr(context), options);
  if (context == nullptr) return Invalid(context, __func__);
  context->options = options;
  // This value has no effect yet: while seqNumDrawn is 0, NewSeqNum ignores it and draws at
  // random.
  context->lastSeqNum = kSeqNumFirst;
  context->seqNumDrawn = 0;
  // The context gets its own copy, so its timeouts and retransmission counts can be changed
  // without touching other contexts.
  for (uint32_t i = 0; i < EM_RAS_RETRY_ROWS; ++i) context->retryTable[i] = EmRASDefaultRetryTable[i];
  return 0;
}

uint32_t EmH225RASUserRequest(_EmH225RASContext* context, uint32_t stimulus, uint32_t seqNum,
                              const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                              EmRASFsmResult* result) {
  API_TRACE(context, "%s(0x%x,%d,%d,0x%x,0x%x,%u,0x%x)\n", __func__, EmTraceAddr(context),
            static_cast<int>(stimulus), static_cast<int>(seqNum), EmTraceAddr(timers),
            EmTraceAddr(userHandle), flags, EmTraceAddr(result));
  if (context == nullptr || result == nullptr) return Invalid(context, __func__);
  // The caller's seqNum survives only if EM_RAS_OPT_USER_SEQNUM is set in the context or for this
  // call. Otherwise it is overwritten, and the caller finds the number used in result->seqnum
  // after success. A drawn number is used up even if the dispatch fails.
  if (((context->options | flags) & EM_RAS_OPT_USER_SEQNUM) == 0) seqNum = NewSeqNum(context);
  return EmRASFsmDispatch(context, nullptr, stimulus, seqNum, nullptr, timers, userHandle, flags,
                          result);
}

uint32_t EmH225RASUserResponse(_EmH225RASContext* context, uint32_t stimulus, uint32_t seqNum,
                               const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                               EmRASFsmResult* result) {
  API_TRACE(context, "%s(0x%x,%d,%d,0x%x,0x%x,%u,0x%x)\n", __func__, EmTraceAddr(context),
            static_cast<int>(stimulus), static_cast<int>(seqNum), EmTraceAddr(timers),
            EmTraceAddr(userHandle), flags, EmTraceAddr(result));
  if (context == nullptr || result == nullptr) return Invalid(context, __func__);
  // The number passes through unchanged because a response must carry that of the request it
  // answers; nothing is drawn from the context.
  return EmRASFsmDispatch(context, nullptr, stimulus, seqNum, nullptr, timers, userHandle, flags,
                          result);
}

uint32_t EmH225RASTimerExpired(_EmH225RASContext* context, uint32_t timerId,
                               _EmRASMsgContext* msgContext, const EmRASTimerServices* timers,
                               void* userHandle, uint32_t flags, EmRASFsmResult* result) {
  API_TRACE(context, "%s(0x%x,%u,0x%x,0x%x,0x%x,%u,0x%x)\n", __func__, EmTraceAddr(context),
            timerId, EmTraceAddr(msgContext), EmTraceAddr(timers), EmTraceAddr(userHandle), flags,
            EmTraceAddr(result));
  if (context == nullptr || msgContext == nullptr || result == nullptr)
    return Invalid(context, __func__);
  // The message context already holds its number, hence EM_RAS_NO_SEQNUM. Retransmission is off if
  // either the context options or the flags of this call say so.
  return EmRASFsmDispatch(context, msgContext, EM_RAS_STIM_TIMER_EXP, EM_RAS_NO_SEQNUM, nullptr,
                          timers, userHandle, flags | (context->options & EM_RAS_OPT_NO_RETRANSMIT),
                          result);
}

uint32_t EmH225RASProcMessage(_EmH225RASContext* context, _EmH225RASMsg* message,
                              const EmRASTimerServices* timers, void* userHandle, uint32_t flags,
                              EmRASFsmResult* result) {
  API_TRACE(context, "%s(0x%x,0x%x,0x%x,0x%x,%u,0x%x)\n", __func__, EmTraceAddr(context),
            EmTraceAddr(message), EmTraceAddr(timers), EmTraceAddr(userHandle), flags,
            EmTraceAddr(result));
  if (context == nullptr || message == nullptr || result == nullptr)
    return Invalid(context, __func__);
  // Type and number count only when they were read from a value of a known
  // type; anything else is an invalid message.
  uint32_t type = EM_RAS_STIM_INV_MSG;
  uint32_t seqNum = EM_RAS_NO_SEQNUM;
  if (EmASN1GetRASMsgTypeAndSQN(message->value, &type, &seqNum) != 0) {
    // Both are set back in case the failed call wrote one of them.
    type = EM_RAS_STIM_INV_MSG;
    seqNum = EM_RAS_NO_SEQNUM;
  }
  // The message type serves directly as the stimulus, as the received types are the first rows of
  // the dispatch table. An unreadable message therefore runs S_ActionInvMsg.
  return EmRASFsmDispatch(context, nullptr, type, seqNum, message, timers, userHandle, flags,
                          result);
}

uint32_t EmH225RASParseMessage(_EmH225RASContext* context, _EmH225RASMsg* message,
                               _EmASN1Context* asn1, uint8_t** datagram, uint32_t* length) {
  API_TRACE(context, "%s(0x%x,0x%x,0x%x,0x%x,0x%x(%d))\n", __func__, EmTraceAddr(context),
            EmTraceAddr(message), EmTraceAddr(asn1), EmTraceAddr(datagram),
            EmTraceAddr(length), length != nullptr ? static_cast<int>(*length) : -1);
  if (context == nullptr || message == nullptr || asn1 == nullptr || length == nullptr ||
      asn1->pduType != EM_ASN1_PDUTYPE_H225_RAS)
    return Invalid(context, __func__);
  void* value = message->value;
  // Without a caller's area its size counts as 0, whatever valueAreaLength holds.
  long area = value != nullptr ? static_cast<long>(message->valueAreaLength) : 0;
  uint32_t left = *length;
  // The decoder works on copies of the value pointer and the length. The length is written back on
  // failure too, message->value only on success.
  uint32_t rc = EmASN1DecodePDU(asn1, &value, area, datagram, &left);
  *length = left;
  if (rc == 0) {
    message->value = static_cast<EmRasMessage*>(value);
  } else if (message->value != nullptr && area >= static_cast<long>(sizeof message->value->choice)) {
    // What a failed decode left in the caller's area is no message.
    message->value->choice = 0;
  }
  return rc;
}

uint32_t EmH225RASBuildMessage(_EmH225RASContext* context, _EmH225RASMsg* message,
                               _EmASN1Context* asn1, uint8_t** buffer, uint32_t* length) {
  API_TRACE(context, "%s(0x%x,0x%x,0x%x,0x%x,0x%x)\n", __func__, EmTraceAddr(context),
            EmTraceAddr(message), EmTraceAddr(asn1), EmTraceAddr(buffer), EmTraceAddr(length));
  if (context == nullptr || message == nullptr || message->value == nullptr || asn1 == nullptr ||
      length == nullptr || asn1->pduType != EM_ASN1_PDUTYPE_H225_RAS)
    return Invalid(context, __func__);
  long n = static_cast<long>(*length);
  // The encoder counts in a long, so the length passes through n. On failure the caller gets 0
  // rather than a size that could be taken for encoded bytes.
  uint32_t rc = EmASN1EncodePDU(asn1, message->value, buffer, &n);
  *length = rc == 0 ? static_cast<uint32_t>(n) : 0;
  return rc;
}
