// The emulated wireless interface's IP configuration, kept in memory.
#include <mutex>

#include "platform/os/os.h"

namespace plat::os {
namespace {
std::mutex g_mu;
IpConfig g_config;
}  // namespace

int SetWirelessIpConfig(const IpConfig& config) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (config.address != 0) g_config.address = config.address;
  if (config.netmask != 0) g_config.netmask = config.netmask;
  if (config.gateway != 0) g_config.gateway = config.gateway;
  return 0;
}

void ClearWirelessIpAddress() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_config.address = 0;
}

IpConfig WirelessIpConfig() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_config;
}

}  // namespace plat::os
