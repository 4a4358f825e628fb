// The least forms of the MMI application modules' services the SIM side
// uses (the access, security, CPHS and directory modules); README.md states
// what each answers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/mmi_sim_present.h"
#include "handset_app/rtk/rtk.h"

// The MMI's SIM-present flag (neighbours/mmi_sim_present.h): 1 after the
// access supervisor's card-in indication, 0 after its card-out indication
// and before either; the access module's entries keep it.

// Settings block 0x0804 (HEE_PERSONALIZATION_ME_PERSONAL, 12 bytes), each
// word big-endian: the SIM lock's second control code (word 0), the
// security lock word (word 1), the ME freeze byte and the lock-timer
// flag. Every change of the block is read, changed and saved under one
// lock, so a writer of one field never puts back a stale copy of another.
inline constexpr uint16_t kSecPersonalBlock = eep::block::HEE_PERSONALIZATION_ME_PERSONAL;
inline constexpr size_t kSecPersonalBlockSize = 12;
inline constexpr size_t kSecPersonalCodeAt = 0;
inline constexpr size_t kSecLockWordAt = 4;
inline constexpr size_t kSecFreezeByteAt = 8;
inline constexpr size_t kSecLockTimerByteAt = 9;
// The MMI's freeze and lock period: 30 minutes of kernel ticks.
inline constexpr uint32_t kSecFreezeTicks = 30u * 60u * 128u;

// The security lock word (word 1 of block 0x0804) as it stands in the RAM
// image; 0 while the block cannot be read.
uint32_t sec1_GetLockFlags(void);
// Sets `bits` of the security lock word when `on` is non-zero, clears them
// when it is 0, and saves the block.
void sec1_SetLockFlags(uint32_t bits, uint8_t on);
// The ME freeze byte of block 0x0804; when it is non-zero the MMI's
// 30-minute freeze timer (MMI_ME_FREEZE_TIMER) starts. Returns the byte.
uint8_t sec1_CheckMeFreeze(void);
// The stored 32-bit code of a kind (3 block 0x080B, 4 block 0x2305,
// 64..69 blocks 0x0805..0x080A, word 1 when the block's state byte at 10
// is not 0) into *code; 0 for an unknown kind or an unreadable block,
// else 1.
uint8_t acc1_ReadStoredCode(uint8_t kind, uint32_t* code);
// Writes the lock-timer flag of block 0x0804 and saves it; a non-zero
// value also starts the MMI's 30-minute timer (MMI_ME_FREEZE_TIMER).
void acc1_SetLockTimer(uint8_t value);
// The stored form of a code of up to 8 digits: packed BCD, first digit in
// the high nibble, 0xF after the last one; 0xFFFFFFFF for a text that is
// not 1 to 8 digits.
uint32_t sec1_EncodeSecurityCode(const char* digits);
// The digits of a stored code (its inverse) into `out` (9 bytes), ended
// at the first padding nibble; returns `out`.
char* sec1_DecodeSecurityCode(uint32_t code, char* out);
// Keeps a copy of the SIM's customer service profile (EF CSP: pairs of
// service group code and service byte; an odd last byte is dropped, at
// most kCphsCspMax bytes kept); length 0 forgets it.
inline constexpr size_t kCphsCspMax = 64;
void CphsSetServiceProfile(const uint8_t* csp, size_t length);
// 1 when the profile's byte of `group` has a bit of `mask`; 1 too for a
// group the profile does not list or with no profile (nothing is
// restricted); else 0.
uint8_t CphsServiceLookup(uint8_t group, uint8_t mask);

// The directory module's shared text and its copy of the SIM service table.
constexpr size_t kDirSharedTextSize = 64;
constexpr size_t kDirServiceTableSize = 13;
struct DirSharedTextRecord {
  char text[kDirSharedTextSize];
  uint8_t service_table[kDirServiceTableSize];
};
extern DirSharedTextRecord DirSharedText;

// The four client bytes of a call-list entry: written by the directory
// module with a save, given back unchanged with the entry (the first four
// bytes of the directory record).
inline constexpr size_t kDirClientDataSize = 4;
struct DirClientData {
  uint8_t bytes[kDirClientDataSize];
};

// The call screen's ring selection for the caller: the contact's group,
// the melody and the ring style; all 0 when none is chosen.
struct DirCallerRing {
  uint8_t group;
  uint8_t melody;
  uint8_t ring_style;
};
extern DirCallerRing gv_dir_CallerRing;
// Caller groups 1 to 5 keep their settings in blocks 0x0910..0x0914
// (byte 0 the melody, byte 1 the ring style).
inline constexpr uint16_t kDirCallerGroupBlockBase = eep::block::HEE_CALLER_GROUP_1 - 1;
inline constexpr uint8_t kDirCallerGroupCount = 5;
// Clears the ring selection before a caller's number is looked up.
void dir_ClearCallerRing(void);
// The ring selection from a found contact's ring, group and alert bytes:
// the melody is the alert when it is not 0, else the group's melody; a
// user melody (above 30) whose entry holds none becomes 0; the ring style
// is the ring byte + 5 when it is not 0, else the group's ring style. A
// group outside 1..5 has no settings.
void dir_SetCallerRing(uint8_t ring, uint8_t group, uint8_t alert);

// Erases the call logs in the settings store: for n = 0..19, block
// 0x0915 + n (100 bytes) and blocks 0x1E01, 0x1E15, 0x1E29, 0x1F01,
// 0x1F15 and 0x1F29 + n (52 bytes each) written with zeros.
inline constexpr uint16_t kDirCallLogBlock = eep::block::HEE_CALLOG_1_FIRST;
inline constexpr size_t kDirCallLogBlockSize = 100;
inline constexpr uint16_t kDirCallLogIdBlocks[] = {eep::block::HEE_MCL_NAME_ID_1, eep::block::HEE_LND_NAME_ID_1, eep::block::HEE_LNR_NAME_ID_1,
                                               eep::block::HEE_MCL_ID_1,      eep::block::HEE_LNR_ID_1,      eep::block::HEE_LND_ID_1};
inline constexpr size_t kDirCallLogIdBlockSize = 52;
inline constexpr unsigned kDirCallLogEntries = 20;
static_assert(kDirCallLogEntries == eep::block::HEE_CALLOG_1_COUNT);
void dir2_EraseCallLogs(void);
