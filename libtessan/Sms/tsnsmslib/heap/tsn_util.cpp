#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

uint16_t* NewText(uint32_t chars) { return static_cast<uint16_t*>(MemMgr_Allocate((chars + 1) * sizeof(uint16_t))); }

// Writes the decimal digits of value at out and gives the characters
// written (at most 11).
uint16_t DecimalDigits(int32_t value, uint16_t* out) {
  uint16_t reversed[kSignedWordChars];
  uint16_t count = 0;
  int64_t magnitude = value;
  bool negative = magnitude < 0;
  if (negative) magnitude = -magnitude;
  do {
    reversed[count++] = static_cast<uint16_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  uint16_t written = 0;
  if (negative) out[written++] = '-';
  while (count > 0) out[written++] = reversed[--count];
  return written;
}

}  // namespace

uint32_t MEM_SET(void* buffer, int value, uint32_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(value);
  return n;
}

uint32_t MEM_CPY(void* destination, const void* source, uint32_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  for (uint32_t i = 0; i < n; ++i) out[i] = in[i];
  return n;
}

uint32_t MEM_MOV(void* destination, const void* source, uint32_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  if (out > in && out < in + n) {
    for (uint32_t i = n; i > 0; --i) out[i - 1] = in[i - 1];
  } else {
    for (uint32_t i = 0; i < n; ++i) out[i] = in[i];
  }
  return n;
}

uint32_t MEM_CMP(const void* a, const void* b, uint32_t n) {
  const auto* left = static_cast<const uint8_t*>(a);
  const auto* right = static_cast<const uint8_t*>(b);
  uint32_t i = 0;
  while (i < n && left[i] == right[i]) ++i;
  return i;
}

uint16_t GetByteStringLength(const uint8_t* text) {
  uint16_t length = 0;
  if (text == nullptr) return 0;
  while (text[length] != 0) ++length;
  return length;
}

uint16_t GetStringChars(const uint16_t* text) {
  uint16_t length = 0;
  if (text == nullptr) return 0;
  while (text[length] != 0) ++length;
  return length;
}

uint16_t DetermineStringLength(const uint16_t* text, uint16_t n) {
  if (n != 0 && text != nullptr && text[n - 1] != 0) return n;
  return GetStringChars(text);
}

int CreateNullTerminatedString(uint16_t** out, const uint16_t* text, uint16_t n) {
  uint16_t* copy = NewText(n);
  *out = copy;
  if (copy == nullptr) return 1;
  MEM_CPY(copy, text, n * 2u);
  copy[n] = 0;
  return 0;
}

uint16_t* CreateCopyString(const uint16_t* text) {
  if (text == nullptr) return nullptr;
  const uint16_t length = GetStringChars(text);
  uint16_t* copy = NewText(length);
  if (copy == nullptr) return nullptr;
  MEM_CPY(copy, text, (length + 1u) * 2u);
  return copy;
}

uint16_t* AppendString(const uint16_t* a, const uint16_t* b) {
  if (a == nullptr && b == nullptr) return nullptr;
  const uint16_t first = GetStringChars(a);
  const uint16_t second = GetStringChars(b);
  uint16_t* joined = NewText(first + second);
  if (joined == nullptr) return nullptr;
  MEM_CPY(joined, a, first * 2u);
  MEM_CPY(joined + first, b, second * 2u);
  joined[first + second] = 0;
  return joined;
}

uint16_t* AppendNumberInBrackets(const uint16_t* text, uint8_t n) {
  uint16_t suffix[8];
  uint16_t length = 0;
  suffix[length++] = '(';
  length = static_cast<uint16_t>(length + DecimalDigits(n, suffix + length));
  suffix[length++] = ')';
  suffix[length] = 0;
  if (text == nullptr) return CreateCopyString(suffix);
  return AppendString(text, suffix);
}

int StringCompare(const uint16_t* a, const uint16_t* b) {
  static const uint16_t kEmpty[1] = {0};
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  uint32_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return a[i] == b[i] ? 1 : 0;
}

int FindChar(const uint16_t* text, uint16_t c) {
  if (text == nullptr) return -1;
  for (int i = 0; text[i] != 0; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

uint32_t ConvertStringTo16Bit(const uint8_t* text, uint16_t n, uint16_t** out) {
  uint16_t* wide = NewText(n);
  *out = wide;
  if (wide == nullptr) return 0;
  MEM_SET(wide, 0, (n + 1u) * 2u);
  for (uint16_t i = 0; i < n; ++i) wide[i] = text[i];
  return n * 2u;
}

uint16_t* Convert8BitStringToUcs2(const uint8_t* text, uint16_t n, uint16_t* destination) {
  if (destination == nullptr) destination = NewText(n);
  if (destination == nullptr) return nullptr;
  for (uint16_t i = 0; i < n; ++i) destination[i] = text[i];
  destination[n] = 0;
  return destination;
}

uint8_t* ConvertUcs2To8BitString(const uint16_t* text, uint16_t n, uint8_t* destination) {
  if (destination == nullptr) destination = static_cast<uint8_t*>(MemMgr_Allocate(n + 1u));
  if (destination == nullptr) return nullptr;
  for (uint16_t i = 0; i < n; ++i) destination[i] = static_cast<uint8_t>(text[i]);
  destination[n] = 0;
  return destination;
}

uint8_t* Convert8BitPhoneStrToSemiOctet(const uint8_t* digits, uint8_t* destination, uint16_t* count) {
  uint16_t length = GetByteStringLength(digits);
  if (destination != nullptr && length > kPhoneNumberChars - 1) length = kPhoneNumberChars - 1;
  const uint16_t octets = static_cast<uint16_t>((length + 1) / 2);
  if (destination == nullptr) destination = static_cast<uint8_t*>(MemMgr_Allocate(octets));
  if (destination == nullptr) {
    *count = 0;
    return nullptr;
  }
  for (uint16_t i = 0; i < octets; ++i) {
    const uint8_t low = digits[2 * i] & 0x0F;
    const uint8_t high = 2 * i + 1 < length ? (digits[2 * i + 1] & 0x0F) : 0x0F;
    destination[i] = static_cast<uint8_t>(low | (high << 4));
  }
  *count = octets;
  return destination;
}

uint16_t DetermineHexCharacter(uint32_t n) {
  if (n < 10) return static_cast<uint16_t>('0' + n);
  if (n < 15) return static_cast<uint16_t>('A' + (n - 10));
  return 'F';
}

int SignedWordToString(int32_t value, uint16_t* buffer) {
  uint16_t length = 0;
  int64_t magnitude = value;
  if (magnitude < 0) magnitude = -magnitude;
  do {
    buffer[length++] = static_cast<uint16_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buffer[length++] = '-';
  buffer[length] = 0;
  uint16_t* reversed = CreateCopyString(buffer);
  if (reversed == nullptr) return 0;
  for (uint16_t i = 0; i < length; ++i) buffer[i] = reversed[length - 1 - i];
  MemMgr_Deallocate(reversed);
  return 1;
}

int StringToUnsignedInteger(const uint16_t* text, uint16_t n, uint16_t* value) {
  uint16_t result = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (!IsDecimalDigit(text[i])) {
      *value = 0;
      return 0;
    }
    result = static_cast<uint16_t>(result * 10 + (text[i] - '0'));
  }
  *value = result;
  return 1;
}

int StringToSignedWord(const uint16_t* text, uint16_t n, int32_t* value) {
  uint32_t magnitude = 0;
  bool negative = false;
  uint16_t i = 0;
  if (n > 0 && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  for (; i < n; ++i) {
    if (text[i] == 0) break;
    if (!IsDecimalDigit(text[i])) return 0;
    magnitude = magnitude * 10u + (text[i] - '0');
  }
  *value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return 1;
}

int StringToFloatingPoint(const uint16_t* text, uint16_t n, double* value) {
  uint16_t i = 0;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const uint16_t integer_start = i;
  double whole = 0;
  while (i < n && IsDecimalDigit(text[i])) whole = whole * 10 + (text[i++] - '0');
  if (i == integer_start) return 0;
  if (i < n) {
    if (text[i] != '.') return 0;
    ++i;
    const uint16_t fraction_start = i;
    double fraction = 0;
    while (i < n && IsDecimalDigit(text[i])) fraction = fraction * 10 + (text[i++] - '0');
    if (i == fraction_start || i != n) return 0;
    whole += fraction / PowerOfTen(static_cast<uint16_t>(i - fraction_start));
  }
  *value = negative ? -whole : whole;
  return 1;
}

uint16_t BinaryToUnsignedInteger(const uint8_t* bytes, uint16_t n) {
  return static_cast<uint16_t>(BinaryToUnsignedDword(bytes, n));
}

uint32_t BinaryToUnsignedDword(const uint8_t* bytes, uint16_t n) {
  uint32_t value = 0;
  for (uint16_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
  return value;
}

int IsDecimalDigit(uint16_t c) { return c >= '0' && c <= '9' ? 1 : 0; }

double PowerOfTen(uint16_t n) {
  double value = 1;
  for (uint16_t i = 0; i < n; ++i) value *= 10;
  return value;
}

void FormatOutputString1(uint16_t* output, const uint16_t* format, int32_t number) {
  const uint16_t last = kFormatOutputChars - 1;
  uint16_t at = 0;
  bool replaced = false;
  for (uint16_t i = 0; format != nullptr && format[i] != 0 && at < last; ++i) {
    if (format[i] == '%' && !replaced) {
      uint16_t digits[kSignedWordChars];
      const uint16_t count = DecimalDigits(number, digits);
      for (uint16_t d = 0; d < count && at < last; ++d) output[at++] = digits[d];
      replaced = true;
    } else {
      output[at++] = format[i];
    }
  }
  output[at] = 0;
}

void FormatOutputString2(uint16_t* output, const uint16_t* format, int32_t first, int32_t second) {
  uint16_t once[kFormatOutputChars];
  FormatOutputString1(once, format, first);
  FormatOutputString1(output, once, second);
}
