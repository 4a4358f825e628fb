// Push over SMS (WDP over SMS): recognition, user data headers, the
// five-slot reassembly pool, the WSP Push PDU, the kit's network buffers,
// outgoing segments and the WSP header iterator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kModuleWNet = 17439;
inline constexpr int32_t kModuleSegPool = 16534;
inline constexpr int32_t kModuleSegBuild = 16777;
inline constexpr int32_t kModuleSegComplete = 20920;
inline constexpr int32_t kModuleWspDesc = 1075;
inline constexpr uint16_t kPushSmsPort = 2948;
inline constexpr uint32_t kSmsSourceBytes = 32;
inline constexpr int kSegSlots = 5;
inline constexpr uint32_t kSegBaseSize = 44;
inline constexpr uint32_t kSegPerSegment = 180;
inline constexpr uint8_t kWspPushPdu = 0x06;

// Parse and add results.
enum SegError : int {
  kSegOk = 0,
  kSegBadElement = 1,   // an element past the header, or an intermediate segment of another size
  kSegNoRoom = 4,       // the data would pass the slot's capacity
  kSegTooLarge = 5,     // the segment size does not fit the slot
  kSegBadPort16 = 7,
  kSegBadPort8 = 8,
  kSegBadConcat16 = 9,
  kSegBadConcat8 = 10,
  kSegOtherTotal = 11,
};

struct SegInfo {
  uint16_t reference;
  uint16_t total;
  uint16_t number;
  uint16_t sourcePort;
  uint16_t destPort;
  uint16_t concatenated;
  const uint8_t* element9;
  uint16_t element9Length;
  uint16_t payloadOffset;  // the first byte after the header
};

// 1 when the message is a push SMS ("//WD", "//PP" or port 2948).
int PushSmsTest(const uint8_t* data, uint32_t length);
// Parses the user data header of data[0..length); a SegError.
int SegParseHeader(const uint8_t* data, uint32_t length, SegInfo* info);
// Takes one received SMS (its user data).
void PushSmsDeliver(const uint8_t* data, uint32_t length);

// The reassembly pool. A slot's state of the message it gathers.
struct SegState {
  uint16_t reference, sourcePort, destPort, total;
  int32_t remaining;  // -1 before the first segment
  uint8_t seen[32];   // segment numbers 1 to 255 received
  uint8_t mode;       // 0 binary, 2 text
  uint16_t segmentSize;  // of the intermediate segments, 0 until one came
  uint16_t lastLength;
  bool haveLast;
  uint32_t capacity;
};
struct SegSlot {
  int16_t next;
  uint16_t stamp;
  uint16_t reference;
  uint8_t source[kSmsSourceBytes];
  uint32_t bufferSize;
  HZN32MID buffer;
  SegState state;
};
struct SegPool {
  SegSlot slots[kSegSlots];
  int16_t freeHead, activeHead, completeHead;
  uint32_t baseSize, perSegment;
  uint16_t clock;
};
void SegPoolInit(SegPool* pool, uint32_t baseSize, uint32_t perSegment);
void SegPoolReset(SegPool* pool);
// The browser's pool.
SegPool* SegPoolBrowser();
// Adds one segment (the message already text-decoded; mode 0 binary, 2
// text) with its source descriptor; a SegError. A complete message moves
// its slot to the complete list.
int SegPoolAdd(SegPool* pool, const uint8_t* data, uint32_t length, uint8_t mode, const uint8_t* source);
// Takes the first complete message: its data in a new handle and its
// source copied out; kNoMID when none is complete.
HZN32MID SegPoolTake(SegPool* pool, uint8_t* source);
int SegPoolCount(const SegPool* pool, int16_t head);

// Unpacks a WSP Push PDU into a header list and a body handle; 1 on
// success.
int WspPushUnpack(const uint8_t* pdu, uint32_t length, HZN32MID* headers, HZN32MID* body);
// The WSP header block as a header list, merged into `list`; the list.
HZN32MID WspHeadersToList(const uint8_t* data, uint32_t length, HZN32MID list);
// A multipart entry's content type and headers as a header list, merged
// into `list`; the list.
HZN32MID WspEntryHeaders(const uint8_t* data, uint32_t length, HZN32MID list);

// ---- The kit's network buffers ----
struct TWNetBuf {
  uint16_t totalBufLen;
  uint16_t dataOffset;
  uint32_t dataWord;  // the data are at header + 12 + dataOffset
  uint16_t actualDataLen;
  uint16_t reserved;
};
static_assert(sizeof(TWNetBuf) == 12, "TWNetBuf header is 12 bytes");
HZN32MID WNetBufAlloc(uint16_t headroom, uint16_t length);
HZN32MID WNetBufAllocMayFail(uint16_t headroom, uint16_t length);
TWNetBuf* WNetDeref(HZN32MID handle);
TWNetBuf* WNetLock(HZN32MID handle);
void WNetUnlock(HZN32MID handle);
void WNetFree(HZN32MID handle);
uint8_t* WNetData(TWNetBuf* buf);
// 1 when the range was taken; a range outside the buffer is reported and
// refused.
int WNetSetData(TWNetBuf* buf, uint16_t offset, uint16_t actual);
int WNetBufResize(HZN32MID handle, uint16_t length);
void WNetAlignEnd(HZN32MID handle);
void WNetSetOffset(HZN32MID handle, uint16_t offset);

// ---- Outgoing segments ----
struct SegBuildState {
  uint16_t destPort;
  uint16_t sourcePort;
  uint16_t reference;
  uint16_t flags;  // 0x01: 16-bit reference
  uint8_t mode;    // 0 binary, 2 text
  const uint8_t* data;
  uint32_t length;
};
uint32_t SegPayloadSize(const SegBuildState& state, uint32_t count);
uint32_t SegCount(const SegBuildState& state);
uint32_t SegBuild(const SegBuildState& state, uint32_t index, uint8_t* buffer, uint32_t size);
uint32_t SegBuildText(const SegBuildState& state, uint32_t index, uint8_t* buffer, uint32_t size, uint8_t* scratch,
                      uint32_t scratchSize);
uint32_t SegPutElement9(const uint8_t* value, uint8_t length, uint8_t* buffer, uint32_t size);

// ---- WSP header fields ----
struct WspBlock {
  const uint8_t* data;
  uint32_t length;
};
// {offset: bits 0-15, code: bits 16-22, well-known: bit 23, page: bits 24-31}.
inline constexpr uint32_t kWspDescNone = 0xFFFF;
inline bool WspDescIsNone(uint32_t desc) { return (desc & 0xFFFF) == 0xFFFF; }
uint32_t WspDescFirst(const WspBlock& block);
uint32_t WspDescNext(const WspBlock& block, uint32_t desc);
// The field's value bytes (a text without its quote and NUL); 1 when read.
int WspDescValue(const WspBlock& block, uint32_t desc, const uint8_t** value, uint32_t* length);
// The field's name text when it is not well known; 1 when read.
int WspDescName(const WspBlock& block, uint32_t desc, const char** name, uint32_t* length);
uint32_t WspFindField(const WspBlock& block, uint8_t page, uint8_t code);
