// Services of the ASN.1 layer over RasMessage values: the preparation of
// each alternative for sending, and the readers of a received value's type,
// sequence number and RequestInProgress delay; the protocol identifiers of
// H.225.0 and H.245.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"

// 0.0.8.2250.0.1, 0.0.8.2250.0.2, 0.0.8.245.0.2, 0.0.8.245.0.3.
extern const Em_ObjectID* const H225_V1_OIDPtr;
extern const Em_ObjectID* const H225_V2_OIDPtr;
extern const Em_ObjectID* const H245_V2_OIDPtr;
extern const Em_ObjectID* const H245_V3_OIDPtr;

// Highest RasMessage alternative the RAS layer knows (infoRequestNak).
inline constexpr uint32_t EM_RAS_MSG_TYPE_MAX = EminfoRequestNak_chosen;
// The sequence number of a value without a known type.
inline constexpr uint32_t EM_RAS_NO_SEQNUM = 0xFFFFFFFFu;

// Each sets the CHOICE to its alternative, clears the presence of every
// optional component and extension addition, stores the sequence number in
// requestSeqNum and, where the alternative has one, the H.225.0 version 2
// protocolIdentifier; every other component is the caller's to fill.
// EM_ASN1_E_INVALID_PARAM for a null value, else 0.
typedef uint32_t (*EmASN1PrepareFn)(EmRasMessage* value, uint32_t seqNum);

uint32_t EmASN1PrepareGRQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareGCF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareGRJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareRRQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareRCF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareRRJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareURQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareUCF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareURJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareARQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareACF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareARJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareBRQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareBCF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareBRJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareDRQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareDCF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareDRJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareLRQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareLCF(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareLRJ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareIRQ(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareIRR(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareNSM(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareXRS(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareRIP(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareRAI(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareRAC(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareIACK(EmRasMessage* value, uint32_t seqNum);
uint32_t EmASN1PrepareINAK(EmRasMessage* value, uint32_t seqNum);
// A keep-alive registrationRequest: keeps the presence flags already set and
// adds keepAlive, TRUE.
uint32_t EmASN1PrepareKARRQ(EmRasMessage* value, uint32_t seqNum);

// *type = the CHOICE number; for 1 to EM_RAS_MSG_TYPE_MAX *seqNum = its
// requestSeqNum and 0; for any other type *seqNum = EM_RAS_NO_SEQNUM and
// EM_ASN1_E_INVALID_PARAM. A null argument: EM_ASN1_E_INVALID_PARAM,
// nothing written.
uint32_t EmASN1GetRASMsgTypeAndSQN(const EmRasMessage* value, uint32_t* type, uint32_t* seqNum);

// A requestInProgress value: *delay = its delay in milliseconds; any other
// type leaves *delay unchanged. 0, or EM_ASN1_E_INVALID_PARAM for a null
// argument.
uint32_t EmASN1GetRIPDelay(const EmRasMessage* value, uint32_t* delay);
