#include "handset_app/wlconfigd/wldhcp.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wldhcp_internal.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"

WldhcpClient wldhcp{WLDHCP_INIT, 1, 0, 0, 0, 0, 0, 0, 0, {}, {}, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0};

namespace {

using wldhcp_detail::Be32;
constexpr uint32_t kMagicCookie = 0x63825363;
constexpr size_t kReceiveMax = 1504;
constexpr int kRetries = 5;
constexpr int kRebindRetries = 60;
constexpr uint16_t kClientPort = 68, kServerPort = 67;

std::mutex g_hooks_mu;
WldhcpHooks g_hooks;
WldhcpHooks Hooks() {
  std::lock_guard<std::mutex> lk(g_hooks_mu);
  return g_hooks;
}

long Now() { return wifi_timeGetSeconds(); }
void Arm(long at) {
  wlcd.dhcp_timer.expiry = at;
  wlcd.dhcp_timer.active = 1;
}
void Stop() { wlcd.dhcp_timer.active = 0; }

const char* StateName(int s) {
  static const char* const kNames[] = {"INIT", "SELECTING", "SELECTING_OFFER", "REQUESTING", "BOUND", "RENEWING",
                                       "REBINDING"};
  return s >= 0 && s <= 6 ? kNames[s] : "UNKNOWN";
}

// The client's record and timer are changed under this lock: the DHCP
// thread runs the timer and the received packets while the supervisor's
// tasks start, decline and release. Taken before SocketLock.
std::recursive_mutex& ClientLock() {
  static std::recursive_mutex m;
  return m;
}
using Hold = std::lock_guard<std::recursive_mutex>;

// The socket is opened, closed, read and written under this lock: the DHCP
// thread reads it while WIFI's task may close it.
std::mutex& SocketLock() {
  static std::mutex m;
  return m;
}

void CloseSocket() {
  std::lock_guard<std::mutex> hold(SocketLock());
  const int fd = wlcd.dhcp_socket.exchange(-1);
  if (fd >= 0) close(fd);
}


uint16_t Checksum(const uint8_t* p, size_t n, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void Ip(uint32_t a, unsigned out[4]) {
  const uint32_t h = ntohl(a);
  for (int i = 0; i < 4; ++i) out[i] = (h >> (24 - 8 * i)) & 255;
}

// The IPv4 and UDP headers of a frame; the message's offset, or 0 to drop.
size_t CheckFrame(const uint8_t* f, size_t n) {
  if (n < 28) return 0;
  if (f[9] != 17) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid IP protocol.\n");
    return 0;
  }
  if ((f[0] >> 4) != 4) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid IP version.\n");
    return 0;
  }
  const size_t ihl = (f[0] & 0xFu) * 4u;
  const size_t total = static_cast<size_t>(f[2] << 8 | f[3]);
  if (ihl < 20 || total > n || total < ihl + 8 || Checksum(f, ihl) != 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid IP header checksum.\n");
    return 0;
  }
  const uint8_t* u = f + ihl;
  const uint16_t dport = static_cast<uint16_t>(u[2] << 8 | u[3]);
  if (dport != kClientPort) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid UDP destination port[%x].\n", dport);
    return 0;
  }
  const size_t ulen = static_cast<size_t>(u[4] << 8 | u[5]);
  if (ulen != total - ihl) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid UDP length.\n");
    return 0;
  }
  if ((u[6] | u[7]) == 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Skip UDP checksum.\n");
  } else {
    uint32_t pseudo = 0;
    for (int i = 12; i < 20; i += 2) pseudo += static_cast<uint32_t>(f[i] << 8 | f[i + 1]);
    pseudo += 17 + static_cast<uint32_t>(ulen);
    if (Checksum(u, ulen, pseudo) != 0) {
      DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid UDP checksum.\n");
      return 0;
    }
  }
  return ihl + 8;
}

// Reads an option into a client field; an absent option clears it.
void TakeAddress(const uint8_t* m, size_t n, uint8_t code, uint32_t* out) {
  size_t c = 0;
  if (wldhcp_get_option(m, n, code, WLDHCP_ADDR, out, &c) < 0) *out = 0;
}
void TakeList(const uint8_t* m, size_t n, uint8_t code, uint32_t* list, int* count) {
  size_t c = 0;
  *count = wldhcp_get_option(m, n, code, WLDHCP_ADDR_LIST, list, &c) < 0 ? 0 : static_cast<int>(c);
}
void TakeText(const uint8_t* m, size_t n, uint8_t code, char* out, size_t size) {
  size_t c = size;
  if (wldhcp_get_option(m, n, code, WLDHCP_TEXT, out, &c) < 0) out[0] = '\0';
}
uint32_t Take32(const uint8_t* m, size_t n, uint8_t code, bool* present = nullptr) {
  uint32_t v = 0;
  size_t c = 0;
  const bool ok = wldhcp_get_option(m, n, code, WLDHCP_32, &v, &c) == 0;
  if (present) *present = ok;
  return ok ? v : 0;
}

// The site-specific option's text of a message, when it is asked for.
void TakeSson(const uint8_t* m, size_t n) {
  if (wldhcp.sson_option < 128 || wldhcp.sson_option > 254) return;
  char text[256] = {};
  TakeText(m, n, static_cast<uint8_t>(wldhcp.sson_option), text, sizeof text);
  if (text[0] == '\0') return;
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: OFFER %d : %s\n", wldhcp.sson_option, text);
  if (auto f = Hooks().sson_text) f(text);
}

void EnterBound() {
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: Moving to BOUND state\n");
  wldhcp.state = WLDHCP_BOUND;
  CloseSocket();
  const long now = Now();
  const long l = static_cast<long>(wldhcp.lease);
  wldhcp.lease_end = now + l;
  wldhcp.t2 = now + l * 7 / 8;
  if (wldhcp.server_t2 != 0 && wldhcp.server_t2 <= wldhcp.lease) wldhcp.t2 = now + static_cast<long>(wldhcp.server_t2);
  wldhcp.t1 = now + l / 2;
  if (wldhcp.server_t1 != 0 && wldhcp.server_t1 <= wldhcp.lease) wldhcp.t1 = now + static_cast<long>(wldhcp.server_t1);
  Arm(wldhcp.t1);
}

void Restart() {
  wldhcp.state = WLDHCP_INIT;
  wlcd_clear_ip_address();
  Arm(Now() + 5);
}

void SendRenewRequest() {
  wldhcp_send_message(DHCP_REQUEST);
  const long now = Now();
  const long d = wldhcp.retries >= 0 && wldhcp.retries <= 5 ? 1L << (6 - wldhcp.retries) : 0;
  if (wldhcp.state == WLDHCP_REBINDING && now >= wldhcp.lease_end) {
    wldhcp.lease_end = now + 10;
    Arm(wldhcp.lease_end);
    return;
  }
  if (now + d < wldhcp.t2 && wldhcp.retries > 0) {
    Arm(now + d);
  } else if (wldhcp.t1 < wldhcp.t2 - 120) {
    wldhcp.t1 += (wldhcp.t2 - wldhcp.t1) / 2;
    Arm(wldhcp.t1);
  } else if (wldhcp.t2 < wldhcp.lease_end - 120) {
    wldhcp.t2 += (wldhcp.lease_end - wldhcp.t2) / 2;
    wldhcp.t1 = wldhcp.t2 - 1;
    Arm(wldhcp.t2);
  } else {
    wldhcp.t1 = wldhcp.t2 = wldhcp.lease_end - 1;
    Arm(wldhcp.lease_end);
  }
}

void Renew() {
  CloseSocket();
  if (wldhcp_open_socket(0) < 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: socket error\n");
    return;
  }
  wldhcp.retries = kRetries;
  syslog(LOG_INFO, "Create UDP socket and send RENEWING message(%d)\n", wldhcp.retries);
  SendRenewRequest();
}

void Offer(const uint8_t* m, size_t n) {
  uint32_t server = 0;
  size_t c = 0;
  if (wldhcp_get_option(m, n, 54, WLDHCP_ADDR, &server, &c) < 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: No server id option in OFFER, rejecting it.\n");
    return;
  }
  bool has_lease = false;
  const uint32_t lease = Take32(m, n, 51, &has_lease);
  if (!has_lease) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: No lease time option in OFFER\n");
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: No lease time option in OFFER, rejecting it.\n");
    wldhcp.lease = 0;
    return;
  }
  unsigned s[4], a[4];
  std::memcpy(&wldhcp.address, m + 16, 4);
  wldhcp.server = server;
  Ip(server, s);
  Ip(wldhcp.address, a);
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: OFFER server_id = 0x%08X, %u.%u.%u.%u\n", ntohl(server), s[0], s[1], s[2], s[3]);
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: OFFER ipaddr = 0x%08X, %u.%u.%u.%u\n", ntohl(wldhcp.address), a[0], a[1], a[2], a[3]);
  wldhcp.lease = lease;
  TakeAddress(m, n, 1, &wldhcp.netmask);
  TakeAddress(m, n, 3, &wldhcp.router);
  TakeList(m, n, 6, wldhcp.dns, &wldhcp.dns_count);
  TakeText(m, n, 15, wldhcp.domain, sizeof wldhcp.domain);
  TakeList(m, n, 7, wldhcp.log_servers, &wldhcp.log_count);
  if (wldhcp.sson_option >= 128 && wldhcp.sson_option <= 254) {
    char text[256];
    size_t tc = sizeof text;
    if (wldhcp_get_option(m, n, static_cast<uint8_t>(wldhcp.sson_option), WLDHCP_TEXT, text, &tc) < 0) {
      DHCP_LOG(WLCD_LOG_INFO, "wldhcp: No DHCP SSON(%d) option in OFFER\n", wldhcp.sson_option);
      DHCP_LOG(WLCD_LOG_INFO, "wldhcp: Moving to SELECTING_OFFER state\n");
      wldhcp.state = WLDHCP_SELECTING_OFFER;
      Arm(Now() + 1);
      return;
    }
  }
  wldhcp.server_t1 = Take32(m, n, 58);
  wldhcp.server_t2 = Take32(m, n, 59);
  Stop();
  wldhcp_send_message(DHCP_REQUEST);
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: Moving to REQUESTING state\n");
  wldhcp.retries = kRetries;
  wldhcp.state = WLDHCP_REQUESTING;
  Arm(Now() + 5);
}

void Nak(const uint8_t* m, size_t n) {
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: DHCP Received NACK in %s\n", StateName(wldhcp.state));
  char text[256] = {};
  TakeText(m, n, 56, text, sizeof text);
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: DHCP NACK : Error message ---> %s", text);
  uint32_t server = 0;
  size_t c = 0;
  if (wldhcp_get_option(m, n, 54, WLDHCP_ADDR, &server, &c) == 0 && server != wldhcp.server) {
    unsigned s[4];
    Ip(server, s);
    DHCP_LOG(WLCD_LOG_INFO, "wldhcp: DHCP NACK From other server, %u.%u.%u.%u\n", s[0], s[1], s[2], s[3]);
    return;
  }
  wldhcp_release();
  Restart();
}

void AckRequesting(const uint8_t* m, size_t n) {
  uint32_t server = 0;
  size_t c = 0;
  if (wldhcp_get_option(m, n, 54, WLDHCP_ADDR, &server, &c) < 0 || server != wldhcp.server) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid server_id in ACK\n");
    return;
  }
  uint32_t yiaddr;
  std::memcpy(&yiaddr, m + 16, 4);
  if (yiaddr != wldhcp.address) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Mismatched IP address in ACK\n");
    wldhcp.address = yiaddr;
    wldhcp_send_message(DHCP_DECLINE);
    Restart();
    return;
  }
  bool has_lease = false;
  wldhcp.lease = Take32(m, n, 51, &has_lease);
  if (!has_lease) {
    DHCP_LOG(WLCD_LOG_INFO, "wldhcp: No lease time option in ACK, set to 1 day be default\n");
    wldhcp.lease = 86400;
  }
  TakeAddress(m, n, 1, &wldhcp.netmask);
  TakeAddress(m, n, 3, &wldhcp.router);
  TakeList(m, n, 6, wldhcp.dns, &wldhcp.dns_count);
  TakeText(m, n, 15, wldhcp.domain, sizeof wldhcp.domain);
  TakeList(m, n, 7, wldhcp.log_servers, &wldhcp.log_count);
  TakeSson(m, n);
  wldhcp.server_t1 = Take32(m, n, 58);
  wldhcp.server_t2 = Take32(m, n, 59);
  // The server address is taken from the chosen server's ACK only.
  uint32_t siaddr;
  std::memcpy(&siaddr, m + 20, 4);
  const WldhcpHooks h = Hooks();
  if (siaddr != 0 && h.server_address) h.server_address(siaddr);
  Stop();
  if (h.lease) h.lease(wldhcp);
  if (h.params_changed && h.params_changed()) {
    if (h.param_restart) h.param_restart();
  } else {
    WlcdDnsList dns{};
    dns.count = std::min(wldhcp.dns_count, 3);
    for (int i = 0; i < dns.count; ++i) dns.address[i] = wldhcp.dns[i];
    wlcd_set_ip_config(wldhcp.address, wldhcp.netmask, wldhcp.router, &dns, wldhcp.domain, 0);
  }
  EnterBound();
}

void AckRenewing(const uint8_t* m, size_t n) {
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: DHCP Received ACK in %s\n", StateName(wldhcp.state));
  uint32_t yiaddr;
  std::memcpy(&yiaddr, m + 16, 4);
  if (yiaddr != wldhcp.address) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Mismatched IP address in ACK\n");
    return;
  }
  uint32_t server = 0;
  size_t c = 0;
  if (wldhcp_get_option(m, n, 54, WLDHCP_ADDR, &server, &c) < 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: No server id option in ACK, rejecting it.\n");
    return;
  }
  if (server != wldhcp.server) {
    unsigned s[4];
    Ip(server, s);
    DHCP_LOG(WLCD_LOG_INFO, "wldhcp: ACK server_id changed to 0x%08X, %u.%u.%u.%u\n", ntohl(server), s[0], s[1], s[2], s[3]);
    wldhcp.server = server;
  }
  bool has_lease = false;
  wldhcp.lease = Take32(m, n, 51, &has_lease);
  if (!has_lease) DHCP_LOG(WLCD_LOG_INFO, "wldhcp: No lease time option in ACK\n");
  bool changed = false;
  auto field = [&](uint8_t code, uint32_t* held, const char* what, const char* absent) {
    uint32_t v = 0;
    size_t k = 0;
    if (wldhcp_get_option(m, n, code, WLDHCP_ADDR, &v, &k) < 0) {
      DHCP_LOG(WLCD_LOG_INFO, "%s", absent);
      *held = 0;
      return;
    }
    if (v != *held) {
      unsigned a[4];
      Ip(v, a);
      DHCP_LOG(WLCD_LOG_INFO, "wldhcp: ACK %s changed to %u.%u.%u.%u\n", what, a[0], a[1], a[2], a[3]);
      *held = v;
      changed = true;
    }
  };
  field(1, &wldhcp.netmask, "subnet", "wldhcp: No subnet mask option in ACK\n");
  field(3, &wldhcp.router, "gateway", "wldhcp: No router option in ACK\n");
  uint32_t dns[kDhcpAddrMax] = {};
  int dns_count = 0;
  TakeList(m, n, 6, dns, &dns_count);
  if (dns_count != wldhcp.dns_count || std::memcmp(dns, wldhcp.dns, sizeof(uint32_t) * static_cast<size_t>(dns_count)) != 0) {
    std::memcpy(wldhcp.dns, dns, sizeof dns);
    wldhcp.dns_count = dns_count;
    changed = true;
  } else {
    DHCP_LOG(WLCD_LOG_INFO, "wldhcp: ACK %d DNS Entries - unchanged\n", dns_count);
  }
  char domain[256] = {};
  TakeText(m, n, 15, domain, sizeof domain);
  if (std::strncmp(domain, wldhcp.domain, sizeof domain) != 0) {
    std::memcpy(wldhcp.domain, domain, sizeof domain);
    changed = true;
  } else {
    DHCP_LOG(WLCD_LOG_INFO, "wldhcp: ACK DOMAIN NAME - unchanged\n");
  }
  TakeList(m, n, 7, wldhcp.log_servers, &wldhcp.log_count);
  TakeSson(m, n);
  wldhcp.server_t1 = Take32(m, n, 58);
  wldhcp.server_t2 = Take32(m, n, 59);
  Stop();
  const WldhcpHooks h = Hooks();
  if (changed && h.lease) h.lease(wldhcp);
  if (h.params_changed && h.params_changed() && h.param_restart) h.param_restart();
  EnterBound();
}

}  // namespace

void wldhcp_SetHooks(const WldhcpHooks& hooks) {
  std::lock_guard<std::mutex> lk(g_hooks_mu);
  g_hooks = hooks;
}

extern "C" {

void wldhcp_close_socket(void) { CloseSocket(); }

int wldhcp_open_socket(int raw) {
  Hold client(ClientLock());
  DHCP_LOG(WLCD_LOG_INFO, raw ? "wldhcp: Opening raw socket on ifindex %d\n" : "wldhcp: Opening UDP socket on ifindex %d\n",
           wlcd.ifindex);
  const int fd = raw ? plat::wlan::OpenPacketSocket(0x0800) : plat::wlan::OpenDhcpUdpSocket();
  if (fd < 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Socket failed: %s", strerror(errno));
    return -1;
  }
  {
    std::lock_guard<std::mutex> hold(SocketLock());
    const int old = wlcd.dhcp_socket.exchange(fd);
    if (old >= 0 && old != fd) close(old);
  }
  wldhcp.raw = raw;
  return fd;
}

int wldhcp_send_message(int type) {
  Hold client(ClientLock());
  uint8_t frame[kDhcpFrameSize] = {};
  uint8_t* m = frame + 28;
  if (type == DHCP_OFFER || type == DHCP_ACK || type == DHCP_NAK) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Client should not send message type %d.\n", type);
    return 0;
  }
  m[0] = 1;
  m[1] = 1;
  m[2] = 6;
  const uint32_t xid = htonl(wldhcp.xid);
  std::memcpy(m + 4, &xid, 4);
  std::memcpy(m + 28, wlcd.mac, 6);
  const uint32_t cookie = htonl(kMagicCookie);
  std::memcpy(m + 236, &cookie, 4);
  m[kDhcpOptionsAt] = 255;
  const uint8_t t = static_cast<uint8_t>(type);
  wldhcp_add_option(m, 53, WLDHCP_BYTE, &t, 1);
  const bool selecting = wldhcp.state == WLDHCP_SELECTING || wldhcp.state == WLDHCP_SELECTING_OFFER;
  switch (type) {
    case DHCP_REQUEST:
      if (selecting) {
        wldhcp_add_option(m, 54, WLDHCP_ADDR, &wldhcp.server, 1);
        wldhcp_add_option(m, 50, WLDHCP_ADDR, &wldhcp.address, 1);
      } else {
        std::memcpy(m + 12, &wldhcp.address, 4);
      }
      if (wldhcp.lease != 0) wldhcp_add_option(m, 51, WLDHCP_32, &wldhcp.lease, 1);
      break;
    case DHCP_DECLINE:
      wldhcp_add_option(m, 54, WLDHCP_ADDR, &wldhcp.server, 1);
      wldhcp_add_option(m, 50, WLDHCP_ADDR, &wldhcp.address, 1);
      break;
    case DHCP_RELEASE:
      std::memcpy(m + 12, &wldhcp.address, 4);
      wldhcp_add_option(m, 54, WLDHCP_ADDR, &wldhcp.server, 1);
      break;
    default: break;
  }
  if (type == DHCP_DISCOVER || type == DHCP_REQUEST) {
    uint8_t list[9] = {1, 3, 15, 6, 50, 7};
    size_t n = 6;
    if (wldhcp.sson_option >= 128 && wldhcp.sson_option <= 254) list[n++] = static_cast<uint8_t>(wldhcp.sson_option);
    list[n++] = 58;
    list[n++] = 59;
    // The list as raw bytes through the text kind (no zero byte in it).
    char text[10] = {};
    std::memcpy(text, list, n);
    wldhcp_add_option(m, 55, WLDHCP_TEXT, text, n);
    wldhcp_add_option(m, 60, WLDHCP_TEXT, kDhcpVendorClass, 0);
    uint8_t host[9] = {'O', 'X', 'Q'};
    std::memcpy(host + 3, wlcd.mac, 6);
    wldhcp_add_option(m, 12, WLDHCP_RAW9, host, 1);
    const uint16_t max = 576;
    wldhcp_add_option(m, 57, WLDHCP_16, &max, 1);
  }
  std::lock_guard<std::mutex> hold(SocketLock());
  const int fd = wlcd.dhcp_socket.load();
  ssize_t sent;
  if (wldhcp.raw) {
    frame[0] = 0x45;
    frame[2] = kDhcpFrameSize >> 8;
    frame[3] = kDhcpFrameSize & 255;
    frame[6] = 0x40;  // no fragmentation
    frame[8] = 64;
    frame[9] = 17;
    std::memset(frame + 16, 0xFF, 4);
    const uint16_t hc = Checksum(frame, 20);
    frame[10] = static_cast<uint8_t>(hc >> 8);
    frame[11] = static_cast<uint8_t>(hc);
    uint8_t* u = frame + 20;
    u[0] = 0;
    u[1] = kClientPort;
    u[2] = 0;
    u[3] = kServerPort;
    const uint16_t ulen = static_cast<uint16_t>(8 + kDhcpMessageSize);
    u[4] = static_cast<uint8_t>(ulen >> 8);
    u[5] = static_cast<uint8_t>(ulen);
    uint32_t pseudo = 0;
    for (int i = 12; i < 20; i += 2) pseudo += static_cast<uint32_t>(frame[i] << 8 | frame[i + 1]);
    pseudo += 17 + ulen;
    uint16_t uc = Checksum(u, ulen, pseudo);
    if (uc == 0) uc = 0xFFFF;
    u[6] = static_cast<uint8_t>(uc >> 8);
    u[7] = static_cast<uint8_t>(uc);
    sent = plat::wlan::PacketSend(fd, frame, kDhcpFrameSize);
  } else {
    const uint32_t to = wldhcp.state == WLDHCP_REBINDING || wldhcp.server == 0 ? 0xFFFFFFFFu : wldhcp.server;
    syslog(LOG_DEBUG, "wldhcp: sendto(%d, 0x%08X, %d), dhcpstate=%d\n", fd, ntohl(to), static_cast<int>(kDhcpMessageSize),
           wldhcp.state.load());
    sent = plat::wlan::UdpSendTo(fd, m, kDhcpMessageSize, to, htons(kServerPort));
  }
  if (sent < 0) DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: send failed: %s\n", strerror(errno));
  return 0;
}

long wldhcp_start(void) {
  Hold client(ClientLock());
  CloseSocket();
  wldhcp.dns_count = 0;
  wldhcp.server = wldhcp.address = wldhcp.netmask = wldhcp.router = 0;
  uint32_t xid = 0;
  if (!plat::os::RandomBytes(&xid, sizeof xid)) xid = static_cast<uint32_t>(rand());
  wldhcp.xid = xid;
  wldhcp.lease = 0;
  if (wldhcp_open_socket(1) < 0) return 1;
  wldhcp.state = WLDHCP_SELECTING;
  wldhcp_send_message(DHCP_DISCOVER);
  DHCP_LOG(WLCD_LOG_DETAIL, "wldhcp: Moving to SELECTING state\n");
  wldhcp.retries = kRetries;
  Arm(Now() + 5);
  return wlcd.dhcp_timer.expiry.load();
}

void wldhcp_receive_bytes(const uint8_t* data, size_t size) {
  Hold client(ClientLock());
  if (data == nullptr || size == 0) return;
  DHCP_LOG(WLCD_LOG_DETAIL, "wldhcp: DHCP Received %d bytes of data\n", static_cast<int>(size));
  const uint8_t* m = data;
  size_t n = size;
  if (wldhcp.raw) {
    const size_t at = CheckFrame(data, size);
    if (at == 0) return;
    if ((reinterpret_cast<uintptr_t>(data + at) & 3) != 0) {
      DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Packet alignment error.\n");
      return;
    }
    m = data + at;
    n = static_cast<size_t>(data[2] << 8 | data[3]) - at;
  }
  if (n < kDhcpOptionsAt || Be32(m + 236) != kMagicCookie) {
    DHCP_LOG(WLCD_LOG_DETAIL, "wldhcp: DHCP Received unknown packet");
    return;
  }
  uint8_t type = 0;
  if (wldhcp_get_option(m, n, 53, WLDHCP_BYTE, &type, nullptr) < 0) {
    DHCP_LOG(WLCD_LOG_DETAIL, "wldhcp: DHCP Received unknown packet");
    return;
  }
  DHCP_LOG(WLCD_LOG_DETAIL, "wldhcp: DHCP Received %d packet\n", type);
  const int s = wldhcp.state;
  if (s == 7 || s > 9 || s < 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid DHCP state %d, resetting to INIT\n", s);
    Restart();
    return;
  }
  const bool offer_state = s == WLDHCP_SELECTING || s == WLDHCP_SELECTING_OFFER;
  const bool ack_state = s == WLDHCP_REQUESTING || s == WLDHCP_RENEWING || s == WLDHCP_REBINDING;
  if (!((offer_state && type == DHCP_OFFER) || (ack_state && (type == DHCP_ACK || type == DHCP_NAK)))) return;
  const char* what = type == DHCP_OFFER ? "OFFER" : type == DHCP_ACK ? "ACK" : "NACK";
  if (std::memcmp(m + 28, wlcd.mac, 6) != 0) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: DHCP %s not for this address.\n", what);
    return;
  }
  const uint32_t xid = Be32(m + 4);
  if (xid != wldhcp.xid) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid xid in %s, 0x%08X != 0x%08X\n", what, xid, wldhcp.xid);
    return;
  }
  if (type == DHCP_OFFER) Offer(m, n);
  else if (type == DHCP_NAK) Nak(m, n);
  else if (s == WLDHCP_REQUESTING) AckRequesting(m, n);
  else AckRenewing(m, n);
}

void wlcd_dhcp_receive(void) {
  Hold client(ClientLock());
  alignas(4) uint8_t buf[kReceiveMax];
  ssize_t n;
  {
    std::lock_guard<std::mutex> hold(SocketLock());
    const int fd = wlcd.dhcp_socket.load();
    if (fd < 0) return;
    n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  }
  if (n <= 0) return;
  wldhcp_receive_bytes(buf, static_cast<size_t>(n));
}

void wlcd_dhcp_timer(void) {
  Hold client(ClientLock());
  const long now = Now();
  switch (wldhcp.state) {
    case WLDHCP_INIT: wldhcp_start(); break;
    case WLDHCP_SELECTING:
    case WLDHCP_REQUESTING:
      if (wldhcp.retries > 0) {
        const bool discover = wldhcp.state == WLDHCP_SELECTING;
        syslog(LOG_INFO, discover ? "send DHCP_DISCOVER(%d)\n" : "send DHCP_REQUEST(%d)\n", wldhcp.retries);
        wldhcp_send_message(discover ? DHCP_DISCOVER : DHCP_REQUEST);
        Arm(now + 5);
        --wldhcp.retries;
      } else {
        Restart();
      }
      break;
    case WLDHCP_SELECTING_OFFER:
      DHCP_LOG(WLCD_LOG_INFO, "wldhcp: DHCP TIMEOUT in DHCP_SELECTING_OFFER State");
      wldhcp_send_message(DHCP_REQUEST);
      Arm(now + 5);
      wldhcp.retries = kRetries;
      wldhcp.state = WLDHCP_REQUESTING;
      break;
    case WLDHCP_BOUND:
      DHCP_LOG(WLCD_LOG_INFO, "wldhcp: DHCP Renewing...\n");
      wldhcp.state = WLDHCP_RENEWING;
      Renew();
      DHCP_LOG(WLCD_LOG_INFO, "wldhcp: Moving to RENEWING state\n");
      break;
    case WLDHCP_RENEWING:
    case WLDHCP_REBINDING:
      if (now < wldhcp.lease_end) {
        if (now >= wldhcp.t2) {
          wldhcp.state = WLDHCP_REBINDING;
          syslog(LOG_INFO, " T2 expired, broadcast REQUEST in REBINDING state\n");
          wldhcp.retries = kRebindRetries;
          SendRenewRequest();
        } else if (wldhcp.retries > 0) {
          syslog(LOG_INFO, "send DHCP_REQUEST(%d) in RENEWING state.\n", wldhcp.retries);
          wldhcp.state = WLDHCP_RENEWING;
          SendRenewRequest();
          --wldhcp.retries;
        } else {
          wldhcp.state = WLDHCP_RENEWING;
          SendRenewRequest();
        }
        break;
      }
      syslog(LOG_INFO, "Lease expired, return to INIT state and restart.\n");
      if (wldhcp.state == WLDHCP_RENEWING) {
        wldhcp.state = WLDHCP_REBINDING;
        wldhcp.retries = kRebindRetries;
      }
      if (wldhcp.expiry_policy == 1) {
        wldhcp.state = WLDHCP_INIT;
        WlcdDnsList dns{};
        dns.count = std::min(wldhcp.dns_count, 3);
        for (int i = 0; i < dns.count; ++i) dns.address[i] = wldhcp.dns[i];
        wlcd_set_ip_config(0, 0, 0, &dns, wldhcp.domain, 0);
        Arm(now + 5);
      } else if (wldhcp.expiry_policy == 0) {
        if (wldhcp.retries > 0) {
          --wldhcp.retries;
          if (auto f = Hooks().arp_probe) f(wldhcp.address);
          SendRenewRequest();
        } else {
          Restart();
        }
      }
      break;
    default:
      if (wldhcp.state == 7 || wldhcp.state > 9 || wldhcp.state < 0) {
        DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Invalid DHCP state %d, resetting to INIT\n", wldhcp.state.load());
        Restart();
      }
      break;
  }
}

int wlcd_dhcp_timer_step(int keep) {
  Hold client(ClientLock());
  const long now = Now();
  if (!wlcd.dhcp_timer.active.load() || now < wlcd.dhcp_timer.expiry.load()) return 0;
  wlcd.dhcp_timer.expiry = now + 10;
  if (keep == 0) wlcd.dhcp_timer.active = 0;
  wlcd_dhcp_timer();
  return 1;
}

void wldhcp_decline(void) {
  Hold client(ClientLock());
  if (wlcd.dhcp_socket.load() < 0 && wldhcp_open_socket(1) < 0) return;
  wldhcp_send_message(DHCP_DECLINE);
  wldhcp.state = WLDHCP_INIT;
  wlcd_clear_ip_address();
  Stop();
}

void wldhcp_release(void) {
  Hold client(ClientLock());
  CloseSocket();
  if (wldhcp_open_socket(1) >= 0) wldhcp_send_message(DHCP_RELEASE);
  Stop();
  DHCP_LOG(WLCD_LOG_DETAIL, "wldhcp: Moving to INIT state\n");
  wldhcp.state = WLDHCP_INIT;
}

void wldhcp_set_log_level(uint8_t level) { wldhcp_set_log_mask(level); }

}  // extern "C"
