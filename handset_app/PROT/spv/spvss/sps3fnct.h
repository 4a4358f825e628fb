// The supplementary-service control strings of 3GPP TS 22.030: what a
// dialled string is (phone number, control string, dial-code selection or
// USSD), its parse into an SsStringRecord, and the dialled-string type
// used by the number utilities.
#pragma once

#include <cstddef>
#include <cstdint>

// SsStringRecord: 184 bytes shaped as a kernel message (length at +0,
// parameters from +12).
inline constexpr size_t kSsRecordSize = 184;
inline constexpr size_t kSsTonNpi = 12;        // phone number: TON/NPI; dial code: 1 for 0000
inline constexpr size_t kSsCode = 13;          // SS code, 255 none
inline constexpr size_t kSsBasic = 14;         // basic service MMI code; digits of a number
inline constexpr size_t kSsDigitsSize = 42;
inline constexpr size_t kSsParam15 = 15;       // password, no-reply timer or 255
inline constexpr size_t kSsNumber = 16;        // registration: {TON/NPI, flag, digits}
inline constexpr size_t kSsNumberSize = 24;
inline constexpr size_t kSsUssd = 17;
inline constexpr size_t kSsUssdSize = 162;
inline constexpr size_t kSsNewPassword = 19;
inline constexpr size_t kSsNewAgain = 24;
inline constexpr size_t kSsPasswordSize = 5;
inline constexpr size_t kSsPrefix = 56;        // 161 "*31#", 162 "#31#"
inline constexpr size_t kSsOperation = 180;

// SsOperationCode values.
enum : uint8_t {
  kSsOpRegistration = 10, kSsOpErasure = 11, kSsOpActivation = 12, kSsOpDeactivation = 13,
  kSsOpInterrogation = 14, kSsOpPasswordRegistration = 17, kSsOpUssd = 60, kSsOpDialCode = 254,
  kSsOpPhoneNumber = 255,
};

// Results of the check.
enum : uint8_t {
  kSsValid = 2, kSsNonDigit = 13, kSsNotControl = 140, kSsPhoneNumber = 141, kSsTooManyParams = 142,
};

extern "C" {

uint8_t sps3_1CheckGsmString(char* text, uint8_t* record);
uint8_t sps3_0CheckBasicCodeValidity(char* text, uint8_t* record, uint8_t leading_plus);
// buffer: byte 0 the type of number (in and out), the string from byte 2.
uint8_t sps3_2GsmStringType(uint8_t* buffer);
uint8_t sps3_8SeachAlphanumChar(const char* text);
const char* sps3_102GetNextElement(const char* text, char* out, size_t out_size);
uint8_t sps3_3ReturnSsError(const char* text, uint8_t* record, uint8_t code);
// 1 when the dialled strings of the two buffers (from byte 2) stand for
// the same thing, else 0; '?' takes the other string's character. Match
// mode 255 compares string 1 cut to string 2's length; another mode is
// the phone-number comparison's mode.
// Builds the control string of a record into out {type of number, 255,
// the string (162 bytes, zero-ended)} and checks it again; the check's
// result.
uint8_t sps3_40ConvertSsStruct(const uint8_t* record, uint8_t* out);
// The procedure row of an operation; 255 (a blocking defence) for none.
uint8_t sps3_7GetIndexSsArray(uint8_t operation);
uint8_t sps3_50CmpGsmString(const uint8_t* buffer1, const uint8_t* buffer2, uint8_t mode);

}  // extern "C"
