// The WAP-209 MMS encapsulation: the header part of an MMS PDU encoded
// from a header set and decoded into one, fed in pieces. Free of any
// engine's types: texts are UCS-2, dates seconds since 1970, memory the
// caller's heap (wsp::Allocator).
#pragma once

#include <cstdint>

#include "platform/msgcodecs/wsp_multipart.h"

namespace wap209 {

// Results besides 0.
constexpr int kBadPdu = 601;        // not an MMS PDU: no X-Mms-Message-Type first
constexpr int kBadValue = 604;      // a field's value breaks its encoding
constexpr int kTooLong = 605;       // a field longer than the decoder holds, or cut off
constexpr int kOutOfMemory = 606;   // the heap refused a block
constexpr int kBadArgument = 16;

// Field codes (the low seven bits of the field names).
enum Field : uint8_t {
  kBcc = 1,
  kCc = 2,
  kContentLocation = 3,
  kContentType = 4,
  kDate = 5,
  kDeliveryReport = 6,
  kDeliveryTime = 7,
  kExpiry = 8,
  kFrom = 9,
  kMessageClass = 10,
  kMessageId = 11,
  kMessageType = 12,
  kMmsVersion = 13,
  kMessageSize = 14,
  kPriority = 15,
  kReadReply = 16,
  kReportAllowed = 17,
  kResponseStatus = 18,
  kResponseText = 19,
  kSenderVisibility = 20,
  kStatus = 21,
  kSubject = 22,
  kTo = 23,
  kTransactionId = 24,
};
constexpr int kFieldCount = 25;

// Message types.
constexpr uint8_t kSendReq = 128;
constexpr uint8_t kSendConf = 129;
constexpr uint8_t kNotificationInd = 130;
constexpr uint8_t kNotifyRespInd = 131;
constexpr uint8_t kRetrieveConf = 132;
constexpr uint8_t kAcknowledgeInd = 133;
constexpr uint8_t kDeliveryInd = 134;

// The From value's tokens.
constexpr uint8_t kAddressPresent = 128;
constexpr uint8_t kInsertAddress = 129;
// Expiry and Delivery-Time tokens.
constexpr uint8_t kAbsolute = 128;
constexpr uint8_t kRelative = 129;

// One field of a header set. Which member holds the value follows the
// field: byte (tokens: types, classes, yes/no, statuses, the version),
// number (Message-Size), text (UCS-2, terminated; addresses, subject, ids,
// Content-Location, a Message-Class given as text), seconds with relative
// (Date, Expiry, Delivery-Time; relative only for the last two).
struct FieldValue {
  uint8_t present;
  uint8_t code;
  uint8_t byte;
  uint8_t relative;
  uint32_t number;
  uint32_t seconds;
  uint16_t* text;
};

// A PDU's header part, indexed by field code. To, Cc and Bcc hold every
// address of their repeated fields, joined by ';'.
struct PduHeaderSet {
  FieldValue fields[kFieldCount];
};

// Sets a field; the text is borrowed, not copied.
void SetByte(PduHeaderSet* set, Field code, uint8_t value);
void SetNumber(PduHeaderSet* set, Field code, uint32_t value);
void SetText(PduHeaderSet* set, Field code, uint16_t* text);
void SetTime(PduHeaderSet* set, Field code, uint32_t seconds, uint8_t relative);

// Releases the texts a decode copied into the set and clears it.
void ClearDecoded(PduHeaderSet* set, wsp::Allocator& heap);

// The decoder's state, 48 zeroed bytes before the first piece.
struct DecoderState {
  wsp::Allocator* heap;
  uint8_t* held;        // the start of a field cut off at the end of a piece
  uint32_t heldLength;
  uint32_t fields;      // fields decoded so far
  uint32_t consumed;    // bytes of the PDU seen so far
  uint8_t bodyReached;
  uint8_t failed;       // the result that stopped the decoder, low byte
  uint8_t spare[18];
};
static_assert(sizeof(DecoderState) == 48);

// What a decode fills: the header set, and once the header part is
// complete, the body-reached flag and the position in the piece of the
// first body byte, the Content-Type field. Pieces after that one are body
// from their first byte (position 0).
struct DecodeContext {
  PduHeaderSet headers;
  uint8_t bodyReached;
  uint32_t bodyStart;
};

// The longest field the decoder holds across pieces.
constexpr uint32_t kMaxFieldLength = 8192;

}  // namespace wap209

// Encodes the set's header part into a new block of the heap: X-Mms-
// Message-Type, X-Mms-Transaction-ID and X-Mms-MMS-Version first, the other
// fields after them, never Content-Type (a stored body begins with it).
// An m-send-req without From carries the insert-address token. To, Cc and
// Bcc texts with ';' become one field per address. 0, kBadArgument (no set
// or no message type), wap209::kBadValue (a text that is no UCS-2) or
// wap209::kOutOfMemory.
int WAP209EncodePdu(const wap209::PduHeaderSet* set, wsp::Allocator& heap, uint8_t** bytes, uint32_t* length);

// Prepares the decoder's state; the heap holds the copied texts and the
// start of a field cut off between pieces.
void WAP209DecoderInit(wap209::DecoderState* state, wsp::Allocator& heap);

// Decodes the next piece of a PDU: 0, or wap209::kBadPdu, kBadValue,
// kTooLong, kOutOfMemory; after a failure every further piece gives it
// again. Fields whose bytes are not all there yet wait for the next piece.
int WAP209DecodePdu(const uint8_t* piece, uint32_t length, wap209::DecodeContext* context,
                    wap209::DecoderState* state);

// Ends a decode and releases what the state holds: 0, or wap209::kTooLong
// when the PDU ended inside a field.
int WAP209DecoderEnd(wap209::DecoderState* state);
