// WIFI's console services: the ICMP echo, the ARP request, the
// certificate viewer and the network commands of the debug shell.
#include "handset_app/PROT/spv/wifi/wifi_console.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "handset_app/wlconfigd/wlxsup.h"
#include "libmerrow/foundation/program_services.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"
#include "handset_app/PROT/spv/wifi/wifi_internal.h"

std::atomic<int> gTraceCQ{0};
std::atomic<int> dhcpprint{0};
std::atomic<int> ping_data_length{kWifiPingDataLength};

namespace {

void Flush() { std::fflush(stdout); }

uint16_t Checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The echo state: sequence counter and the outstanding sequence numbers.
std::mutex g_ping_mu;
uint16_t g_ping_seq = 0;
std::bitset<1024> g_ping_free = std::bitset<1024>().set();

long long MonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void DumpHex(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) std::printf("%02x%s", p[i], (i % 16 == 15 || i + 1 == n) ? "\n" : " ");
}

}  // namespace

// ---- ICMP echo --------------------------------------------------------------

int wifi_PingTo(const char* host) {
  if (host == nullptr || host[0] == '\0') return -1;
  in_addr dst{};
  // Dotted addresses only: the handset has no name service of its own here.
  if (inet_pton(AF_INET, host, &dst) != 1) {
    std::printf("%s\n", host);
    Flush();
    return -1;
  }
  bool raw = false;
  const int send_fd = plat::os::OpenPingSocket(&raw);
  if (send_fd < 0) {
    std::printf(errno == EPERM ? "permission denied. (are you root?)\n" : "can`t create raw socket\n");
    Flush();
    return -1;
  }
  fcntl(send_fd, F_SETFL, fcntl(send_fd, F_GETFL) | O_NONBLOCK);
  // Replies come on a second socket, opened before the request leaves.
  bool recv_raw = raw;
  const int recv_fd = raw ? plat::os::OpenPingSocket(&recv_raw) : send_fd;
  if (recv_fd < 0) {
    close(send_fd);
    std::printf("can`t create raw socket\n");
    Flush();
    return -1;
  }
  int rcvbuf = 61440;
  setsockopt(recv_fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);

  const int data_len = std::clamp(ping_data_length.load(), 8, 1024);
  std::vector<uint8_t> pkt(8 + static_cast<size_t>(data_len), 0);
  uint16_t seq = 0;
  {
    std::lock_guard<std::mutex> lk(g_ping_mu);
    seq = g_ping_seq++;
    g_ping_free.reset(seq % 1024);
  }
  pkt[0] = ICMP_ECHO;
  pkt[1] = 0;
  pkt[4] = 0;  // the fixed identifier
  pkt[5] = 0;
  pkt[6] = static_cast<uint8_t>(seq >> 8);
  pkt[7] = static_cast<uint8_t>(seq);
  timeval now{};
  gettimeofday(&now, nullptr);
  const uint32_t secs = static_cast<uint32_t>(now.tv_sec), usecs = static_cast<uint32_t>(now.tv_usec);
  std::memcpy(&pkt[8], &secs, 4);
  std::memcpy(&pkt[12], &usecs, 4);
  const uint16_t sum = Checksum(pkt.data(), pkt.size());
  pkt[2] = static_cast<uint8_t>(sum >> 8);
  pkt[3] = static_cast<uint8_t>(sum);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = dst;
  const ssize_t sent = sendto(send_fd, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(pkt.size())) {
    std::printf("ping wrote %d chars; %d expected\n", static_cast<int>(sent), static_cast<int>(pkt.size()));
  }

  int result = -1;
  bool any = false;
  std::vector<uint8_t> in(61440);
  const long long deadline = MonotonicMillis() + 2000;
  for (long long left = 2000; left > 0 && result < 0; left = deadline - MonotonicMillis()) {
    pollfd p{recv_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) != 1) break;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = recvfrom(recv_fd, in.data(), in.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n <= 0) continue;
    any = true;
    DumpHex(in.data(), static_cast<size_t>(n));
    size_t hl = 0;
    if (recv_raw) {
      if (n < 20) continue;
      hl = static_cast<size_t>(in[0] & 0x0F) * 4;
    }
    if (static_cast<size_t>(n) < hl + 8 || in[hl] != ICMP_ECHOREPLY) continue;
    const uint8_t* icmp = in.data() + hl;
    const uint16_t id = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
    // A datagram socket's identifier is the kernel's, which filters for it.
    if (recv_raw && id != 0) continue;
    const size_t len = static_cast<size_t>(n) - hl;
    if (len < 16) {
      std::printf("ICMP ERROR %s() : short message (%d bytes)\n", "recvping", static_cast<int>(len));
      continue;
    }
    const uint16_t rseq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
    std::printf("ICMP ECHO REPLY\n code = %d, checksum = 0x%04x, seq = %u, id = %u\n", icmp[1],
                static_cast<unsigned>(icmp[2] << 8 | icmp[3]), rseq, id);
    const auto* a = reinterpret_cast<const uint8_t*>(&from.sin_addr);
    std::printf("%d bytes received from %d.%d.%d.%d : seq = %u\n", static_cast<int>(len), a[0], a[1], a[2], a[3], rseq);
    {
      std::lock_guard<std::mutex> lk(g_ping_mu);
      g_ping_free.set(rseq % 1024);
    }
    result = 0;
  }
  if (!any) std::printf("ICMP ERROR %s() #%d : No packet received\n", "recvping", __LINE__);
  Flush();
  if (recv_fd != send_fd) close(recv_fd);
  close(send_fd);
  return result;
}

// ---- ARP request -------------------------------------------------------------

int wifi_ArpRequest(const char* target, const char* source) {
  in_addr tpa{}, spa{};
  if (target == nullptr || target[0] == '\0' || inet_pton(AF_INET, target, &tpa) != 1) {
    std::printf("ERROR : Destination IP is not specified\n");
    Flush();
    return -1;
  }
  const bool probe = source == nullptr || source[0] == '\0';
  if (!probe && inet_pton(AF_INET, source, &spa) != 1) spa.s_addr = 0;
  uint8_t f[kWifiArpFrameSize] = {0, 1, 8, 0, 6, 4, 0, ARPOP_REQUEST};
  const auto& mac = plat::wlan::InterfaceMac();
  std::memcpy(f + 8, mac.data(), 6);
  std::memcpy(f + 14, &spa.s_addr, 4);
  std::memcpy(f + 24, &tpa.s_addr, 4);
  // A descriptor of at least 3: lower ones taken on the way are given back.
  std::vector<int> low;
  int fd = plat::wlan::OpenPacketSocket(ETH_P_ARP);
  while (fd >= 0 && fd < 3) {
    low.push_back(fd);
    fd = plat::wlan::OpenPacketSocket(ETH_P_ARP);
  }
  for (int l : low) std::printf("Close SD(%d) = %d\n", l, close(l));
  if (fd < 0) {
    std::printf("ERROR : wlcd create arp socket\n");
    Flush();
    return -1;
  }
  const ssize_t n = plat::wlan::PacketSend(fd, f, sizeof f);
  if (n != static_cast<ssize_t>(sizeof f))
    std::printf("arp wrote %d chars; %d expected\n", static_cast<int>(n), static_cast<int>(sizeof f));
  int result = -1;
  if (!probe) {
    const long long deadline = MonotonicMillis() + 1000;
    for (long long left = 1000; left > 0 && result < 0; left = deadline - MonotonicMillis()) {
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0) {
        std::printf("ERROR : ARPING request\n");
        break;
      }
      if (r == 0) break;
      uint8_t in[128];
      const ssize_t k = recv(fd, in, sizeof in, MSG_DONTWAIT);
      if (k < 28 || in[6] != 0 || in[7] != ARPOP_REPLY) continue;
      if (!plat::wlan::NetworkMode()) plat::wlan::ArpSeen(in, static_cast<size_t>(k));
      if (std::memcmp(in + 18, mac.data(), 6) != 0) continue;
      if (std::memcmp(in + 14, &tpa.s_addr, 4) == 0) {
        result = 1;
      } else {
        std::printf("ARP Reply from unwanted src (%d.%d.%d.%d)\n", in[14], in[15], in[16], in[17]);
      }
    }
  }
  Flush();
  close(fd);
  return result;
}

// ---- Certificate viewer --------------------------------------------------------

namespace {

std::string CertPath(const char* name) { return std::string(wifi_detail::kCertDir) + name; }

// A file of the viewer, for the handset alone.
int OpenOutput(const char* name) {
  return plat::fs::Open(CertPath(name), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void WriteText(const char* name, const std::string& text) {
  const int fd = OpenOutput(name);
  if (fd < 0) return;
  fchmod(fd, 0600);
  if (!text.empty() && write(fd, text.data(), text.size()) < 0) std::printf("write error [%s]\n", name);
  close(fd);
}

}  // namespace

int wifi_Tab2Sp(void) {
  const int in = plat::fs::Open(CertPath(kWifiCertWork), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return -1;
  std::string out;
  char block[8192];
  for (;;) {
    const ssize_t n = read(in, block, sizeof block);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && block[i] == '\t'; ++i) block[i] = ' ';
    for (ssize_t i = 0; i < n;) {
      if (i + 4 <= n && std::memcmp(block + i, "    ", 4) == 0) {
        out += ' ';
        i += 4;
      } else {
        out += block[i++];
      }
    }
  }
  close(in);
  WriteText(kWifiCertView, out);
  return 0;
}

std::string wifi_CertViewPath() { return CertPath(kWifiCertView); }

void wifi_ViewCertificate(const char* name) {
  plat::fs::MakeFolders(wifi_detail::kCertDir, 0755, nullptr);
  plat::fs::Unlink(CertPath(kWifiCertWork));
  plat::fs::Unlink(CertPath(kWifiCertView));
  // A name is a file of the certificate folder, never a path.
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, "..") == 0 ||
      std::strcmp(name, ".") == 0) {
    std::printf("Invalid Name of Certificate [%s]\n", name != nullptr ? name : "");
    Flush();
    return;
  }
  const int fd = plat::fs::Open(CertPath(name), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    std::printf("%s does not exist\n", name);
    Flush();
    WriteText(kWifiCertWork, "Certificate [" + std::string(name) + "] does not exist");
    wifi_Tab2Sp();
    return;
  }
  BIO* in = BIO_new_fd(fd, BIO_CLOSE);
  BIO* err = BIO_new_fp(stderr, BIO_NOCLOSE);
  X509* cert = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
  if (cert == nullptr) {
    if (err != nullptr) {
      BIO_printf(err, "unable to load certificate\n");
      ERR_print_errors(err);
    }
  } else {
    const int out_fd = OpenOutput(kWifiCertWork);
    BIO* out = out_fd >= 0 ? BIO_new_fd(out_fd, BIO_CLOSE) : nullptr;
    if (out != nullptr) {
      X509_print(out, cert);
      BIO_free(out);
      wifi_Tab2Sp();
    } else if (out_fd >= 0) {
      close(out_fd);
    }
    X509_free(cert);
  }
  ERR_clear_error();
  if (err != nullptr) BIO_free(err);
  if (in != nullptr) BIO_free(in);
  else close(fd);
}

// ---- Console commands ------------------------------------------------------------

namespace {

long Int(int argc, const char* const argv[], int i, long fallback = 0) {
  return i < argc && argv[i] != nullptr ? std::strtol(argv[i], nullptr, 0) : fallback;
}
const char* Text(int argc, const char* const argv[], int i) { return i < argc ? argv[i] : nullptr; }

long CmdParamChange(int, const char* const[]) { return NetParamChangeReset(); }
long CmdSendProf(int argc, const char* const argv[]) {
  const long n = Int(argc, argv, 0);
  RtkMessage* m = wifi_detail::NewBlock(52);
  if (m == nullptr) return -1;
  const uint32_t be = htonl(static_cast<uint32_t>(n));
  std::memcpy(wifi_detail::Bytes(m) + 48, &be, 4);
  wifi_detail::Send(PID_WIFI, APPI_NET_WIFI_PROFILE_SELECT_REQ, m);
  return 0;
}
long CmdDhcpLog(int argc, const char* const argv[]) {
  wldhcp_set_log_level(static_cast<uint8_t>(Int(argc, argv, 0)));
  return 0;
}
long CmdPing(int argc, const char* const argv[]) { return wifi_PingTo(Text(argc, argv, 0)); }
long CmdHelp(int, const char* const[]) {
  wifi_PrintHelp();
  return 0;
}
long CmdBeaconTimeout(int argc, const char* const argv[]) {
  return wlc_set_bcn_timeout(static_cast<uint32_t>(Int(argc, argv, 0, 3)));
}
long CmdCountry(int argc, const char* const argv[]) {
  const char* cc = Text(argc, argv, 0);
  if (cc == nullptr) return -1;
  char country[4] = {};
  std::snprintf(country, sizeof country, "%.2s", cc);
  std::printf("Country = %s\n", country);
  Flush();
  wlc_cmd163();
  wlc_set_country(country);
  wlc_up();
  return 0;
}
long CmdWlcdLog(int argc, const char* const argv[]) {
  const auto mask = static_cast<uint8_t>(Int(argc, argv, 0));
  wlcd_set_log_mask(mask);
  wlstate_set_log_mask(mask);
  wlxsup_set_log_mask(mask);
  return 0;
}
long CmdSendArp(int argc, const char* const argv[]) {
  const char* host = Text(argc, argv, 0);
  char own[INET_ADDRSTRLEN] = {};
  const uint32_t address = plat::os::WirelessIpConfig().address;
  inet_ntop(AF_INET, &address, own, sizeof own);
  const int r = wifi_ArpRequest(host, own);
  std::printf(r == 1 ? "ARP replied from [%s]\n" : "ARP NOT replied from [%s]\n", host != nullptr ? host : "");
  Flush();
  return r;
}
long CmdCheckDupIp(int argc, const char* const argv[]) {
  const char* a = Text(argc, argv, 0);
  in_addr in{};
  if (a == nullptr || inet_pton(AF_INET, a, &in) != 1) return -1;
  return CheckDuplicatedIp2(in.s_addr);
}
long CmdCert(int argc, const char* const argv[]) {
  wifi_ViewCertificate(Text(argc, argv, 0));
  return 0;
}
long CmdTab2Sp(int, const char* const[]) { return wifi_Tab2Sp(); }
long CmdGetWmm(int, const char* const[]) { return get_wmm_state(); }
long CmdSetRate(int argc, const char* const argv[]) {
  wifi_SetTxRate(static_cast<int>(Int(argc, argv, 0, -1)));
  return 0;
}

struct Variable {
  const char* name;
  std::atomic<int>* target;
  bool byte;
};
struct Function {
  const char* name;
  long (*entry)(int argc, const char* const argv[]);
};

const Variable kVariables[] = {
    {"gv_Wifi_Status", &gv_Wifi_Status, true}, {"gv_adhoc", &gv_adhoc, false},
    {"gTraceCQ", &gTraceCQ, false},             {"dhcpprint", &dhcpprint, false},
    {"xsuplog", &xsuplog, false},               {"cancelassoc", &cancelassoc, false},
    {"cancelip", &cancelip, false},             {"canceldhcp", &canceldhcp, false},
    {"cancelrouter", &cancelrouter, false},     {"setbcntimeoutval", &setbcntimeoutval, false},
    {"wifilog", &wifilog, false},               {"xsup_wait_time", &xsup_wait_time, false},
    {"xsup_ica", &xsup_ica, false},
};
const Function kFunctions[] = {
    {"NetParamChangeReset", CmdParamChange}, {"sendprof", CmdSendProf},   {"dhcplog", CmdDhcpLog},
    {"pingto", CmdPing},                     {"wifih", CmdHelp},          {"changebcntimeout", CmdBeaconTimeout},
    {"changecountry", CmdCountry},           {"wlcdlog", CmdWlcdLog},     {"sendarp", CmdSendArp},
    {"checkdupip", CmdCheckDupIp},           {"cert", CmdCert},           {"tab2sp", CmdTab2Sp},
    {"getwmm", CmdGetWmm},                   {"setrate", CmdSetRate},
};

// The help: argument form and description.
const char* const kHelp[][2] = {
    {"gTraceCQ 0|1", "trace coms quality"},
    {"cancelassoc 0|1", "set cancel softkey in STATE INIT_WIFI_ASSOC"},
    {"cancelip 0|1", "set cancel softkey in STATE INIT_IP_SET"},
    {"canceldhcp 0|1", "set cancel softkey in STATE INIT_IP_SET, DHCP Restart"},
    {"cancelrouter 0|1", "set cancel softkey in STATE INIT_ROUTER"},
    {"sendprof 0~2", "test association with specified profile"},
    {"dhcplog 0|1|3|7", "display dhcp log"},
    {"wlcdlog 0|1|3|7", "display wlcd related log"},
    {"pingto \"ip\"", "test ping to specified ip"},
    {"changebcntimeout 3~8", "change beacon timeout"},
    {"setbcntimeoutval 3~8", "set beacon timeout valule, need to reassociation"},
    {"wifilog 0|1", "wifi log flag, default is on"},
    {"changecountry \"KR\"", "Change Country This Command could reset wifi driver "},
    {"xsuplog 0~5", "Change log level of 1X suppicant "},
    {"sendarp \"dst_host\"", "ARP to host"},
    {"cert \"filename\"", "read certificate and print out in text formatt"},
    {"tab2sp", "change tab to space"},
    {"setrate", "change tx rate"},
    {"xsup_wait_time 30 ~ 60", "change eap wait time for eap-peap-gtc"},
    {"xsup_ica 0|1", "enable xsup intermediate CA"},
};

}  // namespace

void wifi_PrintHelp(void) {
  const char* ruler = "------------------------------------------------------------------------\n";
  std::printf("   [[ WiFi help ]] \n%s", ruler);
  for (const auto& h : kHelp) std::printf("%-25s: %s\n", h[0], h[1]);
  std::printf("%s", ruler);
  Flush();
}

const std::vector<WifiConsoleRow>& wifi_ConsoleRows() {
  static const std::vector<WifiConsoleRow> rows = [] {
    std::vector<WifiConsoleRow> r;
    for (const Variable& v : kVariables) r.push_back({v.name, v.target, nullptr, v.byte});
    for (const Function& f : kFunctions) r.push_back({f.name, nullptr, f.entry, false});
    return r;
  }();
  return rows;
}
