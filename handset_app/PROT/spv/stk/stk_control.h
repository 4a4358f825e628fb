// The call control record: the request ACC hands over for call control or
// MO short message control, the card's verdict on it, and the parameter
// block of ACC's answers.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kStkControlClass = 0x47;
constexpr uint8_t kStkControlUnusable = 0x09;
constexpr uint8_t kStkControlBarred = 0x0B;
constexpr uint8_t kStkControlModified = 0x0C;
constexpr uint16_t kStkControlRecordSize = 264;
constexpr uint16_t kStkControlRspSize = 216;
constexpr size_t kStkControlSmsAddressDigits = 40;

#pragma pack(push, 1)

struct StkControlRecord {
  uint8_t head[12];
  uint8_t result_class;  // 0x47
  uint8_t result_value;  // 0x09, 0x0B, 0x0C
  uint8_t kind;          // 0 call, 1 SS, 2 USSD, 3 short message
  uint8_t flags;         // the request's restriction flags
  // Call and SS: the number at 16 (type of number, plan, digits from 18).
  // USSD: 16 sent as USSD (1), 20 coding, 21.. text.
  // Short message: RP destination address at 16, TP destination at 60.
  uint8_t data[164];
  uint8_t bc_repeat;  // 180
  uint8_t pad0[3];
  uint8_t capability1_length;  // 184
  uint8_t capability1[13];
  uint8_t pad1[2];
  uint8_t capability2_length;  // 200
  uint8_t capability2[13];
  uint8_t pad2[2];
  uint8_t alpha_present;  // 216
  uint8_t alpha_coding;   // 0xFF none
  uint8_t alpha[43];
  uint8_t pad3[3];
};
static_assert(offsetof(StkControlRecord, result_class) == 12 && offsetof(StkControlRecord, data) == 16);
static_assert(offsetof(StkControlRecord, bc_repeat) == 180 && offsetof(StkControlRecord, capability1_length) == 184);
static_assert(offsetof(StkControlRecord, capability2_length) == 200 && offsetof(StkControlRecord, alpha_present) == 216);
static_assert(offsetof(StkControlRecord, alpha) == 218 && sizeof(StkControlRecord) == kStkControlRecordSize);

#pragma pack(pop)

// Offsets in the record of the kinds' fields (a USSD text runs over the
// call's BC repeat indicator, which a USSD request does not use).
constexpr size_t kStkControlNumberAt = 16;
constexpr size_t kStkControlUssdKindAt = 16;
constexpr size_t kStkControlUssdCodingAt = 20;
constexpr size_t kStkControlUssdTextAt = 21;
constexpr size_t kStkControlUssdTextSize = 162;
constexpr size_t kStkControlRpAddressAt = 16;
constexpr size_t kStkControlTpAddressAt = 60;
