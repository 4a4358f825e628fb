#include "handset_app/eep/image/wap_blocks.h"

#include <cstring>

#include "handset_app/eep/image/catalogue.h"

namespace eep {

namespace {

uint8_t* At(uint8_t* image, uint16_t id, uint16_t want) {
  uint16_t at = 0, size = 0;
  if (!LocateBlock(id, &at, &size) || size != want) return nullptr;
  return image + at;
}

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

void PutWapDataDefaults(uint8_t* image) {
  if (uint8_t* p = At(image, block::HEE_WAP_DATA_USER_FEATURES, 4)) {
    const uint8_t bits[4] = {0x08, 0x30, 0x03, 0x03};
    std::memcpy(p, bits, sizeof bits);
  }
  if (uint8_t* p = At(image, block::HEE_WAP_DATA_CHARACTER_SET, 2)) PutBe16(p, kWapUtf8Mib);
  if (uint8_t* p = At(image, block::HEE_WAP_INACTIVITY_TIMEOUT, 2)) PutBe16(p, kWapDefaultInactivityMinutes);
  if (uint8_t* p = At(image, block::HEE_WAP_QOS_MEAN_REQ, 1)) *p = kWapBestEffortThroughput;
  if (uint8_t* p = At(image, block::HEE_WAP_QOS_MINMEAN_REQ, 1)) *p = kWapBestEffortThroughput;
  if (uint8_t* p = At(image, block::HEE_WAP_DATA_BOOKMARK_ARRAY, sizeof(WapBookmark) * kWapBookmarkCount)) {
    auto* marks = reinterpret_cast<WapBookmark*>(p);
    for (int i = 0; i < kWapBookmarkCount; ++i) {
      std::memset(&marks[i], 0, sizeof marks[i]);
      std::memcpy(marks[i].url, kWapEmptyUrl, sizeof kWapEmptyUrl - 1);
    }
  }
}

void PutWapProfileDefaults(uint8_t* image) {
  for (int n = 0; n < kWapProfileCount; ++n) {
    uint8_t* p = At(image, static_cast<uint16_t>(kWapFirstProfileBlock + n), sizeof(WapProfileBlock));
    if (!p) continue;
    WapProfileBlock b;
    std::memset(&b, 0, sizeof b);
    b.unused1 = 120;
    PutBe16(b.linger, kWapDefaultLinger);
    std::memcpy(b.homepage, kWapEmptyUrl, sizeof kWapEmptyUrl - 1);
    PutBe16(b.isp_port, kWapDefaultPort);
    PutBe16(b.gprs_port, kWapDefaultPort);
    std::memset(b.unused219, 0xFF, sizeof b.unused219);
    const uint8_t mode = (n == 0 || n == 1) ? kWapModeGprsOnly : kWapModeCsdOnly;
    b.bearer = static_cast<uint8_t>(mode << kWapModeShift);
    std::memcpy(p, &b, sizeof b);
  }
}

}  // namespace eep
