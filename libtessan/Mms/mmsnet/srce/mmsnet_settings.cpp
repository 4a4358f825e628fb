#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

const char ga_HTTPAcceptHeaders[] =
    "application/smil, application/vnd.oma.drm.message, application/vnd.oma.drm.content, image/bmp, "
    "image/gif, image/jpg, image/png, image/vnd.wap.wbmp, image/jpeg, audio/imelody, audio/midi, audio/amr, "
    "application/vnd.smaf, plain/text";
const char ga_HTTPContentTypeHeaders[] = "application/vnd.wap.mms-message";
const char ga_HTTPAcceptLanguageHeaders[] = "it, en, fr, es, de";
const char ga_HTTPAcceptCharSetHeaders[] = "utf-8";

int mms_http_tran = 0;
int mms_dump = 0;

namespace {

MmsNetSettings g_settings;

#define SET_TRACE(...)                                                          \
  do {                                                                          \
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMSNET, __VA_ARGS__); \
  } while (0)

// The text of a settings field: up to `size` bytes, ending at the first NUL.
std::string Field(uint16_t block, uint16_t at, uint16_t size) {
  const uint8_t* bytes = hfd2_30ReadBlockNameInRamImage(block);
  if (bytes == nullptr) return {};
  const auto* text = reinterpret_cast<const char*>(bytes + at);
  return std::string(text, strnlen(text, size));
}

int Give(const char* getter, MSafeString* out, const char* text, uint32_t count) {
  if (mmsnet_MakeCountedString(out, text, count) == 0) return 0;
  SET_TRACE("%s()-> Insufficient memory available", getter);
  return 1;
}

int Give(const char* getter, MSafeString* out, const std::string& text) {
  return Give(getter, out, text.c_str(), static_cast<uint32_t>(text.size()));
}

BlockName ProxyBlock() { return static_cast<BlockName>(kProxyProfileBlock + g_settings.ProxySelected()); }

}  // namespace

const MmsNetSettings& mmsnet_Settings() { return g_settings; }
void mmsnet_InstallSettings(const MmsNetSettings& settings) { g_settings = settings; }

int mmsnet_MakeCountedString(MSafeString* out, const char* text, uint32_t count) {
  if (out == nullptr) return 1;
  out->release = StaticSafeStringDestructor;
  out->length = 0;
  out->text = nullptr;
  if (count > 32766) count = 32766;
  auto* units = static_cast<uint16_t*>(MMS_MemMgr_Allocate((count + 1) * 2));
  if (units == nullptr) return 1;
  for (uint32_t i = 0; i < count; ++i) units[i] = static_cast<uint8_t>(text[i]);
  units[count] = 0;
  out->text = units;
  out->length = static_cast<uint16_t>((count + 1) * 2);
  return 0;
}

int DeviceMMSGetUserAgent(MSafeString* out) {
  return Give("DeviceMMSGetUserAgent", out, kMmsUserAgent, static_cast<uint32_t>(std::strlen(kMmsUserAgent)));
}
int DeviceMMSGetAcceptType(MSafeString* out) {
  return Give("DeviceMMSGetAcceptType", out, ga_HTTPAcceptHeaders, sizeof(ga_HTTPAcceptHeaders) - 1);
}
int DeviceMMSGetContentType(MSafeString* out) {
  return Give("DeviceMMSGetContentType", out, ga_HTTPContentTypeHeaders, sizeof(ga_HTTPContentTypeHeaders) - 1);
}
int DeviceMMSGetAcceptLanguage(MSafeString* out) {
  return Give("DeviceMMSGetAcceptLanguage", out, ga_HTTPAcceptLanguageHeaders,
              sizeof(ga_HTTPAcceptLanguageHeaders) - 1);
}
int DeviceMMSGetAcceptCharSet(MSafeString* out) {
  return Give("DeviceMMSGetAcceptCharSet", out, ga_HTTPAcceptCharSetHeaders,
              sizeof(ga_HTTPAcceptCharSetHeaders) - 1);
}
int DeviceMMSGetUAProfUrl(MSafeString* out) {
  return Give("DeviceMMSGetUAProfUrl", out, Field(kUaProfBlock, 0, kUaProfLength));
}
int DeviceMMSGetProxyUserId(MSafeString* out) {
  return Give("DeviceMMSGetProxyUserId", out, Field(ProxyBlock(), kProxyUserIdAt, kProxyUserIdLength));
}
int DeviceMMSGetProxyPassword(MSafeString* out) {
  return Give("DeviceMMSGetProxyPassword", out, Field(ProxyBlock(), kProxyPasswordAt, kProxyPasswordLength));
}
int DeviceMMSGetCustomHTTPHeader(MSafeString* out) {
  return Give("DeviceMMSGetCustomHTTPHeader", out, std::string(g_settings.Token()));
}
int DeviceConfigDefaultServer(MSafeString* out) {
  const std::string url(g_settings.ServerUrl());
  return Give("DeviceConfigDefaultServer", out, url.substr(0, kMmsServerUrlChars));
}
int DeviceGetHostIP(MSafeString* out) { return Give("DeviceGetHostIP", out, Field(kHostIpBlock, 0, 7)); }

int DeviceMMSGetProxyServer(MSafeString* out) {
  SET_TRACE("DeviceMMSGetProxyServer()");
  return Give("DeviceMMSGetProxyServer", out, std::string(g_settings.ProxyServer()));
}

uint16_t DeviceMMSGetProxyPort(uint8_t) { return g_settings.ProxyPort(); }

uint16_t DeviceGetSocketPort() {
  const uint8_t* bytes = hfd2_30ReadBlockNameInRamImage(ProxyBlock());
  if (bytes == nullptr) return 0;
  const bool second = (bytes[kProxyPortSwitchAt] & 0x0C) == 0x0C;
  const uint16_t at = second ? kProxySecondPortAt : kProxyPortAt;
  const auto port = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
  SET_TRACE("DeviceGetSocketPort() -> port:%d", port);
  return port;
}

uint32_t DeviceMMSGetMDN() { return 0; }

void set_mms_uaprof(const char* text) {
  uint8_t block[kUaProfLength] = {};
  const std::string url = text != nullptr ? std::string(text)
                                          : std::string("http://") + g_settings.uaprofHost + kUaProfDocument;
  std::memcpy(block, url.data(), std::min<size_t>(url.size(), kUaProfLength - 1));
  hfd2_31SaveBlockNameInRamImage(kUaProfBlock, block);
}

void mms_get_uaprof() { std::printf("UAPROF: %s\n", Field(kUaProfBlock, 0, kUaProfLength).c_str()); }
