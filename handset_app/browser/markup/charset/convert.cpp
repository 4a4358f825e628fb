// Received bodies to the native character set, form values from it.
#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/markup/charset/charset.h"
#include "platform/browserkit/url_escape.h"

namespace {

constexpr const char* kTranscodingHeader = "x-up-transcoding-charset";
constexpr int kImportance = 3;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The content type's charset parameter, quotes removed.
bool CharsetParameter(const std::string& contentType, std::string* value) {
  // Starting at the first semicolon skips the media type itself. The first charset parameter wins,
  // so `text/html; Charset="UTF-8"` yields UTF-8 without its quotes.
  size_t start = contentType.find(';');
  while (start != std::string::npos) {
    size_t next = contentType.find(';', start + 1);
    std::string part = Trim(contentType.substr(start + 1, next == std::string::npos ? std::string::npos
                                                                                    : next - start - 1));
    size_t eq = part.find('=');
    if (eq != std::string::npos && strcasecmp(Trim(part.substr(0, eq)).c_str(), "charset") == 0) {
      std::string v = Trim(part.substr(eq + 1));
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      *value = v;
      return true;
    }
    start = next;
  }
  return false;
}

// The content type with its charset parameter replaced by `name`.
std::string WithCharset(const std::string& contentType, const char* name) {
  // Drops each charset parameter and puts the new one last: "text/html; charset=utf-16; level=1"
  // with "utf-8" becomes "text/html; level=1; charset=utf-8". Empty parts between semicolons
  // vanish too.
  std::string out;
  size_t start = 0;
  bool first = true;
  while (start != std::string::npos) {
    size_t next = contentType.find(';', start);
    std::string part =
        Trim(contentType.substr(start, next == std::string::npos ? std::string::npos : next - start));
    start = next == std::string::npos ? next : next + 1;
    if (first) {
      out = part;
      first = false;
      continue;
    }
    size_t eq = part.find('=');
    // Without an equals sign `eq` is npos and the key is the whole part, so a bare "charset" is
    // dropped as well.
    std::string key = Trim(part.substr(0, eq));
    if (part.empty() || strcasecmp(key.c_str(), "charset") == 0) continue;
    out += "; " + part;
  }
  out += "; charset=";
  out += name;
  return out;
}

// Callers fetch this pointer again after an allocation, so they do not rely on a block staying
// where it was.
uint8_t* Bytes(HZN32MID mid) { return static_cast<uint8_t*>(HZN32GetMIDData(mid)); }

// The body as it came, less the bytes the sniffer appended.
HZN32MID Unchanged(HZN32MID body, uint32_t appended) {
  if (appended != 0) MemSetMIDSize(body, HZN32GetMIDSize(body) - appended);
  return body;
}

// Two passes of the porting layer over [in, in + length): the converted
// bytes in a new handle, or kNoMID.
HZN32MID PortingConvert(uint16_t charset, bool toNative, HZN32MID source, uint32_t offset, uint32_t length,
                        bool terminate) {
  const BrowserDevOps& dev = browser_DevOps();
  DevITextContext context{};
  if (!dev.DevITextConversionContextInit(charset, toNative ? 1 : 0, &context)) return kNoMID;
  // The first pass may change the context, so the second pass needs a copy taken before it to
  // start from the same state. Once the init has succeeded, each way out releases `context`
  // exactly once.
  DevITextContext fresh = context;
  auto convert = toNative ? dev.DevITextConvertToNative : dev.DevITextConvertFromNative;
  int32_t needed = 0;
  const char* in = reinterpret_cast<const char*>(Bytes(source)) + offset;
  // With a null target this pass only measures the output.
  if (!convert(charset, &context, in, static_cast<int32_t>(length), nullptr, &needed) || needed < 0) {
    dev.DevITextConversionContextRelease(&context);
    return kNoMID;
  }
  uint32_t size = static_cast<uint32_t>(needed) + (terminate ? 1u : 0u);
  HZN32MID out = MemAllocMID(size == 0 ? 1 : size, kImportance);
  if (out == kNoMID) {
    dev.DevITextConversionContextRelease(&context);
    return kNoMID;
  }
  in = reinterpret_cast<const char*>(Bytes(source)) + offset;
  // Goes in as the measured size and comes back as the bytes written. A second pass that reports
  // more than was measured counts as a failure, which also guarantees that the terminator below
  // still fits.
  int32_t written = needed;
  int ok = convert(charset, &fresh, in, static_cast<int32_t>(length), reinterpret_cast<char*>(Bytes(out)),
                   &written);
  dev.DevITextConversionContextRelease(&context);
  if (!ok || written < 0 || written > needed) {
    HZN32FreeMID(out);
    return kNoMID;
  }
  if (terminate) Bytes(out)[written] = 0;
  MemSetMIDSize(out, static_cast<uint32_t>(written) + (terminate ? 1u : 0u));
  return out;
}

// The text of a handle up to its first NUL.
uint32_t TextLength(HZN32MID mid) {
  uint32_t size = HZN32GetMIDSize(mid);
  const void* nul = std::memchr(HZN32GetMIDData(mid), 0, size);
  return nul == nullptr ? size : static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - Bytes(mid));
}

}  // namespace

uint16_t ContentCharset(HZN32MID headers, uint16_t fallback) {
  std::string value;
  // A transcoding header that is present decides alone: a name the table does not know gives 0,
  // not the fallback and not the content type's charset.
  if (HeaderListGet(headers, kTranscodingHeader, &value)) return CharsetFromName(value.c_str());
  std::string type, charset;
  if (HeaderListGetId(headers, kHeaderContentType, &type) && CharsetParameter(type, &charset))
    return CharsetFromName(charset.c_str());
  return fallback;
}

HZN32MID ContentConvertToNative(HZN32MID headers, HZN32MID body, int contentId) {
  if (body == kNoMID) return kNoMID;
  const BrowserDevOps& dev = browser_DevOps();
  uint16_t b = ContentCharset(headers, 0);
  // `b` is the set the body is read as and `c` the one already known from the headers or assumed
  // as native; a difference at the end means the content type must be rewritten. `e` counts bytes
  // to skip at the front, `x` the bytes the sniffer appended.
  uint16_t c = b;
  uint32_t e = 0, x = 0;
  if (b == 0) {
    c = b = dev.DevGetNativeCharset();
    if (contentId != kContentIdPlainText) {
      uint32_t before = HZN32GetMIDSize(body);
      uint16_t declared = MarkupSniffCharset(body);
      if (declared != 0) b = declared;
      x = HZN32GetMIDSize(body) - before;
    }
    uint32_t text = HZN32GetMIDSize(body) - x;
    const uint8_t* p = Bytes(body);
    // A byte order mark overrides both the native set and a sniffed declaration, and `e` skips it.
    // The patterns 00 3C 00 3F and 3C 00 3F 00 are "<?" in UTF-16 without a mark; they are
    // content, so `e` stays 0.
    if (text >= 5) {
      if (p[0] == 0xFE && p[1] == 0xFF) {
        b = kCharsetUtf16BE;
        e = 2;
      } else if (p[0] == 0xFF && p[1] == 0xFE) {
        b = kCharsetUtf16LE;
        e = 2;
      } else if (p[0] == 0x00 && p[1] == 0x3C && p[2] == 0x00 && p[3] == 0x3F) {
        b = kCharsetUtf16BE;
      } else if (p[0] == 0x3C && p[1] == 0x00 && p[2] == 0x3F && p[3] == 0x00) {
        b = kCharsetUtf16LE;
      } else if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        b = kCharsetUtf8;
        e = 3;
      }
    }
  }
  if (CharsetIsUtf16(b)) {
    uint32_t n = HZN32GetMIDSize(body) - x;
    // A 16-bit unit needs at most three bytes of UTF-8, so three per source byte is ample. The
    // extra byte keeps room for the NUL of an empty result.
    HZN32MID utf8 = MemAllocMID(n * 3 + 1, kImportance);
    if (utf8 == kNoMID) return Unchanged(body, x);
    const uint8_t* p = Bytes(body);
    // Plain UTF-16 takes its byte order from a mark. Without one it is read as big-endian, since
    // only kCharsetUtf16LE asks for little-endian below.
    if (b == kCharsetUtf16 && n > e + 2) {
      if (p[e] == 0xFF && p[e + 1] == 0xFE) {
        b = kCharsetUtf16LE;
        e += 2;
      } else if (p[e] == 0xFE && p[e + 1] == 0xFF) {
        b = kCharsetUtf16BE;
        e += 2;
      }
    }
    const uint8_t* s = p + (e < n ? e : n);
    uint8_t* t = Bytes(utf8);
    uint8_t* start = t;
    int result = Utf16ToUtf8(&s, p + n, &t, start + n * 3, true, b == kCharsetUtf16LE);
    if (result != kUtfDone) {
      HZN32FreeMID(utf8);
      return Unchanged(body, x);
    }
    uint32_t written = static_cast<uint32_t>(t - start);
    // The old body is given up only now that the conversion has succeeded; the failure paths above
    // still return it.
    HZN32MemDecUseCount(body);
    MemSetMIDSize(utf8, written == 0 ? 1 : written);
    if (written == 0) Bytes(utf8)[0] = 0;
    body = utf8;
    // The UTF-8 copy has neither mark nor appended bytes, so both counts go back to 0. `c`
    // remembers the UTF-16 set for the content type.
    c = b;
    b = kCharsetUtf8;
    e = 0;
    x = 0;
  }
  uint32_t size = HZN32GetMIDSize(body);
  uint32_t length = size > e + x ? size - e - x : 0;
  HZN32MID converted = PortingConvert(b, true, body, e, length, false);
  if (converted == kNoMID) return Unchanged(body, x);
  HZN32MemDecUseCount(body);
  if (b == c) return converted;
  // For a body that came as UTF-16 the content type names that set, not the UTF-8 used on the way.
  // A body sniffed as 4 on a native set of 106 gets the name of 4.
  if (b == kCharsetUtf8 && CharsetIsUtf16(c)) b = c;
  const char* name = CharsetNameFromMIB(b);
  std::string type;
  if (name != nullptr && HeaderListGetId(headers, kHeaderContentType, &type))
    HeaderListSetId(headers, kHeaderContentType, WithCharset(type, name).c_str());
  return converted;
}

HZN32MID ValueEncode(HZN32MID text, uint16_t target, bool unescapeFirst, bool raw) {
  if (text == kNoMID) return kNoMID;
  HZN32MID work;
  if (unescapeFirst) {
    uint32_t length = TextLength(text);
    HZN32MID plain = MemAllocMID(length + 1, kImportance);
    if (plain == kNoMID) return text;
    char* p = reinterpret_cast<char*>(Bytes(plain));
    std::memcpy(p, Bytes(text), length);
    p[length] = '\0';
    // Plus signs must become spaces before unescaping; afterwards a "+" that came from %2B could
    // not be told apart.
    for (char* q = p; *q != '\0'; ++q)
      if (*q == '+') *q = ' ';
    MemSetMIDSize(plain, static_cast<uint32_t>(UrlUnescapeInPlace(p)) + 1);
    if (raw) {
      HZN32MemDecUseCount(text);
      // With `raw` the unescaped text replaces the caller's handle, so a later failure returns the
      // unescaped form. `work` is a second handle because it is released right after the
      // conversion.
      text = plain;
      work = MemDuplicateMID(plain);
      if (work == kNoMID) return text;
    } else {
      work = plain;
    }
  } else {
    work = MemDuplicateMID(text);
    if (work == kNoMID) return text;
  }
  bool utf16 = CharsetIsUtf16(target);
  // A UTF-16 target goes through UTF-8 first, without a terminator, so that only text bytes are
  // turned into units.
  HZN32MID converted = PortingConvert(utf16 ? kCharsetUtf8 : target, false, work, 0, TextLength(work), !utf16);
  HZN32MemDecUseCount(work);
  if (converted == kNoMID) return text;
  // The bytes to escape, without the terminator.
  uint32_t length;
  if (utf16) {
    uint32_t n = HZN32GetMIDSize(converted);
    // The byte order mark, the units (at most one per byte) and a 16-bit terminator.
    HZN32MID units = MemAllocMID(2 + 2 * n + 2, kImportance);
    if (units == kNoMID) {
      HZN32MemDecUseCount(converted);
      return text;
    }
    const uint8_t* s = Bytes(converted);
    uint8_t* start = Bytes(units) + 2;
    uint8_t* t = start;
    int result = Utf8ToUtf16(&s, s + n, &t, start + 2 * n, true);
    HZN32MemDecUseCount(converted);
    if (result != kUtfDone) {
      HZN32FreeMID(units);
      return text;
    }
    uint32_t bytes = static_cast<uint32_t>(t - start);
    uint8_t* u = Bytes(units);
    if (target == kCharsetUtf16LE) {
      // Utf8ToUtf16 writes big-endian units, so little-endian output swaps each pair behind the
      // mark.
      for (uint32_t i = 0; i < bytes; i += 2) std::swap(u[2 + i], u[3 + i]);
      u[0] = 0xFF;
      u[1] = 0xFE;
    } else {
      u[0] = 0xFE;
      u[1] = 0xFF;
    }
    u[2 + bytes] = 0;
    u[3 + bytes] = 0;
    // Counts the mark and the units; the 16-bit terminator is in the handle's size but is never
    // escaped.
    length = bytes + 2;
    MemSetMIDSize(units, length + 2);
    converted = units;
  } else {
    length = HZN32GetMIDSize(converted) - 1;
  }
  if (raw) {
    HZN32MemDecUseCount(text);
    return converted;
  }
  const uint8_t* p = Bytes(converted);
  uint32_t escaped = 0;
  // Must count just as the writing loop below does: one byte for an unreserved character or a
  // space, three for the rest, such as %E9 for E9.
  for (uint32_t i = 0; i < length; ++i) escaped += (p[i] == ' ' || UrlIsUnreserved(p[i])) ? 1 : 3;
  HZN32MID out = MemAllocMID(escaped + 1, kImportance);
  if (out == kNoMID) {
    HZN32MemDecUseCount(converted);
    return text;
  }
  static const char kHex[] = "0123456789ABCDEF";
  p = Bytes(converted);
  char* o = reinterpret_cast<char*>(Bytes(out));
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t ch = p[i];
    if (ch == ' ') {
      *o++ = '+';
    } else if (UrlIsUnreserved(ch)) {
      *o++ = static_cast<char>(ch);
    } else {
      *o++ = '%';
      *o++ = kHex[ch >> 4];
      *o++ = kHex[ch & 0xF];
    }
  }
  *o = '\0';
  HZN32MemDecUseCount(converted);
  HZN32MemDecUseCount(text);
  return out;
}
