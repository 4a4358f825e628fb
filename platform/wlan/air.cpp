// The air of the network mode: the handset interface's peer (kAirPeer) in
// the air namespace, attached to the bridge of the access point joined and
// raised, or taken down, over a routing-netlink socket opened there.
#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/wlan/wlan.h"

namespace plat::wlan {
namespace {

constexpr int kReplyWaitMs = 1000;

std::mutex g_mu;
int g_fd = -1;
uint32_t g_seq = 0;

struct Request {
  nlmsghdr h;
  ifinfomsg i;
  char attrs[64];
};

void AddAttr(Request* r, uint16_t type, const void* data, size_t len) {
  auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(r) + NLMSG_ALIGN(r->h.nlmsg_len));
  a->rta_type = type;
  a->rta_len = static_cast<unsigned short>(RTA_LENGTH(len));
  std::memcpy(RTA_DATA(a), data, len);
  r->h.nlmsg_len = NLMSG_ALIGN(r->h.nlmsg_len) + RTA_ALIGN(a->rta_len);
}

Request NewRequest(uint16_t type, uint16_t flags) {
  Request r{};
  r.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  r.h.nlmsg_type = type;
  r.h.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
  r.h.nlmsg_seq = ++g_seq;
  r.i.ifi_family = AF_UNSPEC;
  return r;
}

// Sends `r` and reads until its answer: for RTM_GETLINK the interface's
// index (> 0), else 0; -errno on failure. With g_mu held.
int Exchange(Request* r) {
  if (g_fd < 0) return -EBADF;
  if (send(g_fd, r, r->h.nlmsg_len, 0) < 0) return -errno;
  char buf[8192];
  for (;;) {
    pollfd p{g_fd, POLLIN, 0};
    if (poll(&p, 1, kReplyWaitMs) <= 0) return -ETIMEDOUT;
    const ssize_t n = recv(g_fd, buf, sizeof buf, 0);
    if (n < 0) return -errno;
    size_t left = static_cast<size_t>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != r->h.nlmsg_seq) continue;
      if (h->nlmsg_type == NLMSG_ERROR) {
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return -EPROTO;
        return static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
      }
      if (h->nlmsg_type == RTM_NEWLINK && h->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return static_cast<const ifinfomsg*>(NLMSG_DATA(h))->ifi_index;
      }
    }
  }
}

int IndexOf(const std::string& name) {
  Request r = NewRequest(RTM_GETLINK, 0);
  AddAttr(&r, IFLA_IFNAME, name.c_str(), name.size() + 1);
  return Exchange(&r);
}

// The peer into `master` (0: none), raised or down.
int SetPeer(int master, bool up) {
  const int peer = IndexOf(kAirPeer);
  if (peer <= 0) return peer < 0 ? peer : -ENODEV;
  Request r = NewRequest(RTM_NEWLINK, NLM_F_ACK);
  r.i.ifi_index = peer;
  r.i.ifi_flags = up ? IFF_UP : 0;
  r.i.ifi_change = IFF_UP;
  const uint32_t m = static_cast<uint32_t>(master);
  AddAttr(&r, IFLA_MASTER, &m, sizeof m);
  return Exchange(&r);
}

void Attach(const AccessPoint& ap) {
  std::lock_guard<std::mutex> lk(g_mu);
  const int bridge = IndexOf(AirBridgeName(ap.bssid));
  const int rc = bridge > 0 ? SetPeer(bridge, true) : (bridge < 0 ? bridge : -ENODEV);
  if (rc < 0) {
    std::fprintf(stderr, "wlan: cannot attach to the bridge of %s: %s\n", FormatBssid(ap.bssid).c_str(),
                 std::strerror(-rc));
  }
}

void Detach() {
  std::lock_guard<std::mutex> lk(g_mu);
  const int rc = SetPeer(0, false);
  if (rc < 0) std::fprintf(stderr, "wlan: cannot take the link down: %s\n", std::strerror(-rc));
}

}  // namespace

std::string AirBridgeName(const Bssid& bssid) {
  char name[16];
  std::snprintf(name, sizeof name, "b%02x%02x%02x%02x%02x%02x", bssid[0], bssid[1], bssid[2], bssid[3],
                bssid[4], bssid[5]);
  return name;
}

void UseAir(int netlink_fd) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fd = netlink_fd;
  }
  SetAirHooks({Attach, [] { Detach(); }});
}

}  // namespace plat::wlan
