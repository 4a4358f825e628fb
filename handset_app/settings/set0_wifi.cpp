#include "handset_app/settings/set0_wifi.h"

#include <arpa/inet.h>
#include <string.h>
#include <sys/random.h>

#include <cstdio>
#include <mutex>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/trace/trace.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/ids/process_ids.h"
#include "platform/crypto/hmac.h"
#include "platform/devices/device_key.h"
#include "platform/os/os.h"

namespace set0 {

const WifiCountry kWifiCountries[kWifiCountryCount] = {
    {"AR", "Argentina"},   {"AU", "Australia"},      {"AT", "Austria"},
    {"BE", "Belgium"},     {"BR", "Brazil"},         {"CA", "Canada"},
    {"CN", "China"},       {"DK", "Denmark"},        {"FI", "Finland"},
    {"FR", "France"},      {"DE", "Germany"},        {"GR", "Greece"},
    {"IE", "Ireland"},     {"IT", "Italy"},          {"JP", "Japan"},
    {"KR", "Korea, Republic of"}, {"LI", "Liechtenstein"}, {"LU", "Luxembourg"},
    {"MX", "Mexico"},      {"NL", "Netherlands"},    {"NZ", "New Zealand"},
    {"NO", "Norway"},      {"PT", "Portugal"},       {"RU", "Russia"},
    {"SG", "Singapore"},   {"ES", "Spain"},          {"SE", "Sweden"},
    {"CH", "Switzerland"}, {"TW", "Taiwan"},         {"GB", "United Kingdom"},
    {"US", "United States"},
};

namespace {

std::mutex g_wifi_mu;
constexpr char kLabel[] = "handset network key";

uint8_t* Slot(int i) { return hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kSsidSlotBlock + i)); }
void SaveSlot(int i, uint8_t* data) { hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(kSsidSlotBlock + i), data); }

bool SsidIs(const uint8_t* slot, const char* ssid) {
  return strncmp(reinterpret_cast<const char*>(slot + kSlotSsid), ssid, kSlotKey - kSlotSsid) == 0;
}

// The 64-byte key stream of `nonce`; false without the device key.
bool KeyStream(const uint8_t nonce[2], uint8_t out[kKeySize]) {
  uint8_t key[plat::devices::kDeviceKeySize];
  if (!plat::devices::DeviceKey(key)) return false;
  bool ok = true;
  for (uint8_t block = 0; ok && block < kKeySize / 32; ++block) {
    uint8_t input[sizeof kLabel - 1 + 3];
    memcpy(input, kLabel, sizeof kLabel - 1);
    memcpy(input + sizeof kLabel - 1, nonce, 2);
    input[sizeof input - 1] = block;
    uint8_t mac[kHmacSHA256Size];
    ok = HmacSHA256(key, sizeof key, input, sizeof input, mac) == 1;
    if (ok) memcpy(out + 32 * block, mac, 32);
    explicit_bzero(mac, sizeof mac);
  }
  explicit_bzero(key, sizeof key);
  return ok;
}

// Writes the clear key (kKeySize bytes) into the slot, sealed. Without the
// device key the field is left empty.
void SealKey(uint8_t* slot, const uint8_t clear[kKeySize]) {
  uint8_t nonce[2];
  uint8_t stream[kKeySize];
  if (getrandom(nonce, sizeof nonce, 0) != static_cast<ssize_t>(sizeof nonce) || !KeyStream(nonce, stream)) {
    memset(slot + kSlotKey, 0, kKeySize);
    slot[kSlotSealMarker] = 0;
    return;
  }
  for (size_t i = 0; i < kKeySize; ++i) slot[kSlotKey + i] = clear[i] ^ stream[i];
  slot[kSlotSealMarker] = kKeySealed;
  memcpy(slot + kSlotSealNonce, nonce, 2);
  explicit_bzero(stream, sizeof stream);
}

// The clear key of a slot (sealed or stored in clear); false when a sealed
// key cannot be opened.
bool OpenKey(const uint8_t* slot, uint8_t clear[kKeySize]) {
  if (slot[kSlotSealMarker] != kKeySealed) {
    memcpy(clear, slot + kSlotKey, kKeySize);
    return true;
  }
  uint8_t stream[kKeySize];
  if (!KeyStream(slot + kSlotSealNonce, stream)) return false;
  for (size_t i = 0; i < kKeySize; ++i) clear[i] = slot[kSlotKey + i] ^ stream[i];
  explicit_bzero(stream, sizeof stream);
  return true;
}

void Trace(const char* format, const char* ssid, int a, int b) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0)
    upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, format, ssid, a, b);
}

uint32_t AddressOf(BlockName block, bool* ok) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  char text[65] = {};
  if (b != nullptr) memcpy(text, b, 64);
  in_addr a{};
  *ok = inet_aton(text, &a) != 0;
  return *ok ? a.s_addr : 0;
}

void SaveBe16(BlockName block, uint16_t v) {
  uint8_t data[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  hfd2_31SaveBlockNameInRamImage(block, data);
}

}  // namespace
}  // namespace set0

using namespace set0;

extern "C" {

void memorize_ssid(const char* ssid, uint8_t kind, const uint8_t* key, uint8_t key_length) {
  const uint8_t stored_kind = kind == 2 ? kStoredKindWpa : kind;
  const size_t n = key_length > kKeySize ? kKeySize : key_length;
  Trace("memorize_ssid: ssid %s, kind %d, key length %d", ssid, stored_kind, static_cast<int>(n));
  std::lock_guard<std::mutex> lk(g_wifi_mu);
  int chosen = -1;
  for (int i = 0; i < kSsidSlots && chosen < 0; ++i) {
    uint8_t* s = Slot(i);
    if (s == nullptr) return;
    if (SsidIs(s, ssid)) {
      std::printf("MMI SETTINGS> Same SSID (%s) is already stored in the EEPROM (Index = %d)\n", ssid, i);
      chosen = i;
    } else if (s[kSlotSsid] == 0) {
      std::printf("MMI SETTINGS> Save a new SSID (%s) into empty space of the EEPROM (Index = %d)\n", ssid, i);
      memset(s, 0, kSlotSize);
      strncpy(reinterpret_cast<char*>(s + kSlotSsid), ssid, kSsidMax);
      chosen = i;
    }
  }
  if (chosen < 0) {
    std::printf("MMI SETTINGS> There is no space to save SSID (%s) in the EEPROM (Index = %d)\n", ssid, kSsidSlots);
    for (int i = 0; i + 1 < kSsidSlots; ++i) SaveSlot(i, Slot(i + 1));
    uint8_t* s = Slot(kSsidSlots - 1);
    memset(s, 0, kSlotSize);
    strncpy(reinterpret_cast<char*>(s + kSlotSsid), ssid, kSsidMax);
    chosen = kSsidSlots - 1;
  }
  uint8_t* s = Slot(chosen);
  s[kSlotKind] = stored_kind;
  uint8_t clear[kKeySize] = {};
  if (key != nullptr) memcpy(clear, key, n);
  SealKey(s, clear);
  explicit_bzero(clear, sizeof clear);
  s[kSlotKeyLength] = static_cast<uint8_t>(n);
  uint8_t index[4] = {0, 0, 0, static_cast<uint8_t>(chosen)};
  hfd2_31SaveBlockNameInRamImage(kSsidIndexBlock, index);
  SaveSlot(chosen, s);
}

void delete_ssid(int slot) {
  if (slot < 0 || slot >= kSsidSlots) return;
  uint8_t work[kSlotSize] = {};
  std::lock_guard<std::mutex> lk(g_wifi_mu);
  SaveSlot(slot, work);
}

int set0_FindSsidKey(const char* ssid, uint8_t* out, uint8_t kind) {
  std::lock_guard<std::mutex> lk(g_wifi_mu);
  for (int i = 0; i < kSsidSlots; ++i) {
    const uint8_t* s = Slot(i);
    if (s == nullptr || s[kSlotSsid] == 0) return 0;
    if (!SsidIs(s, ssid)) continue;
    if (s[kSlotKeyLength] == 0 || s[kSlotKind] != kind) return 0;
    const size_t n = s[kSlotKeyLength] > kKeySize ? kKeySize : s[kSlotKeyLength];
    uint8_t clear[kKeySize];
    if (!OpenKey(s, clear)) return 0;
    memcpy(out, clear, n);
    out[n] = 0;
    gv_net_CurrentKeyLength = kind == 1 ? static_cast<uint8_t>(n) : 0;
    memset(ga_net_CurrentKey, 0, kNetKeySize);
    memcpy(ga_net_CurrentKey, clear, n);
    explicit_bzero(clear, sizeof clear);
    return 1;
  }
  return 0;
}

void set0_SetSsidKey(uint8_t slot, uint8_t store, const uint8_t* key) {
  if (store == 0 || slot >= kSsidSlots || key == nullptr) return;
  std::lock_guard<std::mutex> lk(g_wifi_mu);
  uint8_t* s = Slot(slot);
  if (s == nullptr) return;
  uint8_t clear[kKeySize];
  if (!OpenKey(s, clear)) memset(clear, 0, sizeof clear);
  // The key text up to its terminator, at most 63 bytes; the rest zero.
  const size_t n = strnlen(reinterpret_cast<const char*>(key), kKeySize - 1);
  memset(clear, 0, kKeySize - 1);
  memcpy(clear, key, n);
  SealKey(s, clear);
  explicit_bzero(clear, sizeof clear);
  s[kSlotKeyLength] = static_cast<uint8_t>(n);
  SaveSlot(slot, s);
}

int set0_ClearSsidKey(const char* ssid) {
  std::lock_guard<std::mutex> lk(g_wifi_mu);
  for (int i = 0; i < kSsidSlots; ++i) {
    uint8_t* s = Slot(i);
    if (s == nullptr || s[kSlotSsid] == 0) return 0;
    if (!SsidIs(s, ssid)) continue;
    memset(s + kSlotKey, 0, kKeySize - 1);
    s[kSlotSealMarker] = 0;  // what is left reads as stored
    s[kSlotKind] = 0;
    SaveSlot(i, s);
    return 1;
  }
  return 0;
}

int set0_GetWifiCountryCode(char* buffer) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kAdvSettingsBlock);
  buffer[0] = 0;
  if (b != nullptr) {
    memcpy(buffer, b + kWifiCountryAt, 2);
    buffer[2] = 0;
    buffer[strnlen(buffer, 2)] = 0;
  }
  return 0;
}

int set0_FindWifiCountryIndex(const char* code) {
  for (int i = 0; i < kWifiCountryCount; ++i)
    if (strcmp(kWifiCountries[i].code, code) == 0) return i;
  return 0;
}

int Static_Ip_Set(void) {
  wlcd_clear_ip_address();
  bool address_ok = false, netmask_ok = false, gateway_ok = false;
  const uint32_t address = AddressOf(kIpAddrBlock, &address_ok);
  const uint32_t netmask = AddressOf(kNetmaskBlock, &netmask_ok);
  const uint32_t gateway = AddressOf(kGatewayBlock, &gateway_ok);
  if (!gateway_ok) orvex_syslog("MMI SETTINGS", 6, "....................gateway set to NULL in %s\n", "Static_Ip_Set");
  return wlcd_set_ip_config(address, netmask, gateway, nullptr, nullptr, 0);
}

void VendorSpecificSetting(void) {
  SaveBe16(kDhcpBlock, 1);
  SaveBe16(kProvisionBlock, 1);
  SaveBe16(kUpgradeProtocolBlock, 0);
  // Downloaded software stays checked: the signature check is kept on.
  SaveBe16(kUpgradeSignatureBlock, 1);
  uint8_t port[2] = {0, 80};
  hfd_SaveBlockAndWait(kUpgradePortBlock, port);
  std::printf("%s finished\n", "VendorSpecificSetting");
}

}  // extern "C"
