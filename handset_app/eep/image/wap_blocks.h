// The layout of the WAP settings blocks: the connection profile record of
// blocks 0x1402..0x140B (five WAP profiles, then five MMS server profiles),
// the bookmark records of block 0x130B and the option bits of block 0x1301.
// Text fields hold at most their width, zero-padded, with no terminator
// when full; numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"

namespace eep {

#pragma pack(push, 1)
struct WapProfileBlock {
  uint8_t selector;         // profile 0 only: the selected WAP profile 0..4
  uint8_t unused1;
  uint8_t linger[2];        // packet-data linger time, seconds
  char name[32];
  char isp_number[42];
  char isp_login[33];
  char isp_password[21];
  char homepage[81];
  uint8_t isp_address[4];   // first octet first
  uint8_t isp_port[2];
  uint8_t unused219[43];
  char apn[101];
  char gprs_login[33];
  char gprs_password[21];
  uint8_t gprs_address[4];
  uint8_t gprs_port[2];
  uint8_t unused423[2];
  uint8_t option;
  uint8_t unused426[5];
  uint8_t bearer;           // bit 1 line type, bits 2-3 connection mode
};

struct WapBookmark {
  char title[32];
  char url[88];
};
#pragma pack(pop)

static_assert(sizeof(WapProfileBlock) == 432, "profile record size");
static_assert(offsetof(WapProfileBlock, name) == 4 && offsetof(WapProfileBlock, isp_number) == 36 &&
                  offsetof(WapProfileBlock, isp_login) == 78 && offsetof(WapProfileBlock, isp_password) == 111 &&
                  offsetof(WapProfileBlock, homepage) == 132 && offsetof(WapProfileBlock, isp_address) == 213 &&
                  offsetof(WapProfileBlock, isp_port) == 217 && offsetof(WapProfileBlock, apn) == 262 &&
                  offsetof(WapProfileBlock, gprs_login) == 363 && offsetof(WapProfileBlock, gprs_password) == 396 &&
                  offsetof(WapProfileBlock, gprs_address) == 417 && offsetof(WapProfileBlock, gprs_port) == 421 &&
                  offsetof(WapProfileBlock, option) == 425 && offsetof(WapProfileBlock, bearer) == 431,
              "profile record offsets");
static_assert(sizeof(WapBookmark) == 120, "bookmark record size");

constexpr int kWapProfileCount = 10;      // 0..4 WAP, 5..9 MMS
constexpr int kWapMmsProfileFirst = 5;
constexpr int kWapBookmarkCount = 10;
constexpr uint16_t kWapFirstProfileBlock = block::HEE_WAP_ENCRYPTED_DATA_WAP_PROFILE_1;

// Byte 431 of a profile.
constexpr uint8_t kWapLineTypeBit = 0x02;   // 1 analogue (V.32), 0 ISDN (V.110)
constexpr uint8_t kWapModeShift = 2;        // bits 2-3: connection mode
constexpr uint8_t kWapModeMask = 0x03;
enum GprsPreferedSetting : uint8_t { kWapModeNone = 0, kWapModeGprsPreferred = 1, kWapModeGprsOnly = 2, kWapModeCsdOnly = 3 };

// Block 0x1301 option byte of show images.
constexpr uint8_t kWapShowImagesByte = 0;
constexpr uint8_t kWapShowImagesBit = 0x08;

constexpr const char kWapEmptyUrl[] = "http://";
constexpr uint16_t kWapDefaultPort = 9201;
constexpr uint16_t kWapDefaultLinger = 180;
constexpr uint16_t kWapDefaultInactivityMinutes = 120;
constexpr uint16_t kWapUtf8Mib = 106;
constexpr uint8_t kWapBestEffortThroughput = 31;

// Fills the factory defaults of the WAP data (19) and WAP profile (20)
// sections into a section image (header not included).
void PutWapDataDefaults(uint8_t* image);
void PutWapProfileDefaults(uint8_t* image);

}  // namespace eep
