// The ranged download: one resource fetched in packets of at most 8192
// bytes by range requests, each packet handed to a progress callback.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint32_t kDownloadPacketSize = 8192;

struct BrowserDownloadPacket {
  HZN32MID body;
  uint32_t offset;
};
using BrowserDownloadProgressFn = void (*)(const BrowserDownloadPacket* packet, int last, int success,
                                           HZN32MID userData);
// The URL of a packet (a new use), or kNoMID for the target itself.
using BrowserDownloadUrlFn = HZN32MID (*)(HZN32MID target, uint32_t offset, uint32_t size, HZN32MID userData);
// The header list of a packet, or kNoMID for the default one.
using BrowserDownloadHeadersFn = HZN32MID (*)(uint32_t offset, uint32_t size, HZN32MID userData);
using BrowserDownloadReleaseFn = void (*)(HZN32MID userData);

// Takes the uses of `target` and `userData`.
void BrowserDownloadStart(HZN32MID target, uint32_t offset, uint32_t length, BrowserDownloadProgressFn progress,
                          BrowserDownloadUrlFn urlBuilder, BrowserDownloadHeadersFn headerBuilder, HZN32MID userData,
                          BrowserDownloadReleaseFn release);
void BrowserDownloadCancel();
// Zeroes the state without releasing anything.
void BrowserDownloadClear();
int BrowserDownloadActive();
