#include "handset_app/MMI/appmods/appmods.h"

#include <cstring>

extern "C" {

const NetCountryRecord* const gv_net_CountryTable = nullptr;
const uint16_t gv_net_CountryCount = 0;

uint8_t net1_11AutoLangMatch(uint16_t country_code, uint8_t* preference, uint8_t* language) {
  for (uint16_t i = 0; i < gv_net_CountryCount; ++i) {
    const NetCountryRecord& r = gv_net_CountryTable[i];
    if (r.country_code != country_code) continue;
    *preference = r.preference;
    *language = r.language;
    return r.preference == kNetNoPreference ? kNetLangNoPreference : kNetLangMatch;
  }
  return kNetLangNoCountry;
}

uint8_t net1_12ManualIntDialCodeMatch(uint16_t dial_code, uint8_t* preference, uint8_t* language) {
  for (uint16_t i = 0; i < gv_net_CountryCount; ++i) {
    const NetCountryRecord& r = gv_net_CountryTable[i];
    if (r.dial_code != dial_code) continue;
    *preference = r.preference;
    *language = r.language;
    return r.preference == kNetNoPreference ? kNetLangNoPreference : kNetLangMatch;
  }
  return kNetLangNoDialCode;
}

uint8_t ga_net_CurrentKey[kNetKeySize];
uint8_t gv_net_CurrentKeyLength;

uint16_t dir_ReadNumber(const char* text) {
  uint32_t n = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
    const uint32_t next = n * 10 + static_cast<uint32_t>(*text - '0');
    if (next > 0xFFFF) break;
    n = next;
  }
  return static_cast<uint16_t>(n);
}

std::atomic<uint16_t> gv_dir_EntryCount[2];
std::atomic<uint8_t> gv_dir_SelectedPhonebook{0};
std::atomic<uint8_t> gv_mmi_Ready{1};

std::atomic<uint8_t> gv_org_DateFormat{0};
std::atomic<uint8_t> gv_org_TimeFormat{0};
uint8_t ga_org_DayFlags[kOrgDayFlagBytes];

void org_InitFormats(uint8_t date_format, uint8_t time_format) {
  gv_org_DateFormat = date_format;
  gv_org_TimeFormat = time_format;
  std::memset(ga_org_DayFlags, 0, sizeof ga_org_DayFlags);
}

SecPasswordCheck gv_sec_PasswordCheck;

void sec_InitPasswordCheck(uint8_t entry_check, uint8_t pin_state) {
  gv_sec_PasswordCheck = {};
  gv_sec_PasswordCheck.entry_check = entry_check;
  gv_sec_PasswordCheck.pin_state = pin_state;
}

std::atomic<uint16_t> gv_sub_IntDialCode{0};

}  // extern "C"

#include "platform/os/os.h"

extern "C" {

std::atomic<uint16_t> gv_wifi_DhcpFlag{1};

void wlcd_clear_ip_address(void) { plat::os::ClearWirelessIpAddress(); }

int wlcd_set_ip_config(uint32_t address, uint32_t netmask, uint32_t gateway, const void*, const char*, int) {
  plat::os::IpConfig c;
  c.address = address;
  c.netmask = netmask;
  c.gateway = gateway;
  return plat::os::SetWirelessIpConfig(c);
}

}  // extern "C"
