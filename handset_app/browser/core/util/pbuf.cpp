/*
 * Bytes enter through the put functions, which reserve space with Room, copy to the offset and
 * finish with Advance, and leave through the get functions, which first ask Readable. The handle
 * stays locked from init to detach, so the cached data pointer can be used directly; the code that
 * resizes the handle later must unlock it, lock it again and refresh that pointer. Marks are plain
 * positions beside the offset, used to reverse, open a gap or overwrite in what is already
 * written. PbufDetachMID ends the cycle by passing the handle to the caller. The tokenizer at the
 * end keeps its scan position in one of the marks of its text buffer.
 */
#include "handset_app/browser/core/util/pbuf.h"

#include <cstring>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/text.h"
#include "platform/browserkit/url_escape.h"

namespace {

constexpr int32_t kModulePbuf = 151;
constexpr uint32_t kLargest = 0x7FFFFFF0u;
constexpr uint32_t kTokenStep = 10;
// The slot of the text buffer's marks where the tokenizer keeps the start of the next token.
constexpr int kScanMark = 2;

enum : uint16_t {
  kLineNoHandle = 1,
  kLineMark = 2,
  kLineRead = 3,
  kLineMarkWrite = 4,
  kLineGrow = 5,
};

bool Ready(const PacketBuffer* p) {
  if (p->bufMID != kNoMID) return true;
  BrowserAssertFailed(kModulePbuf, kLineNoHandle, "pbuf->bufMID != (HZN32MID)((void *)0)");
  return false;
}

// A negative mark counts as unset. Callers rely on this check before they cast the mark to
// unsigned.
bool MarkOk(const PacketBuffer* p, int mark) {
  if (mark >= 0 && mark < 3 && p->marks[mark] >= 0) return true;
  BrowserAssertFailed(kModulePbuf, kLineMark, "mark >= 0");
  return false;
}

// Room for n more bytes at the offset.
bool Room(PacketBuffer* p, uint32_t n) {
  // Growth is measured from the offset, not from the length, so a put in the middle of the data
  // grows the buffer only when it runs past the capacity. On false nothing may be written.
  if (!Ready(p)) return false;
  // Written as a subtraction so that offset + n cannot wrap around 32 bits in the lines below.
  if (n > kLargest - p->offset) return false;
  if (p->offset + n <= p->capacity) return true;
  uint32_t step = p->step == 0 ? 1 : p->step;
  // Adds whole steps, one more than the division gives, so the new capacity exceeds the need. With
  // capacity 100, offset 95, n 20 and step 10, 15 bytes are lacking, 15 / 10 + 1 is 2 steps and
  // the capacity becomes 120. The sum is 64-bit because a large step could overflow 32 bits;
  // beyond kLargest the exact need is taken instead.
  uint64_t capacity = p->capacity + static_cast<uint64_t>(step) * ((p->offset + n - p->capacity) / step + 1);
  if (capacity > kLargest) capacity = p->offset + n;
  HZN32UnlockMID(p->bufMID);
  int failed = HZN32ResizeMID(p->bufMID, static_cast<uint32_t>(capacity), 0);
  // Locked again before the result is looked at, so the buffer has a valid pointer and its old
  // capacity even when the resize failed.
  p->data = static_cast<uint8_t*>(HZN32LockMID(p->bufMID));
  if (failed != 0) return false;
  p->capacity = static_cast<uint32_t>(capacity);
  if (p->capacity < p->buflength) BrowserAssertFailed(kModulePbuf, kLineGrow, "size >= pbuf->buflength");
  return true;
}

// The length only rises when the offset passes it; overwriting earlier bytes leaves it alone.
void Advance(PacketBuffer* p, uint32_t n) {
  p->offset += n;
  if (p->offset > p->buflength) p->buflength = p->offset;
}

bool Readable(const PacketBuffer* p, uint32_t n) {
  if (!Ready(p)) return false;
  // The offset is compared first so that the subtraction cannot wrap; a huge n then fails instead
  // of overflowing a sum.
  if (p->offset <= p->buflength && n <= p->buflength - p->offset) return true;
  BrowserAssertFailed(kModulePbuf, kLineRead, "pbuf->offset + size <= pbuf->buflength");
  return false;
}

// Takes over a handle the caller filled and sets the offset to the end of its content, so the next
// put appends and a read needs a PbufSeek first.
void Adopt(PacketBuffer* p, HZN32MID mid, uint32_t length, uint32_t extra, uint32_t step) {
  std::memset(p, 0, sizeof *p);
  p->step = step;
  p->bufMID = mid;
  if (extra != 0) HZN32ResizeMID(mid, HZN32GetMIDSize(mid) + extra, 0);
  p->data = static_cast<uint8_t*>(HZN32LockMID(mid));
  // Read back from the handle after the resize rather than computed, and the length is then held
  // within it.
  p->capacity = HZN32GetMIDSize(mid);
  p->buflength = p->offset = length < p->capacity ? length : p->capacity;
}

}  // namespace

void PbufInit(PacketBuffer* pbuf, uint32_t capacity, uint32_t step) {
  std::memset(pbuf, 0, sizeof *pbuf);
  pbuf->step = step;
  pbuf->bufMID = HZN32AllocMID(capacity, 0);
  // A failed allocation leaves capacity and length at 0 and no handle, which Ready turns away in
  // later calls.
  if (pbuf->bufMID == kNoMID) return;
  pbuf->data = static_cast<uint8_t*>(HZN32LockMID(pbuf->bufMID));
  pbuf->capacity = capacity;
}

void PbufInitFromMID(PacketBuffer* pbuf, HZN32MID mid, uint32_t length, uint32_t extra, uint32_t step) {
  // Without a handle to adopt, the extra bytes become the capacity of a new empty buffer.
  if (mid == kNoMID) {
    PbufInit(pbuf, extra, step);
    return;
  }
  Adopt(pbuf, mid, length, extra, step);
}

void PbufInitOverMID(PacketBuffer* pbuf, HZN32MID mid, uint32_t extra, uint32_t step) {
  PbufInitFromMID(pbuf, mid, HZN32GetMIDSize(mid), extra, step);
}

// The content ends before the terminator, so the first put overwrites the NUL and continues the
// string. If the handle holds no NUL, its whole size is taken as text.
void PbufInitFromStringMID(PacketBuffer* pbuf, HZN32MID mid, uint32_t extra, uint32_t step) {
  uint32_t length = 0;
  if (mid != kNoMID) {
    length = static_cast<uint32_t>(strnlen(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid)));
  }
  PbufInitFromMID(pbuf, mid, length, extra, step);
}

void PbufTrim(PacketBuffer* pbuf) {
  // An empty buffer is left at its full capacity instead of being resized to zero bytes.
  if (!Ready(pbuf) || pbuf->buflength == 0) return;
  HZN32UnlockMID(pbuf->bufMID);
  if (HZN32ResizeMID(pbuf->bufMID, pbuf->buflength, 0) == 0) pbuf->capacity = pbuf->buflength;
  pbuf->data = static_cast<uint8_t*>(HZN32LockMID(pbuf->bufMID));
}

// The caller becomes the owner of the handle and the buffer is cleared. The trim has to come
// first, as it needs the buffer's own lock, which is then released. Since the trim skips an empty
// buffer, such a handle comes back with its whole capacity.
HZN32MID PbufDetachMID(PacketBuffer* pbuf) {
  HZN32MID mid = pbuf->bufMID;
  if (mid != kNoMID) {
    PbufTrim(pbuf);
    HZN32UnlockMID(mid);
  }
  std::memset(pbuf, 0, sizeof *pbuf);
  return mid;
}

void PbufPutBytes(PacketBuffer* pbuf, const void* bytes, uint32_t n) {
  // Zero bytes return before anything is touched, so the source may then be null. Otherwise the
  // source must not lie inside this buffer, because Room can move the data before the copy.
  if (n == 0 || !Room(pbuf, n)) return;
  std::memcpy(pbuf->data + pbuf->offset, bytes, n);
  Advance(pbuf, n);
}

void PbufPutByte(PacketBuffer* pbuf, uint8_t byte) { PbufPutBytes(pbuf, &byte, 1); }

void PbufPutUInt16(PacketBuffer* pbuf, uint16_t value) {
  // The high byte goes first: 0x1234 is stored as 12 34.
  uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  PbufPutBytes(pbuf, b, 2);
}

void PbufPutUInt32(PacketBuffer* pbuf, uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value)};
  PbufPutBytes(pbuf, b, 4);
}

void PbufPutString(PacketBuffer* pbuf, const char* text) {
  if (text != nullptr) PbufPutBytes(pbuf, text, static_cast<uint32_t>(std::strlen(text)));
}

void PbufPutStringZ(PacketBuffer* pbuf, const char* text) {
  // The terminator is counted in, so it becomes part of the content.
  if (text != nullptr) PbufPutBytes(pbuf, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// The escaped length is computed first so that UrlEscape can write straight into the buffer
// without a temporary copy.
void PbufPutEscaped(PacketBuffer* pbuf, const char* text) {
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  size_t escaped = UrlEscapedLength(text, length);
  if (escaped > kLargest || !Room(pbuf, static_cast<uint32_t>(escaped))) return;
  UrlEscape(text, length, reinterpret_cast<char*>(pbuf->data + pbuf->offset));
  Advance(pbuf, static_cast<uint32_t>(escaped));
}

// Right-aligns the text: "ab" in width 5 gives three spaces and "ab". A longer text is cut to its
// first width characters.
void PbufPutPadded(PacketBuffer* pbuf, const char* text, uint32_t width) {
  size_t n = strnlen(text, width);
  for (size_t i = n; i < width; ++i) PbufPutByte(pbuf, ' ');
  PbufPutBytes(pbuf, text, static_cast<uint32_t>(n));
}

// Copies exactly n characters and a NUL. A text shorter than n writes nothing and gives 0, so the
// result reports the length check.
int PbufPutPrefixZ(PacketBuffer* pbuf, const char* text, uint32_t n) {
  if (strnlen(text, n) < n) return 0;
  PbufPutBytes(pbuf, text, n);
  PbufPutNul(pbuf);
  return 1;
}

void PbufPutSignedDecimal(PacketBuffer* pbuf, int32_t value) {
  // Room for the longest value, "-2147483648" with 11 characters, and its terminator.
  char digits[12];
  PbufPutBytes(pbuf, digits, static_cast<uint32_t>(IntToDecimal(value, digits)));
}

void PbufPutDecimal(PacketBuffer* pbuf, uint32_t value) {
  char digits[12];
  PbufPutBytes(pbuf, digits, static_cast<uint32_t>(UIntToDecimal(value, digits)));
}

void PbufPutDotDotDecimal(PacketBuffer* pbuf, uint32_t value) {
  PbufPutBytes(pbuf, "..", 2);
  PbufPutDecimal(pbuf, value);
}

void PbufPutDotString(PacketBuffer* pbuf, const char* text) {
  PbufPutByte(pbuf, '.');
  PbufPutString(pbuf, text);
}

void PbufPutNul(PacketBuffer* pbuf) { PbufPutByte(pbuf, 0); }

// Appends the handle's whole size, NULs included, and gives up one use of it. That happens even
// when nothing could be copied, so the caller must not release it again.
void PbufPutMIDRelease(PacketBuffer* pbuf, HZN32MID mid) {
  if (mid == kNoMID) return;
  uint32_t n = HZN32GetMIDSize(mid);
  if (n != 0 && Room(pbuf, n)) {
    std::memcpy(pbuf->data + pbuf->offset, HZN32GetMIDData(mid), n);
    Advance(pbuf, n);
  }
  HZN32MemDecUseCount(mid);
}

// Copies only up to the first NUL and leaves the handle's use count to the caller.
void PbufPutStringMID(PacketBuffer* pbuf, HZN32MID mid) {
  if (mid == kNoMID) return;
  uint32_t n = static_cast<uint32_t>(strnlen(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid)));
  if (n != 0 && Room(pbuf, n)) {
    std::memcpy(pbuf->data + pbuf->offset, HZN32GetMIDData(mid), n);
    Advance(pbuf, n);
  }
}

uint32_t PbufDistanceToMark(const PacketBuffer* pbuf, int mark) {
  if (!MarkOk(pbuf, mark)) return 0;
  // Calculated in 64 bits because the mark may lie on either side of the offset: offset 12 and
  // mark 20 give 8.
  int64_t d = static_cast<int64_t>(pbuf->offset) - pbuf->marks[mark];
  return static_cast<uint32_t>(d < 0 ? -d : d);
}

void PbufReverseFromMark(PacketBuffer* pbuf, int mark) {
  if (!Ready(pbuf) || !MarkOk(pbuf, mark)) return;
  uint32_t from = static_cast<uint32_t>(pbuf->marks[mark]);
  if (from > pbuf->offset || pbuf->offset > pbuf->capacity) {
    BrowserAssertFailed(kModulePbuf, kLineMark, "len >= 0");
    return;
  }
  // Swaps inwards from both ends, with j one past the right-hand byte. For mark 2 and offset 5,
  // bytes 2 and 4 change places, then i is 3 and j is 4 and the loop stops at the middle byte.
  for (uint32_t i = from, j = pbuf->offset; i + 1 < j; ++i, --j) {
    uint8_t t = pbuf->data[i];
    pbuf->data[i] = pbuf->data[j - 1];
    pbuf->data[j - 1] = t;
  }
}

// Shifts the bytes from the mark to the end by n. With length 10, mark 4 and n 3, bytes 4 to 9
// move to 7 to 12 and the length becomes 13. The gap keeps its old bytes until it is written, and
// no mark is moved.
void PbufInsertGapAtMark(PacketBuffer* pbuf, int mark, uint32_t n) {
  if (!Ready(pbuf) || !MarkOk(pbuf, mark) || n == 0) return;
  uint32_t at = static_cast<uint32_t>(pbuf->marks[mark]);
  if (at > pbuf->buflength) {
    BrowserAssertFailed(kModulePbuf, kLineMark, "mark <= buflength");
    return;
  }
  uint32_t saved = pbuf->offset;
  // Room measures from the offset, so the offset stands at the end for the call; otherwise the
  // space for the moved tail would not be counted. It is restored before the result is tested.
  pbuf->offset = pbuf->buflength;
  bool room = Room(pbuf, n);
  pbuf->offset = saved;
  if (!room) return;
  std::memmove(pbuf->data + at + n, pbuf->data + at, pbuf->buflength - at);
  pbuf->buflength += n;
  // Keeps the offset on the same byte as before; an offset exactly at the mark moves behind the
  // gap.
  if (pbuf->offset >= at) pbuf->offset += n;
}

// Overwrites existing bytes only and never extends the length. The mark moves past what was
// written, so successive calls continue one another, while the offset stays.
void PbufWriteAtMark(PacketBuffer* pbuf, int mark, const void* bytes, uint32_t n) {
  if (!Ready(pbuf) || !MarkOk(pbuf, mark)) return;
  uint32_t at = static_cast<uint32_t>(pbuf->marks[mark]);
  if (at > pbuf->buflength || n > pbuf->buflength - at) {
    BrowserAssertFailed(kModulePbuf, kLineMarkWrite, "pbuf->marks[mark] + size <= pbuf->buflength");
    return;
  }
  std::memcpy(pbuf->data + at, bytes, n);
  pbuf->marks[mark] += static_cast<int32_t>(n);
}

void PbufInsertAtMark(PacketBuffer* pbuf, int mark, const void* bytes, uint32_t n) {
  PbufInsertGapAtMark(pbuf, mark, n);
  PbufWriteAtMark(pbuf, mark, bytes, n);
}

uint8_t PbufGetByte(PacketBuffer* pbuf) {
  if (!Readable(pbuf, 1)) return 0;
  return pbuf->data[pbuf->offset++];
}

uint16_t PbufGetUInt16(PacketBuffer* pbuf) {
  if (!Readable(pbuf, 2)) return 0;
  // The first byte is the low one: 12 34 reads as 0x3412.
  uint16_t v = static_cast<uint16_t>(pbuf->data[pbuf->offset] | pbuf->data[pbuf->offset + 1] << 8);
  pbuf->offset += 2;
  return v;
}

uint32_t PbufGetUInt32(PacketBuffer* pbuf) {
  // All four bytes are checked up front, so neither half can be refused after the other has moved
  // the offset. Bytes 01 02 03 04 give 0x0201 and 0x0403, together 0x04030201.
  if (!Readable(pbuf, 4)) return 0;
  uint32_t low = PbufGetUInt16(pbuf);
  uint32_t high = PbufGetUInt16(pbuf);
  return low | high << 16;
}

int PbufGetBytes(PacketBuffer* pbuf, void* dest, uint32_t n) {
  if (!Readable(pbuf, n)) return 0;
  if (n != 0) std::memcpy(dest, pbuf->data + pbuf->offset, n);
  pbuf->offset += n;
  return 1;
}

// The new handle belongs to the caller. If it cannot be allocated, the offset stays and the read
// can be repeated.
HZN32MID PbufGetBytesMID(PacketBuffer* pbuf, uint32_t n) {
  if (!Readable(pbuf, n)) return kNoMID;
  HZN32MID mid = HZN32AllocMID(n, 0);
  if (mid == kNoMID) return kNoMID;
  if (n != 0) std::memcpy(HZN32GetMIDData(mid), pbuf->data + pbuf->offset, n);
  pbuf->offset += n;
  return mid;
}

// Searches from the offset without moving it and returns an absolute position; the length stands
// for "not found".
uint32_t PbufFindByte(const PacketBuffer* pbuf, uint8_t byte) {
  if (pbuf->bufMID == kNoMID) return pbuf->buflength;
  for (uint32_t i = pbuf->offset; i < pbuf->buflength; ++i) {
    if (pbuf->data[i] == byte) return i;
  }
  return pbuf->buflength;
}

void PbufSeek(PacketBuffer* pbuf, uint32_t position) {
  // The length itself is allowed, as the place to append; anything beyond is ignored without a
  // report.
  if (position <= pbuf->buflength) pbuf->offset = position;
}

void TokenizerInit(Tokenizer* tok, const char* text, const char* delimiters) {
  // Both lengths include the terminator. The token buffer is as long as the text, so a token fits
  // without growing.
  uint32_t length = static_cast<uint32_t>(std::strlen(text) + 1);
  uint32_t dl = static_cast<uint32_t>(std::strlen(delimiters) + 1);
  PbufInit(&tok->text, length, kTokenStep);
  PbufInit(&tok->token, length, kTokenStep);
  PbufInit(&tok->delimiters, dl, kTokenStep);
  PbufPutBytes(&tok->text, text, length);
  PbufPutBytes(&tok->token, text, length);
  PbufPutBytes(&tok->delimiters, delimiters, dl);
  // The puts left the offsets at the end, and the search in TokenizerNext starts from the offset.
  tok->text.offset = tok->token.offset = tok->delimiters.offset = 0;
  tok->text.marks[kScanMark] = 0;
}

// Returns a pointer into the token buffer, which the next call overwrites. Adjacent delimiters
// produce an empty token: "a,,b" gives "a", "" and "b".
const char* TokenizerNext(Tokenizer* tok) {
  PacketBuffer& text = tok->text;
  if (text.bufMID == kNoMID || tok->token.bufMID == kNoMID) return nullptr;
  uint32_t p = static_cast<uint32_t>(text.marks[kScanMark]);
  PbufSeek(&text, p);
  if (p >= text.buflength) return nullptr;
  uint32_t e = text.buflength;
  bool found = false;
  // Delimiters are tried in list order, and the first one found anywhere in the rest ends the
  // token, even if another occurs earlier: "a;b,c" with ",;" gives "a;b" and then "c". The bound
  // leaves out the list's own NUL.
  for (uint32_t d = 0; d + 1 < tok->delimiters.buflength; ++d) {
    uint32_t at = PbufFindByte(&text, tok->delimiters.data[d]);
    if (at < text.buflength) {
      e = at;
      found = true;
      break;
    }
  }
  std::memcpy(tok->token.data, text.data + p, e - p);
  // Without a delimiter the copied rest already carries the text's NUL. With one, the terminator
  // is added here and the scan resumes behind the delimiter.
  if (found) {
    tok->token.data[e - p] = '\0';
    e += 1;
  }
  text.marks[kScanMark] = static_cast<int32_t>(e);
  return reinterpret_cast<const char*>(tok->token.data);
}

// Counts from 0 and rescans from the start, so it discards the position of an iteration in
// progress; TokenizerNext then continues after the token returned. A negative n gives null.
const char* TokenizerGetNth(Tokenizer* tok, int n) {
  tok->text.marks[kScanMark] = 0;
  const char* token = nullptr;
  for (int i = 0; i <= n; ++i) {
    token = TokenizerNext(tok);
    if (token == nullptr) return nullptr;
  }
  return token;
}

void TokenizerFree(Tokenizer* tok) {
  // Detaching unlocks each handle and hands over its use, which is dropped here.
  HZN32MemDecUseCount(PbufDetachMID(&tok->text));
  HZN32MemDecUseCount(PbufDetachMID(&tok->token));
  HZN32MemDecUseCount(PbufDetachMID(&tok->delimiters));
}
