#include "libtessan/Mms/httplib/srce/httppp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr const char* kCrLf = "\r\n";

// The string narrowed to 8 bits, without its terminator.
std::string Narrow(const MSafeString* s) {
  std::string out;
  if (s == nullptr || s->text == nullptr) return out;
  const uint32_t units = s->length / 2;
  for (uint32_t i = 0; i < units && s->text[i] != 0; ++i) out.push_back(static_cast<char>(s->text[i] & 0xFF));
  return out;
}

// A header line from a getter: left out when the getter fails or gives an
// empty string.
void Line(std::string& head, const char* name, int (*getter)(MSafeString*)) {
  MSafeString value{};
  if (getter(&value) != 0) return;
  const std::string text = Narrow(&value);
  if (value.release != nullptr) value.release(&value);
  if (text.empty()) return;
  head.append(name).append(" ").append(text).append(kCrLf);
}

void TokenLine(std::string& head, int withToken) {
  if (withToken == 0) return;
  MSafeString value{};
  if (DeviceMMSGetCustomHTTPHeader(&value) != 0) return;
  const std::string token = Narrow(&value);
  if (value.release != nullptr) value.release(&value);
  if (token.empty()) return;
  if (mms_http_tran != 0) {
    head.append("x-up-calling-line-id: ").append(token).append(kCrLf);
  } else {
    head.append("X-token: ").append(token).append(kCrLf);
  }
}

int Finish(const std::string& head, HttpRequestBuffer** out, const char* what) {
  if (head.size() + 1 > 0xFFFF) return 1;
  if (mms_dump != 0) std::printf("%s:%d, Total Allocated %s is %zu\n", __FILE__, __LINE__, what, head.size() + 1);
  HttpRequestBuffer* buffer = httpNewRequestBuffer(static_cast<uint16_t>(head.size() + 1));
  if (buffer == nullptr) return 1;
  std::memcpy(buffer->bytes, head.data(), head.size());
  buffer->bytes[head.size()] = 0;
  buffer->length = static_cast<uint32_t>(head.size());
  *out = buffer;
  return 0;
}

}  // namespace

HttpRequestBuffer* httpNewRequestBuffer(uint16_t size) {
  auto* buffer = static_cast<HttpRequestBuffer*>(MMS_MemMgr_Callocate(1, sizeof(HttpRequestBuffer)));
  if (buffer == nullptr) return nullptr;
  buffer->release = httpFreeRequestBuffer;
  if (size > 0) {
    buffer->bytes = static_cast<uint8_t*>(MMS_MemMgr_Callocate(1, size));
    if (buffer->bytes == nullptr) {
      MMS_MemMgr_Deallocate(buffer);
      return nullptr;
    }
  }
  return buffer;
}

void httpFreeRequestBuffer(HttpRequestBuffer* buffer) {
  if (buffer == nullptr) return;
  MMS_MemMgr_Deallocate(buffer->bytes);
  MMS_MemMgr_Deallocate(buffer);
}

uint16_t httpFormatDecimal(char* out, uint32_t value) {
  char digits[10];
  uint16_t n = 0;
  while (value != 0) {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  for (uint16_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

int HTTP_FormPOSTRequest(const HttpPostStart* request, HttpRequestBuffer** out, const MSafeString* uaprof,
                         int withToken) {
  if (out == nullptr) return 1;
  *out = nullptr;
  if (request == nullptr || request->requestUri == nullptr) return 1;
  std::string head;
  head.append("POST ").append(request->requestUri).append(" HTTP/1.1").append(kCrLf);
  head.append("Host: ").append(request->host, request->hostPortLength).append(kCrLf);
  Line(head, "Content-Type:", DeviceMMSGetContentType);
  char digits[10];
  const uint16_t n = httpFormatDecimal(digits, request->pduSize);
  head.append("Content-Length: ").append(digits, n).append(kCrLf);
  const std::string profile = Narrow(uaprof);
  if (!profile.empty()) head.append("X-Wap-Profile: ").append(profile).append(kCrLf);
  Line(head, "User-Agent:", DeviceMMSGetUserAgent);
  TokenLine(head, withToken);
  head.append("Connection: Close").append(kCrLf).append(kCrLf);
  return Finish(head, out, "Data");
}

int HTTP_FormGETRequest(HttpRequestBuffer** out, const MSafeString* uaprof, const HttpGet* request, int withToken) {
  if (out == nullptr) return 1;
  *out = nullptr;
  if (request == nullptr) return 1;
  std::string head;
  head.append("GET ");
  if (request->requestUri != nullptr) head.append(request->requestUri);
  head.append(" HTTP/1.1").append(kCrLf);
  head.append("Host: ").append(request->host, request->hostPortLength).append(kCrLf);
  const std::string profile = Narrow(uaprof);
  if (!profile.empty()) head.append("X-Wap-Profile: ").append(profile).append(kCrLf);
  Line(head, "User-Agent:", DeviceMMSGetUserAgent);
  Line(head, "Accept:", DeviceMMSGetAcceptType);
  Line(head, "accept-language:", DeviceMMSGetAcceptLanguage);
  Line(head, "accept-charset:", DeviceMMSGetAcceptCharSet);
  TokenLine(head, withToken);
  head.append("Connection: Close").append(kCrLf).append(kCrLf);
  return Finish(head, out, "Buffer");
}
