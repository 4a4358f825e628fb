// The emulated driver: module load, interface requests, wireless
// extensions, the private command channel and the duplicate-address
// queries.
#include <arpa/inet.h>
#include <net/if.h>
// After net/if.h, whose definitions it then takes.
#include <linux/wireless.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/board/mac.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/os/shell_tools.h"
#include "platform/wlan/wlan_internal.h"

namespace plat::wlan {
namespace {

struct Driver {
  bool loaded = false;
  bool up = false;
  bool infra = true;
  bool associated = false;
  Bssid bssid{};
  std::string ssid;
  int channel = 0;
  uint32_t wsec = 0;
  uint32_t wpa_auth = 0;
  uint32_t pm = 0;
  std::string country;
  int tx_rate = -1;
  int tx_power = -1;
  std::string wep_key;     // last key set (index 0..3 share one here)
  std::string passphrase;  // from the PMK record
  bool eap_ok = false;
  std::map<std::string, uint32_t> vars;
  int dup_result = 0;
  uint32_t dup_address = 0;
};

Driver g_drv;
std::atomic<bool> g_network_mode{false};
AirHooks g_air;
std::mutex g_air_mu;

void WriteProcNetDev() {
  std::string text =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
      "drop fifo colls carrier compressed\n"
      "    lo:       0       0    0    0    0     0          0         0        0       0    0 "
      "   0    0     0       0          0\n";
  text += std::string("  ") + kInterfaceName +
          ":       0       0    0    0    0     0          0         0        0       0    0 "
          "   0    0     0       0          0\n";
  plat::fs::MakeFolders("/proc/net", 0755, nullptr);
  plat::fs::ReplaceFile("/proc/net/dev", text, 0444, false);
}

// sup_auth_status as the driver computes it from the link and the keys.
uint32_t AuthStatusLocked(const Driver& d) {
  if (!d.associated) return 0;
  const AccessPoint* ap = detail::FindLocked(d.bssid);
  if (!ap) return 0;
  switch (ap->method) {
    case Method::kOpen:
    case Method::kWep: return 0;
    case Method::kPsk: return d.passphrase == ap->secret ? kSupAuthKeyed : 0;
    case Method::k8021x: return d.eap_ok ? kSupAuthKeyed : 0;
  }
  return 0;
}

// With the lock held: joins the in-range access point named `ssid` whose
// security the driver's settings can meet. True when associated.
bool JoinLocked(const std::string& ssid, const AccessPoint** joined) {
  Driver& d = g_drv;
  d.associated = false;
  d.eap_ok = false;
  if (!d.up || ssid.empty()) return false;
  for (auto& ap : detail::ApsLocked()) {
    if (!ap.in_range || ap.ssid != ssid) continue;
    if (ap.ibss == d.infra) continue;
    bool ok = false;
    switch (ap.method) {
      case Method::kOpen: ok = d.wsec == 0; break;
      case Method::kWep: ok = (d.wsec & 1) && d.wep_key == ap.secret; break;
      case Method::kPsk: ok = (d.wsec & 6) != 0 && (d.wpa_auth & (4 | 128)) != 0; break;
      case Method::k8021x: ok = (d.wsec & 7) != 0 || (d.wpa_auth & (2 | 64)) != 0; break;
    }
    if (!ok) continue;
    d.associated = true;
    d.bssid = ap.bssid;
    d.ssid = ap.ssid;
    d.channel = ap.channel;
    *joined = &ap;
    return true;
  }
  return false;
}

void Associate(const std::string& ssid) {
  bool was;
  bool now;
  AccessPoint joined;
  {
    std::lock_guard<std::mutex> lk(detail::Lock());
    was = g_drv.associated;
    const AccessPoint* ap = nullptr;
    now = JoinLocked(ssid, &ap);
    if (ap) joined = *ap;
  }
  if (was && !now) detail::AnnounceLinkDown();
  if (now) {
    {
      std::lock_guard<std::mutex> lk(g_air_mu);
      if (g_air.attach) g_air.attach(joined);
    }
    PostCustomEvent("link up");
  }
}

void Disassociate() {
  bool was;
  {
    std::lock_guard<std::mutex> lk(detail::Lock());
    was = g_drv.associated;
    g_drv.associated = false;
    g_drv.eap_ok = false;
  }
  if (was) detail::AnnounceLinkDown();
}

std::vector<uint8_t> ScanResultsLocked() {
  std::vector<uint8_t> out(12, 0);
  uint32_t count = 0;
  for (const auto& ap : detail::ApsLocked()) {
    if (!ap.in_range) continue;
    std::vector<uint8_t> ie = InformationElements(ap);
    size_t len = (kScanEntryFixed + ie.size() + 3) & ~size_t{3};
    if (out.size() + len > kScanResultsMax) break;
    std::vector<uint8_t> e(len, 0);
    uint32_t l32 = static_cast<uint32_t>(len);
    uint32_t version = kScanResultsVersion;
    std::memcpy(&e[0], &version, 4);
    std::memcpy(&e[4], &l32, 4);
    std::memcpy(&e[8], ap.bssid.data(), 6);
    uint16_t cap = static_cast<uint16_t>((ap.ibss ? 2 : 1) | (ap.method != Method::kOpen ? 0x10 : 0));
    std::memcpy(&e[16], &cap, 2);
    size_t sl = std::min<size_t>(ap.ssid.size(), 32);
    e[18] = static_cast<uint8_t>(sl);
    std::memcpy(&e[19], ap.ssid.data(), sl);
    // The 802.11b/g rate set in 500 kbit/s units, the b rates basic.
    static constexpr uint8_t kRates[] = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C};
    const uint32_t rate_count = sizeof kRates;
    std::memcpy(&e[52], &rate_count, 4);
    std::memcpy(&e[56], kRates, sizeof kRates);
    e[72] = static_cast<uint8_t>(ap.channel);
    int16_t rssi = static_cast<int16_t>(ap.rssi);
    std::memcpy(&e[78], &rssi, 2);
    e[80] = static_cast<uint8_t>(static_cast<int8_t>(ap.noise));
    uint32_t iel = static_cast<uint32_t>(ie.size());
    std::memcpy(&e[84], &iel, 4);
    std::memcpy(&e[88], ie.data(), ie.size());
    out.insert(out.end(), e.begin(), e.end());
    ++count;
  }
  uint32_t total = static_cast<uint32_t>(out.size());
  uint32_t version = kScanResultsVersion;
  std::memcpy(&out[0], &total, 4);
  std::memcpy(&out[4], &version, 4);
  std::memcpy(&out[8], &count, 4);
  return out;
}

int Fail(int err) {
  errno = err;
  return -1;
}

uint32_t U32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The private channel. Named variables carry their value big-endian, as
// the board's processor stores it.
int Private(WlIoctl* wl) {
  if (!wl || (wl->len && !wl->buf)) return Fail(EFAULT);
  auto* buf = static_cast<uint8_t*>(wl->buf);
  auto need = [&](size_t n) { return wl->len >= n; };
  switch (wl->cmd) {
    case kWlcUp:
    case kWlcDown: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.up = wl->cmd == kWlcUp;
      if (!g_drv.up) g_drv.associated = false;
      return 0;
    }
    case kWlcSetInfra: {
      if (!need(4)) return Fail(EINVAL);
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.infra = U32(buf) != 0;
      return 0;
    }
    case kWlcGetBssid: {
      if (!need(6)) return Fail(EINVAL);
      std::lock_guard<std::mutex> lk(detail::Lock());
      if (!g_drv.associated) return Fail(EINVAL);
      std::memcpy(buf, g_drv.bssid.data(), 6);
      return 0;
    }
    case kWlcSetSsid: {
      if (!need(36)) return Fail(EINVAL);
      uint32_t n = std::min<uint32_t>(U32(buf), 32);
      Associate(std::string(reinterpret_cast<char*>(buf + 4), n));
      return 0;
    }
    case kWlcSetChannel: {
      if (!need(4)) return Fail(EINVAL);
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.channel = static_cast<int>(U32(buf));
      return 0;
    }
    case kWlcSetKey: {
      if (!need(kKeyRecordSize)) return Fail(EINVAL);
      uint32_t n = std::min<uint32_t>(U32(buf + 4), 32);
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.wep_key.assign(reinterpret_cast<char*>(buf + 8), n);
      return 0;
    }
    case kWlcSetWsecPmk: {
      if (!need(kPmkRecordSize)) return Fail(EINVAL);
      uint16_t n;
      std::memcpy(&n, buf, 2);
      n = std::min<uint16_t>(n, 64);
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.passphrase.assign(reinterpret_cast<char*>(buf + 4), n);
      return 0;
    }
    case kWlcScan: return 0;
    case kWlcScanResults: {
      std::vector<uint8_t> r;
      {
        std::lock_guard<std::mutex> lk(detail::Lock());
        r = ScanResultsLocked();
      }
      if (!need(12)) return Fail(EINVAL);
      if (r.size() > wl->len) {
        // Entries that do not fit are left out.
        uint32_t total = 12, count = 0, off = 12;
        while (off < r.size()) {
          uint32_t len = U32(&r[off + 4]);
          if (total + len > wl->len) break;
          total += len;
          off += len;
          ++count;
        }
        r.resize(total);
        std::memcpy(&r[0], &total, 4);
        std::memcpy(&r[8], &count, 4);
      }
      std::memcpy(buf, r.data(), r.size());
      return 0;
    }
    case kWlcDisassoc: Disassociate(); return 0;
    case kWlcSetCountry: {
      if (!need(2)) return Fail(EINVAL);
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.country.assign(reinterpret_cast<char*>(buf), strnlen(reinterpret_cast<char*>(buf), std::min<uint32_t>(wl->len, 4)));
      return 0;
    }
    case kWlcSetPm:
    case kWlcSetWsec:
    case kWlcSetWpaAuth: {
      if (!need(4)) return Fail(EINVAL);
      std::lock_guard<std::mutex> lk(detail::Lock());
      uint32_t v = U32(buf);
      if (wl->cmd == kWlcSetPm) g_drv.pm = v;
      if (wl->cmd == kWlcSetWsec) g_drv.wsec = v;
      if (wl->cmd == kWlcSetWpaAuth) g_drv.wpa_auth = v;
      return 0;
    }
    case kWlcGetRssi:
    case kWlcGetPhyNoise: {
      if (!need(4)) return Fail(EINVAL);
      std::lock_guard<std::mutex> lk(detail::Lock());
      int32_t v = 0;
      if (const AccessPoint* ap = g_drv.associated ? detail::FindLocked(g_drv.bssid) : nullptr)
        v = wl->cmd == kWlcGetRssi ? ap->rssi : ap->noise;
      std::memcpy(buf, &v, 4);
      return 0;
    }
    case kWlcSetSrl:
    case kWlcSetLrl:
    case kWlcCountryPrepare:
    case kWlcSetCwMin:
    case kWlcSetCwMax: return need(4) ? 0 : Fail(EINVAL);
    case kWlcGetVar:
    case kWlcSetVar: {
      size_t name_len = strnlen(reinterpret_cast<char*>(buf), wl->len);
      if (name_len == 0 || name_len >= wl->len) return Fail(EINVAL);
      std::string name(reinterpret_cast<char*>(buf), name_len);
      std::lock_guard<std::mutex> lk(detail::Lock());
      if (wl->cmd == kWlcSetVar) {
        if (wl->len < name_len + 1 + 4) return Fail(EINVAL);
        uint32_t v;
        std::memcpy(&v, buf + name_len + 1, 4);
        g_drv.vars[name] = ntohl(v);
        return 0;
      }
      if (wl->len < 4) return Fail(EINVAL);
      uint32_t v;
      if (name == "sup_auth_status") {
        v = AuthStatusLocked(g_drv);
      } else {
        auto it = g_drv.vars.find(name);
        if (it == g_drv.vars.end()) return Fail(EINVAL);
        v = it->second;
      }
      v = htonl(v);
      std::memcpy(buf, &v, 4);
      return 0;
    }
    default: return Fail(EOPNOTSUPP);
  }
}

bool OurInterface(const char* name) { return strncmp(name, kInterfaceName, IFNAMSIZ) == 0; }

// Wireless extensions on the interface.
int Wireless(unsigned long request, iwreq* wr) {
  switch (request) {
    case SIOCGIWNAME: std::snprintf(wr->u.name, IFNAMSIZ, "IEEE 802.11-DS"); return 0;
    case SIOCSIWMODE: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.infra = wr->u.mode != IW_MODE_ADHOC;
      return 0;
    }
    case SIOCSIWFREQ: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      if (wr->u.freq.e == 0) g_drv.channel = wr->u.freq.m;
      return 0;
    }
    case SIOCSIWESSID: {
      std::string ssid;
      if (wr->u.essid.flags && wr->u.essid.pointer) {
        size_t n = std::min<size_t>(wr->u.essid.length, 33);
        ssid.assign(static_cast<char*>(wr->u.essid.pointer), strnlen(static_cast<char*>(wr->u.essid.pointer), n));
        if (ssid.size() > 32) ssid.resize(32);
      }
      if (ssid.empty()) Disassociate(); else Associate(ssid);
      return 0;
    }
    case SIOCGIWESSID: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      if (!wr->u.essid.pointer) return Fail(EFAULT);
      std::string s = g_drv.associated ? g_drv.ssid : std::string();
      if (wr->u.essid.length < s.size() + 1) return Fail(E2BIG);
      std::memcpy(wr->u.essid.pointer, s.c_str(), s.size() + 1);
      wr->u.essid.length = static_cast<uint16_t>(s.empty() ? 0 : s.size() + 1);
      wr->u.essid.flags = s.empty() ? 0 : 1;
      return 0;
    }
    case SIOCGIWAP: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      wr->u.ap_addr.sa_family = ARPHRD_ETHER;
      std::memset(wr->u.ap_addr.sa_data, 0, sizeof wr->u.ap_addr.sa_data);
      if (g_drv.associated) std::memcpy(wr->u.ap_addr.sa_data, g_drv.bssid.data(), 6);
      return 0;
    }
    default: return Fail(EOPNOTSUPP);
  }
}

uint32_t SinAddr(const sockaddr& sa) {
  sockaddr_in in;
  std::memcpy(&in, &sa, sizeof in);
  return in.sin_addr.s_addr;
}

void PutSinAddr(sockaddr* sa, uint32_t a) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = a;
  std::memcpy(sa, &in, sizeof in);
}

// A duplicate seen for one address says nothing of the next: a new
// address starts its watch afresh.
void ForgetDuplicate(uint32_t address) {
  if (address == plat::os::WirelessIpConfig().address) return;
  std::lock_guard<std::mutex> lk(detail::Lock());
  g_drv.dup_result = 0;
  g_drv.dup_address = 0;
}

// Interface requests of the emulated interface (without the network mode).
int Interface(unsigned long request, ifreq* ifr) {
  switch (request) {
    case SIOCGIFFLAGS: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      ifr->ifr_flags = static_cast<short>(IFF_BROADCAST | IFF_MULTICAST |
                                          (g_drv.up ? IFF_UP : 0) | (g_drv.associated ? IFF_RUNNING : 0));
      return 0;
    }
    case SIOCSIFFLAGS: {
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.up = (ifr->ifr_flags & IFF_UP) != 0;
      if (!g_drv.up) g_drv.associated = false;
      return 0;
    }
    case SIOCGIFINDEX: ifr->ifr_ifindex = kInterfaceIndex; return 0;
    case SIOCGIFHWADDR:
      ifr->ifr_hwaddr.sa_family = ARPHRD_ETHER;
      std::memcpy(ifr->ifr_hwaddr.sa_data, InterfaceMac().data(), 6);
      return 0;
    case SIOCGIFADDR: PutSinAddr(&ifr->ifr_addr, plat::os::WirelessIpConfig().address); return 0;
    case SIOCGIFNETMASK: PutSinAddr(&ifr->ifr_netmask, plat::os::WirelessIpConfig().netmask); return 0;
    case SIOCSIFADDR: {
      uint32_t a = SinAddr(ifr->ifr_addr);
      ForgetDuplicate(a);
      if (a == 0) plat::os::ClearWirelessIpAddress();
      else plat::os::SetWirelessIpConfig({a, 0, 0});
      return 0;
    }
    case SIOCSIFNETMASK: plat::os::SetWirelessIpConfig({0, SinAddr(ifr->ifr_netmask), 0}); return 0;
    default: return Fail(EOPNOTSUPP);
  }
}

bool IsWireless(unsigned long r) { return r >= SIOCIWFIRST && r <= SIOCIWLAST; }

// The WLAN tool "wl": the transmit rate ("rate R", Mbit/s, 5.5 or -1
// automatic) and power ("txpwr1 -d -o DBM") of the driver.
int WlTool(const std::vector<std::string>& args, std::string* out, std::string* err) {
  const auto number = [](const std::string& text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < -1 || v > 1000) return false;
    *value = static_cast<int>(v);
    return true;
  };
  std::lock_guard<std::mutex> lk(detail::Lock());
  if (!g_drv.loaded) {
    *err += "wl: wl driver adapter not found\n";
    return 1;
  }
  if (args.size() == 2 && args[0] == "rate") {
    int mbps = 0;
    if (args[1] == "5.5") {
      g_drv.tx_rate = 11;
      return 0;
    }
    if (number(args[1], &mbps)) {
      g_drv.tx_rate = mbps < 0 ? -1 : mbps * 2;
      return 0;
    }
  } else if (args.size() == 4 && args[0] == "txpwr1" && args[1] == "-d" && args[2] == "-o") {
    int dbm = 0;
    if (number(args[3], &dbm)) {
      g_drv.tx_power = dbm;
      return 0;
    }
  }
  *err += "wl: usage: wl rate R | wl txpwr1 -d -o DBM\n";
  (void)out;
  return 1;
}

}  // namespace

namespace detail {
bool DropLinkIfLocked(const Bssid& bssid) {
  if (!g_drv.associated || g_drv.bssid != bssid) return false;
  g_drv.associated = false;
  g_drv.eap_ok = false;
  return true;
}

void AnnounceLinkDown() {
  {
    std::lock_guard<std::mutex> lk(g_air_mu);
    if (g_air.detach) g_air.detach();
  }
  PostCustomEvent("link down");
}
}  // namespace detail

int LoadDriver() {
  {
    std::lock_guard<std::mutex> lk(detail::Lock());
    if (g_drv.loaded) return -EEXIST;
    g_drv = Driver{};
    g_drv.loaded = true;
    if (plat::fs::HasRoot()) WriteProcNetDev();
  }
  plat::os::SetShellTool("wl", WlTool);
  if (g_network_mode) {
    // The namespace's interface takes the driver's MAC, down, and its ARP
    // frames are watched.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      ifreq ifr{};
      std::memcpy(ifr.ifr_name, kInterfaceName, sizeof kInterfaceName);
      if (::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags & ~IFF_UP);
        (void)::ioctl(fd, SIOCSIFFLAGS, &ifr);
      }
      ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
      std::memcpy(ifr.ifr_hwaddr.sa_data, InterfaceMac().data(), 6);
      (void)::ioctl(fd, SIOCSIFHWADDR, &ifr);
      close(fd);
    }
    StartArpWatcher();
  }
  return 0;
}

void UnloadDriver() {
  StopArpWatcher();
  std::lock_guard<std::mutex> lk(detail::Lock());
  g_drv = Driver{};
}

bool DriverLoaded() {
  std::lock_guard<std::mutex> lk(detail::Lock());
  return g_drv.loaded;
}

Bssid InterfaceMac() { return plat::board::BoardMac(); }

int SocketIoctl(int fd, unsigned long request, void* arg) {
  if (!arg) return Fail(EFAULT);
  if (request == kSiocGDupIp || request == kSiocGDupAddr) {
    std::lock_guard<std::mutex> lk(detail::Lock());
    int32_t v = request == kSiocGDupIp ? g_drv.dup_result : static_cast<int32_t>(g_drv.dup_address);
    std::memcpy(arg, &v, 4);
    return 0;
  }
  if (request == SIOCADDRT || request == SIOCDELRT) {
    if (g_network_mode) {
      const int r = ::ioctl(fd, request, arg);
      rtentry rt;
      std::memcpy(&rt, arg, sizeof rt);
      if (r == 0 && request == SIOCADDRT && (rt.rt_flags & RTF_GATEWAY)) {
        plat::os::SetWirelessIpConfig({0, 0, SinAddr(rt.rt_gateway)});
      }
      return r;
    }
    rtentry rt;
    std::memcpy(&rt, arg, sizeof rt);
    if (request == SIOCADDRT && (rt.rt_flags & RTF_GATEWAY)) plat::os::SetWirelessIpConfig({0, 0, SinAddr(rt.rt_gateway)});
    return 0;
  }
  auto* ifr = static_cast<ifreq*>(arg);
  char name[IFNAMSIZ + 1] = {};
  std::memcpy(name, ifr->ifr_name, IFNAMSIZ);
  bool ours = OurInterface(name) && DriverLoaded();
  if (!ours) {
    if (g_network_mode && !IsWireless(request) && request != kSiocDevPrivate) return ::ioctl(fd, request, arg);
    return Fail(ENODEV);
  }
  if (request == kSiocDevPrivate) {
    return Private(reinterpret_cast<WlIoctl*>(ifr->ifr_data));
  }
  if (IsWireless(request)) return Wireless(request, reinterpret_cast<iwreq*>(arg));
  if (g_network_mode) {
    int r = ::ioctl(fd, request, arg);
    if (r == 0 && request == SIOCSIFFLAGS) {
      std::lock_guard<std::mutex> lk(detail::Lock());
      g_drv.up = (ifr->ifr_flags & IFF_UP) != 0;
    }
    // The duplicate-address watch and the board read the address here too.
    if (r == 0 && request == SIOCSIFADDR) {
      const uint32_t a = SinAddr(ifr->ifr_addr);
      ForgetDuplicate(a);
      if (a == 0) plat::os::ClearWirelessIpAddress();
      else plat::os::SetWirelessIpConfig({a, 0, 0});
    }
    if (r == 0 && request == SIOCSIFNETMASK) plat::os::SetWirelessIpConfig({0, SinAddr(ifr->ifr_netmask), 0});
    return r;
  }
  return Interface(request, ifr);
}

LinkStatus Status() {
  LinkStatus s;
  auto ip = plat::os::WirelessIpConfig();
  std::lock_guard<std::mutex> lk(detail::Lock());
  s.up = g_drv.up;
  s.associated = g_drv.associated;
  s.bssid = g_drv.bssid;
  s.ssid = g_drv.ssid;
  s.channel = g_drv.channel;
  s.wsec = g_drv.wsec;
  s.wpa_auth = g_drv.wpa_auth;
  s.sup_auth_status = AuthStatusLocked(g_drv);
  s.pm = g_drv.pm;
  s.country = g_drv.country;
  s.tx_rate = g_drv.tx_rate;
  s.tx_power = g_drv.tx_power;
  s.address = ip.address;
  s.netmask = ip.netmask;
  s.gateway = ip.gateway;
  return s;
}

std::optional<uint32_t> Variable(const std::string& name) {
  std::lock_guard<std::mutex> lk(detail::Lock());
  auto it = g_drv.vars.find(name);
  if (it == g_drv.vars.end()) return std::nullopt;
  return it->second;
}

bool AuthenticateSupplicant(const std::string& eap, const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lk(detail::Lock());
  if (!g_drv.associated) return false;
  const AccessPoint* ap = detail::FindLocked(g_drv.bssid);
  if (!ap || ap->method != Method::k8021x) return false;
  bool ok = user == ap->user && password == ap->secret && (ap->eap.empty() || ap->eap == eap);
  g_drv.eap_ok = ok;
  return ok;
}

void ResetSupplicant() {
  std::lock_guard<std::mutex> lk(detail::Lock());
  g_drv.eap_ok = false;
}

void ArpSeen(const uint8_t* arp, size_t len) {
  // htype 1, ptype 0x0800, hlen 6, plen 4.
  if (len < 28 || arp[0] != 0 || arp[1] != 1 || arp[2] != 8 || arp[3] != 0 || arp[4] != 6 || arp[5] != 4) return;
  uint32_t own = plat::os::WirelessIpConfig().address;
  const uint8_t* sha = arp + 8;
  uint32_t spa, tpa;
  std::memcpy(&spa, arp + 14, 4);
  std::memcpy(&tpa, arp + 24, 4);
  uint16_t op = static_cast<uint16_t>(arp[6] << 8 | arp[7]);
  const Bssid mac = InterfaceMac();
  bool other_mac = std::memcmp(sha, mac.data(), 6) != 0;
  std::lock_guard<std::mutex> lk(detail::Lock());
  if (own != 0 && other_mac && (spa == own || (op == 1 && spa == 0 && tpa == own))) {
    g_drv.dup_result = 1;
    g_drv.dup_address = own;
  } else if (!other_mac && spa != 0 && own != 0 && spa != own) {
    g_drv.dup_result = 2;
    g_drv.dup_address = spa;
  } else if (other_mac && op == 2 && spa != 0 && spa != own) {
    g_drv.dup_address = spa;
  }
}

bool EnableNetworkMode(ino_t host_netns) {
  struct stat st;
  if (stat("/proc/self/ns/net", &st) != 0 || st.st_ino == host_netns) return false;
  g_network_mode = true;
  return true;
}

bool NetworkMode() { return g_network_mode; }

void SetAirHooks(AirHooks hooks) {
  std::lock_guard<std::mutex> lk(g_air_mu);
  g_air = std::move(hooks);
}

}  // namespace plat::wlan
