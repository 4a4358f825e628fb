#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"

#include <atomic>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"

namespace {

constexpr const char* kFile = "em_asn1";

constexpr EmASN1PDUInfoRow kRows[EM_ASN1_PDUTYPE_COUNT] = {
    {0, nullptr, "EM_ASN1_PDUTYPE_INVALID"},
    {EM_H323_UserInformation_PDU, &em_h225, "EM_ASN1_PDUTYPE_H225_Q931"},
    {EM_RasMessage_PDU, &em_h225, "EM_ASN1_PDUTYPE_H225_RAS"},
    {EM_ClearToken_PDU, &em_h225, "EM_ASN1_PDUTYPE_H225_CLEARTOKEN"},
    {EM_MultimediaSystemControlMessage_PDU, &em_h245, "EM_ASN1_PDUTYPE_H245"},
    {EM_OpenLogicalChannel_PDU, &em_h245, "EM_ASN1_PDUTYPE_H245_OLC"},
};

std::atomic<bool> g_initialised{false};
std::atomic<uint32_t> g_contextSize{0};

bool Initialised() { return g_initialised.load(std::memory_order_acquire); }

EmLogHandle Handle(const _EmASN1Context* context) {
  return context != nullptr ? context->logHandle : nullptr;
}

bool UsableType(uint16_t type) { return type >= 1 && type < EM_ASN1_PDUTYPE_COUNT; }

const char* RowName(uint16_t type) {
  const char* name = type < EM_ASN1_PDUTYPE_COUNT ? kRows[type].name : nullptr;
  return name != nullptr ? name : "";
}

uint32_t Mapped(int status) { return status == 0 ? 0 : EmASN1RuntimeError(status); }

}  // namespace

#define ASN1_TRACE(context, level, ...) \
  EM_TRACE(EM_FACILITY_ASN1, 0, (level), Handle(context), kFile, __VA_ARGS__)

const EmASN1PDUInfoRow* const asn1PDUInfo = kRows;

uint32_t EmASN1InitLibrary() {
  g_contextSize.store(sizeof(_EmASN1Context), std::memory_order_relaxed);
  g_initialised.store(true, std::memory_order_release);
  return sizeof(_EmASN1Context);
}

uint32_t EmASN1GetContextSize() { return g_contextSize.load(std::memory_order_relaxed); }

uint32_t EmASN1InitContext(_EmASN1Context* context, uint16_t pduType) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, %d)\n", __func__, EmTraceAddr(context),
             static_cast<int>(pduType));
  if (context != nullptr) context->pduType = EM_ASN1_PDUTYPE_INVALID;
  if (pduType >= EM_ASN1_PDUTYPE_COUNT) pduType = EM_ASN1_PDUTYPE_INVALID;
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (pduType == EM_ASN1_PDUTYPE_INVALID || context == nullptr) return EM_ASN1_E_INVALID_PARAM;

  ASN1_TRACE(context, EM_LOG_INFO, "%s: PDU type:%s\n", __func__, RowName(pduType));
  context->worldPtr = &context->world;
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossinit\n", __func__);
  int status = ossinit(context->worldPtr, kRows[pduType].table);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returned from ossinit: %d\n", __func__, status);
  if (status != 0) return Mapped(status);

  uint32_t rc = EmASN1SetEncodingFlags(context, EM_ASN1_DEFAULT_ENCODING_FLAGS);
  if (rc == 0) rc = EmASN1SetDecodingFlags(context, EM_ASN1_DEFAULT_DECODING_FLAGS);
  if (rc != 0) return rc;
  context->pduType = pduType;
  return 0;
}

uint32_t EmASN1UnInitContext(_EmASN1Context* context) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x)\n", __func__, EmTraceAddr(context));
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr) return EM_ASN1_E_INVALID_PARAM;
  context->pduType = EM_ASN1_PDUTYPE_INVALID;
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossterm\n", __func__);
  ossterm(context->worldPtr);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returned from ossterm\n", __func__);
  return 0;
}

uint32_t EmASN1SetEncodingFlags(_EmASN1Context* context, uint32_t flags) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, 0x%x)\n", __func__, EmTraceAddr(context), flags);
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr) return EM_ASN1_E_INVALID_PARAM;
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossSetEncodingFlags\n", __func__);
  int status = ossSetEncodingFlags(context->worldPtr, flags);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returned from ossSetEncodingFlags: %d\n", __func__,
             status);
  return Mapped(status);
}

uint32_t EmASN1SetDecodingFlags(_EmASN1Context* context, uint32_t flags) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, 0x%x)\n", __func__, EmTraceAddr(context), flags);
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr) return EM_ASN1_E_INVALID_PARAM;
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossSetDecodingFlags\n", __func__);
  int status = ossSetDecodingFlags(context->worldPtr, flags);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "Returned from ossSetDecodingFlags: %d\n", status);
  return Mapped(status);
}

uint32_t EmASN1EncodePDU(_EmASN1Context* context, const void* value, uint8_t** bufferRef,
                         long* lengthRef) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, 0x%x, 0x%x, 0x%x)\n", __func__,
             EmTraceAddr(context), EmTraceAddr(value), EmTraceAddr(bufferRef),
             EmTraceAddr(lengthRef));
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr || !UsableType(context->pduType) || value == nullptr ||
      bufferRef == nullptr || lengthRef == nullptr)
    return EM_ASN1_E_INVALID_PARAM;

  const EmASN1PDUInfoRow& row = kRows[context->pduType];
  ASN1_TRACE(context, EM_LOG_INFO, "%s: pduType: %s\n", __func__, RowName(context->pduType));
  Asn1Buffer buffer{0, nullptr};
  if (*bufferRef != nullptr) {
    ASN1_TRACE(context, EM_LOG_INFO, "%s: Pre-allocated buffer: value:0x%x length:%ld\n",
               __func__, EmTraceAddr(*bufferRef), *lengthRef);
    buffer = {*lengthRef, *bufferRef};
  } else {
    ASN1_TRACE(context, EM_LOG_INFO, "%s: Library allocated buffer\n", __func__);
  }
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossEncode\n", __func__);
  int status = ossEncode(context->worldPtr, static_cast<int>(row.pduNum), value, &buffer);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returning from ossEncode: %d\n", __func__, status);
  if (status != 0) {
    *lengthRef = 0;
    return Mapped(status);
  }
  *lengthRef = buffer.length;
  *bufferRef = buffer.value;
  ASN1_TRACE(context, EM_LOG_INFO, "%s: Encoded buffer: value:0x%x length:%ld\n", __func__,
             EmTraceAddr(buffer.value), buffer.length);
  return 0;
}

uint32_t EmASN1DecodePDU(_EmASN1Context* context, void** valueRef, long valueAreaLength,
                         uint8_t** sourceRef, uint32_t* sourceLengthRef) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, 0x%x, %ld, 0x%x, 0x%x)\n", __func__,
             EmTraceAddr(context), EmTraceAddr(valueRef), valueAreaLength,
             EmTraceAddr(sourceRef), EmTraceAddr(sourceLengthRef));
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr || !UsableType(context->pduType) || valueRef == nullptr ||
      sourceRef == nullptr || sourceLengthRef == nullptr || *sourceRef == nullptr)
    return EM_ASN1_E_INVALID_PARAM;

  const EmASN1PDUInfoRow& row = kRows[context->pduType];
  ASN1_TRACE(context, EM_LOG_INFO, "%s: pduType: %s\n", __func__, RowName(context->pduType));
  int status = 0;
  if (*valueRef != nullptr) {
    ASN1_TRACE(context, EM_LOG_INFO, "%s: Pre-allocated PDU buffer: value:0x%x length:%d\n",
               __func__, EmTraceAddr(*valueRef), static_cast<int>(valueAreaLength));
    ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossSetDecodingLength:%d\n", __func__,
               static_cast<int>(valueAreaLength));
    status = ossSetDecodingLength(context->worldPtr, valueAreaLength);
    ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returning from ossSetDecodingLength: %d\n",
               __func__, status);
  }
  if (status == 0) {
    Asn1Buffer source{static_cast<long>(*sourceLengthRef), *sourceRef};
    ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossDecode\n", __func__);
    status = ossDecode(context->worldPtr, static_cast<int>(row.pduNum), &source, valueRef);
    ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returning from ossDecode: %d\n", __func__, status);
    if (status == 0) {
      *sourceLengthRef = static_cast<uint32_t>(source.length);
      ASN1_TRACE(context, EM_LOG_INFO, "%s: Decoded input buffer: value:0x%x length:%d\n",
                 __func__, EmTraceAddr(*sourceRef), static_cast<int>(*sourceLengthRef));
      return 0;
    }
  }
  *sourceRef = nullptr;
  *sourceLengthRef = 0;
  return Mapped(status);
}

uint32_t EmASN1FreePDU(_EmASN1Context* context, void* value) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, 0x%x)\n", __func__, EmTraceAddr(context),
             EmTraceAddr(value));
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr || !UsableType(context->pduType) || value == nullptr)
    return EM_ASN1_E_INVALID_PARAM;
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossFreePDU\n", __func__);
  int status =
      ossFreePDU(context->worldPtr, static_cast<int>(kRows[context->pduType].pduNum), value);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returning from ossFreePDU: %d\n", __func__, status);
  return Mapped(status);
}

uint32_t EmASN1FreeBuf(_EmASN1Context* context, void* buffer) {
  ASN1_TRACE(context, EM_LOG_ENTRY, "%s(0x%x, 0x%x)\n", __func__, EmTraceAddr(context),
             EmTraceAddr(buffer));
  if (!Initialised()) return EM_ASN1_E_NOT_INITIALISED;
  if (context == nullptr || buffer == nullptr) return EM_ASN1_E_INVALID_PARAM;
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Calling ossFreeBuf\n", __func__);
  int status = ossFreeBuf(context->worldPtr, buffer);
  ASN1_TRACE(context, EM_LOG_RUNTIME, "%s: Returning from ossFreeBuf: %d\n", __func__, status);
  return 0;
}
