/*
 * Keeps one NUL-terminated text in a memory handle and edits it in place. The length comes from
 * the handle's size less one, not from a scan, so an edit must leave the handle at exactly string
 * length + 1 bytes. Growing edits resize first and then move bytes, while shrinking ones move or
 * cut first and then resize. Data pointers are fetched after a resize, because the block may have
 * moved.
 */
#include "handset_app/browser/layout/page_string.h"

#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/layout_constants.h"

namespace {

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModulePageStrings, line, what);
}

uint32_t SizeOf(const PageString* str) { return str->strMID != kNoMID ? HZN32GetMIDSize(str->strMID) : 0; }

char* Data(const PageString* str) {
  return str->strMID != kNoMID ? static_cast<char*>(HZN32GetMIDData(str->strMID)) : nullptr;
}

// "abc" gives a 4-byte handle: `length` bytes are copied and the NUL is added here, so the source
// need not be terminated.
HZN32MID CountedCopy(const char* text, uint32_t length) {
  HZN32MID mid = DocMemAllocMID(length + 1);
  if (mid == kNoMID) return kNoMID;
  auto* data = static_cast<char*>(HZN32GetMIDData(mid));
  std::memcpy(data, text, length);
  data[length] = '\0';
  return mid;
}

}  // namespace

char* PageStringAt(const PageString* str, uint32_t offset) {
  char* data = Data(str);
  if (data == nullptr) return nullptr;
  Assert(offset <= SizeOf(str), __LINE__, "offset <= HZN32GetMIDSize(str->strMID)");
  if (offset > SizeOf(str)) return nullptr;
  return data + offset;
}

// Character mode walks from the start, so its cost grows with n. With a 2-byte first character and
// a 1-byte second one, n = 2 gives offset 3.
char* PageStringCharAt(const PageString* str, uint32_t n, int byteMode) {
  if (byteMode) return PageStringAt(str, n);
  char* data = Data(str);
  if (data == nullptr) return nullptr;
  const uint32_t size = SizeOf(str);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < n && offset < size && data[offset] != '\0'; ++i) {
    const uint16_t step = browser_DevOps().DevITextCharLen(data + offset);
    // A reported length of 0 counts as one byte, otherwise the loop would stand still.
    offset += step != 0 ? step : 1;
  }
  return data + (offset < size ? offset : size - 1);
}

// The previous handle is overwritten, not freed, so release it first. PageStringAppend comes here
// only when there is none.
void PageStringSetText(PageString* str, const char* text) {
  str->strMID = text != nullptr ? CountedCopy(text, static_cast<uint32_t>(std::strlen(text))) : kNoMID;
}

void PageStringSetMID(PageString* str, HZN32MID mid) {
  if (mid != kNoMID && HZN32GetMIDSize(mid) != 0) {
    const auto* data = static_cast<const char*>(HZN32GetMIDData(mid));
    // strnlen keeps the scan inside the handle: four bytes without a NUL give 4 + 1, which fails
    // the check.
    Assert(strnlen(data, HZN32GetMIDSize(mid)) + 1 == HZN32GetMIDSize(mid), __LINE__,
           "HZN32GetMIDSize(mid) == strlen(text) + 1");
  }
  str->strMID = mid;
}

void PageStringRelease(PageString* str) {
  if (str->strMID != kNoMID) DocMemFreeMID(str->strMID);
  str->strMID = kNoMID;
}

int PageStringIsEmpty(const PageString* str) {
  const char* data = Data(str);
  return data == nullptr || SizeOf(str) == 0 || data[0] == '\0' ? 1 : 0;
}

uint32_t PageStringLength(const PageString* str) {
  const uint32_t size = SizeOf(str);
  // A zero-sized handle is tested apart, as 0 - 1 would wrap to a huge length.
  return size != 0 ? size - 1 : 0;
}

void PageStringReplace(PageString* str, HZN32MID mid) {
  PageStringRelease(str);
  PageStringSetMID(str, mid);
}

int PageStringInsert(PageString* str, const char* text, uint32_t position) {
  Assert(str->strMID != kNoMID, __LINE__, "str->strMID != kNoMID");
  if (str->strMID == kNoMID || text == nullptr) return 0;
  const uint32_t length = PageStringLength(str);
  Assert(position <= length, __LINE__, "position <= length");
  if (position > length) return 0;
  const auto added = static_cast<uint32_t>(std::strlen(text));
  if (added == 0) return 1;
  if (DocMemResizeMID(str->strMID, length + added + 1) != 0) return 0;
  char* data = Data(str);
  // The + 1 carries the NUL along. Inserting "XY" at 1 in "abcd" resizes to 7, moves 4 bytes from
  // 1 to 3 and gives "aXYbcd".
  std::memmove(data + position + added, data + position, length - position + 1);
  std::memcpy(data + position, text, added);
  return 1;
}

int PageStringAppend(PageString* str, const char* text) {
  if (text == nullptr) return 1;
  if (str->strMID == kNoMID) {
    PageStringSetText(str, text);
    return str->strMID != kNoMID ? 1 : 0;
  }
  return PageStringInsert(str, text, PageStringLength(str));
}

int PageStringAppendMID(PageString* str, HZN32MID mid) {
  if (mid == kNoMID) return 1;
  if (str->strMID == kNoMID) {
    // Ownership differs by path: here the record keeps `mid`, while below its text is copied and
    // the caller still owns it.
    PageStringSetMID(str, mid);
    return 1;
  }
  const auto* text = static_cast<const char*>(HZN32GetMIDData(mid));
  const uint32_t size = HZN32GetMIDSize(mid);
  if (size == 0) return 1;
  // Growing the record may move memory, so the append reads from a private copy instead of a
  // pointer into the caller's handle.
  HZN32MID copy = CountedCopy(text, static_cast<uint32_t>(strnlen(text, size)));
  if (copy == kNoMID) return 0;
  const int done = PageStringAppend(str, static_cast<const char*>(HZN32GetMIDData(copy)));
  DocMemFreeMID(copy);
  return done;
}

void PageStringDeleteHead(PageString* str, uint32_t count) {
  const uint32_t length = PageStringLength(str);
  Assert(count <= length, __LINE__, "count <= length");
  if (str->strMID == kNoMID || count == 0) return;
  if (count > length) count = length;
  char* data = Data(str);
  // Deleting 2 from "hello" moves "llo" and its NUL, 4 bytes, to the front before the handle
  // shrinks to 4.
  std::memmove(data, data + count, length - count + 1);
  DocMemResizeMID(str->strMID, length - count + 1);
}

void PageStringTruncate(PageString* str, uint32_t length) {
  if (str->strMID == kNoMID || length >= PageStringLength(str)) return;
  Data(str)[length] = '\0';
  DocMemResizeMID(str->strMID, length + 1);
}
