#include "libmerrow/h323/ras/ras_endpoint.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"

namespace {

// A uniform 31-bit draw from the kernel's generator.
uint32_t Draw31() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
    std::random_device device;
    v = static_cast<uint32_t>(device());
  }
  return v & 0x7FFFFFFFu;
}

void SetRasPort(EmTransportAddress& address, uint16_t port) { address.u.ipAddress.port = port; }

void CopyText(char* out, size_t size, const char* text, size_t cap) {
  if (out == nullptr || size == 0) return;
  const size_t n = strnlen(text, cap);
  const size_t k = n < size - 1 ? n : size - 1;
  std::memcpy(out, text, k);
  out[k] = '\0';
}

}  // namespace

void mHAL_ras_InitOidTable(_RASEndpointInfo* info) {
  for (unsigned long i = 0; i < kHalOidTableSize; ++i) info->oidTable[i] = *mHAL_ras_OidTableEntry(i);
}

void mHAL_ras_FreeEndpointStrings(_RASEndpointInfo* info) {
  delete[] info->endpointIdentifier.value;
  info->endpointIdentifier = {};
  delete[] info->gatekeeperIdentifier.value;
  info->gatekeeperIdentifier = {};
}

namespace {

constexpr uint32_t kSeqNumCycle = kRasSeqNumLimit - kRasSeqNumFirst;

// Place of a sequence number on the cycle; 1, the counter before the first
// request, stands where 65535 does, just before 2.
uint32_t SeqPlace(uint32_t seq) {
  return (seq % kRasSeqNumLimit + kSeqNumCycle - kRasSeqNumFirst) % kSeqNumCycle;
}

}  // namespace

bool mHAL_ras_SeqNumBelow(uint32_t seq, uint32_t counter, uint32_t window) {
  const uint32_t behind = (SeqPlace(counter) + kSeqNumCycle - SeqPlace(seq)) % kSeqNumCycle;
  return behind > window && behind <= kSeqNumCycle / 2;
}

const char* mHAL_ras_StateName(int state) {
  static const char* const kNames[] = {
      "CURRENT_STATE_IDLE",     "CURRENT_STATE_DISC_DONE", "CURRENT_STATE_DISC_CANCEL",
      "CURRENT_STATE_DISC_ERR", "CURRENT_STATE_REG_DONE",  "CURRENT_STATE_REG_ERR",
      "CURRENT_STATE_UREG_DONE", "CURRENT_STATE_UREG_ERR", "CURRENT_STATE_KEEPALIVE_ERR",
  };
  return state >= 0 && state <= CURRENT_STATE_KEEPALIVE_ERR ? kNames[state] : "UNKNOWN";
}

_RASEndpointInfo* mHAL_ras_getEndpointInfo() { return &g_ras_term_info; }

int mHAL_ras_setCurrentGkAddress(unsigned long address, unsigned short port) {
  if (address == 0) return -1;
  g_ras_term_info.gkAddress = static_cast<uint32_t>(address);
  g_ras_term_info.gkPort = port;
  return 0;
}

void mHAL_ras_getCurrentGKAddress(unsigned long* address, unsigned short* port) {
  if (address != nullptr) *address = g_ras_term_info.gkAddress;
  if (port != nullptr) *port = g_ras_term_info.gkPort;
}

void mHAL_ras_getLocalAddress(unsigned long* address) {
  if (address != nullptr) *address = g_ras_term_info.localAddress;
}

void mHAL_ras_getExtension(char* out, size_t size) {
  CopyText(out, size, g_ras_term_info.extension, kRasExtensionSize);
}

void mHAL_ras_getPassword(char* out, size_t size) {
  CopyText(out, size, g_ras_term_info.password, kRasPasswordSize);
}

void mHAL_ras_getSWVersion(char* out, size_t size) {
  CopyText(out, size, reinterpret_cast<const char*>(g_ras_term_info.versionId), kRasVersionIdSize);
}

void mHAL_ras_SetForcedLogin(int forced) {
  g_ras_term_info.forcedLogin = forced;
  mHAL_Log(8, "mHAL_ras_SetForcedLogin: set bFroceIt : %d", forced);
}

unsigned long mHAL_ras_BuildLongAddressFrom4ByteArray(const unsigned char* b) {
  mHAL_Log(8, "mHAL_ras_BuildLongAddressFrom4ByteArray: NAT - new gk ip address= %d.%d.%d.%d",
           b[0], b[1], b[2], b[3]);
  return static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
         static_cast<unsigned long>(b[2]) << 8 | b[3];
}

int mHAL_ras_LocalMACAddress(char* out) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr {};
  std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
  if (fd < 0 || ioctl(fd, SIOCGIFHWADDR, &ifr) != 0) {
    if (fd >= 0) close(fd);
    mHAL_Log(3, "mHAL_ras_LocalMACAddress: ioctl failed");
    return -1;
  }
  close(fd);
  const auto* m = reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
  std::snprintf(out, 18, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return 0;
}

int mHAL_ras_Hex2bin(char* out, const char* hex, int size) {
  if (out == nullptr || size <= 0) return 0;
  std::memset(out, 0, size < 4 ? size : 4);
  if (hex == nullptr) return 0;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int n = 0;
  while (n < size && hex[0] != '\0' && hex[1] != '\0') {
    const int hi = nibble(hex[0]);
    const int lo = nibble(hex[1]);
    if (hi < 0 || lo < 0) break;
    out[n++] = static_cast<char>(hi << 4 | lo);
    hex += 2;
  }
  return n;
}

uint16_t mHAL_ras_pickLocalRASport() {
  uint32_t port;
  do {
    const uint64_t r = Draw31();
    port = kRasLocalPortBase + static_cast<uint32_t>(9 * r / 2147483647u);
  } while (port < kRasLocalPortBase || port >= kRasLocalPortBase + kRasLocalPortCount);
  const uint16_t configured = mHAL_init_getmyRASport();
  if (configured != 0) port = configured;
  mHAL_ras_setLocalRASport(static_cast<uint16_t>(port));
  mHAL_Log(8, "mHAL_ras_pickLocalRASport: RAS Local Port = %d", m_localPort);
  return m_localPort;
}

void mHAL_ras_setLocalRASport(uint16_t port) {
  m_localPort = port;
  SetRasPort(g_ras_term_info.rasAddress, port);
  SetRasPort(g_ras_term_info.rasAddressSaved, port);
}

int mHAL_ras_bindLocalRASport(const std::function<int(uint16_t port)>& open) {
  const uint16_t first = m_localPort;
  int sock = open(first);
  // Any program's unbound UDP socket may sit on a drawn port; a configured
  // port stays.
  if (sock >= 0 || errno != EADDRINUSE || mHAL_init_getmyRASport() != 0 ||
      first < kRasLocalPortBase || first >= kRasLocalPortBase + kRasLocalPortCount)
    return sock;
  for (uint16_t k = 1; k < kRasLocalPortCount; ++k) {
    const uint16_t held = m_localPort;
    const uint16_t next =
        static_cast<uint16_t>(kRasLocalPortBase + (first - kRasLocalPortBase + k) % kRasLocalPortCount);
    mHAL_Log(3, "mHAL_RAS_setupGKTransport: local RAS port %d in use, trying %d", held, next);
    mHAL_ras_setLocalRASport(next);
    sock = open(next);
    if (sock >= 0 || errno != EADDRINUSE) return sock;
  }
  return -1;
}
