#include "handset_app/MMI/sms/sms_cburl.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "handset_app/MMI/sms/sms_trace.h"

sms::ServiceLink gs_sms_ServiceLink{};

namespace sms {

namespace {

constexpr char kPrefix[] = "//CBURL ";
constexpr size_t kPrefixLength = 8;
constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789?&=/:;#%-.";
static_assert(sizeof kAlphabet - 1 == 72);
constexpr size_t kFieldMax = 160;

void SystemNow(char out[21]) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::memcpy(out, text, 20);
  out[20] = '\0';
}
NowText g_now = SystemNow;

// The field's coded characters decoded into out; false for a character
// outside the code.
bool DecodeField(const char* coded, size_t n, char* out) {
  size_t k = 0;
  for (size_t i = 0; i < n && k < kFieldMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(coded[i]);
    if (c < 0x30 || c > 0x77) return false;
    out[k++] = kAlphabet[c - 0x30];
  }
  out[k] = '\0';
  return true;
}

void ApplyField(const char* field, size_t n, ServiceLink* r) {
  if (n < 2) return;
  char value[kFieldMax + 1];
  if (!DecodeField(field + 2, n - 2, value)) return;
  if (field[0] == 'D' && field[1] == 'p') {
    const size_t n = strnlen(value, kLinkAddressMax);
    std::memcpy(r->address, value, n);
    r->address[n] = '\0';
  } else if (field[0] == '2' && field[1] == 'p') {
    unsigned v = 0;
    for (const char* p = value; *p >= '0' && *p <= '9'; ++p) v = (v * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFF;
    r->number = static_cast<uint8_t>(v);
  } else if (field[0] == '4' && field[1] == 'p') {
    char now[21];
    g_now(now);
    r->expired = std::strcmp(now, value) > 0 ? 1 : 0;
  }
}

}  // namespace

void SetServiceLinkClock(NowText now) { g_now = now != nullptr ? now : SystemNow; }

uint8_t IsServiceLink(const uint8_t packet[kPacketSize]) {
  char text[kTextMax * 3 + 1];
  DecodeText(packet, text, sizeof text);
  return std::strncmp(text, kPrefix, kPrefixLength) == 0 ? 1 : 0;
}

}  // namespace sms

uint8_t sms5_10GetURLComponent(const char* text, size_t length, sms::ServiceLink* r) {
  using namespace sms;
  SMS_TRACE("sms5_10GetURLComponent");
  *r = ServiceLink{};
  if (text == nullptr || length < kPrefixLength || std::strncmp(text, kPrefix, kPrefixLength) != 0) {
    SMS_TRACE("Not CBURL");
    return 0;
  }
  size_t end = kPrefixLength;
  while (end < length && text[end] != '\0') ++end;
  size_t area_end = end;
  for (size_t i = kPrefixLength; i + 1 < end; ++i) {
    if (text[i] == 'M' && text[i + 1] == '=') {
      area_end = i;
      size_t p = i + 2;
      while (p < end && text[p] == ';') ++p;
      size_t k = 0;
      while (p < end && text[p] != ';' && k < kLinkTextMax) r->text[k++] = text[p++];
      r->text[k] = '\0';
      break;
    }
  }
  if (area_end - kPrefixLength > kFieldMax) area_end = kPrefixLength + kFieldMax;
  size_t start = kPrefixLength;
  for (size_t i = kPrefixLength; i <= area_end; ++i) {
    if (i == area_end || text[i] == 's') {
      if (i > start) ApplyField(text + start, i - start, r);
      start = i + 1;
    }
  }
  return 1;
}
