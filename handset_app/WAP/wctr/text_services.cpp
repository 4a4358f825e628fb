/*
 * Reads, classifies, re-cases and converts text held in the handset's native character set, which
 * is looked up in the settings when needed and not cached. Conversion goes character by character:
 * wui_DecodeChar turns bytes into a code, Convert moves the code to the target set, and Encode
 * turns it back into bytes. Sets that the tables don't cover go through iconv with UTF-8 as the
 * middle step. wctr_TextServicesFill hands the entry points to the browser.
 */
#include "handset_app/WAP/wctr/text_services.h"

#include <iconv.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/markup/charset/charset.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace {

constexpr uint16_t kQuestion = 0x3F;
constexpr char kBreaks[] = "\"#&'(+-.< \r\n\t[{";
// Length for zero-terminated text. A zero is not a continuation byte, so wui_DecodeChar stops
// there even when a UTF-8 sequence is cut short.
constexpr size_t kUnbounded = static_cast<size_t>(-1);

uint8_t NativeSet() { return static_cast<uint8_t>(DevGetNativeCharset() & 0xFF); }

bool SingleByte(uint8_t set) { return set == kSetGsm || set == kSetAscii || set == kSetLatin1; }

// Converts a code between sets; status.
int Convert(uint16_t code, uint8_t from, uint8_t to, uint16_t* out) {
  // The target is checked before the source. *out is written when the result is kTextConverted and
  // left alone on an error.
  if (to != kSetGsm && to != kSetAscii && to != kSetLatin1 && to != kSetUtf8) return kTextBadTarget;
  switch (from) {
    case kSetGsm: {
      if (code > 0xFF) return kTextNoForm;
      if (to == kSetGsm) {
        *out = code;
      } else if (to == kSetUtf8) {
        *out = kGsmToLatin1[code];
        // The byte table can't hold codes above 0xFF, so the kGsmGreek pairs, GSM code first and
        // UCS-2 code second, override its result.
        for (const auto& g : kGsmGreek) {
          if (g[0] == code) *out = g[1];
        }
      } else {
        *out = kGsmToLatin1[code];
        // A table result of 0xE9, for example, becomes '?' here. The status still says converted,
        // so the caller can't tell a replacement from a real question mark.
        if (to == kSetAscii && *out >= 0x80) *out = kQuestion;
      }
      return kTextConverted;
    }
    case kSetAscii:
    case kSetLatin1:
      // wui_DecodeChar passes single bytes through unchecked, so an ASCII byte of 0x80 or more is
      // refused here.
      if (code > (from == kSetAscii ? 0x7F : 0xFF)) return kTextNoForm;
      if (to == kSetGsm) {
        *out = kLatin1ToGsm[code];
      } else if (to == kSetAscii) {
        *out = code <= 0x7F ? code : kQuestion;
      } else {
        *out = code;
      }
      return kTextConverted;
    case kSetUtf8:
      if (to == kSetGsm) {
        *out = code <= 0xFF ? kLatin1ToGsm[code] : kQuestion;
        // The same pairs read the other way: a code above 0xFF is '?' unless its second column
        // matches.
        for (const auto& g : kGsmGreek) {
          if (g[1] == code) *out = g[0];
        }
      } else if (to == kSetAscii) {
        *out = code <= 0x7F ? code : kQuestion;
      } else if (to == kSetLatin1) {
        *out = code <= 0xFF ? code : kQuestion;
      } else {
        *out = code;
      }
      return kTextConverted;
    default:
      return kTextBadSource;
  }
}

// Encodes into out (null: measures); the bytes; status through *status.
size_t Encode(uint16_t code, uint8_t set, uint8_t* out, int* status) {
  // The size is returned whether or not out is null, so a measuring pass and a writing pass agree.
  if (set == kSetUtf8) {
    if (code < 0x80) {
      if (out != nullptr) out[0] = static_cast<uint8_t>(code);
      return 1;
    }
    if (code < 0x800) {
      if (out != nullptr) {
        out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      }
      return 2;
    }
    // Code 0x20AC splits into 0x2, 0x02 and 0x2C and is written as E2 82 AC.
    if (out != nullptr) {
      out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
      out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    }
    return 3;
  }
  uint16_t limit = set == kSetAscii ? 0x7F : 0xFF;
  // The status becomes kTextNoForm, yet a '?' is still written, so the result is one byte either
  // way.
  if (code > limit) {
    *status = kTextNoForm;
    code = kQuestion;
  }
  if (out != nullptr) out[0] = static_cast<uint8_t>(code);
  return 1;
}

// Tests the first character by its native code. Null or undecodable text answers 0, and an empty
// text gives code 0, which fails all three tests.
int Classify(const char* text, int (*test)(uint16_t)) {
  if (text == nullptr) return 0;
  uint8_t set = NativeSet();
  uint16_t code = 0;
  size_t used = 0;
  if (set == kSetGsm) {
    code = static_cast<uint8_t>(*text);
  } else if (wui_DecodeChar(reinterpret_cast<const uint8_t*>(text), kUnbounded, set, &code, &used) != kTextConverted) {
    return 0;
  }
  return test(code);
}

int IsSpaceCode(uint16_t c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D) ? 1 : 0; }
int IsDigitCode(uint16_t c) { return c >= '0' && c <= '9' ? 1 : 0; }
// The gaps at 0xD7 and 0xF7 are the multiplication and division signs; 0xDF and 0xFF have no case
// partner in Latin-1.
int IsAlphaCode(uint16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE) ||
                 (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)
             ? 1
             : 0;
}

// Handles one character, by way of Latin-1. No terminating zero is written and *outLength is not
// read as a capacity: out needs room for two bytes, the longest UTF-8 form of a Latin-1 code.
// *outLength stays unset when a step before the encoding fails.
int ChangeCase(const char* text, char* out, int32_t* outLength, bool upper) {
  uint8_t set = NativeSet();
  if (text == nullptr || out == nullptr || outLength == nullptr || set == 0 || set == 254 || set == 255)
    return kTextBadArguments;
  uint16_t code = 0, latin = 0;
  size_t used = 0;
  int status = wui_DecodeChar(reinterpret_cast<const uint8_t*>(text), kUnbounded, set, &code, &used);
  if (status != kTextConverted) return status;
  if (Convert(code, set, kSetLatin1, &latin) != kTextConverted || latin > 0xFF) latin = kQuestion;
  if (upper) {
    // Latin-1 case pairs lie 32 apart. In UTF-8, C3 A9 decodes to 0xE9, becomes 0xC9 and is
    // written as C3 89, length 2.
    if ((latin >= 'a' && latin <= 'z') || (latin >= 0xE0 && latin <= 0xF6) || (latin >= 0xF8 && latin <= 0xFE))
      latin -= 32;
  } else if ((latin >= 'A' && latin <= 'Z') || (latin >= 0xC0 && latin <= 0xD6) || (latin >= 0xD8 && latin <= 0xDE)) {
    latin += 32;
  }
  uint16_t back = 0;
  status = Convert(latin, kSetLatin1, set, &back);
  if (status != kTextConverted) return status;
  *outLength = static_cast<int32_t>(Encode(back, set, reinterpret_cast<uint8_t*>(out), &status));
  return status;
}

// A negative count means the text is zero-terminated; a count of zero is taken as it stands.
int32_t Length(const char* text, int32_t bytes) {
  if (bytes >= 0) return bytes;
  return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text));
}

// Once both pointers are accepted, *outLength is set even if the result is 0. The result follows
// the last character, so a bad one earlier in the text does not turn it to 0.
int ConvertCall(const char* in, int32_t inLength, uint8_t from, uint8_t to, char* out, int32_t* outLength) {
  if (in == nullptr || outLength == nullptr) return 0;
  size_t written = 0;
  int status = wui_ConvertText(reinterpret_cast<const uint8_t*>(in), static_cast<size_t>(Length(in, inLength)), from,
                               reinterpret_cast<uint8_t*>(out), &written, to);
  *outLength = static_cast<int32_t>(written);
  // The conversion failures start at kTextNoForm, 5, so this limit maps them to 0.
  return status <= 3 ? 1 : 0;
}

}  // namespace

// *used starts at 1 so that a caller can step over a bad byte and carry on. Empty input reports 1
// as well, so callers must test for the end themselves.
int wui_DecodeChar(const uint8_t* text, size_t length, uint8_t set, uint16_t* code, size_t* used) {
  *used = 1;
  if (length == 0) {
    *code = 0;
    return kTextNoForm;
  }
  if (SingleByte(set)) {
    *code = text[0];
    return kTextConverted;
  }
  if (set != kSetUtf8) {
    *code = kQuestion;
    return kTextBadSource;
  }
  uint8_t lead = text[0];
  size_t need;
  uint16_t value;
  if (lead < 0x80) {
    *code = lead;
    return kTextConverted;
  } else if (lead >= 0xC0 && lead <= 0xDF) {
    need = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    // A four-byte sequence stands for a code beyond 16 bits, so its lead bits are dropped. The
    // sequence is still checked and consumed whole, and comes out as a single '?'.
    need = 4;
    value = 0;
  } else {
    *code = kQuestion;
    return kTextNoForm;
  }
  // The sequence must be there whole, each byte a continuation.
  for (size_t i = 1; i < need; ++i) {
    if (i >= length || (text[i] & 0xC0) != 0x80) {
      *code = kQuestion;
      return kTextNoForm;
    }
    // E2 82 AC starts at 0x2, becomes 0x82 and ends as 0x20AC.
    value = static_cast<uint16_t>(value << 6 | (text[i] & 0x3F));
  }
  *used = need;
  *code = need == 4 ? kQuestion : value;
  return kTextConverted;
}

// Non-empty text gets no terminating zero, and there is no capacity argument: output must have
// room for the size that a call with a null output reports.
int wui_ConvertText(const uint8_t* source, size_t length, uint8_t sourceSet, uint8_t* output, size_t* outLength,
                    uint8_t targetSet) {
  size_t written = 0;
  int status = kTextConverted;
  if (length == 0) {
    // Empty text still writes a zero that *outLength does not count, so a non-null output needs
    // one byte of room.
    if (output != nullptr) output[0] = 0;
    *outLength = 0;
    return kTextConverted;
  }
  for (size_t at = 0; at < length;) {
    uint16_t code = 0, converted = 0;
    size_t used = 1;
    status = wui_DecodeChar(source + at, length - at, sourceSet, &code, &used);
    if (status == kTextConverted) status = Convert(code, sourceSet, targetSet, &converted);
    if (status == kTextConverted) {
      written += Encode(converted, targetSet, output != nullptr ? output + written : nullptr, &status);
    } else {
      // What can't be decoded or converted is copied as its first byte, and moving on by one byte
      // lets decoding find its place again. From UTF-8, FF 41 copies FF, then converts 'A' and
      // ends with a good status.
      if (output != nullptr) output[written] = source[at];
      written += 1;
      used = 1;
    }
    at += used;
  }
  *outLength = written;
  return status;
}

size_t wui_MeasureText(const uint8_t* source, size_t length, uint8_t sourceSet, uint8_t targetSet) {
  size_t n = 0;
  wui_ConvertText(source, length, sourceSet, nullptr, &n, targetSet);
  return n;
}

uint16_t DevGetNativeCharset() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
  if (block == nullptr) return kSetUtf8;
  // The setting is stored high byte first: 00 6A gives 106.
  return static_cast<uint16_t>(block[0] << 8 | block[1]);
}

// Judges by the lead byte alone and does not check that the rest of the character is there. A
// result of 0 means there is nothing to step over (null, end of text, a stray continuation byte or
// an unknown set), so a loop that adds the result must stop on it.
uint16_t DevITextCharLen(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  uint8_t set = NativeSet();
  if (SingleByte(set)) return 1;
  if (set != kSetUtf8) return 0;
  uint8_t lead = static_cast<uint8_t>(*text);
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;
}

const char* DevITextPrevChar(const char* current, const char* start) {
  if (current == nullptr || start == nullptr || current <= start) return start;
  if (NativeSet() != kSetUtf8) return current - 1;
  const uint8_t* c = reinterpret_cast<const uint8_t*>(current);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(start);
  if (c[-1] < 0x80) return current - 1;
  // Walks back to a lead byte and accepts it when its length matches the distance. With 41 C3 A9
  // and current at the end, p stops on C3, the length is 2 and C3 is returned. Without a match the
  // answer is start.
  const uint8_t* p = c - 1;
  while (p > s && *p >= 0x80 && *p <= 0xBF) --p;
  size_t length = static_cast<size_t>(c - p);
  if (p >= s && length == 2 && (*p & 0xE0) == 0xC0) return reinterpret_cast<const char*>(p);
  if (p >= s && length == 3 && (*p & 0xF0) == 0xE0) return reinterpret_cast<const char*>(p);
  return start;
}

// Gives the byte offset of the first break character, 0 when the text begins with one, and -1 when
// there is none or a character can't be decoded. "go to" gives 2.
int DevITextNextBreak(const char* text, int32_t bytes) {
  if (text == nullptr || bytes <= 0 || *text == '\0') return -1;
  uint8_t set = NativeSet();
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  for (int32_t at = 0; at < bytes;) {
    uint16_t code = 0, ascii = 0;
    size_t used = 1;
    if (wui_DecodeChar(t + at, static_cast<size_t>(bytes - at), set, &code, &used) != kTextConverted) return -1;
    // The break list is ASCII, so the code is mapped there first. A code without an ASCII form
    // becomes '?', which is not in the list.
    if (Convert(code, set, kSetAscii, &ascii) != kTextConverted) ascii = kQuestion;
    // strchr also finds the list's own terminating zero, so without the first test code 0 would
    // count as a break.
    if (ascii != 0 && std::strchr(kBreaks, ascii) != nullptr) return at;
    at += static_cast<int32_t>(used);
  }
  return -1;
}

int DevITextIsSpace(const char* text) { return Classify(text, IsSpaceCode); }
int DevITextIsDigit(const char* text) { return Classify(text, IsDigitCode); }
int DevITextIsAlpha(const char* text) { return Classify(text, IsAlphaCode); }

int DevITextToUpper(const char* text, char* out, int32_t* outLength) { return ChangeCase(text, out, outLength, true); }
int DevITextToLower(const char* text, char* out, int32_t* outLength) { return ChangeCase(text, out, outLength, false); }

int DevITextConvertFromUTF8(const char* text, int32_t bytes, char* out, int32_t* outLength) {
  return ConvertCall(text, bytes, kSetUtf8, NativeSet(), out, outLength);
}

namespace {

// The sets the tables above convert themselves; the others go through
// glibc's iconv by the browser's charset name.
bool OwnSet(int charset) { return charset == kSetAscii || charset == kSetLatin1 || charset == kSetUtf8; }

// UTF-8 is always one end of the conversion. The caller closes the handle; a result of -1 means
// that the number has no name or that iconv could not open it.
iconv_t IconvOpen(int charset, bool toUtf8) {
  const char* name = CharsetNameFromMIB(static_cast<uint16_t>(charset));
  if (name == nullptr) return reinterpret_cast<iconv_t>(-1);
  std::string n = name;
  iconv_t cd = toUtf8 ? iconv_open("UTF-8", n.c_str()) : iconv_open(n.c_str(), "UTF-8");
  // An "x-" name is tried without its prefix (x-sjis, x-euc-jp).
  if (cd == reinterpret_cast<iconv_t>(-1) && n.compare(0, 2, "x-") == 0)
    cd = toUtf8 ? iconv_open("UTF-8", n.c_str() + 2) : iconv_open(n.c_str() + 2, "UTF-8");
  return cd;
}

// The whole input converted; false for an unknown set or bad input.
bool IconvAll(int charset, bool toUtf8, const char* in, size_t length, std::string* out) {
  iconv_t cd = IconvOpen(charset, toUtf8);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Four bytes for each input byte plus 16, so 10 bytes get 56. Output that outgrows this makes
  // iconv fail and the result false.
  out->assign(length * 4 + 16, '\0');
  char* src = const_cast<char*>(in);
  size_t left = length;
  char* dst = out->data();
  size_t room = out->size();
  size_t rc = iconv(cd, &src, &left, &dst, &room);
  // Sets with shift states, such as ISO-2022-JP, need this closing call to write the return to the
  // initial state.
  if (rc != static_cast<size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &dst, &room);
  iconv_close(cd);
  // Input left over counts as failure too. After this return, out holds the full-size buffer and
  // must not be used as text.
  if (rc == static_cast<size_t>(-1) || left != 0) return false;
  // With 56 bytes of buffer and 26 left over, the text is 30 bytes.
  out->resize(out->size() - room);
  return true;
}

// out needs room for the size that a call with a null out reports; no terminating zero is added.
int Deliver(const std::string& text, char* out, int32_t* outLength) {
  if (outLength == nullptr) return 0;
  if (out != nullptr) std::memcpy(out, text.data(), text.size());
  *outLength = static_cast<int32_t>(text.size());
  return 1;
}

}  // namespace

int DevITextConvertToNative(int charset, void*, const char* in, int32_t inLength, char* out, int32_t* outLength) {
  if (OwnSet(charset)) return ConvertCall(in, inLength, static_cast<uint8_t>(charset), NativeSet(), out, outLength);
  if (in == nullptr || outLength == nullptr) return 0;
  // The middle step through UTF-8 means iconv need not know the native set, which may be GSM.
  std::string utf8;
  if (!IconvAll(charset, true, in, static_cast<size_t>(Length(in, inLength)), &utf8)) return 0;
  return ConvertCall(utf8.data(), static_cast<int32_t>(utf8.size()), kSetUtf8, NativeSet(), out, outLength);
}

int DevITextConvertFromNative(int charset, void*, const char* in, int32_t inLength, char* out, int32_t* outLength) {
  if (OwnSet(charset)) return ConvertCall(in, inLength, NativeSet(), static_cast<uint8_t>(charset), out, outLength);
  if (in == nullptr || outLength == nullptr) return 0;
  int32_t n = 0;
  if (!ConvertCall(in, inLength, NativeSet(), kSetUtf8, nullptr, &n) || n < 0) return 0;
  // The first pass gave the size. The extra byte takes the zero written for empty text, and the
  // resize cuts it off again.
  std::string utf8(static_cast<size_t>(n) + 1, '\0');
  if (!ConvertCall(in, inLength, NativeSet(), kSetUtf8, utf8.data(), &n)) return 0;
  utf8.resize(static_cast<size_t>(n));
  std::string converted;
  if (!IconvAll(charset, false, utf8.data(), utf8.size(), &converted)) return 0;
  return Deliver(converted, out, outLength);
}

int wctr_DevITextConversionContextInit(int charset, int toNative, DevITextContext* context) {
  if (context == nullptr) return 0;
  std::memset(context, 0, sizeof *context);
  if (!OwnSet(charset)) {
    // A probe of the name and direction: the handle is closed at once, since each iconv conversion
    // opens its own.
    iconv_t cd = IconvOpen(charset, toNative != 0);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv_close(cd);
  }
  // Recorded in the context, but the conversion functions here take the charset as an argument and
  // ignore their context.
  const int32_t words[2] = {charset, toNative};
  std::memcpy(context->state, words, sizeof words);
  return 1;
}

// Nothing to free, because the init leaves no handle open.
void DevITextConversionContextRelease(void*) {}

// ops must not be null; table entries not named here keep their values.
void wctr_TextServicesFill(BrowserDevOps* ops) {
  ops->DevGetNativeCharset = DevGetNativeCharset;
  ops->DevITextCharLen = DevITextCharLen;
  ops->DevITextIsSpace = DevITextIsSpace;
  ops->DevITextIsAlpha = DevITextIsAlpha;
  ops->DevITextIsDigit = DevITextIsDigit;
  ops->DevITextPrevChar = DevITextPrevChar;
  ops->DevITextNextBreak = DevITextNextBreak;
  ops->DevITextToUpper = DevITextToUpper;
  ops->DevITextToLower = DevITextToLower;
  ops->DevITextConvertFromUTF8 = DevITextConvertFromUTF8;
  ops->DevITextConvertToNative = DevITextConvertToNative;
  ops->DevITextConvertFromNative = DevITextConvertFromNative;
  ops->DevITextConversionContextInit = wctr_DevITextConversionContextInit;
  ops->DevITextConversionContextRelease = DevITextConversionContextRelease;
}
