// The headers of a pushed message (WDP user-data header, WSP push
// headers) and the upgrade notice's text. Everything here reads only its
// arguments, within the bytes given.
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/spvmsg/spm.h"

namespace {

constexpr uint8_t kIePortAddressing16 = 5;
constexpr uint8_t kIeConcat16 = 8;
constexpr uint8_t kIeConcat8 = 0;
constexpr uint8_t kWspPush = 6;
constexpr uint8_t kWapApplicationId = 0xAF;
constexpr uint8_t kMmsApplication = 0x84;

bool ValidParts(uint8_t total, uint8_t segment) { return total != 0 && segment != 0 && segment <= total; }

const char* Find(const char* from, const char* to, const char* what) {
  const size_t n = std::strlen(what);
  for (const char* p = from; p + n <= to; ++p) {
    if (std::memcmp(p, what, n) == 0) return p;
  }
  return nullptr;
}

const char* FindChar(const char* from, const char* to, char c) {
  for (const char* p = from; p < to; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

void CopyText(char* out, size_t size, const char* from, size_t n) {
  if (n >= size) n = size - 1;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

}  // namespace

extern "C" {

int spm_FindWdpHeaders(const uint8_t* header, size_t available, uint8_t* header_length, uint16_t* reference,
                       uint8_t* total, uint8_t* segment) {
  if (header == nullptr || available < 1) return 0;
  const size_t length = header[0];
  if (length + 1 > available) return 0;
  if (header_length != nullptr) *header_length = static_cast<uint8_t>(length);
  auto put = [&](uint16_t r, uint8_t t, uint8_t s) {
    if (reference != nullptr) *reference = r;
    if (total != nullptr) *total = t;
    if (segment != nullptr) *segment = s;
  };
  size_t at = 0;
  while (at < length) {
    if (at + 2 > length) return 0;
    const uint8_t id = header[1 + at];
    const size_t size = header[2 + at];
    if (at + 2 + size > length) return 0;
    const uint8_t* data = header + 3 + at;
    if (id == kIePortAddressing16 && length == size + 2) {
      put(0, 0, 0);
      return 1;
    }
    if (id == kIeConcat16 && size >= 4 && ValidParts(data[2], data[3])) {
      put(static_cast<uint16_t>(data[0] << 8 | data[1]), data[2], data[3]);
      return 1;
    }
    if (id == kIeConcat8 && size >= 3 && ValidParts(data[1], data[2])) {
      put(data[0], data[1], data[2]);
      return 1;
    }
    at += 2 + size;
  }
  return 0;
}

int spm_FindWspHeaders(const uint8_t* pdu, size_t available, uint8_t* pdu_type, uint8_t field, uint8_t* value) {
  if (pdu == nullptr || available < 2) return 0;
  if (pdu_type != nullptr) *pdu_type = pdu[1];
  if (pdu[1] != kWspPush || available < 3) return 0;
  const size_t length = pdu[2];
  if (3 + length > available) return 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (pdu[3 + i] == field) {
      if (value != nullptr) *value = pdu[4 + i];
      return 1;
    }
  }
  return 0;
}

int DeviceFindFieldValueInWDPHeaders(const uint8_t* header, uint8_t* header_length, uint16_t* reference,
                                     uint8_t* total, uint8_t* segment) {
  if (header == nullptr) return 0;
  return spm_FindWdpHeaders(header, size_t{header[0]} + 1, header_length, reference, total, segment);
}

int DeviceFindFieldValueInWSPHeaders(const uint8_t* pdu, uint8_t* pdu_type, uint8_t field, uint8_t* value) {
  if (pdu == nullptr) return 0;
  if (pdu[1] != kWspPush) return spm_FindWspHeaders(pdu, 2, pdu_type, field, value);
  return spm_FindWspHeaders(pdu, 3 + size_t{pdu[2]}, pdu_type, field, value);
}

int IsMsgForMMS(const uint8_t* ud, size_t available) {
  if (ud == nullptr || available < 2) return 0;
  const size_t octets = ud[0] < available - 1 ? ud[0] : available - 1;
  uint8_t header_length = 0;
  if (spm_FindWdpHeaders(ud + 1, octets, &header_length, nullptr, nullptr, nullptr) == 0) return 0;
  const size_t after = size_t{header_length} + 1;
  uint8_t type = 0, value = 0;
  if (spm_FindWspHeaders(ud + 1 + after, octets - after, &type, kWapApplicationId, &value) == 0) return 1;
  return value == kMmsApplication && type == kWspPush ? 1 : 0;
}

int smsXmldata(const char* text, const char* running_version, SpmUpgradeInfo* info) {
  if (text == nullptr || info == nullptr) return -1;
  const char* end = text + std::strlen(text);
  int items = 0;
  uint32_t protocol = 0;
  const char* url = nullptr;
  if (const char* h = Find(text, end, "http://")) {
    url = h + 7;
  } else if (const char* f = Find(text, end, "ftp://")) {
    url = f + 6;
    protocol = 1;
  } else {
    return -1;
  }
  ++items;
  if (url >= end) return -1;
  const char* scan = url + 1;
  const char* quote = FindChar(scan, end, '"');
  if (quote == nullptr) return -1;
  const char* url_end = quote;
  const char* dir = nullptr;
  const char* dir_end = nullptr;
  if (const char* slash = FindChar(scan, quote, '/')) {
    url_end = slash;
    dir = slash + 1;
    ++items;
    dir_end = quote;
    ++items;
  } else {
    ++items;
  }
  const char* sw = Find(quote, end, "SW_V");
  char version[21] = {};
  if (sw != nullptr) {
    const char* v = sw + 4;
    const char* close = FindChar(v, end, '>');
    if (close != nullptr) {
      CopyText(version, sizeof version, v, static_cast<size_t>(close - v));
      ++items;
    }
  }
  const size_t url_length = static_cast<size_t>(url_end - url);
  const size_t dir_length = dir == nullptr ? 0 : static_cast<size_t>(dir_end - dir);
  if (url_length > 62 || dir_length > 30 || items != 4) return -1;
  const char* colon = FindChar(url, url_end, ':');
  const char* host_end = colon != nullptr ? colon : url_end;
  uint32_t port = protocol == 0 ? 80 : 21;
  if (colon != nullptr) {
    port = 0;
    if (colon + 1 == url_end) return -1;
    for (const char* p = colon + 1; p < url_end; ++p) {
      if (*p < '0' || *p > '9') return -1;
      port = port * 10 + static_cast<uint32_t>(*p - '0');
      if (port > 65535) return -1;
    }
  }
  if (host_end == url) return -1;
  SpmUpgradeInfo out{};
  if (running_version != nullptr && std::strcmp(running_version, "0.0.0") != 0 &&
      std::strcmp(running_version, version) == 0) {
    out.package = 0;
    *info = out;
    std::printf("SPM> Same Version !!!\n");
    return -1;
  }
  out.package = 1;
  CopyText(out.config_file, sizeof out.config_file, "wifiupgrade_4820.txt", 20);
  out.protocol = protocol;
  out.letter[0] = protocol == 0 ? 'h' : 'f';
  CopyText(out.host, sizeof out.host, url, static_cast<size_t>(host_end - url));
  out.directory[0] = '/';
  if (dir != nullptr) CopyText(out.directory + 1, sizeof out.directory - 1, dir, dir_length);
  out.port = port;
  *info = out;
  return 0;
}

}  // extern "C"
