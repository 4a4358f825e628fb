// The message services: readers of decoded H.245 messages and preparers
// of the fields of outgoing ones that the entities own.
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_internal.h"

namespace {

constexpr uint16_t kRequest = EmMultimediaSystemControlMessage_request_chosen;
constexpr uint16_t kResponse = EmMultimediaSystemControlMessage_response_chosen;
constexpr uint16_t kCommand = EmMultimediaSystemControlMessage_command_chosen;
constexpr uint16_t kIndication = Emindication_chosen;

#define SVC_LOG(fac, ent, ...) \
  EM_TRACE((fac), (ent), EM_LOG_SERVICE, nullptr, "em_h245_msg", __VA_ARGS__)
#define MSG_LOG(...) SVC_LOG(EM_FACILITY_ASN1, 0, __VA_ARGS__)

bool Is(const EmH245Message* m, uint16_t kind, uint16_t alt) {
  if (m->choice != kind) return false;
  switch (kind) {
    case kRequest:
      return m->u.request.choice == alt;
    case kResponse:
      return m->u.response.choice == alt;
    case kCommand:
      return m->u.command.choice == alt;
    default:
      return m->u.indication.choice == alt;
  }
}

void Set(EmH245Message* m, uint16_t kind, uint16_t alt) {
  m->choice = kind;
  switch (kind) {
    case kRequest:
      m->u.request.choice = alt;
      break;
    case kResponse:
      m->u.response.choice = alt;
      break;
    case kCommand:
      m->u.command.choice = alt;
      break;
    default:
      m->u.indication.choice = alt;
      break;
  }
}

template <class T>
void SetLoopType(T* type, int32_t t, int32_t lcn) {
  type->choice = static_cast<uint16_t>(t);
  if (t == Emtype_mediaLoop_chosen) type->u.mediaLoop = static_cast<EmLogicalChannelNumber>(lcn);
  if (t == Emtype_logicalChannelLoop_chosen) type->u.logicalChannelLoop = static_cast<EmLogicalChannelNumber>(lcn);
}

}  // namespace

extern "C" {

uint32_t EmASN1GetMsgSqNbr(const EmH245Message* m, int32_t* sq) {
  MSG_LOG("ASN1GetMsgSqNbr(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(sq));
  if (m == nullptr || sq == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *sq = -1;
  if (Is(m, kRequest, EmterminalCapabilitySet_chosen)) {
    *sq = m->u.request.u.terminalCapabilitySet.sequenceNumber;
  } else if (Is(m, kRequest, EmrequestMode_chosen)) {
    *sq = m->u.request.u.requestMode.sequenceNumber;
  } else if (Is(m, kRequest, EmroundTripDelayRequest_chosen)) {
    *sq = m->u.request.u.roundTripDelayRequest.sequenceNumber;
  } else if (Is(m, kResponse, EmterminalCapabilitySetAck_chosen)) {
    *sq = m->u.response.u.terminalCapabilitySetAck.sequenceNumber;
  } else if (Is(m, kResponse, EmterminalCapabilitySetReject_chosen)) {
    *sq = m->u.response.u.terminalCapabilitySetReject.sequenceNumber;
  } else if (Is(m, kResponse, EmrequestModeAck_chosen)) {
    *sq = m->u.response.u.requestModeAck.sequenceNumber;
  } else if (Is(m, kResponse, EmrequestModeReject_chosen)) {
    *sq = m->u.response.u.requestModeReject.sequenceNumber;
  } else if (Is(m, kResponse, EmroundTripDelayResponse_chosen)) {
    *sq = m->u.response.u.roundTripDelayResponse.sequenceNumber;
  } else {
    return EM_H245_MSG_E_INVALID_PARAM;
  }
  return 0;
}

uint32_t EmASN1GetLCN(const EmH245Message* m, int32_t* lcn) {
  MSG_LOG("ASN1GetLCN(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(lcn));
  if (m == nullptr || lcn == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *lcn = -1;
  if (Is(m, kRequest, EmopenLogicalChannel_chosen)) {
    *lcn = m->u.request.u.openLogicalChannel.forwardLogicalChannelNumber;
  } else if (Is(m, kRequest, EmcloseLogicalChannel_chosen)) {
    *lcn = m->u.request.u.closeLogicalChannel.forwardLogicalChannelNumber;
  } else if (Is(m, kRequest, EmrequestChannelClose_chosen)) {
    *lcn = m->u.request.u.requestChannelClose.forwardLogicalChannelNumber;
  } else if (Is(m, kResponse, EmopenLogicalChannelAck_chosen)) {
    *lcn = m->u.response.u.openLogicalChannelAck.forwardLogicalChannelNumber;
  } else if (Is(m, kResponse, EmopenLogicalChannelReject_chosen)) {
    *lcn = m->u.response.u.openLogicalChannelReject.forwardLogicalChannelNumber;
  } else if (Is(m, kResponse, EmcloseLogicalChannelAck_chosen)) {
    *lcn = m->u.response.u.closeLogicalChannelAck.forwardLogicalChannelNumber;
  } else if (Is(m, kResponse, EmrequestChannelCloseAck_chosen)) {
    *lcn = m->u.response.u.requestChannelCloseAck.forwardLogicalChannelNumber;
  } else if (Is(m, kResponse, EmrequestChannelCloseReject_chosen)) {
    *lcn = m->u.response.u.requestChannelCloseReject.forwardLogicalChannelNumber;
  } else if (Is(m, kIndication, EmopenLogicalChannelConfirm_chosen)) {
    *lcn = m->u.indication.u.openLogicalChannelConfirm.forwardLogicalChannelNumber;
  } else if (Is(m, kIndication, EmrequestChannelCloseRelease_chosen)) {
    *lcn = m->u.indication.u.requestChannelCloseRelease.forwardLogicalChannelNumber;
  } else {
    return EM_H245_MSG_E_INVALID_PARAM;
  }
  return 0;
}

uint32_t EmASN1GetResponseType(const EmH245Message* m, int32_t* type) {
  MSG_LOG("ASN1GetResponseType(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(type));
  if (m == nullptr || type == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  switch (m->choice) {
    case kRequest:
      *type = m->u.request.choice;
      break;
    case kResponse:
      *type = m->u.response.choice;
      break;
    case kCommand:
      *type = m->u.command.choice;
      break;
    default:
      *type = m->u.indication.choice;
      break;
  }
  return 0;
}

uint32_t EmASN1GetTCSRejCause(const EmH245Message* m, int32_t* cause) {
  MSG_LOG("ASN1GetTCSRejCause(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(cause));
  if (m == nullptr || cause == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  if (Is(m, kResponse, EmterminalCapabilitySetReject_chosen)) {
    *cause = m->u.response.u.terminalCapabilitySetReject.cause.choice;
  }
  return 0;
}

uint32_t EmASN1GetRMRejCause(const EmH245Message* m, int32_t* cause) {
  MSG_LOG("ASN1GetRMRejCause(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(cause));
  if (m == nullptr || cause == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  if (Is(m, kResponse, EmrequestModeReject_chosen)) *cause = m->u.response.u.requestModeReject.cause.choice;
  return 0;
}

uint32_t EmASN1GetMLReqType(const EmH245Message* m, int32_t* type, int32_t* lcn) {
  MSG_LOG("ASN1GetMLReqType(0x%x,0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(type), EmTraceAddr(lcn));
  if (type) *type = 0;
  if (lcn) *lcn = 0;
  if (m == nullptr || type == nullptr || lcn == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  if (Is(m, kRequest, EmmaintenanceLoopRequest_chosen)) {
    const auto& t = m->u.request.u.maintenanceLoopRequest.type;
    *type = t.choice;
    if (t.choice == Emtype_mediaLoop_chosen) *lcn = t.u.mediaLoop;
    if (t.choice == Emtype_logicalChannelLoop_chosen) *lcn = t.u.logicalChannelLoop;
  }
  return 0;
}

uint32_t EmASN1ExtractOLCRejCause(const EmH245Message* m, int32_t* cause) {
  MSG_LOG("ASN1ExtractOLCRejCause(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(cause));
  if (m == nullptr || cause == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *cause = m->u.response.u.openLogicalChannelReject.cause.choice;
  return 0;
}

uint32_t EmASN1ExtractLCNFromOLC(const EmH245Message* m, int32_t* lcn) {
  MSG_LOG("ASN1ExtractLCNFromOLC(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(lcn));
  if (m == nullptr || lcn == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *lcn = m->u.request.u.openLogicalChannel.forwardLogicalChannelNumber;
  return 0;
}

uint32_t EmASN1ExtractCLC(const EmH245Message* m, int32_t* lcn, int32_t* source) {
  MSG_LOG("ASN1ExtractCLC(0x%x,0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(lcn), EmTraceAddr(source));
  if (m == nullptr || lcn == nullptr || source == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *lcn = m->u.request.u.closeLogicalChannel.forwardLogicalChannelNumber;
  *source = m->u.request.u.closeLogicalChannel.source.choice;
  return 0;
}

uint32_t EmASN1ExtractMSD(const EmH245Message* m, int32_t* sdn, int32_t* terminalType) {
  MSG_LOG("EmASN1ExtractMSD(0x%x,0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(sdn), EmTraceAddr(terminalType));
  if (m == nullptr || sdn == nullptr || terminalType == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *sdn = static_cast<int32_t>(m->u.request.u.masterSlaveDetermination.statusDeterminationNumber);
  *terminalType = m->u.request.u.masterSlaveDetermination.terminalType;
  return 0;
}

uint32_t EmASN1ExtractMSDAck(const EmH245Message* m, int32_t* decision) {
  MSG_LOG("ASN1ExtractMSDAck(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(decision));
  if (m == nullptr || decision == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *decision = m->u.response.u.masterSlaveDeterminationAck.decision.choice;
  return 0;
}

uint32_t EmASN1ExtractRCCReject(const EmH245Message* m, int32_t* cause) {
  SVC_LOG(EM_FACILITY_H245, 6, "ASN1ExtractRCCReject(0x%x,0x%x)\n", EmTraceAddr(m), EmTraceAddr(cause));
  if (m == nullptr || cause == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  *cause = m->u.response.u.requestChannelCloseReject.cause.choice;
  return 0;
}

// ---- Preparers ------------------------------------------------------------------------------

uint32_t EmASN1PrepareTCS(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareTCS(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmterminalCapabilitySet_chosen);
  auto& t = m->u.request.u.terminalCapabilitySet;
  t.bit_mask = 0;
  t.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  t.protocolIdentifier = *H245_V3_OIDPtr;
  return 0;
}

uint32_t EmASN1PrepareTCSAck(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareTCSAck(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmterminalCapabilitySetAck_chosen);
  m->u.response.u.terminalCapabilitySetAck.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareTCSRej(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareTCSRej(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmterminalCapabilitySetReject_chosen);
  m->u.response.u.terminalCapabilitySetReject.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareTCSRel(EmH245Message* m) {
  MSG_LOG("ASN1PrepareTCSRel(0x%x)\n", EmTraceAddr(m));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kIndication, EmterminalCapabilitySetRelease_chosen);
  return 0;
}

uint32_t EmASN1PrepareMSD(EmH245Message* m, int32_t terminalType, int32_t sdn) {
  MSG_LOG("ASN1PrepareMSD(0x%x,%d,%d)\n", EmTraceAddr(m), int(terminalType), int(sdn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmmasterSlaveDetermination_chosen);
  m->u.request.u.masterSlaveDetermination.terminalType = static_cast<uint8_t>(terminalType);
  m->u.request.u.masterSlaveDetermination.statusDeterminationNumber = static_cast<uint32_t>(sdn);
  return 0;
}

uint32_t EmASN1PrepareMSDAck(EmH245Message* m, int32_t decision) {
  MSG_LOG("ASN1PrepareMSDAck(0x%x,%d)\n", EmTraceAddr(m), int(decision));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmmasterSlaveDeterminationAck_chosen);
  m->u.response.u.masterSlaveDeterminationAck.decision.choice = static_cast<uint16_t>(decision);
  return 0;
}

uint32_t EmASN1PrepareMSDReject(EmH245Message* m) {
  MSG_LOG("ASN1PrepareMSDReject(0x%x)\n", EmTraceAddr(m));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmmasterSlaveDeterminationReject_chosen);
  m->u.response.u.masterSlaveDeterminationReject.cause.choice = EmidenticalNumbers_chosen;
  return 0;
}

uint32_t EmASN1PrepareMSDRelease(EmH245Message* m) {
  MSG_LOG("ASN1PrepareMSDRelease(0x%x)\n", EmTraceAddr(m));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kIndication, EmmasterSlaveDeterminationRelease_chosen);
  return 0;
}

uint32_t EmASN1PrepareOLC(EmH245Message* m, int32_t lcn, int32_t bidirectional) {
  MSG_LOG("ASN1PrepareOLC(0x%x,%d,%d)\n", EmTraceAddr(m), int(lcn), int(bidirectional));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmopenLogicalChannel_chosen);
  auto& o = m->u.request.u.openLogicalChannel;
  o.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  auto& f = o.forwardLogicalChannelParameters;
  f.bit_mask = 0;
  f.multiplexParameters.choice = EmmultiplexParameters_h2250LogicalChannelParameters_chosen;
  f.multiplexParameters.u.h2250LogicalChannelParameters.bit_mask =
      EmH2250LogicalChannelParameters_mediaControlChannel_present;
  if (bidirectional) {
    o.bit_mask = EmOpenLogicalChannel_reverseLogicalChannelParameters_present;
    auto& r = o.reverseLogicalChannelParameters;
    r.bit_mask = EmreverseLogicalChannelParameters_multiplexParameters_present;
    r.multiplexParameters.choice =
        EmOpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters_h2250LogicalChannelParameters_chosen;
  } else {
    o.bit_mask = 0;
  }
  return 0;
}

uint32_t EmASN1PrepareOLCAck(EmH245Message* m, int32_t lcn, int32_t bidirectional) {
  MSG_LOG("ASN1PrepareOLCAck(0x%x,%d,%d)\n", EmTraceAddr(m), int(lcn), int(bidirectional));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmopenLogicalChannelAck_chosen);
  auto& a = m->u.response.u.openLogicalChannelAck;
  a.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  a.bit_mask = EmforwardMultiplexAckParameters_present;
  if (bidirectional) {
    a.bit_mask |= EmOpenLogicalChannelAck_reverseLogicalChannelParameters_present;
    a.reverseLogicalChannelParameters.bit_mask =
        EmOpenLogicalChannelAck_reverseLogicalChannelParameters_multiplexParameters_present;
  }
  return 0;
}

uint32_t EmASN1PrepareOLCRej(EmH245Message* m, int32_t lcn) {
  MSG_LOG("ASN1PrepareOLCRej(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmopenLogicalChannelReject_chosen);
  m->u.response.u.openLogicalChannelReject.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  m->u.response.u.openLogicalChannelReject.cause.choice = Emcause_unspecified_chosen;
  return 0;
}

uint32_t EmASN1PrepareOLCConfirm(EmH245Message* m, int32_t lcn) {
  MSG_LOG("ASN1PrepareOLCConfirm(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kIndication, EmopenLogicalChannelConfirm_chosen);
  m->u.indication.u.openLogicalChannelConfirm.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  return 0;
}

uint32_t EmASN1PrepareCLC(EmH245Message* m, int32_t lcn, int32_t source) {
  MSG_LOG("ASN1PrepareCLC(0x%x,%d,%d)\n", EmTraceAddr(m), int(lcn), int(source));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmcloseLogicalChannel_chosen);
  auto& c = m->u.request.u.closeLogicalChannel;
  c.bit_mask = EmCloseLogicalChannel_reason_present;
  c.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  c.source.choice = static_cast<uint16_t>(source);
  c.reason.choice = Emreason_unknown_chosen;
  return 0;
}

uint32_t EmASN1PrepareCLCAck(EmH245Message* m, int32_t lcn) {
  MSG_LOG("ASN1PrepareCLCAck(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmcloseLogicalChannelAck_chosen);
  m->u.response.u.closeLogicalChannelAck.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  return 0;
}

uint32_t EmASN1PrepareRCC(EmH245Message* m, int32_t lcn) {
  SVC_LOG(EM_FACILITY_H225, 0, "ASNPrepareRCC(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmrequestChannelClose_chosen);
  auto& r = m->u.request.u.requestChannelClose;
  r.bit_mask = EmRequestChannelClose_reason_present;
  r.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  r.reason.choice = Emreason_unknown_chosen;
  return 0;
}

uint32_t EmASN1PrepareRCCAck(EmH245Message* m, int32_t lcn) {
  MSG_LOG("ASN1PrepareRCCAck(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmrequestChannelCloseAck_chosen);
  m->u.response.u.requestChannelCloseAck.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  return 0;
}

uint32_t EmASN1PrepareRCCReject(EmH245Message* m, int32_t lcn) {
  MSG_LOG("ASN1PrepareRCCReject(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmrequestChannelCloseReject_chosen);
  m->u.response.u.requestChannelCloseReject.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  m->u.response.u.requestChannelCloseReject.cause.choice = Emcause_unspecified_chosen;
  return 0;
}

uint32_t EmASN1PrepareRCCRelease(EmH245Message* m, int32_t lcn) {
  SVC_LOG(EM_FACILITY_H225, 0, "ASNPrepareRCCRelease(0x%x,%d)\n", EmTraceAddr(m), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kIndication, EmrequestChannelCloseRelease_chosen);
  m->u.indication.u.requestChannelCloseRelease.forwardLogicalChannelNumber = static_cast<EmLogicalChannelNumber>(lcn);
  return 0;
}

uint32_t EmASN1PrepareRM(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareRM(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmrequestMode_chosen);
  m->u.request.u.requestMode.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareRMAck(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareRMAck(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmrequestModeAck_chosen);
  m->u.response.u.requestModeAck.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareRMRej(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareRMRej(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmrequestModeReject_chosen);
  m->u.response.u.requestModeReject.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareRMRel(EmH245Message* m) {
  MSG_LOG("ASN1PrepareRMRel(0x%x)\n", EmTraceAddr(m));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kIndication, EmrequestModeRelease_chosen);
  return 0;
}

uint32_t EmASN1PrepareRTDReq(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareRTDReq(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmroundTripDelayRequest_chosen);
  m->u.request.u.roundTripDelayRequest.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareRTDRsp(EmH245Message* m, int32_t sq) {
  MSG_LOG("ASN1PrepareRTDRsp(0x%x,%d)\n", EmTraceAddr(m), int(sq));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmroundTripDelayResponse_chosen);
  m->u.response.u.roundTripDelayResponse.sequenceNumber = static_cast<EmSequenceNumber>(sq);
  return 0;
}

uint32_t EmASN1PrepareMLReq(EmH245Message* m, int32_t type, int32_t lcn) {
  MSG_LOG("ASN1PrepareMLReq(0x%x,%d,%d)\n", EmTraceAddr(m), int(type), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kRequest, EmmaintenanceLoopRequest_chosen);
  SetLoopType(&m->u.request.u.maintenanceLoopRequest.type, type, lcn);
  return 0;
}

uint32_t EmASN1PrepareMLAck(EmH245Message* m, int32_t type, int32_t lcn) {
  MSG_LOG("ASN1PrepareMLAck(0x%x,%d,%d)\n", EmTraceAddr(m), int(type), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmmaintenanceLoopAck_chosen);
  SetLoopType(&m->u.response.u.maintenanceLoopAck.type, type, lcn);
  return 0;
}

uint32_t EmASN1PrepareMLRej(EmH245Message* m, int32_t type, int32_t lcn) {
  MSG_LOG("ASN1PrepareMLRej(0x%x,%d,%d)\n", EmTraceAddr(m), int(type), int(lcn));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kResponse, EmmaintenanceLoopReject_chosen);
  SetLoopType(&m->u.response.u.maintenanceLoopReject.type, type, lcn);
  return 0;
}

uint32_t EmASN1PrepareMLOffCmd(EmH245Message* m) {
  MSG_LOG("ASN1PrepareMLOffCmd(0x%x)\n", EmTraceAddr(m));
  if (m == nullptr) return EM_H245_MSG_E_INVALID_PARAM;
  Set(m, kCommand, EmmaintenanceLoopOffCommand_chosen);
  return 0;
}

}  // extern "C"
