#include "kvd/framework/ajc/ajc_store.h"

#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

void jbStoreInit(JB_PAYLOAD_STORE* store, uint16_t* mem, uint32_t words, uint16_t blockWords) {
  memset(store, 0, sizeof *store);
  if (blockWords == 0) blockWords = 1;
  // Each block costs its words and one bit; at most 256 blocks (the index
  // is one byte).
  uint32_t blocks = words * 16 / (16u * blockWords + 1);
  while (blocks > 0 && (blocks + 15) / 16 + blocks * blockWords > words) --blocks;
  if (blocks > 256) blocks = 256;
  store->bitmap = mem;
  store->bitmapWords = static_cast<uint16_t>((blocks + 15) / 16);
  store->payload = mem + store->bitmapWords;
  store->numBlocks = static_cast<uint16_t>(blocks);
  store->blockWords = blockWords;
  store->plEndp = store->payload + blocks * blockWords;
  memset(store->bitmap, 0, store->bitmapWords * sizeof *store->bitmap);
}

int jbStoreAlloc(JB_PAYLOAD_STORE* store) {
  for (uint16_t i = 0; i < store->numBlocks; ++i) {
    uint16_t& w = store->bitmap[i / 16];
    const uint16_t bit = static_cast<uint16_t>(0x8000u >> (i % 16));
    if ((w & bit) == 0) {
      w = static_cast<uint16_t>(w | bit);
      ++store->inUse;
      return i;
    }
  }
  return -1;
}

uint16_t* jbStoreBlock(JB_PAYLOAD_STORE* store, int index) {
  if (index < 0 || index >= store->numBlocks) return nullptr;
  return store->payload + index * store->blockWords;
}

void decoder_copyPayload(JB_PAYLOAD_STORE* store, const JB_PACKET* frame, uint16_t* dest, int words, int mode) {
  const int index = frame->payload >> 8;
  if (mode != JB_FREE) {
    XCHG_ASSERT(words <= XCFG_PVE_MAX_PKT_PAYLOAD_LEN);
    XCHG_ASSERT(dest);
    const uint16_t* src = jbStoreBlock(store, index);
    if (dest != nullptr && src != nullptr && words > 0) {
      if (words > XCFG_PVE_MAX_PKT_PAYLOAD_LEN) words = XCFG_PVE_MAX_PKT_PAYLOAD_LEN;
      if (words > store->blockWords) words = store->blockWords;
      memcpy(dest, src, static_cast<size_t>(words) * sizeof *dest);
    }
  }
  if (mode == JB_COPY || index >= store->numBlocks) return;
  uint16_t& w = store->bitmap[index / 16];
  const uint16_t bit = static_cast<uint16_t>(0x8000u >> (index % 16));
  if ((w & bit) != 0) {
    w = static_cast<uint16_t>(w & ~bit);
    --store->inUse;
  }
}
