#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"

namespace {

constexpr const char* kFile = "asn1_svcs";

// The encoder only reads the arcs; they are not written through the values.
uint32_t g_h225v1[6] = {0, 0, 8, 2250, 0, 1};
uint32_t g_h225v2[6] = {0, 0, 8, 2250, 0, 2};
uint32_t g_h245v2[6] = {0, 0, 8, 245, 0, 2};
uint32_t g_h245v3[6] = {0, 0, 8, 245, 0, 3};

const Em_ObjectID kH225V1{6, g_h225v1};
const Em_ObjectID kH225V2{6, g_h225v2};
const Em_ObjectID kH245V2{6, g_h245v2};
const Em_ObjectID kH245V3{6, g_h245v3};

template <typename Alt>
void Reset(Alt* alt, uint32_t seqNum) {
  alt->bit_mask = 0;
  alt->requestSeqNum = static_cast<EmRequestSeqNum>(seqNum);
}

template <typename Alt>
void ResetWithProtocol(Alt* alt, uint32_t seqNum) {
  Reset(alt, seqNum);
  alt->protocolIdentifier = kH225V2;
}

}  // namespace

#define SVCS_TRACE(...) EM_TRACE(EM_FACILITY_ASN1, 0, EM_LOG_ENTRY, nullptr, kFile, __VA_ARGS__)

const Em_ObjectID* const H225_V1_OIDPtr = &kH225V1;
const Em_ObjectID* const H225_V2_OIDPtr = &kH225V2;
const Em_ObjectID* const H245_V2_OIDPtr = &kH245V2;
const Em_ObjectID* const H245_V3_OIDPtr = &kH245V3;

#define EM_PREPARE(NAME, ALT, RESET)                                                  \
  uint32_t EmASN1Prepare##NAME(EmRasMessage* value, uint32_t seqNum) {                \
    SVCS_TRACE("EmASN1Prepare" #NAME "(0x%x,%d)\n", EmTraceAddr(value),                 \
               static_cast<int>(seqNum));                                              \
    if (value == nullptr) return EM_ASN1_E_INVALID_PARAM;                              \
    value->choice = Em##ALT##_chosen;                                                  \
    RESET(&value->u.ALT, seqNum);                                                      \
    return 0;                                                                          \
  }

EM_PREPARE(GRQ, gatekeeperRequest, ResetWithProtocol)
EM_PREPARE(GCF, gatekeeperConfirm, ResetWithProtocol)
EM_PREPARE(GRJ, gatekeeperReject, ResetWithProtocol)
EM_PREPARE(RRQ, registrationRequest, ResetWithProtocol)
EM_PREPARE(RCF, registrationConfirm, ResetWithProtocol)
EM_PREPARE(RRJ, registrationReject, ResetWithProtocol)
EM_PREPARE(URQ, unregistrationRequest, Reset)
EM_PREPARE(UCF, unregistrationConfirm, Reset)
EM_PREPARE(URJ, unregistrationReject, Reset)
EM_PREPARE(ARQ, admissionRequest, Reset)
EM_PREPARE(ACF, admissionConfirm, Reset)
EM_PREPARE(ARJ, admissionReject, Reset)
EM_PREPARE(BRQ, bandwidthRequest, Reset)
EM_PREPARE(BCF, bandwidthConfirm, Reset)
EM_PREPARE(BRJ, bandwidthReject, Reset)
EM_PREPARE(DRQ, disengageRequest, Reset)
EM_PREPARE(DCF, disengageConfirm, Reset)
EM_PREPARE(DRJ, disengageReject, Reset)
EM_PREPARE(LRQ, locationRequest, Reset)
EM_PREPARE(LCF, locationConfirm, Reset)
EM_PREPARE(LRJ, locationReject, Reset)
EM_PREPARE(IRQ, infoRequest, Reset)
EM_PREPARE(IRR, infoRequestResponse, Reset)
EM_PREPARE(NSM, nonStandardMessage, Reset)
EM_PREPARE(XRS, unknownMessageResponse, Reset)
EM_PREPARE(RIP, requestInProgress, Reset)
EM_PREPARE(RAI, resourcesAvailableIndicate, ResetWithProtocol)
EM_PREPARE(RAC, resourcesAvailableConfirm, ResetWithProtocol)
EM_PREPARE(IACK, infoRequestAck, Reset)
EM_PREPARE(INAK, infoRequestNak, Reset)

#undef EM_PREPARE

uint32_t EmASN1PrepareKARRQ(EmRasMessage* value, uint32_t seqNum) {
  SVCS_TRACE("EmASN1PrepareKARRQ(0x%x,%d)\n", EmTraceAddr(value), static_cast<int>(seqNum));
  if (value == nullptr) return EM_ASN1_E_INVALID_PARAM;
  value->choice = EmregistrationRequest_chosen;
  EmRegistrationRequest& rrq = value->u.registrationRequest;
  rrq.requestSeqNum = static_cast<EmRequestSeqNum>(seqNum);
  rrq.protocolIdentifier = kH225V2;
  rrq.bit_mask |= EmkeepAlive_present;
  rrq.keepAlive = true;
  return 0;
}

uint32_t EmASN1GetRASMsgTypeAndSQN(const EmRasMessage* value, uint32_t* type, uint32_t* seqNum) {
  SVCS_TRACE("EmASN1GetRASMsgTypeAndSQN(0x%x,0x%x,0x%x)\n", EmTraceAddr(value), EmTraceAddr(type),
             EmTraceAddr(seqNum));
  if (value == nullptr || type == nullptr || seqNum == nullptr) return EM_ASN1_E_INVALID_PARAM;
  *type = value->choice;
  const auto& u = value->u;
  uint32_t n = EM_RAS_NO_SEQNUM;
  switch (value->choice) {
#define EM_SQN(ALT)          \
  case Em##ALT##_chosen:     \
    n = u.ALT.requestSeqNum; \
    break;
    EM_SQN(gatekeeperRequest)
    EM_SQN(gatekeeperConfirm)
    EM_SQN(gatekeeperReject)
    EM_SQN(registrationRequest)
    EM_SQN(registrationConfirm)
    EM_SQN(registrationReject)
    EM_SQN(unregistrationRequest)
    EM_SQN(unregistrationConfirm)
    EM_SQN(unregistrationReject)
    EM_SQN(admissionRequest)
    EM_SQN(admissionConfirm)
    EM_SQN(admissionReject)
    EM_SQN(bandwidthRequest)
    EM_SQN(bandwidthConfirm)
    EM_SQN(bandwidthReject)
    EM_SQN(disengageRequest)
    EM_SQN(disengageConfirm)
    EM_SQN(disengageReject)
    EM_SQN(locationRequest)
    EM_SQN(locationConfirm)
    EM_SQN(locationReject)
    EM_SQN(infoRequest)
    EM_SQN(infoRequestResponse)
    EM_SQN(nonStandardMessage)
    EM_SQN(unknownMessageResponse)
    EM_SQN(requestInProgress)
    EM_SQN(resourcesAvailableIndicate)
    EM_SQN(resourcesAvailableConfirm)
    EM_SQN(infoRequestAck)
    EM_SQN(infoRequestNak)
#undef EM_SQN
    default:
      *seqNum = EM_RAS_NO_SEQNUM;
      return EM_ASN1_E_INVALID_PARAM;
  }
  *seqNum = n;
  return 0;
}

uint32_t EmASN1GetRIPDelay(const EmRasMessage* value, uint32_t* delay) {
  SVCS_TRACE("EmASN1GetRIPDelay(0x%x,0x%x)\n", EmTraceAddr(value), EmTraceAddr(delay));
  if (value == nullptr || delay == nullptr) return EM_ASN1_E_INVALID_PARAM;
  if (value->choice == EmrequestInProgress_chosen) *delay = value->u.requestInProgress.delay;
  return 0;
}
