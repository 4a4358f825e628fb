// The stack's ASN.1 layer: PER encoding and decoding of the H.225.0 and
// H.245 message types through caller-owned contexts, one per PDU type.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"
#include "platform/asn1/oss.h"

// PDU types: the top-level type a context encodes and decodes.
inline constexpr uint16_t EM_ASN1_PDUTYPE_INVALID = 0;
inline constexpr uint16_t EM_ASN1_PDUTYPE_H225_Q931 = 1;        // H323-UserInformation
inline constexpr uint16_t EM_ASN1_PDUTYPE_H225_RAS = 2;         // RasMessage
inline constexpr uint16_t EM_ASN1_PDUTYPE_H225_CLEARTOKEN = 3;  // ClearToken
inline constexpr uint16_t EM_ASN1_PDUTYPE_H245 = 4;             // MultimediaSystemControlMessage
inline constexpr uint16_t EM_ASN1_PDUTYPE_H245_OLC = 5;         // OpenLogicalChannel
inline constexpr uint16_t EM_ASN1_PDUTYPE_COUNT = 28;           // rows 6 to 27 are empty

// Result codes of the layer.
inline constexpr uint32_t EM_ASN1_E_INVALID_PARAM = EmErrorCode(EM_FACILITY_ASN1, 0, 0x0002);
inline constexpr uint32_t EM_ASN1_E_NOT_INITIALISED = EmErrorCode(EM_FACILITY_ASN1, 0, 0x000C);
// A non-zero status of the run-time.
constexpr uint32_t EmASN1RuntimeError(int status) {
  return EmErrorCode(EM_FACILITY_ASN1, 0, static_cast<uint32_t>(status + 0x100));
}

// Flags that EmASN1InitContext sets.
inline constexpr uint32_t EM_ASN1_DEFAULT_ENCODING_FLAGS = 0xA80;
inline constexpr uint32_t EM_ASN1_DEFAULT_DECODING_FLAGS = 0x80;

// One row of asn1PDUInfo: the run-time's PDU number inside its control table.
struct EmASN1PDUInfoRow {
  uint32_t pduNum;
  const plat::asn1::ControlTable* table;
  const char* name;
};

// Indexed by PDU type.
extern const EmASN1PDUInfoRow* const asn1PDUInfo;

// Caller-owned; the caller sets logHandle before EmASN1InitContext, and may
// set world.print (and printStream) after it for the run-time's PDU traces.
struct _EmASN1Context {
  uint16_t pduType;  // 0 until initialised and after EmASN1UnInitContext
  Asn1World world;
  Asn1World* worldPtr;  // points at world once initialised
  EmLogHandle logHandle;
};

// Returns the context size. Call before any context is initialised.
uint32_t EmASN1InitLibrary();
// 0 before EmASN1InitLibrary.
uint32_t EmASN1GetContextSize();

// A context initialised before is uninitialised first by its owner.
uint32_t EmASN1InitContext(_EmASN1Context* context, uint16_t pduType);
// Releases every value and buffer still held for the context.
uint32_t EmASN1UnInitContext(_EmASN1Context* context);
uint32_t EmASN1SetEncodingFlags(_EmASN1Context* context, uint32_t flags);
uint32_t EmASN1SetDecodingFlags(_EmASN1Context* context, uint32_t flags);

// *bufferRef non-null: the caller's buffer of *lengthRef octets; null: the
// run-time allocates it (release with EmASN1FreeBuf). On success *lengthRef
// is the encoded length; on failure it is 0 and *bufferRef is unchanged.
uint32_t EmASN1EncodePDU(_EmASN1Context* context, const void* value, uint8_t** bufferRef,
                         long* lengthRef);

// *valueRef non-null: the caller's value area of valueAreaLength bytes; null:
// the run-time allocates the value (release with EmASN1FreePDU). On success
// *sourceLengthRef is the number of octets left after the PDU; on failure
// *sourceRef is null and *sourceLengthRef 0.
uint32_t EmASN1DecodePDU(_EmASN1Context* context, void** valueRef, long valueAreaLength,
                         uint8_t** sourceRef, uint32_t* sourceLengthRef);

uint32_t EmASN1FreePDU(_EmASN1Context* context, void* value);
uint32_t EmASN1FreeBuf(_EmASN1Context* context, void* buffer);
