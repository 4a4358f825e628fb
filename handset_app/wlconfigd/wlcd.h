// The WLAN configuration library's core (module "wlcd"): start-up and the
// driver load, interface discovery, the netlink monitor, the socket and
// driver ioctl primitives, the IP configuration, the scan-result parse and
// the sleep and time functions.
#pragma once

#include <net/if.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// Link state as the Wi-Fi supervisor sets it.
enum { WLCD_STATE_DOWN = 0, WLCD_STATE_JOINED = 1, WLCD_STATE_AUTH = 2, WLCD_STATE_UP = 3, WLCD_STATE_SCANNING = 4 };

// Module log mask bits.
enum { WLCD_LOG_ERROR = 1, WLCD_LOG_INFO = 2, WLCD_LOG_DETAIL = 4, WLCD_LOG_DEBUG = 8 };

// Custom-event classes handed to the link-event handler.
enum { WLCD_EVENT_OTHER = 0, WLCD_EVENT_RESYNC = 1, WLCD_EVENT_LINK_DOWN = 2, WLCD_EVENT_LINK_UP = 3 };

// One network found by a scan (72 bytes).
struct WlcdBssRecord {
  char ssid[33];
  uint8_t bssid[6];
  uint8_t pad;
  int32_t mode;     // 1 ad hoc, 2 infrastructure
  int32_t channel;
  uint32_t privacy; // 1 when private, then the security parser's flags
  int32_t rssi;
  int32_t noise;
  struct {
    int32_t present;
    char code[3];
    uint8_t first_channel;
    uint8_t channels;
    uint8_t pad[3];
  } country;
};
static_assert(sizeof(WlcdBssRecord) == 72, "scan record size");

struct WlcdTimer {
  std::atomic<long> expiry;  // seconds
  std::atomic<int> active;
};

// The library state (one instance).
struct WlcdState {
  char ifname[IFNAMSIZ + 1];
  int ifindex;
  uint8_t mac[6];
  std::atomic<int> state;
  int pm, wme, srl, lrl, cwmin, cwmax, txqageout, timer, scan;
  int discard_be, discard_bk, discard_vi, discard_vo, apsd_max_sp;
  char apsd_ac_list[24];
  struct {
    long interval;
    WlcdTimer t;
  } link_timer;
  std::atomic<int> netlink_socket{-1};
  std::atomic<int> dhcp_socket{-1};
  WlcdTimer dhcp_timer;
};
extern WlcdState wlcd;

// DNS servers for wlcd_set_ip_config.
struct WlcdDnsList {
  int count;
  uint32_t address[3];
};

int wlcd_find_interface(void);
int wlcd_load_driver(void);
int wlcd_init_state(void);
int wlcd_open_netlink(void);
void wlcd_read_netlink(int sock);
int wlcd_get_wireless_interface(char* name, size_t size, int* ifindex, uint8_t* mac);
int wlcd_if_ioctl(const char* ifname, unsigned long request, struct ifreq* ifr);
int wlcd_socket_ioctl(unsigned long request, void* arg);
int wlcd_wlan_ioctl(unsigned long request, struct ifreq* ifr);
int wlcd_wl_set(uint32_t cmd, void* buf, uint32_t len);
int wlcd_wl_get(uint32_t cmd, void* buf, uint32_t len);
int wlcd_set_ip_config(uint32_t address, uint32_t netmask, uint32_t gateway, const WlcdDnsList* dns,
                       const char* domain, int auto_ip);
int wlcd_clear_ip_address(void);
int wlcd_parse_scan_results(const uint8_t* results, size_t size, WlcdBssRecord* out, int count);
void wlcd_sleep(unsigned seconds);
long wifi_timeGetSeconds(void);

void wlcd_set_log_mask(uint8_t mask);
void wlstate_set_log_mask(uint8_t mask);
void wldhcp_set_log_mask(uint8_t mask);
void wlxsup_set_log_mask(uint8_t mask);
void wltime_set_log_mask(uint8_t mask);

}  // extern "C"

// The supervisor's parts the library calls, installed by it at start.
struct WlcdHooks {
  // A wireless event (0x8C02 with its class).
  void (*link_event)(int cmd, int event_class) = nullptr;
  // "link down" seen: the link supervision's flag.
  void (*link_down)() = nullptr;
  // Country element (7) and, for private networks, the security elements.
  void (*parse_country)(const uint8_t* ies, uint32_t len, WlcdBssRecord* rec) = nullptr;
  void (*parse_security)(const uint8_t* ies, uint32_t len, WlcdBssRecord* rec) = nullptr;
};
void wlcd_SetHooks(const WlcdHooks& hooks);

// The library's module logs: each line to the module's stream when one is
// set, and to syslog.
enum class WlModule { kWlcd, kWlstate, kWldhcp, kWlxsup, kTime };
uint8_t wl_LogMask(WlModule m);
void wl_SetLogStream(WlModule m, FILE* stream);
void wl_Log(WlModule m, uint8_t bits, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The wldhcp syslog level (set with its mask).
int wldhcp_SyslogLevel();

// Where the resolver file is written (a handset path).
inline constexpr const char kResolvConf[] = "/etc/resolv.conf";
inline constexpr const char kResolvConfAlt[] = "/etc/config/resolv.conf";
inline constexpr const char kBssFile[] = "/data/bss";
