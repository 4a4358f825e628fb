/*
 * Converts a fixed 30-byte address record to and from host-order IP endpoints, IP pairs and phone
 * numbers, and prints it for traces. The bearer type decides how the address bytes are read: raw
 * IPv4 bytes, an IPv4 address followed by a second port, or a two-byte phone header followed by
 * packed digits. Ports and IPv4 addresses pass through the Read and Write helpers, which fix the
 * order as most significant byte first whatever the processor. Phone encoding and decoding rest on
 * paired digit codecs, and the trace formatter tries the phone decoder before it falls back to
 * plain bytes.
 */
#include "handset_app/browser/net/wdp_address.h"

#include <cstdio>
#include <cstring>

#include "handset_app/browser/core/errors.h"

namespace {

// The assertion module number of this codec.
constexpr int32_t kModuleWdp = 1125;

// `line` is an ordinal from 1 to 8 that tells the checks apart, not a source line. Check gives no
// result, so a caller that must stop on failure returns by itself.
void Check(bool ok, uint16_t line, const char* expression) {
  if (!ok) BrowserAssertFailed(kModuleWdp, line, expression);
}

// The shifted bytes are widened first, because a byte of 0x80 or more moved up 24 places would not
// fit a signed int. Bytes 10, 0, 0, 1 give 0x0A000001.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void Write32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Write16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

bool IsBcdBearer(uint8_t bearer) { return bearer == 3 || bearer == 5 || bearer == 252 || bearer == 253; }
constexpr uint8_t kDtmfBearer = 4;
constexpr int kNpiIPv4 = 13;
constexpr int kBcdDigitsMax = 20;

// The digit '0' is coded as 10, which leaves code 0 free to mark an unused half byte.
int DtmfCode(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c == '0') return 10;
  if (c == '*') return 11;
  if (c == '#') return 12;
  return -1;
}
char DtmfChar(int code) {
  if (code >= 1 && code <= 9) return static_cast<char>('0' + code);
  if (code == 10) return '0';
  if (code == 11) return '*';
  if (code == 12) return '#';
  return 0;
}

void FromPair(WdpAddress* wdp, const IpEndpointPair& pair, uint8_t bearer) {
  wdp->addrLen = 6;
  wdp->bearerType = bearer;
  WdpSetPort(wdp, pair.port);
  Write32(wdp->address, pair.address);
  Write16(wdp->address + 4, pair.secondPort);
}

}  // namespace

bool WdpBearerCarriesIPv4(uint8_t bearerType) {
  switch (bearerType) {
    case 0:
    case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 17:
    case 18:
    case 21:
    case 25:
      return true;
    default:
      return false;
  }
}

uint16_t WdpPort(const WdpAddress& wdp) { return Read16(wdp.port); }
void WdpSetPort(WdpAddress* wdp, uint16_t port) { Write16(wdp->port, port); }

void WDP2IP(IpEndpoint* endpoint, const WdpAddress* wdp) {
  Check(WdpBearerCarriesIPv4(wdp->bearerType), 1, "IPv4 bearer");
  Check(wdp->addrLen == 4, 2, "addrLen == 4");
  endpoint->address = Read32(wdp->address);
  endpoint->port = WdpPort(*wdp);
}

void WdpFromIpPair(WdpAddress* wdp, const IpEndpointPair& pair) { FromPair(wdp, pair, kWdpBearerPair); }
void WdpFromIpPairAlt(WdpAddress* wdp, const IpEndpointPair& pair) { FromPair(wdp, pair, kWdpBearerPairAlt); }

void WdpToIpPair(IpEndpointPair* pair, const WdpAddress* wdp) {
  Check(wdp->bearerType != CBearer_IPv4 && wdp->bearerType != CBearer_IPv6 && wdp->bearerType != CBearer_UNKNOWN, 3,
        "pair bearer");
  Check(wdp->addrLen == 6, 4, "addrLen == 6");
  pair->address = Read32(wdp->address);
  pair->secondPort = Read16(wdp->address + 4);
  pair->port = WdpPort(*wdp);
}

int WdpIPv4ToPairForm(WdpAddress* wdp) {
  if (wdp->bearerType != CBearer_IPv4) {
    Check(false, 5, "bearerType == CBearer_IPv4");
    return 0;
  }
  if (wdp->addrLen > kWdpAddressBytes - 2) {
    Check(false, 6, "addrLen + 2 <= 25");
    return 0;
  }
  const uint16_t port = WdpPort(*wdp);
  Write16(wdp->address + wdp->addrLen, port);
  wdp->addrLen = static_cast<uint8_t>(wdp->addrLen + 2);
  wdp->bearerType = kWdpBearerPair;
  WdpSetPort(wdp, 0);
  return 1;
}

void WdpToIpEndpoint(IpEndpoint* endpoint, const WdpAddress* wdp) {
  if (wdp->bearerType == CBearer_IPv4) {
    endpoint->address = Read32(wdp->address);
    endpoint->port = WdpPort(*wdp);
    return;
  }
  // A record that is not plain IPv4 is read as a pair, and its second port is dropped.
  IpEndpointPair pair{};
  WdpToIpPair(&pair, wdp);
  endpoint->address = pair.address;
  endpoint->port = pair.port;
}

// The whole string is checked before the first write, so a refused one leaves `out` untouched. The
// first digit of each couple goes in the low half: "123" becomes 0x21 0xF3, with F filling the odd
// end. An empty string succeeds with zero bytes.
int DigitsToBcd(const char* digits, uint8_t* out, size_t outSize, size_t* written) {
  const size_t n = std::strlen(digits);
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
  }
  const size_t bytes = (n + 1) / 2;
  if (bytes > outSize) return 0;
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t low = static_cast<uint8_t>(digits[2 * i] - '0');
    const uint8_t high = 2 * i + 1 < n ? static_cast<uint8_t>(digits[2 * i + 1] - '0') : 0x0F;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  if (written) *written = bytes;
  return 1;
}

int BcdToDigits(const uint8_t* bcd, size_t bytes, int digitCount, char* out, size_t outSize) {
  if (outSize == 0 || digitCount < 0) return 0;
  size_t k = 0;
  // Reading ends at digitCount, at an F in the high half or at the last byte, whichever comes
  // first. Too few bytes for digitCount still return 1, with the shorter text.
  for (size_t i = 0; i < bytes && static_cast<int>(k) < digitCount; ++i) {
    const uint8_t low = bcd[i] & 0x0F, high = bcd[i] >> 4;
    // The test on k + 1 keeps one place free for the terminator.
    if (low > 9 || k + 1 >= outSize) return 0;
    out[k++] = static_cast<char>('0' + low);
    if (bcd[i] >= 0xF0 || static_cast<int>(k) >= digitCount) break;
    if (high > 9 || k + 1 >= outSize) return 0;
    out[k++] = static_cast<char>('0' + high);
  }
  out[k] = '\0';
  return 1;
}

// Same packing as DigitsToBcd but with DTMF codes, and an odd end is filled with 0: "10#" becomes
// 0xA1 0x0C.
int DialStringToDtmf(const char* dial, uint8_t* out, size_t outSize, size_t* written) {
  const size_t n = std::strlen(dial);
  for (size_t i = 0; i < n; ++i) {
    if (DtmfCode(dial[i]) < 0) return 0;
  }
  const size_t bytes = (n + 1) / 2;
  if (bytes > outSize) return 0;
  for (size_t i = 0; i < bytes; ++i) {
    const int low = DtmfCode(dial[2 * i]);
    const int high = 2 * i + 1 < n ? DtmfCode(dial[2 * i + 1]) : 0;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  if (written) *written = bytes;
  return 1;
}

int DtmfToDialString(const uint8_t* dtmf, size_t byteCount, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  size_t k = 0;
  for (size_t i = 0; i < byteCount; ++i) {
    const char low = DtmfChar(dtmf[i] & 0x0F);
    if (low == 0 || k + 1 >= outSize) return 0;
    out[k++] = low;
    // A value below 16 has an empty high half, which is the filler of an odd digit count, so the
    // text ends here whatever byteCount says.
    if (dtmf[i] < 16) break;
    const char high = DtmfChar(dtmf[i] >> 4);
    if (high == 0 || k + 1 >= outSize) return 0;
    out[k++] = high;
  }
  out[k] = '\0';
  return 1;
}

int WdpEncodePhoneAddress(uint8_t bearerType, const PhoneAddress& phone, WdpAddress* wdp) {
  wdp->bearerType = bearerType;
  WdpSetPort(wdp, phone.port);
  // The copy gets a forced terminator because phone.digits may fill its array without one, and
  // strlen below needs an end.
  char digits[kPhoneDigitsMax + 1];
  std::memcpy(digits, phone.digits, sizeof digits);
  digits[kPhoneDigitsMax] = '\0';
  const uint8_t ton = static_cast<uint8_t>(phone.ton & 0x07), npi = static_cast<uint8_t>(phone.npi & 0x0F);
  if (IsBcdBearer(bearerType)) {
    const size_t n = std::strlen(digits);
    size_t bytes = 0;
    if ((n + 1) / 2 + 2 > kWdpAddressBytes) {
      Check(false, 7, "BCD address fits");
      return 0;
    }
    if (!DigitsToBcd(digits, wdp->address + 2, kWdpAddressBytes - 2, &bytes)) return 0;
    // For BCD the first byte counts digits, not bytes, so the decoder can tell an odd length. Type
    // and plan share the second byte under a set top bit: ton 1 and npi 1 give 0x91.
    wdp->address[0] = static_cast<uint8_t>(n);
    wdp->address[1] = static_cast<uint8_t>(0x80 | ton << 4 | npi);
    wdp->addrLen = static_cast<uint8_t>(bytes + 2);
    return 1;
  }
  if (bearerType == kDtmfBearer) {
    // With this plan phone.digits holds four raw address bytes, which may include zeros, so they
    // are copied by count and not as a string. The record starts with 5 and 0x1A.
    if (npi == kNpiIPv4) {
      if (ton != 0) return 0;
      wdp->addrLen = 6;
      wdp->address[0] = 5;
      wdp->address[1] = static_cast<uint8_t>(ton << 5 | npi << 1);
      std::memcpy(wdp->address + 2, phone.digits, 4);
      return 1;
    }
    size_t bytes = 0;
    if (!DialStringToDtmf(digits, wdp->address + 2, 23, &bytes)) return 0;
    if (bytes >= 24) {
      Check(false, 8, "DTMF address fits");
      return 0;
    }
    // For DTMF the first byte counts the bytes after it, header byte included, hence bytes + 1.
    // The lowest header bit marks the digit form, which the decoder requires: ton 1 and npi 1 give
    // 0x23.
    wdp->address[0] = static_cast<uint8_t>(bytes + 1);
    wdp->address[1] = static_cast<uint8_t>(ton << 5 | npi << 1 | 1);
    wdp->addrLen = static_cast<uint8_t>(bytes + 2);
    return 1;
  }
  // A bearer without a phone form leaves zeroed address bytes, but bearerType and port are already
  // written and addrLen keeps its old value.
  std::memset(wdp->address, 0, sizeof wdp->address);
  return 0;
}

int WdpDecodePhoneAddress(PhoneAddress* phone, const WdpAddress* wdp) {
  // addrLen can claim up to 255, so it is cut to the 25 bytes that exist before anything is read
  // through it.
  const size_t used = wdp->addrLen < kWdpAddressBytes ? wdp->addrLen : kWdpAddressBytes;
  if (used < 2) return 0;
  const uint8_t* a = wdp->address;
  phone->port = WdpPort(*wdp);
  if (IsBcdBearer(wdp->bearerType)) {
    const int count = a[0];
    if (count > kBcdDigitsMax) return 0;
    phone->ton = a[1] >> 4 & 0x07;
    phone->npi = a[1] & 0x0F;
    return BcdToDigits(a + 2, used - 2, count, phone->digits, sizeof phone->digits);
  }
  if (wdp->bearerType == kDtmfBearer) {
    phone->ton = a[1] >> 5 & 0x07;
    phone->npi = a[1] >> 1 & 0x0F;
    if (phone->npi == kNpiIPv4) {
      if (used < 6) return 0;
      std::memset(phone->digits, 0, sizeof phone->digits);
      std::memcpy(phone->digits, a + 2, 4);
      return 1;
    }
    if ((a[1] & 1) == 0 || a[0] == 0) return 0;
    // Takes the header byte off the count again; the rest must fit in the bytes that follow the
    // two leading ones.
    const size_t codes = static_cast<size_t>(a[0] - 1);
    if (codes > used - 2) return 0;
    return DtmfToDialString(a + 2, codes, phone->digits, sizeof phone->digits);
  }
  return 0;
}

void WdpFormat(const WdpAddress* wdp, char* buffer, size_t length) {
  if (length == 0) return;
  std::memset(buffer, 0, length);
  int at = std::snprintf(buffer, length, "%d/%d/", wdp->bearerType, WdpPort(*wdp));
  // snprintf returns the length it wanted, so a result at or past `length` means the text was cut.
  // Going on would make `length - at` wrap round.
  if (at < 0 || static_cast<size_t>(at) >= length) return;
  PhoneAddress phone{};
  if (WdpDecodePhoneAddress(&phone, wdp)) {
    std::snprintf(buffer + at, length - at, "TON(%d),NPI(%d),%s", phone.ton, phone.npi, phone.digits);
    return;
  }
  const size_t used = wdp->addrLen < kWdpAddressBytes ? wdp->addrLen : kWdpAddressBytes;
  for (size_t i = 0; i < used; ++i) {
    const int n = std::snprintf(buffer + at, length - at, i == 0 ? "%u" : ".%u", wdp->address[i]);
    if (n < 0 || static_cast<size_t>(at + n) >= length) return;
    at += n;
  }
}

const char* WdpFormatStatic(const WdpAddress* wdp) {
  // The buffer is shared by all callers: the next call overwrites the text an earlier one
  // returned.
  static char text[100];
  WdpFormat(wdp, text, sizeof text);
  return text;
}

const void* ResponseContentHook() { return nullptr; }
