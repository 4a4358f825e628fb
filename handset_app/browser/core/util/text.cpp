/*
 * Helpers for numbers, C strings and strings kept in heap handles. Case folding goes through Lower
 * and covers ASCII letters only. A handle's text ends at its first NUL or at the handle's size, so
 * the handle functions measure it with TextLength, while HandleStringFit brings it to exactly text
 * plus NUL before the editing functions run. New handles come from FromBytes for raw copies or
 * from WithTerminator for text, and the caller owns them. The table search may obtain a temporary
 * lower-case key from its transform, which it returns through StringFreeTemp.
 */
#include "handset_app/browser/core/util/text.h"

#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr int32_t kModuleDecimal = 53993;
constexpr int32_t kModuleStrSep = 53994;
constexpr int32_t kModuleTables = 53995;
constexpr int32_t kModuleHandleStrings = 574;
// The longest search key that is transformed on the stack; longer ones need a temporary.
constexpr size_t kLocalTarget = 16;

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

const char* Text(HZN32MID mid) { return static_cast<const char*>(HZN32GetMIDData(mid)); }
// Equals the handle's size when there is no terminator.
size_t TextLength(HZN32MID mid) { return strnlen(Text(mid), HZN32GetMIDSize(mid)); }

}  // namespace

// As with strtol, leading spaces and a sign are accepted, reading stops at the first other
// character, and text without digits gives 0.
int32_t StringToInt(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }
uint32_t StringToUInt(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); }

// Returns the number of digits; a null buffer asks for the length alone. Otherwise the buffer
// needs up to 11 bytes, for 4294967295 and its NUL.
int UIntToDecimal(uint32_t value, char* buffer) {
  char digits[11];
  int n = 0;
  // Digits come out last first, so 305 is collected as 5, 0, 3 and reversed on copying. Testing at
  // the end makes 0 produce one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (!(n > 0 && n < 11)) BrowserAssertFailed(kModuleDecimal, 1, "len > 0 && len < 12 - 1");
  if (buffer != nullptr) {
    for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    buffer[n] = '\0';
  }
  return n;
}

int IntToDecimal(int32_t value, char* buffer) {
  if (value >= 0) return UIntToDecimal(static_cast<uint32_t>(value), buffer);
  if (buffer != nullptr) buffer[0] = '-';
  // Negated as unsigned, because -2147483648 has no positive counterpart in int32_t. The sign adds
  // one to the length, so the buffer needs up to 12 bytes.
  return 1 + UIntToDecimal(0u - static_cast<uint32_t>(value), buffer != nullptr ? buffer + 1 : nullptr);
}

// Leaves the cursor on the first character that is not a digit; with no digits it stays put and
// the result is 0. Larger numbers wrap modulo 2^32.
uint32_t ParseDigits(const char** cursor) {
  uint32_t value = 0;
  while (**cursor >= '0' && **cursor <= '9') value = value * 10 + static_cast<uint32_t>(*(*cursor)++ - '0');
  return value;
}

// Leaves the quotient in value and returns the remainder: 125 by 60 leaves 2 and returns 5. The
// divisor must not be 0.
uint32_t DivMod(uint32_t* value, uint32_t divisor) {
  uint32_t rest = *value % divisor;
  *value /= divisor;
  return rest;
}

int Sign(int32_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Cuts the text in place, so it must be writable. Each delimiter ends a token, so neighbours give
// empty ones. The cursor becomes null with the last token, and the next call then returns null.
char* StrSep(char** cursor, const char* delimiters) {
  if (cursor == nullptr || delimiters == nullptr) {
    BrowserAssertFailed(kModuleStrSep, 1, cursor == nullptr ? "stringp" : "delim");
    return nullptr;
  }
  char* start = *cursor;
  if (start == nullptr) return nullptr;
  char* end = start + std::strcspn(start, delimiters);
  if (*end == '\0') {
    *cursor = nullptr;
  } else {
    *end = '\0';
    *cursor = end + 1;
  }
  return start;
}

char* StrTokNextNonEmpty(char** cursor, const char* delimiters) {
  // Ends even when the text closes with delimiters, since StrSep returns null after the last empty
  // token.
  for (;;) {
    char* token = StrSep(cursor, delimiters);
    if (token == nullptr || *token != '\0') return token;
  }
}

char* StringToUpper(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
  return text;
}

char* StringToLower(char* text) {
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(Lower(static_cast<unsigned char>(*p)));
  return text;
}

// Returns the text itself when nothing needs changing, and then without a NUL at length. Otherwise
// the result is in the buffer, which needs length + 1 bytes, or in a temporary if the buffer is
// null. Callers compare the returned pointer to learn which it is. If the temporary cannot be
// allocated, the text comes back unchanged.
const char* op_string_xform_lc(char* buffer, const char* text, size_t length) {
  bool upper = false;
  for (size_t i = 0; i < length && !upper; ++i) upper = text[i] >= 'A' && text[i] <= 'Z';
  if (!upper) return text;
  char* out = buffer;
  if (out == nullptr) {
    // A temporary: a locked handle whose first word holds its own index.
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(sizeof(uint32_t) + length + 1), 0);
    if (mid == kNoMID) return text;
    uint8_t* data = static_cast<uint8_t*>(HZN32LockMID(mid));
    uint32_t index = HZN32MIDIndex(mid);
    std::memcpy(data, &index, sizeof index);
    out = reinterpret_cast<char*>(data + sizeof index);
  }
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(Lower(static_cast<unsigned char>(text[i])));
  out[length] = '\0';
  return out;
}

// Accepts only a temporary from op_string_xform_lc, as it reads the index stored just before the
// pointer. The handle is freed only if it has one use and one lock and its data starts at that
// index word.
void StringFreeTemp(const char* temp) {
  if (temp == nullptr) {
    BrowserAssertFailed(kModuleTables, 2, "ptr");
    return;
  }
  uint32_t index;
  std::memcpy(&index, temp - sizeof index, sizeof index);
  HZN32MID mid = HZN32MIDFromIndex(index);
  if (mid == kNoMID || HZN32MemGetUseCount(mid) != 1 || HZN32MemGetLockCount(mid) != 1 ||
      HZN32GetMIDData(mid) != temp - sizeof index) {
    BrowserAssertFailed(kModuleTables, 3, "mid");
    return;
  }
  HZN32UnlockMID(mid);
  HZN32FreeMID(mid);
}

int CharIsAlnum(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
int CharIsPrintable(int c) { return c >= 32 && c <= 126; }

// Returns 0 for a match, like strcmp. A text shorter than the prefix differs at its NUL, so
// nothing behind it is read.
int StrStartsWithNoCase(const char* text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    int d = Lower(static_cast<unsigned char>(text[i])) - Lower(static_cast<unsigned char>(prefix[i]));
    if (d != 0) return d;
  }
  return 0;
}

const char* StrFindNoCase(const char* text, const char* needle) {
  // An empty needle finds nothing, unlike with strstr.
  if (text == nullptr || needle == nullptr || *needle == '\0') return nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    if (StrStartsWithNoCase(p, needle) == 0) return p;
  }
  return nullptr;
}

size_t StrLenBounded(const char* text, size_t size) {
  if (static_cast<int32_t>(size) < 0) BrowserAssertFailed(kModulePrintf, 1, "(S32)buffer_size >= 0");
  return strnlen(text, size);
}

// Counts one byte as one character, so the count and the byte total agree.
size_t StrCountChars(const char* text, size_t n, size_t* bytes) {
  size_t count = 0, at = 0;
  while (count < n && text[at] != '\0') {
    ++at;
    ++count;
  }
  if (bytes != nullptr) *bytes = at;
  return count;
}

void StrCopyBounded(char* buffer, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = strnlen(text, size);
  // A text that fits is copied with its NUL. One that does not fills the buffer, and the last byte
  // is then replaced: "abcdef" into 4 bytes gives "abc".
  std::memcpy(buffer, text, n < size ? n + 1 : size);
  if (n >= size) buffer[size - 1] = '\0';
}

void StrAppendBounded(char* buffer, size_t size, const char* text) {
  size_t at = strnlen(buffer, size);
  while (at < size && *text != '\0') buffer[at++] = *text++;
  if (at < size) buffer[at] = '\0';
}

// Binary search over records that begin with a string pointer and lie stride bytes apart. They
// must be in ascending byte order, and in the transformed form if a transform is given. A miss
// returns the complement of the insertion place: "d" in "a", "c", "e" gives ~2, that is -3, so any
// negative result means absent.
int StrTableSearch(const void* table, int count, size_t stride, const char* target, int length,
                   StrTransform transform) {
  if (table == nullptr || target == nullptr || count < 0 || stride < sizeof(char*)) {
    BrowserAssertFailed(kModuleTables, 4, "strings != ((void *)0)");
    return ~0;
  }
  size_t n = length < 0 ? std::strlen(target) : static_cast<size_t>(length);
  char local[kLocalTarget + 1];
  const char* key = target;
  // The transform may return the target, the local buffer or a temporary that StringFreeTemp
  // accepts; the release at the end depends on that.
  if (transform != nullptr) key = transform(n <= kLocalTarget ? local : nullptr, target, n);
  int lo = 0, hi = count - 1, result = ~count;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    const char* entry;
    std::memcpy(&entry, static_cast<const uint8_t*>(table) + static_cast<size_t>(mid) * stride, sizeof entry);
    int c = std::strncmp(entry, key, n);
    // The first n characters agree, but the entry goes on, so it sorts after the key: "https" is
    // greater than "http".
    if (c == 0 && entry[n] != '\0') c = 1;
    if (c == 0) {
      result = mid;
      break;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
    result = ~lo;
  }
  if (key != target && key != local) StringFreeTemp(key);
  return result;
}

// Compares whole items, case included, and counts from 0: "b" in "a,b,c" is 1. An empty value
// matches an empty item.
int StrListIndex(const char* value, const char* list, char separator) {
  if (value == nullptr || list == nullptr || separator == 0) {
    BrowserAssertFailed(kModuleTables, 5, "value && list");
    return -1;
  }
  size_t n = std::strlen(value);
  int index = 0;
  for (const char* p = list;; ++index) {
    const char* end = std::strchr(p, separator);
    size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == n && std::memcmp(p, value, n) == 0) return index;
    if (end == nullptr) return -1;
    p = end + 1;
  }
}

namespace {

// Copies the bytes as they are, without adding a terminator. Zero bytes still ask for a handle,
// and the source is then not read.
HZN32MID FromBytes(const void* bytes, int32_t n, int mayFail) {
  if (n < 0) {
    BrowserAssertFailed(kModuleHandleStrings, 1, "byte_count >= 0");
    return kNoMID;
  }
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(n), mayFail);
  if (mid != kNoMID && n != 0) std::memcpy(HZN32GetMIDData(mid), bytes, static_cast<size_t>(n));
  return mid;
}

HZN32MID WithTerminator(const char* text, size_t n) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(n + 1), 0);
  if (mid == kNoMID) return kNoMID;
  char* data = static_cast<char*>(HZN32GetMIDData(mid));
  std::memcpy(data, text, n);
  data[n] = '\0';
  return mid;
}

}  // namespace

HZN32MID HandleFromBytes(const void* bytes, int32_t n) { return FromBytes(bytes, n, 0); }
HZN32MID HandleFromBytesMayFail(const void* bytes, int32_t n) { return FromBytes(bytes, n, 1); }

HZN32MID HandleFromString(const char* text) {
  if (text == nullptr) {
    BrowserAssertFailed(kModuleHandleStrings, 2, "s");
    return kNoMID;
  }
  return WithTerminator(text, std::strlen(text));
}

// Reads at most max characters, so the text needs no NUL within that range.
HZN32MID HandleFromStringN(const char* text, size_t max) { return WithTerminator(text, strnlen(text, max)); }

HZN32MID HandleFromInt(int32_t value) {
  char digits[12];
  return WithTerminator(digits, static_cast<size_t>(IntToDecimal(value, digits)));
}

HZN32MID HandleFromUInt(uint32_t value) {
  char digits[12];
  return WithTerminator(digits, static_cast<size_t>(UIntToDecimal(value, digits)));
}

// Copies the full size, including whatever follows a NUL.
HZN32MID HandleDuplicate(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  return FromBytes(HZN32GetMIDData(mid), static_cast<int32_t>(HZN32GetMIDSize(mid)), 0);
}

HZN32MID HandleDuplicateMayFail(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  return FromBytes(HZN32GetMIDData(mid), static_cast<int32_t>(HZN32GetMIDSize(mid)), 1);
}

// Copies the text only and always ends it with a NUL, so the copy can be smaller than the source
// or one byte larger.
HZN32MID HandleStringCopy(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  size_t n = TextLength(mid);
  HZN32MID copy = HZN32AllocMID(static_cast<uint32_t>(n + 1), 0);
  if (copy == kNoMID) return kNoMID;
  char* data = static_cast<char*>(HZN32GetMIDData(copy));
  // Text is looked up after the allocation, so no earlier pointer has to survive it.
  std::memcpy(data, Text(mid), n);
  data[n] = '\0';
  return copy;
}

// Size 0 drops one use and clears the caller's handle, no handle means a new one, and anything
// else resizes in place.
void HandleSetSize(HZN32MID* mid, uint32_t n) {
  if (mid == nullptr) {
    BrowserAssertFailed(kModuleHandleStrings, 3, "mid");
    return;
  }
  if (n == 0) {
    HZN32MemDecUseCount(*mid);
    *mid = kNoMID;
  } else if (*mid == kNoMID) {
    *mid = HZN32AllocMID(n, 0);
  } else {
    HZN32ResizeMID(*mid, n, 0);
  }
}

// Text "abc" in 10 bytes shrinks to 4. In 3 bytes without a NUL, the length equals the size, so
// the handle grows to 4 and gets one.
void HandleStringFit(HZN32MID mid) {
  if (mid == kNoMID) return;
  size_t size = HZN32GetMIDSize(mid), n = TextLength(mid);
  if (n + 1 == size) return;
  if (n < size) {
    HZN32ResizeMID(mid, static_cast<uint32_t>(n + 1), 0);
  } else if (HZN32ResizeMID(mid, static_cast<uint32_t>(size + 1), 0) == 0) {
    static_cast<char*>(HZN32GetMIDData(mid))[size] = '\0';
  }
}

void HandleStringTrim(HZN32MID mid) {
  if (mid == kNoMID) return;
  // Guarantees the NUL that strlen needs. The data pointer is fetched afterwards because the
  // resize may move the block.
  HandleStringFit(mid);
  const BrowserDevOps& ops = browser_DevOps();
  char* text = static_cast<char*>(HZN32GetMIDData(mid));
  size_t n = std::strlen(text), start = 0, end = 0;
  bool seenText = false;
  for (size_t at = 0; at < n;) {
    size_t len = ops.DevITextCharLen(text + at);
    // A length of 0 would stop the loop from advancing, so it counts as one byte.
    if (len == 0) len = 1;
    if (ops.DevITextIsSpace(text + at) == 0) {
      if (!seenText) start = at;
      seenText = true;
      // End follows the last character that is not a space, so inner spaces survive: "  ab c " has
      // start 2 and end 6 and becomes "ab c". Stepping by whole characters keeps multi-byte ones
      // intact.
      end = at + len;
    }
    at += len;
  }
  if (!seenText) start = end = 0;
  std::memmove(text, text + start, end - start);
  text[end - start] = '\0';
  HandleStringFit(mid);
}

void HandleStringCutInvalid(HZN32MID mid) {
  if (mid == kNoMID) return;
  HandleStringFit(mid);
  char* text = static_cast<char*>(HZN32GetMIDData(mid));
  size_t n = std::strlen(text), at = 0;
  while (at < n) {
    size_t len = browser_DevOps().DevITextCharLen(text + at);
    // Here a length of 0 ends the valid part, unlike in the trim. So does a character that would
    // pass the end: 3 bytes at position 8 of 9 cut the text to 8.
    if (len == 0 || at + len > n) break;
    at += len;
  }
  if (at < n) {
    text[at] = '\0';
    HandleStringFit(mid);
  }
}

// Compares the common length as unsigned bytes, then puts the shorter text first, so "ab" precedes
// "abc". A single missing handle is reported and sorts first.
int HandleStringCompare(HZN32MID a, HZN32MID b) {
  if (a == b) return 0;
  if (a == kNoMID || b == kNoMID) {
    BrowserAssertFailed(kModuleHandleStrings, 4, "s1mid && s2mid");
    return a == kNoMID ? -1 : 1;
  }
  size_t la = TextLength(a), lb = TextLength(b);
  int c = std::memcmp(Text(a), Text(b), la < lb ? la : lb);
  if (c != 0) return c;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

int HandleStringsEqual(HZN32MID a, HZN32MID b) {
  if (a == b) return 1;
  // Settled here because HandleStringCompare would report a missing handle.
  if (a == kNoMID || b == kNoMID) return 0;
  return HandleStringCompare(a, b) == 0 ? 1 : 0;
}

int HandleEqualsString(HZN32MID mid, const char* text) {
  if (mid == kNoMID || text == nullptr) return 0;
  size_t n = TextLength(mid);
  return std::strlen(text) == n && std::memcmp(Text(mid), text, n) == 0 ? 1 : 0;
}

int HandleEqualsStringNoCase(HZN32MID mid, const char* text) {
  if (mid == kNoMID || text == nullptr) return 0;
  size_t n = TextLength(mid);
  if (std::strlen(text) != n) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (Lower(static_cast<unsigned char>(Text(mid)[i])) != Lower(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 1;
}

// Returns 1 for a match, the opposite of StrStartsWithNoCase.
int HandleStartsWithNoCase(HZN32MID mid, const char* prefix) {
  if (mid == kNoMID || prefix == nullptr) return 0;
  size_t n = std::strlen(prefix);
  if (TextLength(mid) < n) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (Lower(static_cast<unsigned char>(Text(mid)[i])) != Lower(static_cast<unsigned char>(prefix[i]))) return 0;
  }
  return 1;
}

// Compares all bytes and the sizes, so "a" with and without a NUL differ here, though
// HandleStringsEqual finds them equal.
int HandleEquals(HZN32MID a, HZN32MID b) {
  if (a == b) return 1;
  if (a == kNoMID || b == kNoMID) return 0;
  uint32_t n = HZN32GetMIDSize(a);
  return n == HZN32GetMIDSize(b) && (n == 0 || std::memcmp(HZN32GetMIDData(a), HZN32GetMIDData(b), n) == 0) ? 1 : 0;
}

// Returns an independent copy, so the handle may change or go away afterwards.
std::string HandleText(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}
