// Q.931 messages as H.225.0 profiles them: a message record that holds the
// header and the decoded form of every information element in storage of
// its own, the twelve message types with the elements each may carry, and
// the encoder and decoder of the octets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

// ---- Message types and element identifiers --------------------------------

inline constexpr uint8_t EM_Q931_ALERTING = 0x01;
inline constexpr uint8_t EM_Q931_CALL_PROCEEDING = 0x02;
inline constexpr uint8_t EM_Q931_PROGRESS = 0x03;
inline constexpr uint8_t EM_Q931_SETUP = 0x05;
inline constexpr uint8_t EM_Q931_CONNECT = 0x07;
inline constexpr uint8_t EM_Q931_SETUP_ACK = 0x0D;
inline constexpr uint8_t EM_Q931_USER_INFORMATION = 0x20;
inline constexpr uint8_t EM_Q931_RELEASE = 0x4D;
inline constexpr uint8_t EM_Q931_RELEASE_COMPLETE = 0x5A;
inline constexpr uint8_t EM_Q931_FACILITY = 0x62;
inline constexpr uint8_t EM_Q931_NOTIFY = 0x6E;
inline constexpr uint8_t EM_Q931_STATUS_ENQUIRY = 0x75;
inline constexpr uint8_t EM_Q931_INFORMATION = 0x7B;
inline constexpr uint8_t EM_Q931_STATUS = 0x7D;
inline constexpr uint32_t EM_Q931_MAX_MSG_TYPE = 127;

inline constexpr uint8_t EM_Q931_PD = 0x08;  // protocol discriminator of call control

inline constexpr uint8_t EM_Q931_IE_BEARER_CAP = 0x04;
inline constexpr uint8_t EM_Q931_IE_CAUSE = 0x08;
inline constexpr uint8_t EM_Q931_IE_CALL_STATE = 0x14;
inline constexpr uint8_t EM_Q931_IE_FACILITY = 0x1C;
inline constexpr uint8_t EM_Q931_IE_PROGRESS = 0x1E;
inline constexpr uint8_t EM_Q931_IE_NOTIFICATION = 0x27;
inline constexpr uint8_t EM_Q931_IE_DISPLAY = 0x28;
inline constexpr uint8_t EM_Q931_IE_DATE_TIME = 0x29;
inline constexpr uint8_t EM_Q931_IE_KEYPAD = 0x2C;
inline constexpr uint8_t EM_Q931_IE_SIGNAL = 0x34;
inline constexpr uint8_t EM_Q931_IE_CALLING_NUMBER = 0x6C;
inline constexpr uint8_t EM_Q931_IE_CALLED_NUMBER = 0x70;
inline constexpr uint8_t EM_Q931_IE_USER_USER = 0x7E;
inline constexpr uint8_t EM_Q931_IE_SENDING_COMPLETE = 0xA1;

// ---- Internal status numbers of the codec routines -------------------------

inline constexpr int EM_Q931_ST_DONE = 128;
inline constexpr int EM_Q931_ST_DUPLICATE = 129;
inline constexpr int EM_Q931_ST_INVALID_CONTENTS = 100;
inline constexpr int EM_Q931_ST_UNKNOWN_MANDATORY = 96;
inline constexpr int EM_Q931_ST_TYPE_NOT_SUPPORTED = 97;
inline constexpr int EM_Q931_ST_HEADER_ERROR = 135;  // also an incomplete Calling party number
inline constexpr int EM_Q931_ST_ENCODING_ERROR = 130;
inline constexpr int EM_Q931_ST_CRV_LENGTH = 81;
inline constexpr int EM_Q931_ST_INVALID_RATE = 65;

// ---- Element kinds and their flags -----------------------------------------

// Index of an element kind: its offset slot and its rule in a parse row.
enum EmQ931IeKind : uint8_t {
  EM_Q931_KIND_BEARER_CAP,
  EM_Q931_KIND_CAUSE,
  EM_Q931_KIND_CALL_STATE,
  EM_Q931_KIND_FACILITY,
  EM_Q931_KIND_PROGRESS,
  EM_Q931_KIND_NOTIFICATION,
  EM_Q931_KIND_DISPLAY,
  EM_Q931_KIND_DATE_TIME,
  EM_Q931_KIND_KEYPAD,
  EM_Q931_KIND_SIGNAL,
  EM_Q931_KIND_CALLING_NUMBER,
  EM_Q931_KIND_CALLED_NUMBER,
  EM_Q931_KIND_USER_USER,
  EM_Q931_KIND_SENDING_COMPLETE,
  // Known identifiers that no message of the library carries.
  EM_Q931_KIND_CHANGE_STATUS,
  EM_Q931_KIND_CONNECTED_NUMBER,
  EM_Q931_KIND_CHANNEL_ID,
  EM_Q931_KIND_CALL_IDENTITY,
  EM_Q931_KIND_SWITCHHOOK,
  EM_Q931_KIND_REDIRECTING_NUMBER,
  EM_Q931_KIND_REDIRECTION_NUMBER,
  EM_Q931_KIND_LOW_LAYER_COMPAT,
  EM_Q931_KIND_HIGH_LAYER_COMPAT,
  EM_Q931_KIND_CALLING_SUBADDRESS,
  EM_Q931_KIND_CALLED_SUBADDRESS,
  EM_Q931_KIND_RESERVED_0D,
  EM_Q931_KIND_COUNT
};

// A flag of the element set: byte index and bit mask.
struct EmQ931Flag {
  uint8_t byte;
  uint8_t mask;
};

inline constexpr EmQ931Flag EM_Q931_FLAG_STORAGE_FULL = {3, 0x02};
inline constexpr EmQ931Flag EM_Q931_FLAG_UNKNOWN_KEPT = {7, 0x40};
inline constexpr uint8_t EM_Q931_FACILITY_COUNT_BYTE = 7;
inline constexpr uint8_t EM_Q931_FACILITY_COUNT_SHIFT = 4;  // 2 bits, 0 to 3
inline constexpr uint8_t EM_Q931_FACILITY_COUNT_MASK = 0x30;

// ---- Decoded forms ---------------------------------------------------------

// Presence bits of EmQ931BearerCap::presence.
inline constexpr uint8_t EM_Q931_BC_LAYER1 = 0x02;
inline constexpr uint8_t EM_Q931_BC_LAYER2 = 0x04;
inline constexpr uint8_t EM_Q931_BC_LAYER3 = 0x08;
inline constexpr uint8_t EM_Q931_BC_LAYER1_EXT = 0x10;
inline constexpr uint8_t EM_Q931_BC_OCTET_4A = 0x20;
inline constexpr uint8_t EM_Q931_BC_OCTET_4B = 0x40;
inline constexpr uint8_t EM_Q931_BC_MULTIRATE = 0x18;

struct EmQ931BearerCap {
  uint8_t octet3;  // coding standard, information transfer capability
  uint8_t octet4;  // transfer mode, information transfer rate
  uint8_t reserved2;
  uint8_t layer1;  // user information layer protocols, 5 bits each
  uint8_t layer2;
  uint8_t layer3;
  uint8_t reserved6[6];
  uint8_t filled;    // 2 once filled
  uint8_t presence;  // EM_Q931_BC_*
  uint8_t reserved14;
  uint8_t rateMultiplier;
};

inline constexpr size_t EM_Q931_CAUSE_MAX_DIAGNOSTICS = 18;
// Diagnostics beyond the first 4 octets lie in the variable part that
// follows the element (EmQ931AllocIEContents); reach them through
// EmQ931CauseDiagnostics.
struct EmQ931Cause {
  uint8_t location;        // low 4 bits of octet 3
  uint8_t codingStandard;  // octet 3 and 0x60
  uint8_t value;
  uint8_t diagnosticsLength;  // 0 to 18
  uint8_t diagnostics[4];
};
inline uint8_t* EmQ931CauseDiagnostics(EmQ931Cause* cause) {
  return reinterpret_cast<uint8_t*>(cause) + offsetof(EmQ931Cause, diagnostics);
}

struct EmQ931CallState {
  uint8_t value;
  uint8_t reserved[3];
};

// Contents beyond the first 4 octets lie in the variable part.
struct EmQ931Facility {
  uint8_t reserved[7];
  uint8_t length;
  uint8_t contents[4];
};
inline uint8_t* EmQ931FacilityContents(EmQ931Facility* facility) {
  return reinterpret_cast<uint8_t*>(facility) + offsetof(EmQ931Facility, contents);
}

struct EmQ931Progress {
  uint8_t description;  // 7 bits
  uint8_t location;     // 4 bits
  uint8_t reserved[2];
};

struct EmQ931Notification {
  uint8_t description;  // 7 bits
  uint8_t reserved[3];
};

inline constexpr size_t EM_Q931_DISPLAY_MAX = 80;
struct EmQ931Display {
  uint8_t zero;
  char text[EM_Q931_DISPLAY_MAX + 1];  // NUL-terminated when shorter than 80
  uint8_t reserved[2];
};

struct EmQ931DateTime {
  uint8_t year, month, day, hour, minute, second;
  uint8_t reserved[2];
};

inline constexpr size_t EM_Q931_KEYPAD_MAX = 20;
struct EmQ931Keypad {
  uint8_t count;  // at most 20
  char chars[EM_Q931_KEYPAD_MAX];
  uint8_t reserved[3];
};

struct EmQ931Signal {
  uint8_t value;
  uint8_t reserved[3];
};

inline constexpr size_t EM_Q931_CALLING_MAX_DIGITS = 15;
inline constexpr uint8_t EM_Q931_NO_OCTET_3A = 0x80;
struct EmQ931CallingNumber {
  uint8_t octet3;   // bit 7 set when no octet 3a follows
  uint8_t octet3a;  // presentation and screening; 0x80 when absent
  char digits[EM_Q931_CALLING_MAX_DIGITS + 1];
  uint8_t reserved[2];
};

inline constexpr size_t EM_Q931_CALLED_MAX_DIGITS = 31;
inline constexpr uint8_t EM_Q931_CALLED_EMPTY = '^';  // octet3 of an empty element
struct EmQ931CalledNumber {
  uint8_t octet3;
  char digits[EM_Q931_CALLED_MAX_DIGITS + 1];
  uint8_t count;
  uint8_t reserved[2];
};

// Contents beyond the first 3 octets lie in the variable part.
struct EmQ931UserUser {
  uint32_t length;  // contents octets after the protocol discriminator
  uint8_t protocolDiscriminator;
  uint8_t contents[3];
};
inline uint8_t* EmQ931UserUserContents(EmQ931UserUser* uu) {
  return reinterpret_cast<uint8_t*>(uu) + offsetof(EmQ931UserUser, contents);
}

static_assert(sizeof(EmQ931BearerCap) == 16);
static_assert(sizeof(EmQ931Cause) == 8);
static_assert(sizeof(EmQ931CallState) == 4);
static_assert(sizeof(EmQ931Facility) == 12);
static_assert(sizeof(EmQ931Progress) == 4);
static_assert(sizeof(EmQ931Notification) == 4);
static_assert(sizeof(EmQ931Display) == 84);
static_assert(sizeof(EmQ931DateTime) == 8);
static_assert(sizeof(EmQ931Keypad) == 24);
static_assert(sizeof(EmQ931Signal) == 4);
static_assert(sizeof(EmQ931CallingNumber) == 20);
static_assert(offsetof(EmQ931CalledNumber, count) == 33 && sizeof(EmQ931CalledNumber) == 36);
static_assert(sizeof(EmQ931UserUser) == 8);

// ---- Message record --------------------------------------------------------

inline constexpr uint16_t EM_Q931_STORAGE_SIZE = 2048;
inline constexpr size_t EM_Q931_ELEMENT_SET_SIZE = 16;
inline constexpr size_t EM_Q931_PRESENT_SET_SIZE = 8;

struct EmQ931Rec {
  uint16_t header;        // discriminator (high byte), message type (low byte)
  uint16_t crv;           // call reference value; bit 15 the flag
  uint8_t crvLength;      // 0, 1 or 2
  uint8_t facilityPass;   // used by the decoder
  uint8_t ieSet[EM_Q931_ELEMENT_SET_SIZE];  // what the encoder writes
  uint16_t used;          // storage octets in use
  uint16_t offsets[EM_Q931_KIND_COUNT];
  uint16_t facilityMore[3];  // further Facility slots; only the first Facility is stored
  uint16_t capacity;
  alignas(4) uint8_t storage[EM_Q931_STORAGE_SIZE];
};

struct EmQ931Msg {
  uint32_t msgType;  // 0 before a parse
  uint8_t present[EM_Q931_PRESENT_SET_SIZE];
  EmQ931Rec q931rec;
};

// ---- Tables ----------------------------------------------------------------

// Parse rules of an element kind.
inline constexpr uint8_t EM_Q931_RULE_SKIP = 0;
inline constexpr uint8_t EM_Q931_RULE_OPTIONAL = 1;
inline constexpr uint8_t EM_Q931_RULE_MANDATORY = 2;
inline constexpr uint8_t EM_Q931_RULE_FLAG_ONLY = 3;

// One row of the parse rule table: 2 bits per element kind; a rule of 1 in
// the top two bits marks the message as not supported.
struct EmQ931MsgInfoRow {
  uint32_t bits[3];
};
inline constexpr size_t EM_Q931_MSG_INFO_ROWS = 32;

// Fills the parse rule table; call once before any parse.
void EmQ931InitMsgLib();
const EmQ931MsgInfoRow* EmQ931GetMsgInfo();
// The rule of a kind in a row.
uint8_t EmQ931Rule(const EmQ931MsgInfoRow& row, EmQ931IeKind kind);

bool EmQ931IsValidMsg(uint32_t type);
// The admission bit of the element for the type; the caller checks the type.
bool EmQ931IsValidIE(uint32_t type, uint8_t elementId);

// ---- Messages --------------------------------------------------------------

uint32_t EmQ931InitMessage(uint32_t type, EmQ931Msg* msg, uint16_t crv, uint32_t callState);
uint32_t EmQ931AllocIE(uint8_t elementId, EmQ931Msg* msg, void** out);
uint32_t EmQ931AllocIEContents(uint8_t elementId, EmQ931Msg* msg, int count);
uint32_t EmQ931GetIE(uint8_t elementId, EmQ931Msg* msg, void** out);
// *length: the buffer size on entry (4 or more), the octets written on success.
uint32_t EmQ931BuildMessage(EmQ931Msg* msg, uint8_t* buffer, int* length);
uint32_t EmQ931ParseMessage(EmQ931Msg* msg, const uint8_t* buffer, int length);

// The element-set flag that makes the encoder write the element (set by
// whoever fills an allocated element); false for an unknown identifier.
bool EmQ931SetIEFlag(EmQ931Msg* msg, uint8_t elementId);
bool EmQ931TestIEFlag(const EmQ931Msg* msg, uint8_t elementId);
// Whether the element is in the message's present set.
bool EmQ931IsIEPresent(const EmQ931Msg* msg, uint8_t elementId);

// ---- Storage, for the element codecs ---------------------------------------

// Reserves size octets at a multiple of 4; false (and the storage-full flag
// set) when they do not fit.
bool EmQ931Reserve(EmQ931Rec* rec, uint16_t size, uint16_t* offset);
// Reserves the variable part of count octets behind the last reservation.
bool EmQ931ReserveContents(EmQ931Rec* rec, uint32_t count);
