// The transport settings the MMS HTTP client reads: fixed texts, the UAProf
// URL and the proxy profile from the settings blocks, and the values that
// other modules own (the MMS server URL, the proxy address and port, the
// transfer token), which the MMS adaptation supplies through MmsNetSettings.
// Every getter fills an engine counted string (UCS-2, widened from 8 bits)
// and gives 0, or 1 when the string cannot be allocated.
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"

struct MSafeString;

inline constexpr const char* kMmsUserAgent = "KELDRAN KLD-R4820 SW_V0.1.0";
extern const char ga_HTTPAcceptHeaders[];
extern const char ga_HTTPContentTypeHeaders[];
extern const char ga_HTTPAcceptLanguageHeaders[];
extern const char ga_HTTPAcceptCharSetHeaders[];

// Settings blocks and their fields.
inline constexpr uint16_t kUaProfBlock = eep::block::HEE_WAP_ENCRYPTED_DATA_UA_PROF_URL;
inline constexpr uint16_t kUaProfLength = 129;
inline constexpr uint16_t kProxyProfileBlock = eep::block::HEE_WAP_ENCRYPTED_DATA_WAP_PROFILE_1;
inline constexpr uint16_t kProxyUserIdAt = 363;
inline constexpr uint16_t kProxyUserIdLength = 33;
inline constexpr uint16_t kProxyPasswordAt = 396;
inline constexpr uint16_t kProxyPasswordLength = 21;
inline constexpr uint16_t kProxyPortAt = 217;
inline constexpr uint16_t kProxySecondPortAt = 421;
inline constexpr uint16_t kProxyPortSwitchAt = 431;
inline constexpr uint16_t kHostIpBlock = eep::block::HEE_NETWORK_IPADDR;
inline constexpr int kMmsServerUrlChars = 80;
// The path of the built-in UAProf document; its host is the setting below.
inline constexpr const char* kUaProfDocument = "/uaprof/vbq4400n.xml";

// Values owned by other modules. The defaults: no server, no proxy, no
// token, the built-in UAProf host.
struct MmsNetSettings {
  // The MMS server URL (8-bit), "" when none.
  const char* (*ServerUrl)() = [] { return ""; };
  // The proxy address, "" when none, and the MMS profile's proxy port.
  const char* (*ProxyServer)() = [] { return ""; };
  uint16_t (*ProxyPort)() = []() -> uint16_t { return 0; };
  // The token received for the waiting request, "" when none.
  const char* (*Token)() = [] { return ""; };
  // The selected proxy profile (0 to 4).
  uint8_t (*ProxySelected)() = []() -> uint8_t { return 0; };
  // The host of the built-in UAProf URL.
  const char* uaprofHost = "uaprof.operator.invalid";
};
const MmsNetSettings& mmsnet_Settings();
void mmsnet_InstallSettings(const MmsNetSettings& settings);

// Set: the token goes in "x-up-calling-line-id: " and the client ignores
// the proxy port; 0.
extern int mms_http_tran;
// Prints the request sizes; 0.
extern int mms_dump;

int DeviceMMSGetUserAgent(MSafeString* out);
int DeviceMMSGetAcceptType(MSafeString* out);
int DeviceMMSGetContentType(MSafeString* out);
int DeviceMMSGetAcceptLanguage(MSafeString* out);
int DeviceMMSGetAcceptCharSet(MSafeString* out);
int DeviceMMSGetUAProfUrl(MSafeString* out);
int DeviceMMSGetProxyUserId(MSafeString* out);
int DeviceMMSGetProxyPassword(MSafeString* out);
int DeviceMMSGetCustomHTTPHeader(MSafeString* out);
int DeviceConfigDefaultServer(MSafeString* out);
int DeviceGetHostIP(MSafeString* out);
int DeviceMMSGetProxyServer(MSafeString* out);
uint16_t DeviceMMSGetProxyPort(uint8_t profile);
uint16_t DeviceGetSocketPort();
uint32_t DeviceMMSGetMDN();
// Saves the UAProf URL, or the built-in one for none.
void set_mms_uaprof(const char* text);
void mms_get_uaprof();

// Fills `out` with the 8-bit text widened; 0, or 1 without memory.
int mmsnet_MakeCountedString(MSafeString* out, const char* text, uint32_t count);
