// Defence codes of the supervisor utilities. A caller's coding other than
// the default alphabet is blocking; a scheme byte that came from the SIM
// card is not.
#pragma once

#include <cstdint>

// ---- GSM default alphabet and PCC (blocking) -----------------------------------
constexpr uint32_t kUpvDefToPcc = 0x66006400;    // upv6_1AllGsmFormatsToPCCFormat
constexpr uint32_t kUpvDefFromPcc = 0x66006500;  // upv6_2PCCFormattoAllGsmFormats

// ---- UCS2 schemes (non-blocking): a first byte of no scheme ---------------------
constexpr uint32_t kUpvDefAllToType80 = 0x66050200;      // upv5_2AllUcs2StrToType80
constexpr uint32_t kUpvDefToAppi = 0x66050300;           // upv5_3Ucs2StrToAppi
constexpr uint32_t kUpvDefAppiWithoutType = 0x66050400;  // upv5_4AppiToUcs2WithoutTypeByte
constexpr uint32_t kUpvDefLength = 0x66050500;           // upv5_5GetLengthUcs2Char
constexpr uint32_t kUpvDefAppiWithLength = 0x66050600;   // upv5_6AppiToUcs2Type80WithLength
