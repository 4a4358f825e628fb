#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_console.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
// After net/if.h (through wlcd.h), whose definitions it then takes.
#include <linux/wireless.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "handset_app/settings/set0_small.h"
#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "handset_app/wlconfigd/wlstate.h"
#include "handset_app/wlconfigd/wlxsup.h"
#include "platform/board/clock.h"
#include "platform/wlan/wlan.h"

std::atomic<int> gv_Wifi_Status{0};
std::atomic<int> gv_wifi_Associated{0};
std::atomic<int> gv_wifi_DhcpEnabled{0};
std::atomic<int> gv_wifi_OutOfRange{0};
std::atomic<long> gv_wifi_LastLinkUp{kWifiNoLink};
std::atomic<int> gv_wifi_RebootPending{0};
std::atomic<int> gv_wifi_LinkDown{0};
std::atomic<int> gv_wifi_CQ{0};
std::atomic<int> gv_wifi_Rssi{-100};
std::atomic<int> gv_wifi_Noise{-100};
std::atomic<int> setbcntimeoutval{3};

namespace {

constexpr BlockName kLeaseBlock = 0x2100;
constexpr size_t kLeaseAddressAt = 28, kLeaseMaskAt = 92, kLeaseGatewayAt = 156, kLeaseDns1At = 220,
                 kLeaseServerAt = 412, kLeaseField = 64, kLeaseBlockSize = 480;
constexpr int kDhcpWaitSeconds = 30;
constexpr long kOutOfRangeAfter = 6;
constexpr long kRescanAfter = 30;

std::atomic<int> g_dhcp_run{0};
std::atomic<bool> g_stop{false};
std::mutex g_threads_mu;
// Never destroyed: at exit the threads may still be at a wait.
std::thread& g_dhcp_thread = *new std::thread();
std::thread& g_link_thread = *new std::thread();

// A thread that ends by itself (the kernel stopping) lets its record go, so
// that no finished thread is left unjoined; a stop takes the records out
// and joins them.
struct LetGoAtEnd {
  std::thread& self;
  ~LetGoAtEnd() {
    std::lock_guard<std::mutex> lk(g_threads_mu);
    if (self.joinable() && self.get_id() == std::this_thread::get_id()) self.detach();
  }
};
std::atomic<int> g_first_lease{0};
std::atomic<int> g_param_sent{0};
std::atomic<int> g_fast_poll{0};
std::atomic<long> g_rescan_at{0};
std::mutex g_cq_mu;
int g_cqb[5] = {};

long Now() { return wifi_timeGetSeconds(); }

void Log(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

void SendToPid(uint8_t pid, RtkMessageId id, uint8_t byte12) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, 16 - sizeof(RtkMessage));
  reinterpret_cast<uint8_t*>(m)[12] = byte12;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_WIFI), RtkAddress(0, pid), id, m);
}

std::string Dotted(uint32_t a) {
  in_addr in{};
  in.s_addr = a;
  char t[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, t, sizeof t);
  return t;
}

// Writes a dotted text field; true when it changed.
bool PutField(uint8_t* block, size_t at, const std::string& text) {
  char field[kLeaseField] = {};
  set0_CopyPrintableText(field, reinterpret_cast<const uint8_t*>(text.c_str()),
                         static_cast<int>(std::min<size_t>(text.size(), kLeaseField - 1)));
  const bool changed = std::memcmp(block + at, field, kLeaseField) != 0;
  std::memcpy(block + at, field, kLeaseField);
  return changed;
}

// Wakes the threads' waits when they are to stop.
int StopFd() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

// Waits up to `millis` of board time on `fd` (or only the time when fd is
// negative); 1 when readable, 0 on time-out, -1 when stopping. On the real
// clock one poll covers the whole wait; on a virtual one the board time is
// looked at every 10 ms.
int WaitReadable(int fd, long millis) {
  const plat::board::Nanos until = plat::board::Clock::Now() + millis * plat::board::kMillis;
  while (!g_stop.load()) {
    const plat::board::Nanos rest = until - plat::board::Clock::Now();
    if (rest <= 0) return 0;
    const bool virtual_clock = plat::board::Clock::IsVirtual();
    if (fd < 0 && virtual_clock) {
      plat::board::Clock::SleepFor(std::min<plat::board::Nanos>(10 * plat::board::kMillis, rest));
      continue;
    }
    pollfd p[2] = {{StopFd(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int slice = virtual_clock ? 10 : static_cast<int>((rest + plat::board::kMillis - 1) / plat::board::kMillis);
    const int r = poll(p, fd >= 0 ? 2 : 1, slice);
    if (r > 0 && (p[0].revents & POLLIN)) return -1;
    if (r > 0 && fd >= 0 && p[1].revents != 0) return 1;
  }
  return -1;
}

void DhcpThread() {
  LetGoAtEnd let_go{g_dhcp_thread};
  while (!g_stop.load()) {
    if (gv_wifi_DhcpEnabled.load() != 1 || wlcd.state.load() != WLCD_STATE_UP || g_dhcp_run.load() != 1) {
      WaitReadable(-1, 2000);
      continue;
    }
    const int fd = wlcd.dhcp_socket.load();
    long wait_ms = -1;
    if (wlcd.dhcp_timer.active.load()) {
      long rest = wlcd.dhcp_timer.expiry.load() - Now();
      if (rest < 0) {
        Log("timer is expired");
        wlcd_dhcp_timer_step(1);
        continue;
      }
      if (wldhcp.state == WLDHCP_BOUND) rest = std::min(rest, 4L);
      if (wldhcp.state == WLDHCP_SELECTING_OFFER && rest == 0) rest = 1;
      wait_ms = rest * 1000;
    }
    const int r = WaitReadable(fd, wait_ms < 0 ? 2000 : wait_ms);
    if (r < 0) return;
    if (r == 1) {
      wlcd_dhcp_receive();
    } else if (wlcd.dhcp_timer.active.load() && Now() >= wlcd.dhcp_timer.expiry.load()) {
      Log("DHCP time out!");
      wlcd_dhcp_timer_step(0);
    }
  }
}

void LinkUpAgain(const WlcdProfile* p, const char* how) {
  const bool due = wlcd.dhcp_timer.active.load() && Now() >= wlcd.dhcp_timer.expiry.load();
  if (gv_wifi_DhcpEnabled.load() == 1 && due) {
    Log("dhcp timer expired, restart dhcp");
    wifi_DHCPfromOOR();
  }
  // Logged before the state says so: whoever sees the link up finds the
  // line written.
  Log(how);
  wlcd.state = WLCD_STATE_UP;
  gv_wifi_OutOfRange = 0;
  gv_wifi_LastLinkUp = Now();
  wifi_SampleLinkQuality();
  gv_wifi_LinkDown = 0;
  wlc_set_bcn_timeout(static_cast<uint32_t>(setbcntimeoutval.load()));
  (void)p;
}

void LinkThread() {
  LetGoAtEnd let_go{g_link_thread};
  while (!g_stop.load()) {
    const int nl = wlcd.netlink_socket.load();
    if (nl < 0) {
      std::printf("ERROR : %s\n", "wifi_threadLinkMonitor");
      std::fflush(stdout);
      return;
    }
    const int r = WaitReadable(nl, wifi_LinkPollMillis());
    if (r < 0) return;
    if (r == 1) {
      wlcd_read_netlink(nl);
      continue;
    }
    wifi_LinkCheckPass();
  }
}

void ArpFrame(uint8_t* f, uint16_t op, const uint8_t* sha, uint32_t spa, uint32_t tpa) {
  f[0] = 0;
  f[1] = 1;
  f[2] = 8;
  f[3] = 0;
  f[4] = 6;
  f[5] = 4;
  f[6] = static_cast<uint8_t>(op >> 8);
  f[7] = static_cast<uint8_t>(op);
  std::memcpy(f + 8, sha, 6);
  std::memcpy(f + 14, &spa, 4);
  std::memset(f + 18, 0, 6);
  std::memcpy(f + 24, &tpa, 4);
}

}  // namespace

extern "C" {

int wifi_DhcpControl(void) {
  const long deadline = Now() + kDhcpWaitSeconds;
  while (wlcd.state.load() != WLCD_STATE_UP) {
    if (Now() >= deadline) {
      Log("wlcd.state is not LINK UP and Timer out");
      return -1;
    }
    Log("Waiting WIFI LINK UP");
    wifi_Sleep(1);
  }
  // The thread stays; its run flag holds it at its wait while the client
  // is restarted.
  g_dhcp_run = 0;
  if (wldhcp.state == WLDHCP_BOUND || wldhcp.state == WLDHCP_RENEWING || wldhcp.state == WLDHCP_REBINDING) {
    Log("DHCP Bound State");
    wldhcp_release();
    wlcd_clear_ip_address();
    wldhcp.state = WLDHCP_INIT;
    wlcd_dhcp_timer();
  } else {
    std::printf("DHCP [%d] State\n", wldhcp.state.load());
    wldhcp.state = WLDHCP_INIT;
    wldhcp_start();
  }
  g_dhcp_run = 1;
  {
    std::lock_guard<std::mutex> lk(g_threads_mu);
    if (!g_dhcp_thread.joinable()) {
      g_stop = false;
      g_dhcp_thread = std::thread(DhcpThread);
      std::printf("[%s] Thread is Created(0x%x) !!\n", "wifi_DhcpControl", 1u);
      std::fflush(stdout);
    }
  }
  while (wldhcp.state != WLDHCP_BOUND && cancelip.load() == 0 && Now() < deadline) wifi_Sleep(1);
  if (wldhcp.state == WLDHCP_BOUND && cancelip.load() == 0) return 0;
  wldhcp.state = WLDHCP_INIT;
  g_dhcp_run = 0;
  wldhcp_close_socket();
  Log("DHCP TIME OUT : Not in Bound State");
  return -1;
}

void wifi_StoreDhcpLease(uint32_t address, uint32_t netmask, uint32_t gateway, uint32_t server, const uint32_t* dns,
                         int dns_count) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kLeaseBlock);
  if (b == nullptr) return;
  uint8_t work[kLeaseBlockSize];
  std::memcpy(work, b, sizeof work);
  for (int i = 0; i < std::min(dns_count, 3); ++i) PutField(work, kLeaseDns1At + kLeaseField * static_cast<size_t>(i), Dotted(dns[i]));
  bool changed = PutField(work, kLeaseServerAt, Dotted(server));
  changed = PutField(work, kLeaseAddressAt, Dotted(address)) || changed;
  PutField(work, kLeaseGatewayAt, Dotted(gateway));
  changed = PutField(work, kLeaseMaskAt, Dotted(netmask)) || changed;
  if (!changed || g_first_lease.load() == 0) {
    g_first_lease = 1;
    hfd2_31SaveBlockNameInRamImage(kLeaseBlock, work);
    return;
  }
  gv_wifi_RebootPending = 1;
  std::printf("network param changed by DHCP... reboot...\n");
  std::fflush(stdout);
}

int NetParamChangeReset(void) {
  if (g_param_sent.exchange(1) != 0) return 16;
  std::printf("v_Cause = REBOOT_PARAM_CHANGE\n");
  Log("NetParamChangeReset !!!");
  SendToPid(PID_MMI, APPI_NET_WIFI_PARAM_CHANGE_IND, 0);
  return 0;
}

int CheckDuplicatedIp(void) {
  static std::atomic<int> fd{-1};
  if (fd.load() < 0) fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int32_t word = -1;
  if (plat::wlan::SocketIoctl(fd.load(), plat::wlan::kSiocGDupIp, &word) < 0) {
    std::printf("ioctl(SIOCGDUPIP) error in %s\n", "CheckDuplicatedIp");
    std::fflush(stdout);
    const int old = fd.exchange(-1);
    if (old >= 0) close(old);
    return word;
  }
  if (word == 1 || word == 2) {
    std::printf("[%d] duplicated [IP :1, MAC:2]!!!!\n", word);
    std::fflush(stdout);
    SendToPid(PID_SPN, APPI_NET_WIFI_DUPLICATE_ADDR_IND, static_cast<uint8_t>(word));
  }
  return word;
}

int CheckDuplicatedIp2(uint32_t address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int32_t word = -1;
  const int r = plat::wlan::SocketIoctl(fd, plat::wlan::kSiocGDupAddr, &word);
  if (fd >= 0) close(fd);
  if (r < 0) {
    std::printf("ioctl(SIOCGDUPIP) error in %s\n", "CheckDuplicatedIp2");
    std::fflush(stdout);
    return word;
  }
  return static_cast<uint32_t>(word) == address ? 1 : word;
}

int wifi_SendArp(uint32_t sender, uint32_t target) {
  const int fd = plat::wlan::OpenPacketSocket(ETH_P_ARP);
  if (fd < 0) return -1;
  uint8_t f[28];
  ArpFrame(f, ARPOP_REQUEST, plat::wlan::InterfaceMac().data(), sender, target);
  const ssize_t n = plat::wlan::PacketSend(fd, f, sizeof f);
  // The emulator's answer, when it gives one, comes back on the socket;
  // a probe (no sender address) never waits for one.
  uint8_t in[64];
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, sender == 0 ? 0 : 20) == 1) {
    const ssize_t k = recv(fd, in, sizeof in, MSG_DONTWAIT);
    if (k >= 28 && !plat::wlan::NetworkMode()) plat::wlan::ArpSeen(in, static_cast<size_t>(k));
  }
  close(fd);
  return n == static_cast<ssize_t>(sizeof f) ? 0 : -1;
}

int wifi_SampleLinkQuality(void) {
  int32_t noise = -100, rssi = -100;
  if (wlcd_wl_get(plat::wlan::kWlcGetPhyNoise, &noise, 4) < 0) Log("Failed to get WLC_GET_PHY_NOISE. ");
  int r = wlcd_wl_get(plat::wlan::kWlcGetRssi, &rssi, 4);
  if (r < 0) {
    Log("Failed to get WLC_GET_RSSI : 1st ");
    r = wlcd_wl_get(plat::wlan::kWlcGetRssi, &rssi, 4);
  }
  if (r < 0) {
    Log("Failed to get WLC_GET_RSSI : 2nd ");
    gv_wifi_CQ = 0;
    gv_wifi_Rssi = gv_wifi_Noise = -100;
    return 0;
  }
  gv_wifi_Rssi = rssi;
  gv_wifi_Noise = noise;
  gv_wifi_CQ = std::max(0, rssi + 98);
  const int trace = gTraceCQ.load();
  if (trace != 0) std::printf("CQ=[%3d]\n", gv_wifi_CQ.load());
  if (trace == 2) std::printf("NL=[%3d]\n", noise);
  if (trace != 0) std::fflush(stdout);
  return gv_wifi_CQ.load();
}

int wifi_AverageLinkQuality(void) {
  if (wlcd.state.load() != WLCD_STATE_UP) {
    gv_wifi_CQ = 0;
    gv_wifi_Rssi = gv_wifi_Noise = -100;
  }
  const int cq = gv_wifi_CQ.load();
  std::lock_guard<std::mutex> lk(g_cq_mu);
  if (cq == 0) {
    std::fill(g_cqb, g_cqb + 5, 0);
  } else if (g_cqb[4] == 0) {
    std::fill(g_cqb, g_cqb + 5, cq);
  } else {
    std::copy(g_cqb + 1, g_cqb + 5, g_cqb);
    g_cqb[4] = cq;
  }
  const int avg = (g_cqb[0] + g_cqb[1] + g_cqb[2] + g_cqb[3] + g_cqb[4]) / 5;
  gv_wifi_AveragedQuality = avg;
  if (gTraceCQ.load() != 0) {
    std::printf("CQB0[%3d] CQB1[%3d] CQB2[%3d] CQB3[%3d] CQB4[%3d] CQadj=[%3d]\n", g_cqb[0], g_cqb[1], g_cqb[2], g_cqb[3],
                g_cqb[4], avg);
    std::fflush(stdout);
  }
  return avg;
}

void wifi_ResetLinkQuality(int value) {
  std::lock_guard<std::mutex> lk(g_cq_mu);
  std::fill(g_cqb, g_cqb + 5, value);
  gv_wifi_AveragedQuality = value;
}

int wlcd_link_up(const WlcdProfile* p) {
  if (p == nullptr) {
    Log("No current configured network found...");
    return 0;
  }
  if (p != &wlcd_adhoc_profile) {
    char buf[33] = {};
    iwreq wr{};
    wr.u.essid.pointer = buf;
    wr.u.essid.length = 32;
    if (wlcd_wlan_ioctl(SIOCGIWESSID, reinterpret_cast<ifreq*>(&wr)) < 0) {
      Log("Failed to get ESSID using SIOCGIWESSID");
      return 0;
    }
    if (buf[0] == '\0') {
      Log("Invalid ESSID");
      return 0;
    }
  }
  iwreq ar{};
  if (wlcd_wlan_ioctl(SIOCGIWAP, reinterpret_cast<ifreq*>(&ar)) < 0) {
    Log("Failed to get AP using SIOCGIWAP");
    return 0;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(ar.u.ap_addr.sa_data);
  if (std::all_of(b, b + 6, [](uint8_t x) { return x == 0; })) return 0;
  if (std::memcmp(b, p->bssid, 6) != 0) {
    std::printf("Associated BSSID = %02x:%02x:%02x:%02x:%02x:%02x\n", b[0], b[1], b[2], b[3], b[4], b[5]);
    std::printf("Target BSSID = %02x:%02x:%02x:%02x:%02x:%02x\n", p->bssid[0], p->bssid[1], p->bssid[2], p->bssid[3],
                p->bssid[4], p->bssid[5]);
    std::fflush(stdout);
  }
  return 1;
}

void wifi_HandleWirelessEvent(int cmd, int type) {
  if (cmd == plat::wlan::kIwEvExpired) return;
  if (cmd != plat::wlan::kIwEvCustom) {
    std::printf("UNKNOWN EVENT = 0x%x\n", cmd);
    std::fflush(stdout);
    return;
  }
  if (type == WLCD_EVENT_RESYNC) {
    Log("IWEVCUSTOM : Module Resync");
    wifi_Sleep(2);
  } else if (type == WLCD_EVENT_LINK_DOWN) {
    if (wlcd.state.load() == WLCD_STATE_AUTH) {
      std::printf("WLCD_STATE : Authenticating...\n");
      std::fflush(stdout);
    } else if (wlcd.state.load() == WLCD_STATE_UP && !wlcd_link_up(wlcd_current.load()) &&
               Now() - gv_wifi_LastLinkUp.load() >= kOutOfRangeAfter) {
      Log("OOR OCCURRED");
      gv_wifi_OutOfRange = 1;
      gv_wifi_LastLinkUp = kWifiNoLink;
      wlcd.state = WLCD_STATE_DOWN;
      g_fast_poll = 0;
      gv_wifi_CQ = 0;
      g_rescan_at = Now();
    }
  } else if (type == WLCD_EVENT_LINK_UP) {
    g_fast_poll = 1;
  }
}

void wifi_DHCPfromOOR(void) {
  if (wldhcp.state >= WLDHCP_BOUND && wldhcp.state <= 7) {
    const long now = Now();
    if (now >= wldhcp.lease_end) {
      wldhcp_release();
      wlcd_clear_ip_address();
    } else if (now >= wldhcp.t2) {
      wldhcp.state = WLDHCP_REBINDING;
    } else if (now >= wldhcp.t1) {
      wldhcp.state = WLDHCP_RENEWING;
    }
    if (wlcd.dhcp_socket.load() < 0 && wldhcp_open_socket(wldhcp.state == WLDHCP_INIT ? 1 : 0) < 0) {
      std::printf("Create Socket Error in %s()\n", "wifi_DHCPfromOOR");
      std::fflush(stdout);
    }
    wlcd_dhcp_timer();
  }
  gv_wifi_LastLinkUp = Now();
}

void wifi_LinkMonitor(void) {
  std::lock_guard<std::mutex> lk(g_threads_mu);
  if (g_link_thread.joinable()) return;
  g_stop = false;
  wifi_ApplyTxPower();
  g_link_thread = std::thread(LinkThread);
  std::printf("Thread LINK MONITOR is Created(0x%x)\n", 2u);
  std::fflush(stdout);
}

}  // extern "C"

long wifi_LinkPollMillis() {
  if (gv_wifi_OutOfRange.load() && g_fast_poll.load()) return 100;
  return gv_wifi_OutOfRange.load() ? 1000 : 3000;
}

namespace {
// The supplicant status last seen while out of range (10, stopped, at
// first).
std::atomic<int> g_oor_1x_status{10};
}  // namespace

void wifi_LinkCheckPass() {
  if (!gv_wifi_LinkDown.load()) return;
  WlcdProfile* p = wlcd_current.load();
  if (wlcd.state.load() == WLCD_STATE_UP) {
    if (wlcd_link_up(p)) {
      gv_wifi_LinkDown = 0;
      wlc_set_bcn_timeout(static_cast<uint32_t>(setbcntimeoutval.load()));
    } else {
      Log("LINK MONITOR : LINK IS DOWN");
    }
    return;
  }
  if (gv_wifi_OutOfRange.load()) {
    if (p != nullptr && wlcd_link_up(p)) {
      if (wlcd_is_8021x(p->security)) {
        const int st = wlxsup_get_state();
        if (st != g_oor_1x_status.load()) {
          g_oor_1x_status = st;
          std::printf("1X status : %d\n", st);
          std::fflush(stdout);
        }
        if (wlstate_get_auth_status() == static_cast<int>(plat::wlan::kSupAuthKeyed)) {
          LinkUpAgain(p, "LINK UP From OOR (EAP)");
        } else if (st == 10 || st == 75 || st == 76) {
          std::printf(" 1X status = %d : Restart supplicant\n", st);
          std::fflush(stdout);
          wlxsup_start(p);
        }
        return;
      }
      LinkUpAgain(p, wlcd_is_psk(p->security) ? "LINK UP From OOR (PSK Mode)"
                     : p->security == WL_SEC_WEP64 || p->security == WL_SEC_WEP128 ? "LINK UP From OOR (WEP Mode)"
                                                                                    : "LINK UP From OOR (OPEN Mode)");
      return;
    }
    if (p != nullptr && Now() - g_rescan_at.load() >= kRescanAfter) {
      g_rescan_at = Now();
      uint8_t buf[kWlScanBufferSize];
      if (wlcd_start_scan(p->ssid, WL_WMODE_AUTO) >= 0 && wlcd_get_scan_results(buf, sizeof buf) == 0 &&
          wlcd_check_scan_results(buf, p)) {
        Log("WiFi phone stays in OOR state quite a long time");
        wlcd_join_newtwork();
      }
    }
    return;
  }
  gv_wifi_CQ = 0;
  gv_wifi_Rssi = gv_wifi_Noise = -100;
}

void wifi_StopLinkThreads() {
  std::thread dhcp, link;
  {
    std::lock_guard<std::mutex> lk(g_threads_mu);
    g_stop = true;
    const uint64_t one = 1;
    (void)!write(StopFd(), &one, sizeof one);
    dhcp = std::move(g_dhcp_thread);
    link = std::move(g_link_thread);
  }
  if (dhcp.joinable()) dhcp.join();
  if (link.joinable()) link.join();
  uint64_t drained;
  (void)!read(StopFd(), &drained, sizeof drained);
  g_stop = false;
}

void wifi_ResetLeaseBookkeeping() {
  g_first_lease = 0;
  g_param_sent = 0;
  gv_wifi_RebootPending = 0;
}
