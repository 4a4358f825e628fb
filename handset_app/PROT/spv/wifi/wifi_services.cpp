// WIFI's services to other components: the WMM state the call manager's
// DSCP mapping reads; for the settings menu the remembered networks
// cleared, the rates of a scanned network, the IPsec policy file and the
// transmit rate.
#include "handset_app/PROT/spv/wifi/wifi_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wlstate.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "libmerrow/foundation/program_services.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"

std::atomic<int> wifilog{1};
std::atomic<int> gv_adhoc{0};

namespace {

constexpr BlockName kTestModeBlock = eep::block::HEE_SETTINGS_WIFI_PARAM;

void Say(const char* text) {
  std::printf("%s", text);
  std::fflush(stdout);
}

// A 32-bit word of a settings block (big-endian, as the handset stores it).
bool ReadWord(BlockName block, size_t at, int32_t* out) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (b == nullptr) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
                              static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3]);
  return true;
}

}  // namespace

extern "C" int get_wmm_state(void) {
  if (!wifi_CurrentView().present || wlcd.state.load() != WLCD_STATE_UP) {
    if (wifilog.load() != 0) {
      std::printf("(Link Down) \n");
      std::fflush(stdout);
    }
    return -1;
  }
  const int wmm = wlcd.wme;
  if (wifilog.load() != 0) {
    const char* name = wmm == 1 ? "ON" : wmm == 0 ? "OFF" : wmm == -1 ? "AUTO" : "Unsupported";
    std::printf("WMM = %s\n", name);
    std::fflush(stdout);
  }
  return wmm;
}

void wifi_ClearRememberedNetworks(void) {
  uint8_t index[4] = {0, 0, 0, 0};
  hfd2_31SaveBlockNameInRamImage(set0::kSsidIndexBlock, index);
  for (int slot = 0; slot < set0::kSsidSlots; ++slot) delete_ssid(slot);
}

int wifi_FindScanResultByBssid(const uint8_t bssid[6], char* out, size_t size) {
  if (bssid == nullptr || out == nullptr || size == 0) return -1;
  std::vector<uint8_t> buf(kWlScanBufferSize);
  uint32_t count = 0;
  if (wlcd_get_scan_results(buf.data(), buf.size()) >= 0) std::memcpy(&count, buf.data() + 8, 4);
  if (count == 0) {
    std::printf("There is no Scan Results\n");
    return -1;
  }
  // Records follow each other by their length, each bounded by the buffer.
  uint32_t total = 0;
  std::memcpy(&total, buf.data(), 4);
  const size_t end = std::min<size_t>(total, buf.size());
  size_t at = 12;
  for (uint32_t i = 0; i < count && at + 72 <= end; ++i) {
    uint32_t len = 0;
    std::memcpy(&len, buf.data() + at + 4, 4);
    if (len < 72 || at + len > end) break;
    const uint8_t* r = buf.data() + at;
    if (std::memcmp(r + 8, bssid, 6) == 0) {
      uint32_t rates = 0;
      std::memcpy(&rates, r + 52, 4);
      std::string text = out;
      for (uint32_t k = 0; k < std::min<uint32_t>(rates, 16); ++k) {
        const uint8_t rate = r[56 + k];
        text += std::to_string((rate & 0x7F) >> 1);
        if (rate & 0x80) text += 'b';
        text += ',';
      }
      if (!text.empty() && text.back() == ',') text.pop_back();
      std::snprintf(out, size, "%s", text.c_str());
      return 0;
    }
    at += len;
  }
  std::printf("There is no matched BSSID\n");
  return -1;
}

int wifi_ReadIpsecConf(char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  const int fd = plat::fs::Open(kIpsecConf, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    std::printf("ERROR : %s open error\n", kIpsecConf);
    return -1;
  }
  std::printf("SUCCESS : %s open OK\n", kIpsecConf);
  size_t have = std::strlen(out);
  char chunk[256];
  for (;;) {
    const ssize_t n = read(fd, chunk, 255);
    if (n <= 0) break;
    std::printf("IPSEC.CONF (size = %d bytes)\n", static_cast<int>(n));
    // Never past the caller's buffer, whatever the file holds.
    const size_t room = have + 1 < size ? size - 1 - have : 0;
    const size_t take = std::min(room, static_cast<size_t>(n));
    std::memcpy(out + have, chunk, take);
    have += take;
    out[have] = '\0';
  }
  close(fd);
  std::fflush(stdout);
  return 0;
}

int wifi_WriteIpsecConf(const char* text) {
  if (text == nullptr) return -1;
  const int fd = plat::fs::Open(kIpsecConf, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    std::printf("ERROR : %s open error\n", kIpsecConf);
    std::fflush(stdout);
    return -1;
  }
  // The policies are the handset's own: readable by it alone.
  fchmod(fd, 0600);
  const size_t len = std::strlen(text);
  const ssize_t n = len > 0 ? write(fd, text, len) : 0;
  if (n <= 0) {
    std::printf("ERROR : %s write error\n", kIpsecConf);
    std::fflush(stdout);
    close(fd);
    return -1;
  }
  std::printf("IPSEC.CONF (size = %d bytes)\n", static_cast<int>(n));
  std::fflush(stdout);
  close(fd);
  plat::os::RunCommand(std::string("/home/setkey -f ") + kIpsecConf);
  return 0;
}

int wifi_FlushIpsecPolicies(void) {
  plat::os::RunCommand("/home/setkey -FP");
  return 0;
}

void wifi_SetTxRate(int rate) {
  std::string command;
  if (rate == -1) {
    std::printf("Input rate = Auto\n");
    command = "wl rate -1";
  } else if (rate == 11) {
    std::printf("Input rate = 5.5 Mbps\n");
    command = "wl rate 5.5";
  } else {
    std::printf("Input rate = %d Mbps\n", rate / 2);
    command = "wl rate " + std::to_string(rate / 2);
  }
  std::fflush(stdout);
  plat::os::RunCommand(command);
}

// ---- Ad hoc mode ------------------------------------------------------------

bool wifi_IsAdhocRequest(const char* ssid) {
  if (ssid == nullptr || std::strncmp(ssid, kWifiAdhocName, sizeof kWifiAdhocName - 1) != 0) return false;
  // The fixed open network is a bench facility: only in test mode.
  const uint8_t* test = hfd2_30ReadBlockNameInRamImage(kTestModeBlock);
  return test != nullptr && test[kWifiTestModeAt] == 1;
}

int ChgNetwork(void) {
  const auto& mac = plat::wlan::InterfaceMac();
  std::printf("[%s]Wireless interface MAC: %02X:%02X:%02X:%02X:%02X:%02X.\n", "ChgNetwork", mac[0], mac[1], mac[2],
              mac[3], mac[4], mac[5]);
  std::fflush(stdout);
  const uint32_t address = 0x0A000000u | static_cast<uint32_t>(mac[4]) << 8 | mac[5];
  WlcdDnsList none{};
  return wlcd_set_ip_config(htonl(address), htonl(kWifiAdhocNetmask), htonl(kWifiAdhocGateway), &none, "", 0) < 0 ? -1
                                                                                                                  : 0;
}

int wifi_StartAdhoc(const uint8_t* entry) {
  gv_adhoc = 1;
  gv_wifi_DhcpEnabled = 0;
  WlcdProfile* p = &wlcd_adhoc_profile;
  Say("Start adhocmode........\n");
  wlcd_profile_reset(p, -1);
  p->dhcp = 0;
  p->security = WL_SEC_NONE;
  p->pm = 0;
  p->passphrase = 0;
  std::snprintf(p->name, sizeof p->name, "%s", kWifiAdhocName);
  std::snprintf(p->ssid, sizeof p->ssid, "%s", kWifiAdhocName);
  if (entry != nullptr) {
    p->wmode = entry[0] == 1 ? WL_WMODE_ADHOC : WL_WMODE_MANAGED;
    p->mode = p->wmode == WL_WMODE_ADHOC ? 2 : 0;
    p->channel = entry[1];
    std::memcpy(p->bssid, entry + 40, 6);
  } else {
    p->channel = kWifiAdhocChannel;
    p->mode = 2;
    p->wmode = WL_WMODE_ADHOC;
  }
  wlstate_dump_profile(p);
  wlcd_pending.store(p);
  bool up = false;
  for (int attempt = 0; attempt < kWifiJoinAttempts && !up; ++attempt) {
    if (attempt > 0) wifi_Sleep(1);
    if (wlcd_join_newtwork() == -1) {
      Say("wlcd_join_newtwork : failed\n");
      continue;
    }
    wlcd.state = WLCD_STATE_JOINED;
    Say("wlcd_join_newtwork : Completed\n");
    up = wlcd_link_up(p) != 0;
    Say(up ? "wlcd_link_up : Completed\n" : "wlcd_link_up : failed\n");
  }
  wlcd_pending.store(nullptr);
  if (!up || ChgNetwork() != 0) {
    wlcd.state = WLCD_STATE_DOWN;
    gv_Wifi_Status = 0;
    gv_adhoc = 0;
    return -1;
  }
  wlcd_current.store(p);
  wifi_SetCurrentSsid(kWifiAdhocName);
  wifi_SetCurrentView({true, 0});
  wlcd.state = WLCD_STATE_UP;
  gv_Wifi_Status = 1;
  gv_wifi_Associated = 1;
  return 0;
}

// ---- Country, rate and power -----------------------------------------------

void wifi_ApplyCountryCode(void) {
  char country[64] = {};
  set0_GetWifiCountryCode(country);
  wlc_cmd163();
  wlc_set_country(country);
  wlc_up();
}

void wifi_ApplyJoinCountry(const WlcdProfile* p) {
  char country[64] = {};
  if (p != nullptr && p->country[0] != 0) {
    // present flag, two letters and a NUL, first channel, channel count
    const uint8_t* c = p->country;
    country[0] = static_cast<char>(c[4]);
    country[1] = static_cast<char>(c[5]);
    std::printf("SSID = %s, Country = %s, Channel : %d ~ %d\n", p->ssid, country, c[7], c[7] + c[8] - 1);
    std::fflush(stdout);
  } else {
    set0_GetWifiCountryCode(country);
  }
  wlc_down();
  wlc_set_country(country);
  wlc_up();
}

void wifi_ApplyTxRateSetting(void) {
  int32_t rate = -1;
  if (ReadWord(set0::kAdvSettingsBlock, kWifiTxRateAt, &rate)) wifi_SetTxRate(rate);
}

void wifi_ApplyTxPower(void) {
  int32_t power = 0;
  if (!ReadWord(kWifiTxPowerBlock, 0, &power)) return;
  plat::os::RunCommand("wl txpwr1 -d -o " + std::to_string(power));
}

int wifi_IsEapProfile(void) {
  if (wlcd_pending.load() == nullptr) return 0;
  const int n = static_cast<int>(gv_wifi_ProfileIndex.load());
  if (wifi_LoadProfile(n) == 0) return 0;
  const int slot = n >= 0 && n < kWifiProfileCount ? n : 0;
  return wlcd_profiles[slot].eap_method == WL_EAP_TLS ? 1 : 0;
}
