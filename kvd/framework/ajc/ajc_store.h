// The jitter control's released frames and its payload store: fixed blocks
// of payload words in the jitter memory, taken and freed through a bitmap
// (bit 15 of word 0 for block 0).
#pragma once

#include <cstdint>

// Frame classes (the high byte of a packet type).
#define JB_CLASS_CONTROL 0
#define JB_CLASS_VOICE 1
#define JB_CLASS_SID 2
#define JB_CLASS_CNG 3
#define JB_CLASS_DELETE 4
#define JB_CLASS_REPEAT 5
#define JB_CLASS(type) (((type) >> 8) & 0xFF)
#define JB_CODE(type) ((type) & 0xFF)

struct JB_PACKET {
  uint16_t type;     // class << 8 | code
  uint16_t payload;  // block index in the high byte
  uint16_t arrival;
  uint16_t ts;
};
static_assert(sizeof(JB_PACKET) == 8);

struct AJC_DECINT {
  JB_PACKET pkt1;
  JB_PACKET pkt2;
  int16_t numCurrPkt;
  uint16_t reserved;
};
static_assert(sizeof(AJC_DECINT) == 20);

#define XCFG_PVE_MAX_PKT_PAYLOAD_LEN 80

struct JB_PAYLOAD_STORE {
  uint16_t* bitmap;
  uint16_t* payload;
  uint16_t* plEndp;
  uint16_t bitmapWords;
  uint16_t numBlocks;
  uint16_t blockWords;
  uint16_t inUse;
  void* bufFreePtr;
};

#define JB_COPY 0
#define JB_COPY_FREE 1
#define JB_FREE 2

// Lays the store out over `words` words of memory.
void jbStoreInit(JB_PAYLOAD_STORE* store, uint16_t* mem, uint32_t words, uint16_t blockWords);
// -> a free block's index, or -1 when every block is in use.
int jbStoreAlloc(JB_PAYLOAD_STORE* store);
uint16_t* jbStoreBlock(JB_PAYLOAD_STORE* store, int index);
// Copies `words` from the frame's block (mode 0), copies and frees it
// (mode 1) or only frees it (mode 2).
void decoder_copyPayload(JB_PAYLOAD_STORE* store, const JB_PACKET* frame, uint16_t* dest, int words, int mode);
