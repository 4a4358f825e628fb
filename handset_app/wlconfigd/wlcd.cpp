#include "handset_app/wlconfigd/wlcd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>
// After net/if.h (through wlcd.h), whose definitions it then takes.
#include <linux/wireless.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/syslog/syslog.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"

WlcdState wlcd;

namespace {

constexpr uint16_t kNlNewLink = 16;
constexpr size_t kNlHeader = 16;
constexpr size_t kIfInfo = 16;
constexpr size_t kNetlinkBuffer = 8192;
constexpr size_t kCustomTextMax = 99;

struct ModuleLog {
  std::atomic<uint8_t> mask{0};
  std::atomic<FILE*> stream{nullptr};
};
ModuleLog g_logs[5];
std::atomic<int> g_dhcp_syslog_level{0};

std::mutex g_hooks_mu;
WlcdHooks g_hooks;

WlcdHooks Hooks() {
  std::lock_guard<std::mutex> lk(g_hooks_mu);
  return g_hooks;
}

ModuleLog& Log(WlModule m) { return g_logs[static_cast<int>(m)]; }

#define WLCD_LOG(bits, ...) wl_Log(WlModule::kWlcd, bits, __VA_ARGS__)

int OpenSocket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) WLCD_LOG(WLCD_LOG_ERROR, "wlcd: Error: Unable to open socket: %d\n", errno);
  return fd;
}

int Ioctl(unsigned long request, void* arg) {
  int fd = OpenSocket();
  if (fd < 0) return -1;
  int r = plat::wlan::SocketIoctl(fd, request, arg);
  int saved = errno;
  close(fd);
  errno = saved;
  return r;
}

int Wl(uint32_t cmd, void* buf, uint32_t len, uint8_t set) {
  plat::wlan::WlIoctl wl{cmd, buf, len, set};
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, wlcd.ifname, IFNAMSIZ);
  ifr.ifr_data = reinterpret_cast<char*>(&wl);
  return Ioctl(plat::wlan::kSiocDevPrivate, &ifr);
}

int SetVar(const char* name, uint32_t value) {
  char buf[64];
  size_t n = std::strlen(name);
  std::memcpy(buf, name, n + 1);
  uint32_t be = htonl(value);
  std::memcpy(buf + n + 1, &be, 4);
  return wlcd_wl_set(plat::wlan::kWlcSetVar, buf, static_cast<uint32_t>(n + 5));
}

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The wireless events of one IFLA_WIRELESS attribute.
void WirelessEvents(const uint8_t* p, size_t len) {
  size_t remaining = len;
  while (remaining > 3) {
    uint16_t ev_len = Get16(p);
    uint16_t cmd = Get16(p + 2);
    if (wl_LogMask(WlModule::kWlcd) & WLCD_LOG_DEBUG)
      WLCD_LOG(WLCD_LOG_DEBUG, "wlcd: rtnl: cmd = 0x%04X == 0x%04X, len = %d, remaining = %d \n", cmd,
               plat::wlan::kIwEvCustom, ev_len, static_cast<int>(remaining));
    // An event must hold its own header and fit in what remains.
    if (ev_len < 4 || ev_len > remaining) break;
    if (cmd == plat::wlan::kIwEvCustom) {
      int cls = WLCD_EVENT_OTHER;
      if (ev_len >= 12) {
        uint16_t tl = Get16(p + 8);
        if (12u + tl <= ev_len) {
          char text[kCustomTextMax + 1];
          size_t n = std::min<size_t>(tl, kCustomTextMax);
          std::memcpy(text, p + 12, n);
          text[n] = '\0';
          orvex_syslog("wlconfigd", 0, "IWEVCUSTOM : %s", text);
          if (std::strstr(text, "module resync")) {
            cls = WLCD_EVENT_RESYNC;
          } else if (std::strstr(text, "link down")) {
            cls = WLCD_EVENT_LINK_DOWN;
            if (auto h = Hooks().link_down) h();
          } else if (std::strstr(text, "link up")) {
            cls = WLCD_EVENT_LINK_UP;
          }
        }
      }
      if (auto h = Hooks().link_event) h(plat::wlan::kIwEvCustom, cls);
    } else if (cmd == plat::wlan::kIwEvExpired) {
      orvex_syslog("wlconfigd", 2, "IWEVEXPIRED : ");
    }
    p += ev_len;
    remaining -= ev_len;
  }
}

}  // namespace

uint8_t wl_LogMask(WlModule m) { return Log(m).mask.load(); }
void wl_SetLogStream(WlModule m, FILE* stream) { Log(m).stream = stream; }
int wldhcp_SyslogLevel() { return g_dhcp_syslog_level.load(); }

void wl_Log(WlModule m, uint8_t bits, const char* fmt, ...) {
  if ((Log(m).mask.load() & bits) == 0) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (FILE* s = Log(m).stream.load()) {
    fputs(line, s);
    fflush(s);
  }
  plat::os::Syslog(LOG_INFO, "%s", line);
}

void wlcd_SetHooks(const WlcdHooks& hooks) {
  std::lock_guard<std::mutex> lk(g_hooks_mu);
  g_hooks = hooks;
}

extern "C" {

void wlcd_set_log_mask(uint8_t mask) { Log(WlModule::kWlcd).mask = mask; }
void wlstate_set_log_mask(uint8_t mask) { Log(WlModule::kWlstate).mask = mask; }
void wldhcp_set_log_mask(uint8_t mask) {
  Log(WlModule::kWldhcp).mask = mask;
  g_dhcp_syslog_level = mask;
}
void wlxsup_set_log_mask(uint8_t mask) { Log(WlModule::kWlxsup).mask = mask; }
void wltime_set_log_mask(uint8_t mask) { Log(WlModule::kTime).mask = mask; }

int wlcd_load_driver(void) {
  // The board's module load: the driver's interface appears.
  if (plat::wlan::LoadDriver() != 0) {
    WLCD_LOG(WLCD_LOG_ERROR, "wlcd: [wl] syscall error\n");
    return -1;
  }
  int fd = OpenSocket();
  if (fd < 0) return -1;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
  if (plat::wlan::SocketIoctl(fd, SIOCGIFFLAGS, &ifr) < 0) {
    WLCD_LOG(WLCD_LOG_ERROR, "wlcd: [wl] ioctl SIOCGIFFLAGS error\n");
    close(fd);
    return -1;
  }
  if (!(ifr.ifr_flags & IFF_UP)) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (plat::wlan::SocketIoctl(fd, SIOCSIFFLAGS, &ifr) < 0)
      WLCD_LOG(WLCD_LOG_INFO, "wlcd: [wl] warning - wlan interface was not activated.\n");
  }
  close(fd);
  return 0;
}

int wlcd_init_state(void) {
  int old_nl = wlcd.netlink_socket.load();
  if (old_nl > 0) close(old_nl);
  std::memset(wlcd.ifname, 0, sizeof wlcd.ifname);
  wlcd.ifindex = 0;
  std::memset(wlcd.mac, 0, sizeof wlcd.mac);
  wlcd.state = WLCD_STATE_DOWN;
  wlcd.pm = wlcd.srl = wlcd.lrl = wlcd.cwmin = wlcd.cwmax = wlcd.timer = wlcd.scan = 0;
  wlcd.discard_be = wlcd.discard_bk = wlcd.discard_vi = wlcd.discard_vo = wlcd.apsd_max_sp = 0;
  std::memset(wlcd.apsd_ac_list, 0, sizeof wlcd.apsd_ac_list);
  wlcd.link_timer.interval = 0;
  wlcd.link_timer.t.expiry = 0;
  wlcd.link_timer.t.active = 0;
  wlcd.dhcp_socket = -1;
  wlcd.dhcp_timer.expiry = 0;
  wlcd.dhcp_timer.active = 0;
  wlcd.netlink_socket = -1;
  wlcd.wme = 1;
  wlcd.txqageout = 500;
  wlcd_set_log_mask(WLCD_LOG_ERROR);
  unsigned seed;
  if (!plat::os::RandomBytes(&seed, sizeof seed)) {
    WLCD_LOG(WLCD_LOG_INFO, "wlcd: Failed to get seed from /dev/urandom: %s\n", strerror(errno));
    seed = static_cast<unsigned>(wifi_timeGetSeconds());
  }
  srand(seed);
  wlcd.netlink_socket = wlcd_open_netlink();
  return wlcd.netlink_socket;
}

int wlcd_open_netlink(void) {
  int fd = plat::wlan::OpenRouteNetlink();
  if (fd < 0) WLCD_LOG(WLCD_LOG_ERROR, "wlcd: Failed to open netlink socket: %s\n", strerror(errno));
  return fd;
}

void wlcd_read_netlink(int sock) {
  uint8_t buf[kNetlinkBuffer];
  for (;;) {
    ssize_t got = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
    if (got < 0) {
      if (errno != EINTR && errno != EAGAIN)
        WLCD_LOG(WLCD_LOG_ERROR, "wlcd: Error reading netlink socket: %s\n", strerror(errno));
      return;
    }
    if (got == 0) return;
    size_t remaining = static_cast<size_t>(got);
    const uint8_t* h = buf;
    while (remaining >= kNlHeader) {
      uint32_t len = Get32(h);
      if (len > remaining || len < kNlHeader) {
        WLCD_LOG(WLCD_LOG_ERROR, "wlcd: Invalid netlink message.\n");
        break;
      }
      if (Get16(h + 4) == kNlNewLink && len >= kNlHeader + kIfInfo) {
        const uint8_t* a = h + kNlHeader + kIfInfo;
        size_t alen = len - kNlHeader - kIfInfo;
        if (wl_LogMask(WlModule::kWlcd) & WLCD_LOG_DEBUG)
          WLCD_LOG(WLCD_LOG_DEBUG, "wlcd: rtnl: ifinfolen = %d \n", static_cast<int>(alen));
        while (alen >= 4) {
          uint16_t rl = Get16(a);
          if (rl < 4 || rl > alen) break;
          if (Get16(a + 2) == plat::wlan::kIflaWireless) WirelessEvents(a + 4, rl - 4u);
          size_t step = (rl + 3u) & ~3u;
          if (step >= alen) break;
          a += step;
          alen -= step;
        }
      }
      size_t step = (len + 3u) & ~3u;
      if (step >= remaining) break;
      h += step;
      remaining -= step;
    }
  }
}

int wlcd_get_wireless_interface(char* name, size_t size, int* ifindex, uint8_t* mac) {
  std::string text;
  if (plat::fs::ReadFile("/proc/net/dev", &text, 64 * 1024) < 0 || size == 0) return -1;
  size_t pos = 0;
  for (int line_no = 0; pos < text.size(); ++line_no) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, std::min<size_t>(end - pos, 1024));
    pos = end + 1;
    if (line_no < 2) continue;
    size_t b = line.find_first_not_of(" \t");
    size_t colon = line.find(':', b);
    if (b == std::string::npos || colon == std::string::npos) continue;
    std::string ifn = line.substr(b, std::min(colon - b, size - 1));
    WLCD_LOG(WLCD_LOG_DETAIL, "wlcd: %s found\n", ifn.c_str());
    iwreq wr{};
    std::strncpy(wr.ifr_name, ifn.c_str(), IFNAMSIZ - 1);
    if (Ioctl(SIOCGIWNAME, &wr) < 0) continue;
    std::memcpy(name, ifn.c_str(), ifn.size() + 1);
    ifreq ifr{};
    if (wlcd_if_ioctl(name, SIOCGIFINDEX, &ifr) < 0) {
      WLCD_LOG(WLCD_LOG_ERROR, "wlcd: SIOCGIFINDEX Failed\n");
      return -1;
    }
    *ifindex = ifr.ifr_ifindex;
    if (wlcd_if_ioctl(name, SIOCGIFHWADDR, &ifr) < 0) {
      WLCD_LOG(WLCD_LOG_ERROR, "wlcd: SIOCGIFHWADDR Failed\n");
      return -1;
    }
    std::memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
    return 0;
  }
  return -1;
}

int wlcd_find_interface(void) {
  wlcd_load_driver();
  wlcd_sleep(1);
  wlcd_init_state();
  if (wlcd_get_wireless_interface(wlcd.ifname, IFNAMSIZ + 1, &wlcd.ifindex, wlcd.mac) < 0) {
    WLCD_LOG(WLCD_LOG_ERROR, "wlcd: Error: No wireless interface found.\n");
    return -1;
  }
  printf("Wireless interface found: '%s'(%d).\n", wlcd.ifname, wlcd.ifindex);
  printf("Wireless interface MAC: %02X:%02X:%02X:%02X:%02X:%02X.\n", wlcd.mac[0], wlcd.mac[1], wlcd.mac[2],
         wlcd.mac[3], wlcd.mac[4], wlcd.mac[5]);
  SetVar("bcn_timeout", 3);
  SetVar("disassoc_sec_chg", 0);
  return 0;
}

int wlcd_if_ioctl(const char* ifname, unsigned long request, struct ifreq* ifr) {
  std::memcpy(ifr->ifr_name, ifname, strnlen(ifname, IFNAMSIZ));
  return Ioctl(request, ifr);
}

int wlcd_socket_ioctl(unsigned long request, void* arg) { return Ioctl(request, arg); }

int wlcd_wlan_ioctl(unsigned long request, struct ifreq* ifr) {
  std::memcpy(ifr->ifr_name, wlcd.ifname, IFNAMSIZ);
  return Ioctl(request, ifr);
}

int wlcd_wl_set(uint32_t cmd, void* buf, uint32_t len) { return Wl(cmd, buf, len, 1); }
int wlcd_wl_get(uint32_t cmd, void* buf, uint32_t len) { return Wl(cmd, buf, len, 0); }

int wlcd_set_ip_config(uint32_t address, uint32_t netmask, uint32_t gateway, const WlcdDnsList* dns,
                       const char* domain, int auto_ip) {
  if (auto_ip && address && netmask) {
    ifreq ifr{};
    if (wlcd_wlan_ioctl(SIOCGIFHWADDR, &ifr) >= 0) {
      const auto* m = reinterpret_cast<const uint8_t*>(ifr.ifr_hwaddr.sa_data);
      uint32_t bits = static_cast<uint32_t>(m[2]) << 24 | static_cast<uint32_t>(m[3]) << 16 |
                      static_cast<uint32_t>(m[4]) << 8 | m[5];
      bits &= ~ntohl(netmask);
      uint32_t old = ntohl(address);
      uint32_t now = (old & ntohl(netmask)) | bits;
      WLCD_LOG(WLCD_LOG_INFO, "wlcd: Auto IP: MAC bits: 0x%08X\n", bits);
      WLCD_LOG(WLCD_LOG_INFO, "wlcd: Auto IP: old IP:   0x%08X\n", old);
      WLCD_LOG(WLCD_LOG_INFO, "wlcd: Auto IP: new IP:   0x%08X\n", now);
      address = htonl(now);
    }
  }
  auto put = [](sockaddr* sa, uint32_t a) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = a;
    std::memcpy(sa, &in, sizeof in);
  };
  if (address) {
    ifreq ifr{};
    put(&ifr.ifr_addr, address);
    wlcd_wlan_ioctl(SIOCSIFADDR, &ifr);
  }
  if (netmask) {
    ifreq ifr{};
    put(&ifr.ifr_netmask, netmask);
    wlcd_wlan_ioctl(SIOCSIFNETMASK, &ifr);
  }
  if (gateway) {
    rtentry rt{};
    put(&rt.rt_dst, 0);
    put(&rt.rt_genmask, 0);
    put(&rt.rt_gateway, gateway);
    rt.rt_flags = RTF_UP | RTF_GATEWAY;
    wlcd_socket_ioctl(SIOCADDRT, &rt);
  }
  if (!dns || dns->count <= 0) return 0;
  std::string text;
  int n = std::min(dns->count, 3);
  for (int i = 0; i < n; ++i) {
    uint32_t a = ntohl(dns->address[i]);
    char line[40];
    snprintf(line, sizeof line, "nameserver %u.%u.%u.%u\n", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    text += line;
  }
  // The domain comes from the network: only label characters are written.
  if (domain && *domain) {
    std::string d;
    for (const char* c = domain; *c && d.size() < 253; ++c)
      if (isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.') d += *c;
    if (!d.empty()) text += "search " + d + "\n";
  }
  int fd = plat::fs::Open(kResolvConf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fd = plat::fs::Open(kResolvConfAlt, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    WLCD_LOG(WLCD_LOG_ERROR, "wlcd: Error: Failed to open resolv.conf for writing.\n");
    return 0;
  }
  (void)!write(fd, text.data(), text.size());
  close(fd);
  return 0;
}

int wlcd_clear_ip_address(void) {
  ifreq ifr{};
  sockaddr_in in{};
  in.sin_family = AF_INET;
  std::memcpy(&ifr.ifr_addr, &in, sizeof in);
  return wlcd_wlan_ioctl(SIOCSIFADDR, &ifr);
}

int wlcd_parse_scan_results(const uint8_t* results, size_t size, WlcdBssRecord* out, int count) {
  std::string bss = std::to_string(getpid()) + "\n";
  bool file_ok = true;
  size_t off = 12;
  auto hooks = Hooks();
  for (int i = 0; i < count; ++i) {
    // Each entry, its SSID and its elements lie inside the buffer.
    if (off + plat::wlan::kScanEntryFixed > size) break;
    const uint8_t* e = results + off;
    uint32_t len = Get32(e + 4);
    if (len < plat::wlan::kScanEntryFixed || len > size - off) break;
    WlcdBssRecord& r = out[i];
    std::memset(&r, 0, sizeof r);
    size_t sl = std::min<size_t>(e[18], 32);
    std::memcpy(r.ssid, e + 19, sl);
    r.ssid[sl] = '\0';
    std::memcpy(r.bssid, e + 8, 6);
    uint16_t cap = Get16(e + 16);
    r.mode = (cap & 2) ? 1 : 2;
    r.channel = e[72];
    r.privacy = (cap & 0x10) ? 1 : 0;
    int16_t rssi;
    std::memcpy(&rssi, e + 78, 2);
    r.rssi = rssi;
    r.noise = static_cast<int8_t>(e[80]);
    uint32_t iel = Get32(e + 84);
    if (iel > len - plat::wlan::kScanEntryFixed) iel = len - static_cast<uint32_t>(plat::wlan::kScanEntryFixed);
    if (hooks.parse_country) hooks.parse_country(e + 88, iel, &r);
    bss += "[" + std::string(r.ssid) + "]\nChannel=" + std::to_string(r.channel) + "\nSecurity=" +
           (r.privacy ? "Yes" : "No") + "\n";
    if (r.privacy && hooks.parse_security) hooks.parse_security(e + 88, iel, &r);
    off += len;
  }
  if (plat::fs::ReplaceFile(kBssFile, bss, 0644, false) < 0) file_ok = false;
  if (!file_ok) wl_Log(WlModule::kWlstate, WLCD_LOG_ERROR, "wlstate: wlcd: failed to open %s\n", kBssFile);
  return 0;
}

void wlcd_sleep(unsigned seconds) { plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(seconds) * plat::board::kSeconds); }

long wifi_timeGetSeconds(void) {
  // The time of day when first asked, then carried on by the board clock.
  static const struct Base {
    long tod;
    plat::board::Nanos board;
  } base = [] {
    timeval tv{};
    plat::os::GetTimeOfDay(&tv);
    return Base{tv.tv_sec, plat::board::Clock::Now()};
  }();
  long s = base.tod + static_cast<long>((plat::board::Clock::Now() - base.board) / plat::board::kSeconds);
  if (s == 0) wl_Log(WlModule::kTime, WLCD_LOG_ERROR, "time: Error, wifi_timeGetSeconds, errno = %d\n", errno);
  return s;
}

}  // extern "C"
