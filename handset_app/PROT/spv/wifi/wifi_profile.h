// The user's stored Wi-Fi profiles loaded into the WLAN library's records,
// and what the association procedure writes back into the settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/wlconfigd/wlprofile.h"

inline constexpr int kWifiProfileCount = 3;
// The stored profile (blocks 0x2402 + n): its fields.
inline constexpr size_t kProfNameAt = 12, kProfNameSize = 32;
inline constexpr size_t kProfSsidAt = 44, kProfSsidSize = 33;
inline constexpr size_t kProfPowerSaveAt = 77, kProfEncryptionAt = 79, kProfSecurityAt = 81, kProfWmmAt = 83;
inline constexpr size_t kProfKeyAt = 85, kProfKeySize = 64;
inline constexpr size_t kProfEapTypeAt = 164;
inline constexpr size_t kProfUserAt = 180, kProfPasswordAt = 290, kProfTextSize = 81;
inline constexpr size_t kProfWepIndexAt = 261;
inline constexpr size_t kProfRecordSize = 372;

// The stored profile as a record (16-bit values big-endian, texts
// NUL-padded).
#pragma pack(push, 1)
struct WifiProfileRecord {
  uint8_t head[kProfNameAt];
  char name[kProfNameSize];
  char ssid[kProfSsidSize];
  uint8_t power_save[2];
  uint8_t encryption[2];
  uint8_t security[2];
  uint8_t wmm[2];
  uint8_t key[kProfKeySize];
  uint8_t gap1[kProfEapTypeAt - kProfKeyAt - kProfKeySize];
  uint8_t eap_type[2];
  uint8_t extension[kProfUserAt - kProfEapTypeAt - 2];  // the call settings' extension field
  char eap_user[kProfTextSize];
  uint8_t wep_index;
  uint8_t gap2[kProfPasswordAt - kProfWepIndexAt - 1];
  char eap_password[kProfTextSize];
  uint8_t tail[kProfRecordSize - kProfPasswordAt - kProfTextSize];
};
#pragma pack(pop)
static_assert(sizeof(WifiProfileRecord) == kProfRecordSize);
static_assert(offsetof(WifiProfileRecord, name) == kProfNameAt);
static_assert(offsetof(WifiProfileRecord, ssid) == kProfSsidAt);
static_assert(offsetof(WifiProfileRecord, power_save) == kProfPowerSaveAt);
static_assert(offsetof(WifiProfileRecord, encryption) == kProfEncryptionAt);
static_assert(offsetof(WifiProfileRecord, security) == kProfSecurityAt);
static_assert(offsetof(WifiProfileRecord, wmm) == kProfWmmAt);
static_assert(offsetof(WifiProfileRecord, key) == kProfKeyAt);
static_assert(offsetof(WifiProfileRecord, eap_type) == kProfEapTypeAt);
static_assert(offsetof(WifiProfileRecord, eap_user) == kProfUserAt);
static_assert(offsetof(WifiProfileRecord, wep_index) == kProfWepIndexAt);
static_assert(offsetof(WifiProfileRecord, eap_password) == kProfPasswordAt);
// The per-profile network record (entry n of block 0x230B).
inline constexpr BlockName kNetRecordBlock = eep::block::HEE_ORVEX_OTHER_PROF_INFO;
inline constexpr size_t kNetRecordSize = 376;
inline constexpr size_t kNetIdentityAt = 0, kNetDhcpAt = 81, kNetAddressAt = 83, kNetMaskAt = 87, kNetGatewayAt = 91;
inline constexpr size_t kNetDnsAt = 95, kNetDomainAt = 107, kNetDomainSize = 256, kNetKeyFormatAt = 363;
// The last profile that reached the router (block 0x2305, big-endian).
inline constexpr size_t kLastProfileAt = 672;
inline constexpr size_t kWifiTestModeAt = 0;
// The older layout: remembered-network slot 0 (block 0x2202, set0's slot
// size) and the 802.1X texts beside it (65 bytes each).
inline constexpr size_t kOldModeAt = 0, kOldChannelAt = 1, kOldPrivacyAt = 3, kOldBssidAt = 37, kOldWmmAt = 43;
inline constexpr size_t kOld8021xAt = 44, kOldEapAt = 45, kOldTunneledAt = 46, kOldWepIndexAt = 113;
inline constexpr BlockName kOldEapUserBlock = eep::block::HEE_WIFI_EAP_ID;
inline constexpr BlockName kOldEapPasswordBlock = eep::block::HEE_WIFI_EAP_PASSWORD;
inline constexpr BlockName kOldKeyPasswordBlock = eep::block::HEE_WIFI_EAP_TLS_PASSWORD;
inline constexpr size_t kOldEapTextSize = 65;
inline constexpr size_t kOldAddressSize = 64;

// The stored profile's security and encryption fields as an encryption
// type (0 to 11).
int wifi_EncryptionType(unsigned security, unsigned encryption);
// A stored EAP type as the EAP and tunnelled methods; false for none.
bool wifi_EapMethods(unsigned eap_type, int* method, int* tunneled);
// The older layout's privacy code of an encryption type.
uint8_t wifi_OldPrivacyCode(int security);

extern "C" {

// Loads stored profile n (0 to 2; others load 0) into the library's record
// n. Non-zero when loaded.
int wifi_LoadProfile(int n);
void wifi_StoreEapCredentials(int n);
struct WifiLease {
  uint32_t address, netmask, router;  // network order
  uint32_t dns[3];
  char domain[256];
};
void wifi_SaveLease(int n, const WifiLease& lease);
void wifi_StoreLastProfile(int n);
// Rebuilds the older settings layout (remembered slot 0, its 802.1X texts
// and the address settings) from a profile record.
void wifi_CopyProfileToOldLayout(const WlcdProfile* p);
// Reads the last profile index and clears it (0 for none).
int wifi_TakeLastProfile(void);

}  // extern "C"
