// The remembered Wi-Fi networks (WifiSsidMemory: five slots of the Wi-Fi
// section and the last slot number) with their keys sealed at rest with
// the device key, the Wi-Fi country, the static address and the vendor
// defaults of the network and upgrade settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace set0 {

inline constexpr BlockName kSsidIndexBlock = eep::block::HEE_WIFI_CURRENT_SSID_IDX;
inline constexpr BlockName kSsidSlotBlock = eep::block::HEE_WIFI_SSID_PROFILE_1;  // +slot
inline constexpr int kSsidSlots = 5;
inline constexpr size_t kSlotSize = 116;
inline constexpr size_t kSlotKind = 3;
inline constexpr size_t kSlotSsid = 4;
inline constexpr size_t kSsidMax = 32;
inline constexpr size_t kSlotKey = 48;
inline constexpr size_t kKeySize = 64;
inline constexpr size_t kSlotKeyLength = 112;
// A sealed key: the marker at byte 113 and a 2-byte nonce at 114; the key
// field is the key XORed with HMAC-SHA256(device key, label, nonce, block).
// Any other byte 113 marks a key stored in clear by earlier software.
inline constexpr size_t kSlotSealMarker = 113;
inline constexpr size_t kSlotSealNonce = 114;
inline constexpr uint8_t kKeySealed = 0x5E;
inline constexpr uint8_t kStoredKindWpa = 0xAB;  // privacy kind 2 as stored

inline constexpr BlockName kAdvSettingsBlock = eep::block::HEE_ORVEX_ADV_SETTINGS;
inline constexpr uint16_t kWifiCountryAt = 659;
inline constexpr int kWifiCountryCount = 31;
inline constexpr size_t kWifiCountryRecord = 36;

inline constexpr BlockName kIpAddrBlock = eep::block::HEE_NETWORK_IPADDR;
inline constexpr BlockName kNetmaskBlock = eep::block::HEE_NETWORK_NETMASK;
inline constexpr BlockName kGatewayBlock = eep::block::HEE_NETWORK_GATEWAY;
inline constexpr BlockName kDhcpBlock = eep::block::HEE_NETWORK_DHCP;
inline constexpr BlockName kProvisionBlock = eep::block::HEE_NETWORK_PROVISION;
inline constexpr BlockName kUpgradePortBlock = eep::block::HEE_UPGRADE_SERVER_PORT;
inline constexpr BlockName kUpgradeProtocolBlock = eep::block::HEE_UPGRADE_PROTOCOL;
inline constexpr BlockName kUpgradeSignatureBlock = eep::block::HEE_UPGRADE_DIGITAL_SIGNATURE;

struct WifiCountry {
  char code[3];
  char name[kWifiCountryRecord - 3];
};
extern const WifiCountry kWifiCountries[kWifiCountryCount];

}  // namespace set0

extern "C" {

void memorize_ssid(const char* ssid, uint8_t kind, const uint8_t* key, uint8_t key_length);
void delete_ssid(int slot);
// `out` holds 65 bytes: the clear key, terminated.
int set0_FindSsidKey(const char* ssid, uint8_t* out, uint8_t kind);
void set0_SetSsidKey(uint8_t slot, uint8_t store, const uint8_t* key);
int set0_ClearSsidKey(const char* ssid);

int set0_GetWifiCountryCode(char* buffer);
int set0_FindWifiCountryIndex(const char* code);
int Static_Ip_Set(void);
void VendorSpecificSetting(void);

}  // extern "C"
