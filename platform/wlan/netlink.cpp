// The routing-netlink socket of the driver's wireless events: each reader
// holds one end of a datagram pair that carries RTM_NEWLINK messages.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/wlan/wlan.h"

namespace plat::wlan {
namespace {
std::mutex g_mu;
std::vector<int> g_writers;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
}  // namespace

int OpenRouteNetlink() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  std::lock_guard<std::mutex> lk(g_mu);
  g_writers.push_back(sv[1]);
  return sv[0];
}

void PostCustomEvent(const std::string& text) {
  // Event: {len u16, cmd u16, 4 bytes, text length u16, flags u16, text}.
  size_t tl = std::min<size_t>(text.size(), 99);
  size_t ev_len = 12 + tl;
  size_t attr_len = 4 + ev_len;
  size_t msg_len = 16 + 16 + ((attr_len + 3) & ~size_t{3});
  std::vector<uint8_t> m(msg_len, 0);
  Put32(m, 0, static_cast<uint32_t>(msg_len));
  Put16(m, 4, RTM_NEWLINK);
  // ifinfomsg: family 0, type, index, flags, change.
  Put32(m, 16 + 4, static_cast<uint32_t>(kInterfaceIndex));
  Put16(m, 32, static_cast<uint16_t>(attr_len));
  Put16(m, 34, kIflaWireless);
  Put16(m, 36, static_cast<uint16_t>(ev_len));
  Put16(m, 38, kIwEvCustom);
  Put16(m, 36 + 8, static_cast<uint16_t>(tl));
  std::memcpy(&m[36 + 12], text.data(), tl);
  std::lock_guard<std::mutex> lk(g_mu);
  for (auto it = g_writers.begin(); it != g_writers.end();) {
    if (send(*it, m.data(), m.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN) {
      close(*it);
      it = g_writers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace plat::wlan
