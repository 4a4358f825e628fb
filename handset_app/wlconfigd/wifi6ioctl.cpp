#include "handset_app/wlconfigd/wifi6ioctl.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "handset_app/wlconfigd/wlcd.h"
#include "platform/board/clock.h"
#include "platform/wlan/wlan.h"
// After net/if.h (through wlcd.h), whose definitions it then takes.
#include <linux/wireless.h>

namespace {

constexpr char kModule[] = "wifi6ioctl";
constexpr uint32_t kPmWait = 50;  // ms after a power-save change
std::atomic<uint32_t> g_mask{7};
std::atomic<FILE*> g_stream{nullptr};

// Error line: module, process id, the text; written when `bits` are set.
void Error(uint32_t bits, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Error(uint32_t bits, const char* fmt, ...) {
  if ((g_mask.load() & bits) == 0) return;
  FILE* s = g_stream.load();
  if (!s) s = stderr;
  fprintf(s, "%s (%d): ", kModule, getpid());
  va_list ap;
  va_start(ap, fmt);
  vfprintf(s, fmt, ap);
  va_end(ap);
  fflush(s);
}

int Set32(uint32_t cmd, uint32_t v) { return wlcd_wl_set(cmd, &v, 4); }

int SetNamed(const char* name, uint32_t value) {
  char buf[64];
  size_t n = std::strlen(name);
  std::memcpy(buf, name, n + 1);
  uint32_t be = htonl(value);
  std::memcpy(buf + n + 1, &be, 4);
  return wlcd_wl_set(plat::wlan::kWlcSetVar, buf, static_cast<uint32_t>(n + 5));
}

}  // namespace

void wlc_SetLogMask(uint32_t mask) { g_mask = mask; }
uint32_t wlc_LogMask() { return g_mask.load(); }
void wlc_SetLogStream(FILE* stream) { g_stream = stream; }

extern "C" {

void wlc_log(const char* fmt, ...) {
  FILE* s = g_stream.load();
  if (!s) s = stderr;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(s, fmt, ap);
  va_end(ap);
}

int wlc_set_infra(uint32_t mode) {
  if (mode > 1) {
    Error(1, "Input Error !!!  Choose one of  0,1 to set Infra mode using WLC_SET_INFRA\n");
    return -1;
  }
  int r = Set32(plat::wlan::kWlcSetInfra, mode);
  if (r < 0) {
    Error(1, "Failed to set Infra mode using WLC_SET_INFRA\n");
    return -1;
  }
  return r;
}

int wlc_set_channel(const uint32_t* channel) {
  if (!channel) {
    Error(1, "ERROR Input channel value is NULL\n");
    return -1;
  }
  int r = Set32(plat::wlan::kWlcSetChannel, *channel);
  return r < 0 ? -1 : r;
}

int wlc_set_ssid(const char* ssid) {
  if (!ssid) {
    Error(1, "ERROR Input SSID value is NULL\n");
    return -1;
  }
  uint8_t rec[36] = {};
  uint32_t n = static_cast<uint32_t>(strnlen(ssid, 32));
  std::memcpy(rec, &n, 4);
  std::memcpy(rec + 4, ssid, n);
  int r = wlcd_wl_set(plat::wlan::kWlcSetSsid, rec, sizeof rec);
  if (r < 0) {
    Error(1, "Failed to set SSID using WLC_SET_SSID\n");
    return -1;
  }
  return r;
}

int wlc_set_PM(int mode) {
  if (mode < 0 || mode > 2) {
    Error(1, "ERROR Input PM range (0:PM_OFF  1:PM_MAX  2:PM_FAST) \n");
    return -1;
  }
  int r = Set32(plat::wlan::kWlcSetPm, static_cast<uint32_t>(mode));
  if (r < 0) {
    Error(1, "Failed to set PM mode using WLC_SET_PM\n");
    return -1;
  }
  plat::board::Clock::SleepFor(kPmWait * plat::board::kMillis);
  return r;
}

int wlc_get_bssid(uint8_t* bssid) {
  iwreq wr{};
  if (wlcd_wlan_ioctl(SIOCGIWAP, reinterpret_cast<ifreq*>(&wr)) < 0) {
    Error(1, "Failed to get AP using SIOCGIWAP\n");
    return 0;
  }
  uint8_t b[6] = {};
  if (wlcd_wl_get(plat::wlan::kWlcGetBssid, b, sizeof b) < 0) {
    Error(1, "Failed to get BSSID using WLC_GET_BSSID\n");
    return 0;
  }
  static const uint8_t kZero[6] = {};
  if (std::memcmp(b, kZero, 6) == 0) return 0;
  std::memcpy(bssid, b, 6);
  return 1;
}

int wlc_cmd163(void) {
  uint32_t v = 0;
  return wlcd_wl_set(plat::wlan::kWlcCountryPrepare, &v, 4);
}

int wlc_up(void) {
  uint32_t v = 0;
  return wlcd_wl_set(plat::wlan::kWlcUp, &v, 4);
}

int wlc_down(void) {
  uint32_t v = 0;
  return wlcd_wl_set(plat::wlan::kWlcDown, &v, 4);
}

int wlc_set_country(const char* country) {
  if (!country) {
    Error(1, "ERROR Input Country name is NULL \n");
    return -1;
  }
  char buf[4] = {};
  std::memcpy(buf, country, strnlen(country, 3));
  int r = wlcd_wl_set(plat::wlan::kWlcSetCountry, buf, sizeof buf);
  if (r < 0) {
    Error(1, "Failed to set country %s using WLC_SET_COUNTRY\n", buf);
    return -1;
  }
  return r;
}

int wlc_set_bcn_timeout(uint32_t value) {
  if (SetNamed("bcn_timeout", value) < 0) {
    Error(6, "Failed to set bcn_timeout to %d.\n", static_cast<int>(value));
    return -1;
  }
  return 0;
}

int wlc_set_disassoc_sec_chg(uint32_t value) {
  if (SetNamed("disassoc_sec_chg", value) < 0) {
    Error(6, "Failed to set disassoc_sec_chg\n");
    return -1;
  }
  return 0;
}

uint32_t wifi_ParseIpAddress(const char* text) {
  int n[4] = {0, 0, 0, 0};
  // Fewer than four numbers: the missing ones are 0.
  if (!text || sscanf(text, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]) < 1) return 0;
  uint32_t a = 0;
  for (int v : n) a = a << 8 | static_cast<uint32_t>(v < 0 || v > 255 ? 255 : v);
  return a;
}

}  // extern "C"
