// A porting table whose text conversions are glibc's iconv between the
// browser's charsets and a chosen native set.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"

// Maps a charset number to the name iconv knows it by. Null means unsupported, and both
// IconvConvert and the context init hook below refuse it, so a new charset needs only a line here.
inline const char* IconvName(int mib) {
  switch (mib) {
    case 3: return "US-ASCII";
    case 4: return "ISO-8859-1";
    case 5: return "ISO-8859-2";
    case 6: return "ISO-8859-3";
    case 10: return "ISO-8859-7";
    case 12: return "ISO-8859-9";
    case 17: return "SHIFT_JIS";
    case 18: return "EUC-JP";
    case 39: return "ISO-2022-JP";
    case 106: return "UTF-8";
    case 111: return "ISO-8859-15";
    case 113: return "GBK";
    case 2025: return "GB2312";
    case 2026: return "BIG5";
    case 2252: return "CP1252";
    case 2253: return "CP1253";
    case 2254: return "CP1254";
    case 2255: return "CP1255";
    case 2256: return "CP1256";
    case 2257: return "CP1257";
    case 2258: return "CP1258";
    default: return nullptr;
  }
}

// Converts with iconv; false when either set is unknown or the input is bad.
inline bool IconvConvert(const char* from, const char* to, const std::string& in, std::string* out) {
  if (from == nullptr || to == nullptr) return false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for text that grows: 10 input bytes get 56. The fixed 16 leave space when the input is
  // empty or very short; a result that still does not fit makes iconv return -1.
  std::string result(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = result.data();
  size_t dstLeft = result.size();
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // The call without input flushes the shift state. ISO-2022-JP needs it to return to ASCII at the
  // end of the text.
  if (rc != static_cast<size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  // On failure out keeps its old contents; the descriptor is already closed on either path.
  if (rc == static_cast<size_t>(-1) || rc != 0) return false;
  result.resize(result.size() - dstLeft);
  *out = result;
  return true;
}

// The state sits in function-local statics because the hooks are lambdas without captures. A test
// can set Native and FailInit and read Opened while the table is in use.
struct IconvPorting {
  static int& Native() {
    static int native = 106;
    return native;
  }
  static int& Opened() {
    static int opened = 0;
    return opened;
  }
  static bool& FailInit() {
    static bool fail = false;
    return fail;
  }
  // outLength works both ways: on entry the capacity of out, on success the bytes written, with no
  // NUL added. A null out only asks for the size. For example, the Latin-1 byte E9 converted to
  // UTF-8 reports 2, and a capacity of 1 returns 0 with outLength unchanged.
  static int Convert(int charset, bool toNative, const char* in, int32_t inLength, char* out, int32_t* outLength) {
    std::string result;
    std::string source(in, static_cast<size_t>(inLength));
    const char* a = IconvName(toNative ? charset : Native());
    const char* b = IconvName(toNative ? Native() : charset);
    if (!IconvConvert(a, b, source, &result)) return 0;
    if (out == nullptr) {
      *outLength = static_cast<int32_t>(result.size());
      return 1;
    }
    if (static_cast<int32_t>(result.size()) > *outLength) return 0;
    std::memcpy(out, result.data(), result.size());
    *outLength = static_cast<int32_t>(result.size());
    return 1;
  }
  // Resets all three settings, so changes to FailInit or Opened belong after this call. Hooks not
  // replaced here stay as they were.
  static void Install(int native) {
    Native() = native;
    Opened() = 0;
    FailInit() = false;
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetNativeCharset = []() -> uint16_t { return static_cast<uint16_t>(Native()); };
    ops.DevITextConversionContextInit = [](int charset, int toNative, DevITextContext* context) {
      // A refused init returns before counting, so it must not be paired with a release.
      if (FailInit() || IconvName(charset) == nullptr) return 0;
      std::memset(context, 0, sizeof *context);
      context->state[0] = static_cast<uint8_t>(toNative);
      ++Opened();
      return 1;
    };
    // Opened is back at 0 once each successful init has had its release.
    ops.DevITextConversionContextRelease = [](void*) { --Opened(); };
    ops.DevITextConvertToNative = [](int charset, void*, const char* in, int32_t inLength, char* out,
                                     int32_t* outLength) { return Convert(charset, true, in, inLength, out, outLength); };
    ops.DevITextConvertFromNative = [](int charset, void*, const char* in, int32_t inLength, char* out,
                                       int32_t* outLength) {
      return Convert(charset, false, in, inLength, out, outLength);
    };
    browser_InstallDevOps(ops);
  }
};
