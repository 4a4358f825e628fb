/*
 * Builds, converts, compares and parses 16-bit and 8-bit texts, and wraps 16-bit ones in counted
 * records. New texts come from NewUnits or the engine heap and are the caller's to free.
 * Conversions work unit by unit between one byte and one 16-bit unit, with no character set table.
 * The comparisons differ in what they return: some give 1 for equal, some an order below or above
 * 0, and some the two kMmsStrings codes.
 */
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"

#include <cstdio>
#include <cstring>

#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

// The copying functions write no terminator of their own and rely on the block starting out as
// zeros.
uint16_t* NewUnits(uint32_t units) {
  // The largest count accepted doubles to 0xFFFFFFFE bytes, which still fits 32 bits.
  if (units > 0x7FFFFFFFU) return nullptr;
  return static_cast<uint16_t*>(MMS_MemMgr_Callocate(units, 2));
}

bool IsDigit(uint16_t u) { return u >= '0' && u <= '9'; }

}  // namespace

MSafeString* MakeSafeString() {
  auto* s = static_cast<MSafeString*>(MMS_MemMgr_Callocate(1, sizeof(MSafeString)));
  // With its release routine in the first field, the record can be freed by mms_FreeLLNodeChain.
  if (s != nullptr) s->release = SafeStringDestructor;
  return s;
}

MSafeString* MakeSafeStringFromString(const uint16_t* text) {
  MSafeString* s = MakeSafeString();
  if (s == nullptr) return nullptr;
  s->text = MMS_CreateCopyString(text);
  // Reached for a null text as well as for lack of memory, so a null text gives no record.
  if (s->text == nullptr) {
    MMS_MemMgr_Deallocate(s);
    return nullptr;
  }
  // Bytes with the terminator: "ab" gives 6.
  s->length = MMS_GetStringBytes(text);
  return s;
}

void SafeStringDestructor(void* string) {
  if (string == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* s = static_cast<MSafeString*>(string);
  MMS_MemMgr_Deallocate(s->text);
  s->text = nullptr;
  MMS_MemMgr_Deallocate(s);
}

// Frees the text but not the record, which suits a record in static or local storage; the emptied
// record can be filled again.
void StaticSafeStringDestructor(void* string) {
  if (string == nullptr) return;
  auto* s = static_cast<MSafeString*>(string);
  MMS_MemMgr_Deallocate(s->text);
  s->text = nullptr;
  s->length = 0;
}

// A null record and a null text rank alike, below even an empty text. A prefix sorts first, since
// its 0 unit is the smallest: "ab" comes before "abc".
int MMS_CompareMSafeStringValue(const MSafeString* a, const MSafeString* b) {
  const uint16_t* x = a == nullptr ? nullptr : a->text;
  const uint16_t* y = b == nullptr ? nullptr : b->text;
  if (x == nullptr && y == nullptr) return 0;
  if (y == nullptr) return 1;
  if (x == nullptr) return -1;
  for (;; ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
    if (*x == 0) return 0;
  }
}

uint32_t MMS_GetStringChars(const uint16_t* text) {
  if (text == nullptr) return 0;
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

uint16_t MMS_GetStringBytes(const uint16_t* text) {
  if (text == nullptr) return 0;
  // The result has 16 bits, so it holds the size of a text of up to 32766 characters.
  return static_cast<uint16_t>(MMS_GetStringChars(text) * 2 + 2);
}

// Here n is the size of a field that the text may fill without a terminator. With n 4, "abcd"
// gives 4 at once, while "ab" padded with zeros is counted to 2. With n 0 the text must be
// terminated.
uint32_t MMS_DetermineStringLength(const uint16_t* text, uint32_t n) {
  if (text == nullptr) return 0;
  if (n > 0 && text[n - 1] != 0) return n;
  return MMS_GetStringChars(text);
}

uint16_t MMS_GetByteStringLength(const char* text) {
  return text == nullptr ? 0 : static_cast<uint16_t>(std::strlen(text));
}

uint32_t MMS_GetCharStringLength(const char* text) {
  return text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
}

// Measures a run of terminated texts closed by an empty one. Each text counts with its terminator
// but the closing 0 does not, so "ab", "c" and the end give 3 + 2 = 5.
uint32_t MMS_GetVariableByteLength(const char* texts) {
  if (texts == nullptr) return 0;
  uint32_t total = 0;
  while (*texts != '\0') {
    const size_t n = std::strlen(texts);
    total += static_cast<uint32_t>(n) + 1;
    texts += n + 1;
  }
  return total;
}

uint16_t* MMS_CreateCopyString(const uint16_t* text) {
  if (text == nullptr) return nullptr;
  const uint32_t n = MMS_GetStringChars(text);
  uint16_t* copy = NewUnits(n + 1);
  if (copy != nullptr) std::memcpy(copy, text, n * 2);
  return copy;
}

// Returns 0 for success and 1 for failure. The source needs no terminator, but n units of it are
// read; a null source gives a text of zeros.
int MMS_CreateNullTerminatedString(uint16_t** out, const uint16_t* source, uint32_t n) {
  if (out == nullptr) return 1;
  *out = NewUnits(n + 1);
  if (*out == nullptr) return 1;
  if (source != nullptr) std::memcpy(*out, source, static_cast<size_t>(n) * 2);
  return 0;
}

uint16_t* CreateString(uint32_t n) { return NewUnits(n + 1); }

uint16_t* MMS_AppendString(const uint16_t* a, const uint16_t* b) {
  // One null text counts as empty, so the result is then a copy of the other.
  if (a == nullptr && b == nullptr) return nullptr;
  const uint32_t na = MMS_GetStringChars(a), nb = MMS_GetStringChars(b);
  uint16_t* out = NewUnits(na + nb + 1);
  if (out == nullptr) return nullptr;
  if (na != 0) std::memcpy(out, a, na * 2);
  if (nb != 0) std::memcpy(out + na, b, nb * 2);
  return out;
}

uint16_t* MMS_AppendNumberInBrackets(const uint16_t* text, uint32_t number) {
  char digits[8];
  // The number is cut to 8 bits, so 300 gives "(44)" and the longest result, "(255)", fits the 8
  // characters.
  std::snprintf(digits, sizeof digits, "(%u)", static_cast<unsigned>(number & 0xFFU));
  uint16_t wide[8] = {};
  for (size_t k = 0; digits[k] != '\0'; ++k) wide[k] = static_cast<uint8_t>(digits[k]);
  return MMS_AppendString(text, wide);
}

char* MMS_CreateCopyCharString(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(n + 1), 1));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

char* MMS_CharStrCpy(char* destination, const char* source) {
  if (destination != nullptr && source != nullptr) std::strcpy(destination, source);
  return destination;
}

uint32_t MMS_CharStringCat(char* destination, const char* source) {
  if (destination == nullptr) return 0;
  if (source != nullptr) std::strcat(destination, source);
  return static_cast<uint32_t>(std::strlen(destination));
}

uint16_t* GetUcs2String(const char* text) {
  if (text == nullptr) return nullptr;
  return MMS_Convert8BitStringToUcs2(text, static_cast<uint32_t>(std::strlen(text)), nullptr);
}

// A buffer passed in needs room for n + 1 units; with null a new one is made, which the caller
// frees.
uint16_t* MMS_Convert8BitStringToUcs2(const char* source, uint32_t n, uint16_t* buffer) {
  if (source == nullptr) return nullptr;
  if (buffer == nullptr) buffer = NewUnits(n + 1);
  if (buffer == nullptr) return nullptr;
  // The cast through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9 and not 0xFFE9.
  for (uint32_t k = 0; k < n; ++k) buffer[k] = static_cast<uint8_t>(source[k]);
  buffer[n] = 0;
  return buffer;
}

uint16_t MMS_ConvertStringTo16Bit(const char* source, uint32_t n, uint16_t** out) {
  if (out == nullptr) return 0;
  *out = NewUnits(n + 1);
  if (*out == nullptr) return 0;
  for (uint32_t k = 0; source != nullptr && k < n; ++k) (*out)[k] = static_cast<uint8_t>(source[k]);
  // Bytes without the terminator. A length of 0 gives 0 too, so a caller tells failure by the null
  // in *out.
  return static_cast<uint16_t>(2 * n);
}

char* MMS_ConvertUcs2To8BitString(const uint16_t* source, uint32_t n, char* buffer) {
  if (source == nullptr) return nullptr;
  if (buffer == nullptr) buffer = static_cast<char*>(MMS_MemMgr_Callocate(n + 1, 1));
  if (buffer == nullptr) return nullptr;
  // The high byte is dropped, so 0x0141 becomes 0x41, "A". Exactly n units are read, with no stop
  // at a 0 unit.
  for (uint32_t k = 0; k < n; ++k) buffer[k] = static_cast<char>(source[k] & 0xFFU);
  buffer[n] = '\0';
  return buffer;
}

signed char* ConvertUcs2ToSigned8BitString(const uint16_t* source, uint32_t n, signed char* buffer) {
  return reinterpret_cast<signed char*>(MMS_ConvertUcs2To8BitString(source, n, reinterpret_cast<char*>(buffer)));
}

// Returns 1 for equal texts, unlike strcmp, and 0 when either text is null, even if both are.
int MMS_StringCompare(const uint16_t* a, const uint16_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    if (*a != *b) return 0;
    if (*a == 0) return 1;
  }
}

int MMS_UCS2CharStringCompare(const uint16_t* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    if (*a != static_cast<uint8_t>(*b)) return 0;
    if (*a == 0) return 1;
  }
}

int CompareUCS2AndCharStr(const uint16_t* a, const char* b) {
  return MMS_UCS2CharStringCompare(a, b) != 0 ? kMmsStringsEqual : kMmsStringsDiffer;
}

// Compares at most n units and stops early where both texts end, so n 0 counts as equal.
int StringNCompare(const uint16_t* a, const char* b, uint32_t n) {
  if (a == nullptr || b == nullptr) return kMmsStringsDiffer;
  for (uint32_t k = 0; k < n; ++k) {
    if (a[k] != static_cast<uint8_t>(b[k])) return kMmsStringsDiffer;
    if (a[k] == 0) break;
  }
  return kMmsStringsEqual;
}

int CompareStringPart(const uint16_t* a, const uint16_t* b, uint32_t n) {
  if (a == nullptr || b == nullptr) return 0;
  for (uint32_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return 0;
    if (a[k] == 0) break;
  }
  return 1;
}

int CompareCaseInSensitiveStr(const uint16_t* a, const char* b) {
  if (a == nullptr || b == nullptr) return kMmsStringsDiffer;
  for (;; ++a, ++b) {
    // Lower case is applied to the first text alone, so the second must be given in lower case:
    // "GIF" matches "gif", but nothing matches "GIF" as the second.
    if (ConvertCharToLowCase(*a) != static_cast<uint8_t>(*b)) return kMmsStringsDiffer;
    if (*a == 0) return kMmsStringsEqual;
  }
}

int MMS_CompareCharStringValue(const char* a, const char* b, uint32_t n) {
  // Null ranks below a text, and two nulls are equal.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (uint32_t k = 0; k < n; ++k) {
    const int x = static_cast<uint8_t>(MMS_ToLower(a[k]));
    const int y = static_cast<uint8_t>(MMS_ToLower(b[k]));
    if (x != y) return x - y;
    if (x == 0) break;
  }
  return 0;
}

void CopyStringPart(const uint16_t* source, uint16_t* destination, uint32_t n) {
  if (source == nullptr || destination == nullptr) return;
  const uint32_t ns = MMS_GetStringChars(source);
  // The destination's present text stands for its capacity, so it must be at least as long as the
  // source's, and the source must hold n units.
  if (MMS_GetStringChars(destination) < ns || ns < n) return;
  // No terminator is written and the tail stays: "abc" into "wxyz" with n 2 gives "abyz".
  std::memcpy(destination, source, static_cast<size_t>(n) * 2);
}

uint16_t ConvertCharToLowCase(uint16_t unit) {
  return unit >= 'A' && unit <= 'Z' ? static_cast<uint16_t>(unit + 32) : unit;
}

uint16_t* ConvertUcs2StrLowCase(uint16_t* text) {
  for (uint16_t* p = text; p != nullptr && *p != 0; ++p) *p = ConvertCharToLowCase(*p);
  return text;
}

char MMS_ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

uint16_t MMS_ATOI(const char* text) {
  if (text == nullptr) return 0;
  uint16_t v = 0;
  // Stops at the first character that is no digit, so "12ab" gives 12; the value is kept to 16
  // bits.
  for (; *text >= '0' && *text <= '9'; ++text) v = static_cast<uint16_t>(v * 10 + (*text - '0'));
  return v;
}

// Each of the n units must be a digit; otherwise the value is set to 0 and the result is 0. With n
// 0 it succeeds with 0.
int MMS_StringToUnsignedInteger(const uint16_t* digits, uint32_t n, uint16_t* value) {
  uint16_t v = 0;
  for (uint32_t k = 0; k < n; ++k) {
    if (digits == nullptr || !IsDigit(digits[k])) {
      if (value != nullptr) *value = 0;
      return 0;
    }
    v = static_cast<uint16_t>(v * 10 + (digits[k] - '0'));
  }
  if (value != nullptr) *value = v;
  return 1;
}

int MMS_StringToSignedWord(const uint16_t* text, uint32_t n, int32_t* value) {
  if (text == nullptr) return 0;
  uint32_t k = 0;
  bool negative = false;
  if (k < n && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
  uint32_t v = 0;
  // The digits end at n units or at a 0 unit, whichever comes first. A wrong unit returns 0 and
  // leaves *value as it was.
  for (; k < n && text[k] != 0; ++k) {
    if (!IsDigit(text[k])) return 0;
    v = v * 10 + (text[k] - '0');
  }
  if (value != nullptr) *value = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
  return 1;
}

bool MMS_StringToFloatingPoint(const uint16_t* text, uint32_t n, double* value) {
  if (text == nullptr) return false;
  uint32_t k = 0;
  bool negative = false;
  if (k < n && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
  double v = 0;
  // Set by a digit on either side of the point, so ".5" and "5." are accepted and "." is not.
  bool any = false;
  for (; k < n && IsDigit(text[k]); ++k, any = true) v = v * 10 + (text[k] - '0');
  if (k < n && text[k] == '.') {
    double scale = 0.1;
    // "1.25" adds 2 * 0.1 and then 5 * 0.01 to the 1.
    for (++k; k < n && IsDigit(text[k]); ++k, any = true, scale /= 10) v += (text[k] - '0') * scale;
  }
  if (!any || (k < n && text[k] != 0)) return false;
  if (value != nullptr) *value = negative ? -v : v;
  return true;
}

// The buffer needs up to 12 units, for "-2147483648" and its terminator. The result is 1 even for
// a null buffer.
int MMS_SignedWordToString(int32_t value, uint16_t* buffer) {
  if (buffer == nullptr) return 1;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  size_t k = 0;
  for (; digits[k] != '\0'; ++k) buffer[k] = static_cast<uint8_t>(digits[k]);
  buffer[k] = 0;
  return 1;
}

uint16_t MMS_BinaryToUnsignedInteger(const uint8_t* bytes, uint32_t n) {
  uint16_t v = 0;
  // Reads the most significant byte first. With more than two bytes the last two remain: 01 02 03
  // gives 0x0203.
  for (uint32_t k = 0; bytes != nullptr && k < n; ++k) v = static_cast<uint16_t>((v << 8) | bytes[k]);
  return v;
}

uint32_t MMS_BinaryToUnsignedDword(const uint8_t* bytes, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t k = 0; bytes != nullptr && k < n; ++k) v = (v << 8) | bytes[k];
  return v;
}

int32_t MMS_FindChar(const uint16_t* set, uint16_t unit) {
  // The 0 unit ends the set, so searching for 0 gives -1.
  for (int32_t k = 0; set != nullptr && set[k] != 0; ++k) {
    if (set[k] == unit) return k;
  }
  return -1;
}

char MMS_DetermineHexCharacter(uint32_t value) {
  // Values from 15 up all give "F".
  if (value > 14) return 'F';
  return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

int ConvertUCS2HexToMByte(const uint16_t* unit, uint8_t* out) {
  if (unit == nullptr || out == nullptr) return kMmsNotHexDigit;
  const uint16_t u = *unit;
  if (u >= '0' && u <= '9') *out = static_cast<uint8_t>(u - '0');
  else if (u >= 'a' && u <= 'f') *out = static_cast<uint8_t>(u - 'a' + 10);
  else if (u >= 'A' && u <= 'F') *out = static_cast<uint8_t>(u - 'A' + 10);
  else return kMmsNotHexDigit;
  return 0;
}

uint32_t mms_PackDigitsToBcd(const char* digits, uint32_t length, uint8_t** buffer) {
  if (buffer == nullptr || digits == nullptr) return 0;
  const uint32_t bytes = (length + 1) / 2;
  // At least one byte is asked for, so an empty number still gets a buffer. A caller's own buffer
  // needs (length + 1) / 2 bytes.
  if (*buffer == nullptr) *buffer = static_cast<uint8_t*>(MMS_MemMgr_Callocate(bytes == 0 ? 1 : bytes, 1));
  if (*buffer == nullptr) return 0;
  // "12345" becomes 0x21, 0x43, 0xF5.
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t low = static_cast<uint8_t>(digits[2 * i] - '0') & 0x0FU;
    const uint8_t high = 2 * i + 1 < length ? static_cast<uint8_t>(digits[2 * i + 1] - '0') & 0x0FU : 0x0FU;
    (*buffer)[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

namespace {
void Substitute(char* output, const char* pattern, const char* number) {
  constexpr size_t kOut = 126;
  if (output == nullptr) return;
  output[0] = '\0';
  if (pattern == nullptr) return;
  const char* pct = std::strchr(pattern, '%');
  if (pct == nullptr) {
    std::snprintf(output, kOut, "%s", pattern);
  } else {
    // The pattern is passed as data and not as the format, so its later "%" signs come through
    // unchanged. "Page % of %" with 3 gives "Page 3 of %".
    std::snprintf(output, kOut, "%.*s%s%s", static_cast<int>(pct - pattern), pattern, number, pct + 1);
  }
}
}  // namespace

void MMS_FormatOutputString1(char* output, const char* pattern, uint16_t number) {
  char n[8];
  std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(number));
  Substitute(output, pattern, n);
}

void MMS_FormatOutputString2(char* output, const char* pattern, uint32_t first, uint32_t second) {
  char one[12], two[12], half[126];
  std::snprintf(one, sizeof one, "%u", static_cast<unsigned>(first));
  std::snprintf(two, sizeof two, "%u", static_cast<unsigned>(second));
  // The first pass uses up the first "%" and leaves the second for the next: "% of %" with 2 and 5
  // becomes "2 of %", then "2 of 5". A decimal number holds no "%" that could be mistaken for one.
  Substitute(half, pattern, one);
  Substitute(output, half, two);
}
