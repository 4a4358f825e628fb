/*
 * Edits byte buffers and strings held in resizable heap handles, and converts characters to and
 * from packed integer codes. Edits that grow a buffer resize first and then move or copy bytes,
 * while deletion moves the tail down before shrinking. Data addresses are looked up again after a
 * resize, because the block may have moved; a returned pointer is likewise good only until the
 * next change. String appends share one helper that overwrites the old terminator.
 */
#include "handset_app/browser/core/util/byte_buffers.h"

#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"

namespace {

char* Data(HZN32MID handle) { return static_cast<char*>(HZN32GetMIDData(handle)); }

// The string length of a handle's text, bounded by the handle.
uint32_t StringLength(HZN32MID handle) {
  return static_cast<uint32_t>(strnlen(Data(handle), HZN32GetMIDSize(handle)));
}

// Writes `length` bytes over the handle's terminator and terminates again.
void AppendOverTerminator(HZN32MID handle, const char* bytes, uint32_t length) {
  if (handle == kNoMID) return;
  // An empty handle has no terminator to look for and counts as length 0. Appending "cd" to "ab"
  // gives used 2 and a new size of 5.
  uint32_t used = HZN32GetMIDSize(handle) > 0 ? StringLength(handle) : 0;
  if (HZN32ResizeMID(handle, used + length + 1, 0) != 0) return;
  std::memmove(Data(handle) + used, bytes, length);
  Data(handle)[used + length] = '\0';
}

}  // namespace

void* HandleInsertGap(HZN32MID handle, uint32_t offset, uint32_t count) {
  if (handle == kNoMID) return nullptr;
  uint32_t size = HZN32GetMIDSize(handle);
  // The second test keeps size + count from wrapping around. With size 5, offset 2 and count 3,
  // bytes 2 to 4 move to 5 to 7, and the gap keeps its old contents for the caller to overwrite.
  if (offset > size || count > UINT32_MAX - size) return nullptr;
  if (HZN32ResizeMID(handle, size + count, 0) != 0) return nullptr;
  std::memmove(Data(handle) + offset + count, Data(handle) + offset, size - offset);
  return Data(handle) + offset;
}

void* HandleDeleteBytes(HZN32MID handle, uint32_t offset, uint32_t count) {
  if (handle == kNoMID) return nullptr;
  uint32_t size = HZN32GetMIDSize(handle);
  // Testing offset first means that size - offset cannot wrap below zero.
  if (offset > size || count > size - offset) {
    BrowserAssertFailed(kByteBufferFile, 77, "size >= (point + bytes)");
    return nullptr;
  }
  std::memmove(Data(handle) + offset, Data(handle) + offset + count, size - offset - count);
  HZN32ResizeMID(handle, size - count, 0);
  return Data(handle) + offset;
}

// n is the number of bytes to cut from the end, not the new size: 10 bytes with n = 3 leave 7.
int HandleTruncate(HZN32MID handle, uint32_t n) {
  if (handle == kNoMID) return -1;
  uint32_t size = HZN32GetMIDSize(handle);
  if (n > size) {
    BrowserAssertFailed(kByteBufferFile, 90, "bytes <= WMSize(movableM)");
    return -1;
  }
  return HZN32ResizeMID(handle, size - n, 0);
}

void HandleAppendMID(HZN32MID handle, HZN32MID second) {
  if (second == kNoMID) return;
  uint32_t n = HZN32GetMIDSize(second);
  // Locked while the first handle grows, as its data is read afterwards. Its use is given up even
  // when the append returned null.
  HZN32LockMID(second);
  void* at = MemAppendMID(handle, n);
  if (at != nullptr) std::memcpy(at, HZN32GetMIDData(second), n);
  HZN32UnlockMID(second);
  HZN32MemDecUseCount(second);
}

HZN32MID HandleFromRange(const char* start, const char* end) {
  if (start == nullptr || end == nullptr || end < start) return kNoMID;
  uint32_t n = static_cast<uint32_t>(end - start);
  HZN32MID handle = HZN32AllocMID(n + 1, 0);
  if (handle == kNoMID) return kNoMID;
  std::memcpy(Data(handle), start, n);
  Data(handle)[n] = '\0';
  return handle;
}

void HandleAppendStringMID(HZN32MID handle, HZN32MID second) {
  if (handle == kNoMID || second == kNoMID) return;
  // The raw data pointer is passed through a resize of the other handle, hence the lock. Unlike
  // HandleAppendMID, this keeps the caller's use of second.
  HZN32LockMID(second);
  AppendOverTerminator(handle, Data(second), StringLength(second));
  HZN32UnlockMID(second);
}

void HandleAppendText(HZN32MID handle, const char* start, const char* end) {
  if (start == nullptr || end == nullptr || end < start) return;
  AppendOverTerminator(handle, start, static_cast<uint32_t>(end - start));
}

void HandleAppendString(HZN32MID handle, const char* text) {
  if (text != nullptr) HandleAppendText(handle, text, text + std::strlen(text));
}

const char* TextCharCode(const char* text, uint32_t* code) {
  if (text == nullptr || code == nullptr) return text;
  if (*text == '\0') {
    *code = 0;
    return text;
  }
  uint16_t length = browser_DevOps().DevITextCharLen(text);
  // A reported length of 0 counts as one byte, so a loop over the text still advances.
  if (length == 0) length = 1;
  if (length > sizeof(uint32_t)) {
    BrowserAssertFailed(kByteBufferFile, 203, "length <= sizeof(xchar)");
    length = sizeof(uint32_t);
  }
  uint32_t value = 0;
  for (uint16_t k = 0; k < length; ++k) {
    // A character cut short by the terminator yields the bytes gathered so far and a pointer to
    // the terminator, so the next call reads code 0.
    if (text[k] == '\0') {
      BrowserAssertFailed(kByteBufferFile, 236, "*lpT");
      *code = value;
      return text + k;
    }
    value = (value << 8) | static_cast<uint8_t>(text[k]);
  }
  *code = value;
  return text + length;
}

// Zero bytes are skipped, so 0x82A0 is written as 0x82, 0xA0. No terminator is added; a caller
// gets one by writing code 0.
char* TextPutCode(char* buffer, uint32_t code) {
  if (buffer == nullptr) return buffer;
  if (code == 0) {
    *buffer = '\0';
    return buffer + 1;
  }
  // Highest byte first, as TextCharCode packs them, so a character's
  // bytes come back in their order.
  for (int shift = 24; shift >= 0; shift -= 8) {
    auto byte = static_cast<uint8_t>(code >> shift);
    if (byte != 0) *buffer++ = static_cast<char>(byte);
  }
  return buffer;
}

int TextCodeLength(uint32_t code) {
  int n = 0;
  while (code != 0) {
    ++n;
    code >>= 8;
  }
  // Code 0 counts as one byte, matching what TextPutCode writes for it.
  return n == 0 ? 1 : n;
}
