// Rewrites of a settings block through a copy, under the image lock, as
// the settings operations do them.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"

inline constexpr uint16_t kSetBlockCopyMax = 4096;

// Copies the block, lets `change` edit the copy and saves it; false when
// the block is not in the store or larger than kSetBlockCopyMax.
template <typename Change>
bool set_ChangeBlock(BlockName block, Change change) {
  std::lock_guard<std::recursive_mutex> g(hfd_ImageLock());
  uint16_t offset = 0, size = 0;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (b == nullptr || !eep::LocateBlock(block, &offset, &size) || size > kSetBlockCopyMax) return false;
  static uint8_t copy[kSetBlockCopyMax];
  std::memcpy(copy, b, size);
  change(copy);
  hfd2_31SaveBlockNameInRamImage(block, copy);
  return true;
}
