#include "handset_app/WAP/wctr/support.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/charset/cnv_maps.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint32_t kDefEmptyGotoUrl = 0xC1030F02;
constexpr size_t kTokenChars = 127;
constexpr uint16_t kUaProfBytes = 129;
// Kit event classes of the go-to.
constexpr uint16_t kClassState = 0;
constexpr uint16_t kClassGoUrl = 11;
constexpr uint32_t kStateConvertFailed = 2;
constexpr uint32_t kStateGoing = 5;

std::atomic<uint16_t> state_word{0};
std::atomic<uint16_t> state_aux{0};
std::string goto_url;
std::string trusted_domain;
char token[kTokenChars + 1] = {};
uint16_t mcc_word = 0, mnc_word = 0;
uint16_t notification_count = 0;

std::mutex& SettingLock() {
  static std::mutex m;
  return m;
}

void Set(const char* key, const char* value) {
  const uint16_t length = value ? static_cast<uint16_t>(std::strlen(value) + 1) : 0;
  const int16_t r = UPSetObject(key, value, length);
  if (r != 0) upv2_1SpvTrace(PID_WCTR, "[UPSetObject] %s Fail (%d)(%s)", key, r, value ? "value" : "null");
  wcr_DriveKit();
}

// Index 0 of the logical proxies holds a provisioned proxy (not these
// objects) when its first physical proxy has an id: the proxy objects never
// write one and the proxyless objects clear it.
bool ProxyZeroProvisioned() {
  char value[64] = {};
  uint32_t length = sizeof value - 1;
  return UPGetObject("browser:pxlogical..0.pxphysical..0.physical-proxy-id", value, &length, 0) == 0 &&
         length > 0 && value[0] != '\0';
}

uint8_t SelectedProfile() {
  const uint8_t* p0 = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock);
  return p0 && p0[0] < eep::kWapMmsProfileFirst ? p0[0] : 0;
}

}  // namespace

void wcr_SetState(uint16_t kind, uint16_t value) {
  if (kind != kWpiAuxOnly) {
    uint16_t word = state_word.load();
    for (int shift : {0, 4, 8}) {
      const uint16_t field = static_cast<uint16_t>(kind >> shift & 0xF);
      if (field) word = static_cast<uint16_t>((word & ~(0xF << shift)) | field << shift);
    }
    state_word.store(word);
    if (kind == 1) return;
  }
  state_aux.store(value);
}

uint16_t wcr_State() { return state_word.load(); }
uint16_t wcr_StateAux() { return state_aux.load(); }

extern "C" int wpi_IsState(uint16_t mask) {
  const uint16_t word = state_word.load();
  bool any = false;
  for (int shift : {0, 4, 8}) {
    const uint16_t field = static_cast<uint16_t>(mask >> shift & 0xF);
    if (!field) continue;
    any = true;
    if ((word >> shift & 0xF) != field) return 0;
  }
  return any ? 1 : 0;
}

const char* wcr3_34GetUserAgent() {
  static char agent[128];
  std::memset(agent, 0, sizeof agent);
  std::strcpy(agent, "KELDRAN KLD-R4820 SW_V0.1.0");
  upv2_1SpvTrace(PID_WCTR, "wcr3_34GetUserAgent() [%s]", agent);
  return agent;
}

const char* wcr_UaProfileUrl() {
  static char url[kUaProfBytes + 1];
  std::memset(url, 0, sizeof url);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WAP_ENCRYPTED_DATA_UA_PROF_URL);
  if (b) std::memcpy(url, b, kUaProfBytes);
  return url;
}

void wcr_SetTrustedDomain(const char* domain) {
  std::lock_guard<std::mutex> lock(SettingLock());
  trusted_domain = domain ? domain : "";
}

const char* wcr_TrustedDomain() {
  std::lock_guard<std::mutex> lock(SettingLock());
  return trusted_domain.c_str();
}

void wcr3_29MakeProxyModeEvent() {
  const uint8_t n = SelectedProfile();
  const std::string address = wap1_0ReadEeprom(TPW_APN, n);
  const std::string port = std::string(wap1_0ReadEeprom(TPW_GPRS_IP_PORT, n)).substr(0, 4);
  upv2_1SpvTrace(PID_WCTR, "Proxy Address [%s] gv_ProfileNumber(%d)", address.c_str(), n);
  upv2_1SpvTrace(PID_WCTR, "wcr3_29MakeProxyModeEvent ");
  const std::string domain = wcr_TrustedDomain();
  if (ProxyZeroProvisioned()) {
    upv2_1SpvTrace(PID_WCTR, "wcr3_29 pxlogical 0 provisioned: kept");
    Set("browser:domain.trusted", domain.c_str());
    return;
  }
  Set("browser:pxlogical..0.proxy-id", address.c_str());
  Set("browser:pxlogical..0.pxauthinfo..0.pxauth-type", "HTTP-BASIC");
  Set("browser:pxlogical..0.pxphysical..0.pxaddr", address.c_str());
  Set("browser:pxlogical..0.pxphysical..0.pxaddrtype", "IPV4");
  Set("browser:pxlogical..0.pxphysical..0.pxaddr-fqdn", address.c_str());
  Set("browser:pxlogical..0.port..0.portnbr", port.c_str());
  Set("browser:pxlogical..0.port..0.service..0", "HTTP");
  Set("browser:domain.trusted", domain.c_str());
  Set("browser:pxlogical..0.name", address.c_str());
  Set("browser:pxlogical..0.pxphysical..0.to-napid..0", "INTERNET");
  Set("browser:pxlogical..0.port..1.portnbr", "443");
  Set("browser:pxlogical..0.port..1.service..0", "HTTPS");
}

void wcr3_28MakeProxylessModeEvent() {
  upv2_1SpvTrace(PID_WCTR, "wcr3_28MakeProxylessModeEvent  ");
  if (ProxyZeroProvisioned()) {
    upv2_1SpvTrace(PID_WCTR, "wcr3_28 pxlogical 0 provisioned: kept");
    const std::string domain = wcr_TrustedDomain();
    Set("browser:domain.trusted", domain.c_str());
    return;
  }
  for (const char* key : {"browser:pxlogical..0.pxphysical..0.pxaddr", "browser:pxlogical..0.pxphysical..0.pxaddrtype",
                          "browser:pxlogical..0.port..0.portnbr", "browser:pxlogical..0.port..0.service..0",
                          "browser:pxlogical..0.proxy-id", "browser:pxlogical..0.pxphysical..0.to-napid..0",
                          "browser:pxlogical..0.name", "browser:pxlogical..0.pxphysical..0.physical-proxy-id"})
    Set(key, nullptr);
  const std::string domain = wcr_TrustedDomain();
  Set("browser:domain.trusted", domain.c_str());
  Set("browser:pxlogical..0.port..0.service..0", "HTTP");
  Set("browser:pxlogical..0.pxphysical..0.pxaddrtype", "IPV4");
}

std::string wcr_NormaliseUrl(const std::string& text) {
  if (text.empty()) return text;
  for (const char* prefix : {"http://", "device:", "https://"}) {
    if (std::strlen(prefix) >= text.size()) continue;
    const size_t at = text.find(prefix);
    if (at != std::string::npos) return text.substr(at);
  }
  return "http://" + text;
}

void wcr_SetGotoUrl(const char* text) { goto_url = wcr_NormaliseUrl(text ? text : ""); }

const std::string& wcr_GotoUrl() { return goto_url; }

void wcr_MapCharacters(char* text, size_t length) {
  if (!text) return;
  for (size_t i = 0; i < length; ++i) {
    const CnvMapEntry& e = kCnvAsciiToMmi[static_cast<uint8_t>(text[i])];
    if (e.result == kCnvMapExact) text[i] = static_cast<char>(e.ch);
  }
}

void wcr3_15FctProceedGotoURL() {
  if (goto_url.empty()) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefEmptyGotoUrl);
    return;
  }
  std::string unconverted = goto_url;
  std::string mapped = unconverted;
  wcr_MapCharacters(mapped.data(), mapped.size());
  std::string converted(mapped.size(), '\0');
  size_t written = 0;
  const uint8_t r = cnv_MmiTextToAscii(reinterpret_cast<const uint8_t*>(mapped.data()), mapped.size(),
                                       reinterpret_cast<uint8_t*>(converted.data()), &written, converted.size());
  converted.resize(written);
  if (r >= kCnvMapNotRepresentable) {
    wcr_Post(kClassState, kStateConvertFailed);
    wcr_DriveKit();
  } else {
    wcr_Post(kClassState, kStateGoing);
    const bool same = converted == unconverted;
    upv2_1SpvTrace(PID_WCTR, same ? "### wcr3_15FctProceedGotoURL(matches):%s, %s###" : "### wcr3_15FctProceedGotoURL(no match):%s, %s ###",
                   converted.c_str(), unconverted.c_str());
    wcr_PostAndRun(kClassGoUrl, reinterpret_cast<uintptr_t>(same ? unconverted.c_str() : converted.c_str()));
  }
  goto_url.clear();
}

bool wcr_StoreToken(int status, const char* text, size_t length) {
  upv2_1SpvTrace(PID_WCTR, "wcr3_124SipRecvMessage()");
  if (status >= 400) return false;
  const size_t n = text ? strnlen(text, length) : 0;
  if (n == 0) {
    upv2_1SpvTrace(PID_WCTR, "ERROR BAD Token");
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c >= 0x7F) {
      upv2_1SpvTrace(PID_WCTR, "ERROR BAD Token");
      return false;
    }
  }
  const size_t keep = n < kTokenChars ? n : kTokenChars;
  std::memcpy(token, text, keep);
  token[keep] = '\0';
  upv2_1SpvTrace(PID_WCTR, "Token: (%d characters)", static_cast<int>(keep));
  return true;
}

const char* wcr_Token() { return token; }

int wctr_DevGetObjectHeader(const char* name, const char* header, char* buffer, int32_t* size) {
  upv2_1SpvTrace(PID_WCTR, "*** DevGetObjectHeader() -> name:%s, header:%s ***", name ? name : "", header ? header : "");
  if (!header || std::strcmp(header, "Content-Type") != 0 || !size) return kStsError;
  const MMCObjParam* row = wctr_FindObject(name);
  if (!row) return kStsMMCBadObject;
  const char* type = row->content == 1 ? "text/plain" : row->content == 2 ? "application/octet-stream" : nullptr;
  if (!type) {
    *size = 0;
    return kStOK;
  }
  const int32_t need = static_cast<int32_t>(std::strlen(type) + 1);
  if (buffer) {
    if (*size < need) return kStsMMCInvalidSize;
    std::memcpy(buffer, type, static_cast<size_t>(need));
  }
  *size = need;
  return kStOK;
}

int wctr_DevRevertObjects() {
  upv2_1SpvTrace(PID_WCTR, "*** DevRevertObjects() ***");
  wctr_RevertObjects();
  return 0;
}

void WAPSetIMSI() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_IMSI);
  if (!b) return;
  mcc_word = static_cast<uint16_t>(((b[0] >> 4) | ((b[1] << 4) & 0xF0)) << 8 | 0xF0 | (b[1] >> 4));
  mnc_word = b[2];
  upv2_1SpvTrace(PID_WCTR, "WAPSetIMSI WapUse_mcc [0x%x] WapUse_mcc[0x%x]", mcc_word, mnc_word);
}

uint16_t wcr_MccWord() { return mcc_word; }
uint16_t wcr_MncWord() { return mnc_word; }

void WAPSetNotificationCount(uint16_t count, uint8_t) { notification_count = count; }

uint16_t wcr_NotificationCount() { return notification_count; }
