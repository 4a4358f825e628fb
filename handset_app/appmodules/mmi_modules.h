// The least forms of the MMI application modules' services the SIM side
// uses (the access, security, CPHS and directory modules); README.md states
// what each answers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/neighbours/mmi_sim_present.h"
#include "handset_app/rtk/rtk.h"

// The MMI's SIM-present flag (neighbours/mmi_sim_present.h): 1 after the
// access supervisor's card-in indication, 0 after its card-out indication
// and before either; the access module's entries keep it.

// Byte 4 of settings block 0x0804 (the ME freeze byte); a non-zero byte
// would start the MMI's freeze period.
uint8_t sec1_CheckMeFreeze(void);
// The stored 32-bit code of a kind (3, 4, 64..69) into *code; 0 for an
// unknown kind or an unreadable block, else 1.
uint8_t acc1_ReadStoredCode(uint8_t kind, uint32_t* code);
// Writes the lock-timer flag (byte 5 of settings block 0x0804) and saves it.
void acc1_SetLockTimer(uint8_t value);
// The stored form of a code of up to 8 digits: packed BCD, first digit in
// the high nibble, 0xF after the last one; 0xFFFFFFFF for a text that is
// not 1 to 8 digits.
uint32_t sec1_EncodeSecurityCode(const char* digits);
// The digits of a stored code (its inverse) into `out` (9 bytes), ended
// at the first padding nibble; returns `out`.
char* sec1_DecodeSecurityCode(uint32_t code, char* out);
// 1 when the SIM's customer service profile offers the service.
uint8_t CphsServiceLookup(uint8_t group, uint8_t mask);

// The directory module's shared text and its copy of the SIM service table.
constexpr size_t kDirSharedTextSize = 64;
constexpr size_t kDirServiceTableSize = 13;
struct DirSharedTextRecord {
  char text[kDirSharedTextSize];
  uint8_t service_table[kDirServiceTableSize];
};
extern DirSharedTextRecord DirSharedText;
