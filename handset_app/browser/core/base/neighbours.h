// The calls the kit's core makes into its upper layers (navigation,
// markup and layout, network). Each layer installs its entries at start;
// an entry no layer installs keeps its default here.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

struct BrowserNeighbours {
  // ---- Navigation and content ----
  // The kit's clock in seconds.
  uint32_t (*KitClockSeconds)() = nullptr;
  // The decimal value of a settings key, or the default.
  int32_t (*SettingGetInt)(const char* key, int32_t defaultValue) = [](const char*, int32_t value) { return value; };

  // ---- Window manager images ----
  // Releases decoded images for about `bytes`; nonzero when some went.
  int (*UIReleaseImages)(uint32_t bytes) = [](uint32_t) { return 0; };
  void (*UISetImageRelease)(int on) = [](int) {};

  // ---- Network, cache and device management ----
  // Frees cache space for about `bytes`; nonzero when some went.
  int (*CacheFreeSpace)(uint32_t bytes) = [](uint32_t) { return 0; };
  // Nonzero when the handle is one of the certificate store's; that store
  // then releases it.
  int (*CertStoreContains)(HZN32MID mid) = [](HZN32MID) { return 0; };
  void (*CertStoreRelease)(HZN32MID mid) = [](HZN32MID) {};
};

const BrowserNeighbours& browser_Neighbours();
void browser_InstallNeighbours(const BrowserNeighbours& neighbours);
