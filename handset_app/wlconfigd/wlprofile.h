// The WLAN library's network profile record: one network to join with its
// security and address settings, and the library's table of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/wlconfigd/wlcd.h"

// Security types of a profile.
enum : int {
  WL_SEC_NONE = 0,
  WL_SEC_WEP64 = 1,
  WL_SEC_WEP128 = 2,
  WL_SEC_WPA_PSK_TKIP = 3,
  WL_SEC_WPA_PSK_AES = 4,
  WL_SEC_WPA2_PSK_TKIP = 5,
  WL_SEC_WPA2_PSK_AES = 6,
  WL_SEC_WPA_TKIP = 7,
  WL_SEC_WPA_AES = 8,
  WL_SEC_WPA2_TKIP = 9,
  WL_SEC_WPA2_AES = 10,
  WL_SEC_UNKNOWN = 11,
};
// EAP methods and tunnelled methods of an 802.1X profile.
enum : int { WL_EAP_TTLS = 2, WL_EAP_TLS = 3, WL_EAP_MD5 = 4, WL_EAP_LEAP = 5, WL_EAP_PEAP = 6,
             WL_EAP_MSCHAPV2 = 8, WL_EAP_GTC = 9, WL_EAP_FAST = 10 };
enum : int { WL_TUN_CHAP = 0, WL_TUN_MD5 = 1, WL_TUN_MSCHAP = 2, WL_TUN_MSCHAPV2 = 3, WL_TUN_PAP = 4,
             WL_TUN_TLS = 5, WL_TUN_GTC = 6 };
// Wireless modes for the driver, and the profile's own mode field.
enum : int { WL_WMODE_AUTO = 0, WL_WMODE_ADHOC = 1, WL_WMODE_MANAGED = 2 };

inline constexpr int kWlProfileSlots = 9;
inline constexpr int kWlTextMax = 80;
inline constexpr int kWlDnsMax = 5;

struct WlcdWme {
  int acm, aifsn, ecwmax, ecwmin, txop;
};

struct WlcdProfile {
  int valid;
  char ssid[33];  // the SSID to join
  uint8_t bssid[6];
  int wmode;
  uint8_t key[65];
  int key_length;
  int passphrase;
  char profile_name[33];
  char name[33];  // the network's SSID, or "*" for any
  char line_identity[11];
  int mode;
  int security;
  char key_text[65];
  int channel;
  int pm, srl, lrl, cwmin, cwmax, txqageout;
  WlcdWme wme[4];  // BE, BK, VI, VO
  int dhcp;
  int auto_ip;
  uint32_t address, netmask, gateway;  // network order
  int dns_count;
  uint32_t dns[kWlDnsMax];
  char domain[257];
  int wep_index;
  int eap_method;
  int tunneled_method;
  int validate_server;
  char identity[kWlTextMax + 1];
  char user[kWlTextMax + 1];
  char password[kWlTextMax + 1];
  char ca_cert[kWlTextMax + 1];
  char user_cert[kWlTextMax + 1];
  char private_key[kWlTextMax + 1];
  char private_key_password[kWlTextMax + 1];
  char server_name[kWlTextMax + 1];
  int allow_subdomain;
  int allow_intermediate_ca;
  int number;  // -1 for the ad hoc record
  uint8_t country[12];
};

// The library's records: nine profiles and the ad hoc one; the network
// being joined and the one in use; the menu's infrastructure request.
extern WlcdProfile wlcd_profiles[kWlProfileSlots];
extern WlcdProfile wlcd_adhoc_profile;
extern std::atomic<WlcdProfile*> wlcd_pending;
extern std::atomic<WlcdProfile*> wlcd_current;
extern std::atomic<int> wlcd_infra_request;

// Clears a record to its defaults (PM 1, CWMIN 31, CWMAX 256, TXQAGEOUT
// 500, every WME value -1) with its table number.
void wlcd_profile_reset(WlcdProfile* p, int number);
// True for the 802.1X security types.
inline bool wlcd_is_8021x(int security) { return security >= WL_SEC_WPA_TKIP && security <= WL_SEC_WPA2_AES; }
inline bool wlcd_is_psk(int security) { return security >= WL_SEC_WPA_PSK_TKIP && security <= WL_SEC_WPA2_PSK_AES; }
