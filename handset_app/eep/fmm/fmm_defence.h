// Defence codes of the flash writer and its test-tool requests. A code
// shown as "| x" carries x (an errno, a section, a state, a message id)
// in its low bits.
#pragma once

#include <cstdint>

namespace eep {

// ---- Start, check and load, resets ------------------------------------------
constexpr uint32_t kFmmDefStart = 0x41010100;         // | errno, or | start mode
constexpr uint32_t kFmmDefWrite = 0x41010600;         // | errno: a section file not replaced
constexpr uint32_t kFmmDefStoredLength = 0x41020100;  // | section: length field differs
constexpr uint32_t kFmmDefNoDefault = 0x41020B00;     // | section: nothing to load
constexpr uint32_t kFmmDefRepaired = 0x41020C00;      // | section: reset after a failed check
constexpr uint32_t kFmmDefResetSet = 0x410246A7;
constexpr uint32_t kFmmDefReplaceReco = 0x41023302;

// Engineering resets, by mode.
constexpr uint32_t kFmmDefEngineering1 = 0x410249A9;
constexpr uint32_t kFmmDefEngineering2 = 0x410249AE;
constexpr uint32_t kFmmDefEngineering3 = 0x410249AF;
constexpr uint32_t kFmmDefEngineering4 = 0x410249B0;  // also mode 5, before the next
constexpr uint32_t kFmmDefEngineeringEnd = 0x410249FF;  // mode 5 and any other mode

// ---- Saves and save passes ------------------------------------------------------
constexpr uint32_t kFmmDefMessageSave = 0x41010400;  // | detail
constexpr uint32_t kFmmDefLibrarySave = 0x41013200;  // | detail
constexpr uint8_t kFmmDefDetailNoBlock = 0x07;        // unknown block or no mirror
constexpr uint8_t kFmmDefDetailLength = 0x1E;         // mirror's length field repaired
constexpr uint32_t kFmmDefPassLength = 0x4101051E;   // the pass found the length field wrong
constexpr uint32_t kFmmDefRestored = 0x410105A8;     // the pass after a settings restore

// ---- Block reads ---------------------------------------------------------------
constexpr uint32_t kFmmDefReadBlockZero = 0x41011E01;
constexpr uint32_t kFmmDefReadCiphered = 0x41011E02;
constexpr uint32_t kFmmDefReadUnknown = 0x41011E07;
constexpr uint32_t kFmmDefReadTooLarge = 0x41011EA0;
// From the file, in test mode.
constexpr uint32_t kFmmDefTestReadBlockZero = 0x41010301;
constexpr uint32_t kFmmDefTestReadCiphered = 0x41010302;
constexpr uint32_t kFmmDefTestReadNoMagic = 0x4101031D;
constexpr uint32_t kFmmDefTestReadTooLarge = 0x410103A0;  // also an unknown block

// ---- Unexpected events ---------------------------------------------------------
constexpr uint32_t kFmmDefUnexpectedIn = 0x41016D00;      // + state
constexpr uint32_t kFmmDefUnexpectedMessage = 0x416E0000;  // | message id
constexpr uint32_t kFmmDefUnexpectedTimer = 0x416F0000;    // | message id
constexpr uint32_t kFmmDefUnexpectedOther = 0x41017000;

// ---- Test-tool requests -------------------------------------------------------
constexpr uint32_t kFmmDefTatStatusIndex = 0x41050000;  // + index
constexpr uint32_t kFmmDefTatReadRange = 0x410501AA;
constexpr uint32_t kFmmDefTatSaveRange = 0x410502AB;
constexpr uint32_t kFmmDefTatSaveCompare = 0x4105020E;
constexpr uint32_t kFmmDefTatReadBlockName = 0x41050320;
constexpr uint32_t kFmmDefTatSaveBlockName = 0x41050421;
constexpr uint32_t kFmmDefTatUpdate = 0x41050500;       // + detail
constexpr uint32_t kFmmDefTatUpdateImei = 0x410505CF;
constexpr uint32_t kFmmDefTatUpdateNotInImage = 0x4105050C;
constexpr uint32_t kFmmDefTatUpdateSector = 0x4105050D;
constexpr uint32_t kFmmDefTatCiphered = 0x41050600;     // + index or section
constexpr uint32_t kFmmDefTatReset = 0x41050700;        // + index or section

}  // namespace eep
