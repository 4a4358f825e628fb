// One SMS segment as the engine keeps it: the SMS-SUBMIT or SMS-DELIVER
// TPDU spread into fields with the service-centre address in front
// (TsnSmsRecord, the 176-byte record the handset's SMS module exchanges
// with the engine), plus the link to the next segment of the message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

inline constexpr uint16_t kSmsUserDataOctets = 140;
inline constexpr uint8_t kSmsAddressOctets = 10;
inline constexpr uint8_t kSmsMaxAddressDigits = 20;
// The largest service-centre length octet read (type of address and 9
// digit octets) and written.
inline constexpr uint8_t kSmsMaxServiceCentreRead = 10;
inline constexpr uint8_t kSmsMaxServiceCentreWritten = 9;

// First-octet bits.
inline constexpr uint8_t kSmsFirstOctetSubmit = 0x01;
inline constexpr uint8_t kSmsFirstOctetUdhi = 0x40;

// Data-coding classes of DecodeDCS.
inline constexpr uint8_t kDcsNotSupported = 0;
inline constexpr uint8_t kDcsGsm7 = 1;
inline constexpr uint8_t kDcsUcs2 = 2;
inline constexpr uint8_t kDcs8Bit = 3;

struct TsnSmsRecord {
  uint8_t smscLength;  // octets after it: type of address and digits
  uint8_t smscType;
  uint8_t smscDigits[kSmsAddressOctets];
  uint8_t firstOctet;
  uint8_t messageReference;
  uint8_t addressLength;  // digits
  uint8_t addressType;
  uint8_t addressDigits[kSmsAddressOctets];
  uint8_t protocolId;
  uint8_t dataCoding;
  uint8_t validityOrTimeStamp[7];
  uint8_t userDataLength;  // septets for GSM 7-bit, else octets
  uint8_t userData[kSmsUserDataOctets];
};

static_assert(sizeof(TsnSmsRecord) == 176);
static_assert(offsetof(TsnSmsRecord, firstOctet) == 12);
static_assert(offsetof(TsnSmsRecord, messageReference) == 13);
static_assert(offsetof(TsnSmsRecord, addressLength) == 14);
static_assert(offsetof(TsnSmsRecord, protocolId) == 26);
static_assert(offsetof(TsnSmsRecord, dataCoding) == 27);
static_assert(offsetof(TsnSmsRecord, validityOrTimeStamp) == 28);
static_assert(offsetof(TsnSmsRecord, userDataLength) == 35);
static_assert(offsetof(TsnSmsRecord, userData) == 36);

struct SMS_PACKET {
  TsnSmsRecord record;
  SMS_PACKET* next;
};

static_assert(offsetof(SMS_PACKET, next) == sizeof(TsnSmsRecord));

// A received stream: an optional service-centre address (its length octet
// first) and the TPDU, each with the octets available.
struct SmsStreamPair {
  const uint8_t* serviceCentre;
  uint16_t serviceCentreLength;
  const uint8_t* tpdu;
  uint16_t tpduLength;
};

// The defaults of a new segment; the link is left as it is.
void InitialiseSMS_PACKET(SMS_PACKET* packet);
// Frees every packet of the list on the engine heap.
void FreeSMS_PACKET_LIST(SMS_PACKET* first);

uint8_t DecodeDCS(uint8_t dcs);
// Octets of the user data of a record by its coding and length.
uint16_t UserDataOctets(const TsnSmsRecord& record);

// Fills the packet from the stream pair; 0, or 15 for a malformed or cut
// TPDU. The packet may be partly filled after an error.
EngineResult GetSMSInfo(const SmsStreamPair* streams, SMS_PACKET* packet);
// `length` octets, with the service-centre address first when
// hasServiceCentre is 1; then GetSMSInfo.
EngineResult BytestreamToSms(const uint8_t* stream, uint16_t length, int hasServiceCentre, SMS_PACKET* packet);
// A new stream on the engine heap, its length in *length: 0; 15 for a
// service-centre length above 9, an address above 20 digits or user data
// above 140 octets (*stream null); 1 when the heap is exhausted.
EngineResult SmsToBytestream(const SMS_PACKET* packet, int withServiceCentre, uint8_t** stream, uint8_t* length);
// Stores a received segment with the caller's status value: 0, 71 store
// full, 1 a malformed user data header, 15 a malformed TPDU, or the
// store's own result.
EngineResult PDU_ASM_StoreSMSPacket(const SmsStreamPair* streams, uint32_t status);

// The concatenation of a segment, from its user data header.
struct ConcatInfo {
  uint8_t kind;  // 1 single message, 2 segment of a concatenated one
  uint16_t reference;
  uint8_t parts;
  uint8_t part;
};

// 15 when the elements do not tile the header exactly (an element of
// length 0 or one running past the end), else 0. The header starts after
// its length octet.
EngineResult UDHIEICheck(const uint8_t* header, uint16_t length);
// A single message unless an element 0 (8-bit reference) or 8 (16-bit)
// lies wholly inside the header with a segment number from 1 to its
// segment count; the last one counts.
void GetConcatInfo(const uint8_t* header, uint16_t length, ConcatInfo* info);

// The decimal value of ASCII digits: 0, or 29 at a non-digit with the
// value so far.
EngineResult GetASCDecItem(const uint8_t* text, uint16_t length, uint32_t* value);
// Octets of an address field with its length and type octets.
uint8_t AddressByteCopyLen(uint8_t digits);
uint8_t swapNibbles(uint8_t octet);
