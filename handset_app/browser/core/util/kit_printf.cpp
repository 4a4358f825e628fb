#include "handset_app/browser/core/util/kit_printf.h"

#include <cstring>

#include "handset_app/browser/core/base/debug_print.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr size_t kUnlimited = static_cast<size_t>(-1);
constexpr size_t kStaging = 32;
constexpr int kDumpColumn = 52;

struct Out {
  char* buffer;
  size_t room;  // characters before the terminator
  size_t pos;
  size_t total;
  bool measure;
  bool stopped;
  KitFlush flush;
};

void Put(Out& o, char c) {
  if (o.stopped) return;
  if (o.measure) {
    ++o.total;
    return;
  }
  if (o.pos >= o.room) {
    if (o.flush == nullptr) {
      o.stopped = true;
      return;
    }
    o.buffer[o.pos] = '\0';
    if (o.flush(o.buffer, o.pos) == 0) {
      o.stopped = true;
      return;
    }
    o.pos = 0;
  }
  o.buffer[o.pos++] = c;
  ++o.total;
}

void PutN(Out& o, char c, int n) {
  for (int i = 0; i < n; ++i) Put(o, c);
}

void PutText(Out& o, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) Put(o, text[i]);
}

void Dump(Out& o, const uint8_t* bytes, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t line = 0; line < n; line += 16) {
    Put(o, '\n');
    size_t count = n - line < 16 ? n - line : 16;
    for (size_t i = 0; i < count; ++i) {
      Put(o, kHex[bytes[line + i] >> 4]);
      Put(o, kHex[bytes[line + i] & 15]);
      Put(o, ' ');
    }
    PutN(o, ' ', kDumpColumn - static_cast<int>(count) * 3);
    for (size_t i = 0; i < count; ++i) {
      uint8_t c = bytes[line + i];
      Put(o, c >= 32 && c < 127 ? static_cast<char>(c) : '.');
    }
  }
  Put(o, '\n');
}

struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false, isLong = false;
  int width = 0;
  int precision = -1;
};

void Number(Out& o, const Spec& spec, uint64_t magnitude, bool negative, unsigned base, bool upper, bool isSigned) {
  const char* digitsOf = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  char digits[72];
  int n = 0;
  do {
    digits[n++] = digitsOf[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  int zeros = spec.precision > n ? spec.precision - n : 0;
  char prefix[3] = {};
  int p = 0;
  if (isSigned) {
    if (negative) {
      prefix[p++] = '-';
    } else if (spec.plus) {
      prefix[p++] = '+';
    } else if (spec.space) {
      prefix[p++] = ' ';
    }
  }
  bool zeroValue = n == 1 && digits[0] == '0';
  if (spec.alt && !zeroValue) {
    if (base == 8 && zeros == 0) {
      prefix[p++] = '0';
    } else if (base == 16) {
      prefix[p++] = '0';
      prefix[p++] = upper ? 'X' : 'x';
    }
  }
  int used = p + zeros + n;
  int pad = spec.width > used ? spec.width - used : 0;
  if (spec.left) {
    PutText(o, prefix, static_cast<size_t>(p));
    PutN(o, '0', zeros);
    for (int i = n; i-- > 0;) Put(o, digits[i]);
    PutN(o, ' ', pad);
    return;
  }
  if (spec.zero) {
    PutText(o, prefix, static_cast<size_t>(p));
    PutN(o, '0', zeros + pad);
  } else {
    PutN(o, ' ', pad);
    PutText(o, prefix, static_cast<size_t>(p));
    PutN(o, '0', zeros);
  }
  for (int i = n; i-- > 0;) Put(o, digits[i]);
}

void Padded(Out& o, const Spec& spec, const char* text, size_t n) {
  int pad = spec.width > static_cast<int>(n) ? spec.width - static_cast<int>(n) : 0;
  if (!spec.left) PutN(o, ' ', pad);
  PutText(o, text, n);
  if (spec.left) PutN(o, ' ', pad);
}

void Text(Out& o, const Spec& spec, const char* text, size_t limit) {
  if (text == nullptr) text = "<NULL>";
  size_t n = spec.precision >= 0 ? strnlen(text, static_cast<size_t>(spec.precision)) : std::strlen(text);
  if (n > limit) n = limit;
  Padded(o, spec, text, n);
}

int32_t FetchInt(KitArgFetch fetch, void* cursor) { return static_cast<int32_t>(fetch(kArgInt, cursor)); }

}  // namespace

size_t KitFormat(char* buffer, size_t length, unsigned options, const char* format, KitArgFetch fetch, void* cursor,
                 KitFlush flush) {
  Out o{};
  o.flush = flush;
  o.buffer = buffer;
  if (buffer == nullptr) {
    if ((options & kFmtMayMeasure) == 0) BrowserAssertFailed(kModulePrintf, 10, "buf || (options & 2)");
    o.measure = true;
  } else {
    bool terminated = (options & kFmtNoTerminator) == 0;
    if (length == 0) {
      o.stopped = true;
    } else {
      o.room = length == kUnlimited ? kUnlimited : length - (terminated ? 1 : 0);
    }
  }
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      Put(o, *f);
      continue;
    }
    ++f;
    if (*f == '\0') break;
    Spec spec;
    for (;; ++f) {
      if (*f == '-') {
        spec.left = true;
      } else if (*f == '0') {
        spec.zero = true;
      } else if (*f == '+') {
        spec.plus = true;
      } else if (*f == ' ') {
        spec.space = true;
      } else if (*f == '#') {
        spec.alt = true;
      } else {
        break;
      }
    }
    if (*f == '*') {
      int w = FetchInt(fetch, cursor);
      if (w < 0) {
        spec.left = true;
        w = -w;
      }
      spec.width = w;
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') spec.width = spec.width * 10 + (*f++ - '0');
    }
    if (*f == '.') {
      ++f;
      spec.precision = 0;
      if (*f == '*') {
        int pr = FetchInt(fetch, cursor);
        spec.precision = pr < 0 ? 0 : pr;
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') spec.precision = spec.precision * 10 + (*f++ - '0');
      }
    }
    while (*f == 'l' || *f == 'h' || *f == 'L') {
      if (*f == 'l') spec.isLong = true;
      ++f;
    }
    if (spec.left) spec.zero = false;
    char c = *f;
    if (c == '\0') break;
    int type = spec.isLong ? kArgLong : kArgInt;
    switch (c) {
      case 'd':
      case 'i':
      case 'D': {
        int64_t v = spec.isLong ? static_cast<int64_t>(static_cast<long>(fetch(type, cursor)))
                                : static_cast<int32_t>(fetch(type, cursor));
        uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        Number(o, spec, m, v < 0, 10, false, true);
        break;
      }
      case 'u':
      case 'U':
      case 'o':
      case 'O':
      case 'x':
      case 'X': {
        uintptr_t raw = fetch(type, cursor);
        uint64_t v = spec.isLong ? static_cast<uint64_t>(raw) : static_cast<uint32_t>(raw);
        unsigned base = (c == 'u' || c == 'U') ? 10 : (c == 'o' || c == 'O') ? 8 : 16;
        Number(o, spec, v, false, base, c == 'X', false);
        break;
      }
      case 'p':
      case 'P': {
        Spec p = spec;
        if (p.width == 0) {
          p.width = 8;
          p.zero = true;
        }
        Number(o, p, static_cast<uint64_t>(fetch(kArgPointer, cursor)), false, 16, c == 'P', false);
        break;
      }
      case 'c': {
        char ch = static_cast<char>(fetch(kArgChar, cursor));
        Padded(o, spec, &ch, 1);
        break;
      }
      case 's':
        Text(o, spec, reinterpret_cast<const char*>(fetch(kArgText, cursor)), kUnlimited);
        break;
      case 'm':
        if ((options & kFmtHandleM) != 0) {
          HZN32MID mid = reinterpret_cast<HZN32MID>(fetch(kArgHandle, cursor));
          if (mid != kNoMID) {
            HZN32LockMID(mid);
            Text(o, spec, static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
            HZN32UnlockMID(mid);
          }
        } else if ((options & kFmtTextM) != 0) {
          Text(o, spec, reinterpret_cast<const char*>(fetch(kArgText, cursor)), kUnlimited);
        } else {
          Put(o, '%');
          Put(o, c);
        }
        break;
      case 'B': {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(fetch(kArgPointer, cursor));
        if (spec.precision < 0) {
          BrowserAssertFailed(kModulePrintf, 11, "precision >= 0 && \"must specify precision when using %B\"");
          break;
        }
        Dump(o, bytes, bytes == nullptr ? 0 : static_cast<size_t>(spec.precision));
        break;
      }
      case 'M': {
        HZN32MID mid = reinterpret_cast<HZN32MID>(fetch(kArgHandle, cursor));
        if (mid != kNoMID) {
          HZN32LockMID(mid);
          Dump(o, static_cast<const uint8_t*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
          HZN32UnlockMID(mid);
        }
        break;
      }
      case 'n': {
        void* where = reinterpret_cast<void*>(fetch(kArgPointer, cursor));
        if (where == nullptr) break;
        if (spec.isLong) {
          *static_cast<long*>(where) = static_cast<long>(o.total);
        } else {
          *static_cast<int*>(where) = static_cast<int>(o.total);
        }
        break;
      }
      case '%':
        Put(o, '%');
        break;
      default:
        Put(o, '%');
        Put(o, c);
        break;
    }
  }
  if (!o.measure && buffer != nullptr && length != 0 && (options & kFmtNoTerminator) == 0) buffer[o.pos] = '\0';
  if (o.measure) return o.total;
  return o.total;
}

namespace {

struct VaCursor {
  va_list args;
};

uintptr_t VaFetch(int type, void* cursor) {
  va_list& args = static_cast<VaCursor*>(cursor)->args;
  switch (type) {
    case kArgChar:
    case kArgInt:
      return static_cast<uintptr_t>(static_cast<uint32_t>(va_arg(args, int)));
    case kArgLong:
      return static_cast<uintptr_t>(va_arg(args, long));
    case kArgText:
    case kArgHandle:
    case kArgPointer:
      return reinterpret_cast<uintptr_t>(va_arg(args, void*));
    default:
      BrowserAssertFailed(kModulePrintf, 12, "!\"bad arg type\"");
      return 0;
  }
}

size_t VFormat(char* buffer, size_t length, unsigned options, const char* format, va_list args, KitFlush flush) {
  VaCursor cursor;
  va_copy(cursor.args, args);
  size_t n = KitFormat(buffer, length, options, format, VaFetch, &cursor, flush);
  va_end(cursor.args);
  return n;
}

}  // namespace

size_t xvsnprintf(char* buffer, size_t length, const char* format, va_list args) {
  return VFormat(buffer, length, kFmtHandleM | kFmtMayMeasure, format, args, nullptr);
}

size_t xsnprintf(char* buffer, size_t length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = xvsnprintf(buffer, length, format, args);
  va_end(args);
  return n;
}

size_t xsprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = VFormat(buffer, kUnlimited, kFmtHandleM, format, args, nullptr);
  va_end(args);
  return n;
}

uintptr_t xsnprintfArgvCB(int type, void* cursor) {
  if (type < 0 || type > kArgPointer) {
    BrowserAssertFailed(kModulePrintf, 13, "!\"bad arg type\"");
    return 0;
  }
  const uintptr_t*& argv = *static_cast<const uintptr_t**>(cursor);
  return *argv++;
}

uintptr_t rsprintfArgArrayCB(int type, void* cursor) {
  if (type < 0 || type > kArgHandle) {
    BrowserAssertFailed(kModulePrintf, 14, "!\"bad arg type\"");
    return 0;
  }
  const uintptr_t*& words = *static_cast<const uintptr_t**>(cursor);
  uintptr_t word = *words++;
  return type == kArgChar ? (static_cast<uint32_t>(word) >> 24) & 0xFF : word;
}

size_t xsnprintfArgv(char* buffer, size_t length, const char* format, const uintptr_t* argv) {
  return KitFormat(buffer, length, kFmtHandleM | kFmtMayMeasure, format, xsnprintfArgvCB, &argv, nullptr);
}

size_t xsprintfArgv(char* buffer, const char* format, const uintptr_t* argv) {
  return KitFormat(buffer, kUnlimited, kFmtHandleM, format, xsnprintfArgvCB, &argv, nullptr);
}

size_t rsprintfArray(char* buffer, const char* format, const uintptr_t* words) {
  return KitFormat(buffer, kUnlimited, kFmtHandleM, format, rsprintfArgArrayCB, &words, nullptr);
}

size_t rsprintfArrayMID(HZN32MID* out, const char* format, const uintptr_t* words) {
  const uintptr_t* cursor = words;
  size_t n = KitFormat(nullptr, 0, kFmtHandleM | kFmtMayMeasure, format, rsprintfArgArrayCB, &cursor, nullptr);
  *out = HZN32AllocMID(static_cast<uint32_t>(n + 1), 0);
  if (*out == kNoMID) return 0;
  cursor = words;
  return KitFormat(static_cast<char*>(HZN32GetMIDData(*out)), n + 1, kFmtHandleM, format, rsprintfArgArrayCB,
                   &cursor, nullptr);
}

namespace {

HZN32MID* growing = nullptr;

int GrowFlush(char* buffer, size_t count) {
  uint32_t old = HZN32GetMIDSize(*growing);
  if (*growing == kNoMID) {
    *growing = HZN32AllocMID(static_cast<uint32_t>(count), 0);
    if (*growing == kNoMID) return 0;
  } else if (HZN32ResizeMID(*growing, old + static_cast<uint32_t>(count), 0) != 0) {
    return 0;
  }
  std::memcpy(static_cast<char*>(HZN32GetMIDData(*growing)) + old, buffer, count);
  return 1;
}

}  // namespace

size_t rsprintf(HZN32MID* out, const char* format, ...) {
  char staging[kStaging];
  *out = kNoMID;
  HZN32MID* saved = growing;
  growing = out;
  va_list args;
  va_start(args, format);
  size_t n = VFormat(staging, sizeof staging, kFmtHandleM, format, args, GrowFlush);
  va_end(args);
  // The rest and the terminator.
  GrowFlush(staging, std::strlen(staging) + 1);
  growing = saved;
  return n;
}

namespace {

int DebugFlush(char* buffer, size_t) {
  browser_DevOps().DevDebugLog(buffer);
  return 1;
}

}  // namespace

void BrowserDebugPrint(const char* format, const uintptr_t* argv) {
  char* buffer = browser_early_globals.printBuffer;
  KitFormat(buffer, kBrowserPrintBufferBytes, kFmtHandleM, format, xsnprintfArgvCB, &argv, DebugFlush);
  if (buffer[0] != '\0') browser_DevOps().DevDebugLog(buffer);
  buffer[0] = '\0';
}

void BrowserDebugPutChar(char c) {
  char text[2] = {c, '\0'};
  browser_DevOps().DevDebugLog(text);
}

void HexEncode(const uint8_t* bytes, size_t n, char* out) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
}

int HexDecode(uint8_t* out, size_t capacity, const char* text, size_t* count) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t limit = capacity & 0x7F;
  size_t n = std::strlen(text);
  if (n > 2 * limit || n % 2 != 0) return 0;
  for (size_t i = 0; i < n; i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return 0;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  if (count != nullptr) *count = n / 2;
  return 1;
}
